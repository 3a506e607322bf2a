#!/bin/sh
# Builds everything (native debug, sanitizers, Windows cross-build) and runs
# every test: native, under AddressSanitizer/UBSan, and the Windows build under
# Wine; then each fuzz target for a while, the benchmarks, and the release
# made from these builds and tested.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh all
jobs=$(nproc 2>/dev/null || echo 2)
for preset in dev asan mingw; do
  echo "== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
for preset in dev asan mingw; do
  echo "== $preset: test"
  ctest --preset "$preset" -j "$jobs"
done
echo "== fuzzing"
scripts/fuzz.sh 20
echo "== benchmarks"
scripts/bench.sh release
echo "== release"
scripts/test-release.sh
