#!/bin/sh
# cmake --install puts the programs, the man page and the bash completion in
# place, and the completion completes: commands, options, baud rates.
#   install_test.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "install_test: $*" >&2; exit 1; }
for f in bin/vantix bin/vantix-sample-image; do [ -x "$prefix/$f" ] || fail "$f not installed"; done
man=$prefix/share/man/man1/vantix.1
[ -f "$man" ] || fail "no man page"
grep -q '^\.SS vantix update' "$man" || fail "the man page has no section for vantix update"
grep -q 'link\\-timeout\|link-timeout' "$man" || fail "the man page does not name --link-timeout"
grep -q 'reset SEQUENCE' "$man" || fail "the man page does not name --reset"
grep -q 'dtr=1,rts=1,wait=100,dtr=0,wait=50,link,rts=0' "$man" || fail "the man page does not show the reset steps"
completion=$prefix/share/bash-completion/completions/vantix
[ -f "$completion" ] || fail "no bash completion"
complete_words() {
  PATH="$prefix/bin:$PATH" bash -c '. "$0"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vantix; echo "${COMPREPLY[*]}"' \
    "$completion" x "$@"
}
[ "$(complete_words vantix upd)" = update ] || fail "vantix upd: $(complete_words vantix upd)"
[ "$(complete_words vantix update --link)" = --link-timeout ] || fail "--link: $(complete_words vantix update --link)"
[ "$(complete_words vantix update -b 46)" = 460800 ] || fail "-b 46: $(complete_words vantix update -b 46)"
[ "$(complete_words vantix ports --j)" = --json ] || fail "ports --j: $(complete_words vantix ports --j)"
[ "$(complete_words vantix update --res)" = --reset ] || fail "--res: $(complete_words vantix update --res)"
[ "$(complete_words vantix update --reset dtr)" = "dtr-reset dtr-pulse" ] ||
  fail "--reset dtr: $(complete_words vantix update --reset dtr)"
[ "$(complete_words vantix sim --lat)" = --latency ] || fail "sim --lat: $(complete_words vantix sim --lat)"
sim=$(complete_words vantix sim --fa)
[ -n "$sim" ] || fail "vantix sim --fa completes to nothing"
echo "install_test: programs, man page and completion in place"
