#!/bin/sh
# Builds the libFuzzer targets and runs each for SECONDS (default 20) on a
# corpus kept in build/fuzz/corpus/<target>, seeded from fuzz/seeds/<target>.
# A crash or a broken rule fails the script and leaves the input in
# build/fuzz/crashes/. Usage: scripts/fuzz.sh [SECONDS]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-20}
scripts/install-deps.sh fuzz
cmake --workflow --preset fuzz
mkdir -p build/fuzz/crashes
status=0
# The targets and the longest input each takes, as fuzz/CMakeLists.txt lists them.
while read -r target max_len; do
  corpus=build/fuzz/corpus/$target
  mkdir -p "$corpus"
  seeds=""
  [ -d "fuzz/seeds/$target" ] && seeds="fuzz/seeds/$target"
  log=build/fuzz/$target.log
  echo "== $target: $seconds s"
  # shellcheck disable=SC2086
  if build/fuzz/bin/$target -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 \
       -artifact_prefix=build/fuzz/crashes/$target- "$corpus" $seeds >"$log" 2>&1 </dev/null; then
    # The last status line: executions, coverage (cov: edges, ft: features), corpus size.
    grep -E '^#[0-9]+' "$log" | tail -1
  else
    status=1
    echo "$target FAILED:"
    tail -40 "$log"
  fi
done <build/fuzz/fuzz-targets.txt
exit $status
