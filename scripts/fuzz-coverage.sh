#!/bin/sh
# Line coverage of the product code reached by the fuzz corpora that
# scripts/fuzz.sh has grown in build/fuzz/corpus: the targets are built once
# more with clang's source-based coverage and replay each corpus once.
# Usage: scripts/fuzz-coverage.sh   (after scripts/fuzz.sh)
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh fuzz
build=build/fuzz-coverage
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVANTIX_BUILD_FUZZ=ON -DVANTIX_BUILD_TESTS=OFF -DVANTIX_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
rm -rf "$build/profiles"
mkdir -p "$build/profiles"
objects=""
for target in fuzz_image fuzz_load fuzz_exchange fuzz_sim fuzz_parsers; do
  corpus=build/fuzz/corpus/$target
  [ -d "$corpus" ] || { echo "no corpus for $target: run scripts/fuzz.sh first" >&2; exit 1; }
  LLVM_PROFILE_FILE="$build/profiles/$target.profraw" "$build/bin/$target" -runs=0 "$corpus" >/dev/null 2>&1
  if [ -z "$objects" ]; then objects="$build/bin/$target"; else objects="$objects -object=$build/bin/$target"; fi
done
llvm-profdata merge -sparse "$build"/profiles/*.profraw -o "$build/fuzz.profdata"
# shellcheck disable=SC2086
llvm-cov report -instr-profile="$build/fuzz.profdata" $objects \
  "$PWD/src/image" "$PWD/src/protocol" "$PWD/src/sim" "$PWD/src/serial/rs_com.cpp" \
  "$PWD/src/serial/port_handle_memory.cpp" "$PWD/src/protocol/run_settings.cpp" "$PWD/src/cli/cli_settings.cpp" "$PWD/src/cli/args.cpp"
