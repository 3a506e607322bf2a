#!/bin/sh
# vantix report - reads standard input byte for byte: the same summary as of
# the file itself, and a Ctrl-Z inside the input is a line that is no record,
# not the end of the input (as a text-mode read on Windows would take it).
#   report_stdin_test.sh FIXTURE VANTIX... (the command: the program, or an emulator and the program)
set -eu
fixture=$1
shift
fail() { echo "report_stdin_test: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$@" report "$fixture" | tr -d '\r' | tail -n +2 >"$work/from-file" || fail "vantix report FILE failed"
"$@" report - <"$fixture" | tr -d '\r' >"$work/from-input" || fail "vantix report - failed"
[ "$(head -1 "$work/from-input")" = "16 records in standard input" ] || fail "first line: $(head -1 "$work/from-input")"
tail -n +2 "$work/from-input" | cmp -s - "$work/from-file" || fail "standard input gives another summary"
{ head -1 "$fixture"; printf '\032\n'; cat "$fixture"; } >"$work/with-ctrl-z"
status=0
"$@" report - <"$work/with-ctrl-z" >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 3 ] || fail "a Ctrl-Z line exits $status: $(cat "$work/err")"
grep -q '^standard input:2: not a JSON object' "$work/err" || fail "a Ctrl-Z line is told as: $(cat "$work/err")"
echo "report_stdin_test: standard input is read whole"
