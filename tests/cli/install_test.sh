#!/bin/sh
# cmake --install puts the programs, the man page and the bash and zsh
# completions in place; the bash completion completes (commands, options, baud
# rates), and both offer every option the help texts name.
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
zsh_completion=$prefix/share/zsh/site-functions/_vantix
[ -f "$zsh_completion" ] || fail "no zsh completion"
if command -v zsh >/dev/null; then
  zsh -n "$zsh_completion" || fail "the zsh completion does not parse"
fi
# Every option a command's help names is offered by both completions.
for command in check update ports sim; do
  for option in $("$prefix/bin/vantix" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    # (the bash completion reads vantix sim's options from its help)
    [ "$command" = sim ] || grep -q -- "$option" "$completion" || fail "bash completion lacks $command $option"
    grep -q -- "$option" "$zsh_completion" || fail "zsh completion lacks $command $option"
  done
done
echo "install_test: programs, man page and completions in place"
