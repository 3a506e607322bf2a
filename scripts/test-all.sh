#!/bin/sh
# Builds every preset once and runs its tests, each as its CMake workflow
# (configure, build, test; CMakePresets.json): native debug, AddressSanitizer
# and UBSan, ThreadSanitizer (the protocol, station and command tests), the
# release build, and the Windows cross-build under Wine. Then each fuzz target
# for a while, the benchmarks, and the release made from these builds and
# tested.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh all
# cmake --build and ctest take their parallelism from these (give smaller
# ones to share the machine).
jobs=$(nproc 2>/dev/null || echo 2)
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$jobs}"
for preset in dev asan tsan release mingw; do
  echo "== $preset"
  cmake --workflow --preset "$preset"
done
echo "== fuzzing"
scripts/fuzz.sh 20
echo "== benchmarks"
scripts/bench.sh release
echo "== release"
scripts/test-release.sh
