#!/bin/sh
# Runs every benchmark of a build (default: release) and prints their ratios.
set -eu
cd "$(dirname "$0")/.."
preset=${1:-release}
[ -d "build/$preset" ] || { cmake --preset "$preset" >/dev/null; }
cmake --build --preset "$preset" --target vantix bench_image bench_update >/dev/null
found=0
for b in build/"$preset"/bin/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "-- $(basename "$b")"
  # bench_update also measures the memory of a whole vantix update --sim and,
  # when the Windows build is there, vantix.exe under Wine.
  if [ "$(basename "$b")" = bench_update ] && [ -f build/mingw/bin/vantix.exe ]; then
    scripts/wine-prefix "$PWD/build/mingw/wineprefix"
    "$b" "$PWD/build/$preset/bin/vantix" "$PWD/scripts/wine-run" "$PWD/build/mingw/bin/vantix.exe" \
      "$PWD/build/mingw/wineprefix"
  else
    "$b" "$PWD/build/$preset/bin/vantix"
  fi
done
[ "$found" = 1 ] || echo "no benchmarks built"
