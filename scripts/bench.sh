#!/bin/sh
# Runs every benchmark of a build (default: release) and prints their ratios
# (bench_report: the time and peak memory of vantix report on a million records;
# bench_record: records per second into the database table, on its own servers).
set -eu
cd "$(dirname "$0")/.."
preset=${1:-release}
# The preset's build is reused (scripts/test-all.sh has made it); what it
# lacks is built here, and a build that fails says why and fails the script.
[ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target vantix bench_image bench_update bench_report bench_record
for b in build/"$preset"/bin/bench_image build/"$preset"/bin/bench_update build/"$preset"/bin/bench_report \
  build/"$preset"/bin/bench_record; do
  [ -x "$b" ] || { echo "bench: $b was not built" >&2; exit 1; }
done
for b in build/"$preset"/bin/bench_*; do
  [ -x "$b" ] || continue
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
# The window under Wine, when the Windows build has it: the log box as the log
# grows, and an update from the window against vantix.exe.
if [ -f build/mingw/bin/bench_gui.exe ] && [ -x build/mingw/host/bin/wine-serial-peer ]; then
  echo "-- bench_gui (under Wine)"
  # Through a file, so that a failing run fails the script (a pipe would keep only the filter's status).
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  status=0
  WINEPREFIX="$PWD/build/mingw/tests/gui-prefix" scripts/with-display build/mingw/host/bin/wine-serial-peer -- \
    scripts/wine-run build/mingw/bin/bench_gui.exe >"$log" 2>&1 || status=$?
  grep -v '^wine-serial-peer:\|^X connection' "$log" | tr -d '\r'
  [ "$status" = 0 ] || { echo "bench: bench_gui failed ($status)" >&2; exit 1; }
fi
