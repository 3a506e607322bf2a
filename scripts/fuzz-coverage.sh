#!/bin/sh
# Line coverage of the product code reached by the fuzz corpora that
# scripts/fuzz.sh has grown in build/fuzz/corpus: the targets are built once
# more with clang's source-based coverage and replay each corpus once.
# Usage: scripts/fuzz-coverage.sh   (after scripts/fuzz.sh)
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh fuzz
build=build/fuzz-coverage
cmake --workflow --preset fuzz-coverage
rm -rf "$build/profiles"
mkdir -p "$build/profiles"
objects=""
while read -r target _; do
  corpus=build/fuzz/corpus/$target
  [ -d "$corpus" ] || { echo "no corpus for $target: run scripts/fuzz.sh first" >&2; exit 1; }
  LLVM_PROFILE_FILE="$build/profiles/$target.profraw" "$build/bin/$target" -runs=0 "$corpus" >/dev/null 2>&1 </dev/null
  if [ -z "$objects" ]; then objects="$build/bin/$target"; else objects="$objects -object=$build/bin/$target"; fi
done <"$build/fuzz-targets.txt"
llvm-profdata merge -sparse "$build"/profiles/*.profraw -o "$build/fuzz.profdata"
# shellcheck disable=SC2086
llvm-cov report -instr-profile="$build/fuzz.profdata" $objects \
  "$PWD/src/image" "$PWD/src/protocol" "$PWD/src/sim" "$PWD/src/serial/rs_com.cpp" \
  "$PWD/src/serial/port_handle_memory.cpp" "$PWD/src/protocol/run_settings.cpp" "$PWD/src/cli/cli_settings.cpp" "$PWD/src/cli/args.cpp"
