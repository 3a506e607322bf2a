#!/bin/sh
# vantix report on input that has not ended: a line that passes the longest
# record is refused at once and told while the input is still open, and the
# lines after it are read on; natively, /dev/zero (one endless line) too.
#   report_endless_test.sh FIXTURE VANTIX... (the command: the program, or an emulator and the program)
set -eu
fixture=$1
shift
fail() { echo "report_endless_test: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Waits (at most two minutes, for a loaded machine) until FILE holds TEXT.
await() {
    tries=0
    until grep -q "$2" "$1" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -le 1200 ] || return 1
        sleep 0.1
    done
}

told="standard input:2: a line longer than 1 MiB: no record"
# A record, then 2 MiB of one line that the generator does not end until
# the refusal of it has been told; then a record and a line that is none.
{
    head -1 "$fixture"
    head -c 2097152 /dev/zero | tr '\0' x
    if await "$work/err" "$told"; then : >"$work/told-while-open"; fi
    printf '\n'
    head -1 "$fixture"
    echo oops
} | { status=0; "$@" report - >"$work/out" 2>"$work/err" || status=$?; echo "$status" >"$work/status"; }
[ -e "$work/told-while-open" ] || fail "the long line was not told while the input was open: $(cat "$work/err")"
[ "$(cat "$work/status")" = 3 ] || fail "exit status $(cat "$work/status"): $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "a summary was printed: $(cat "$work/out")"
tr -d '\r' <"$work/err" >"$work/err-lf"
printf '%s\n' "$told" "standard input:4: not a JSON object: expected '{' at column 1" \
    "vantix report: 2 lines are no record: no summary" | cmp -s - "$work/err-lf" ||
    fail "told: $(cat "$work/err-lf")"

# One endless line from a device: told, while the command reads on.
if [ $# = 1 ]; then
    "$@" report /dev/zero >"$work/zero-out" 2>"$work/zero-err" &
    reader=$!
    found=0
    await "$work/zero-err" "^/dev/zero:1: a line longer than 1 MiB: no record$" || found=$?
    kill "$reader" 2>/dev/null || true
    wait "$reader" 2>/dev/null || true
    [ "$found" = 0 ] || fail "/dev/zero is not told: $(cat "$work/zero-err")"
fi
echo "report_endless_test: a line past the longest record is told at once"
