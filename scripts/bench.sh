#!/bin/sh
# Runs every benchmark of a build (default: release) and prints their ratios
# (bench_report: the time and peak memory of vantix report on a million records).
set -eu
cd "$(dirname "$0")/.."
preset=${1:-release}
[ -d "build/$preset" ] || { cmake --preset "$preset" >/dev/null; }
cmake --build --preset "$preset" --target vantix bench_image bench_update bench_report >/dev/null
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
# The window under Wine, when the Windows build has it: the log box as the log
# grows, and an update from the window against vantix.exe.
if [ -f build/mingw/bin/bench_gui.exe ] && [ -x build/mingw/host/bin/wine-serial-peer ]; then
  echo "-- bench_gui (under Wine)"
  WINEPREFIX="$PWD/build/mingw/tests/gui-prefix" scripts/with-display build/mingw/host/bin/wine-serial-peer -- \
    scripts/wine-run build/mingw/bin/bench_gui.exe 2>&1 | grep -v '^wine-serial-peer:\|^X connection' | tr -d '\r'
fi
