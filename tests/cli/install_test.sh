#!/bin/sh
# cmake --install puts the programs, the man pages, the bash and zsh
# completions and the documents in place; the man page reads well at 80
# columns; the bash completion completes (commands, options, baud rates,
# ports, file names), and both offer every option the help texts name;
# vantix-sample-image tells its kinds and the targets that take them.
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
version=$("$prefix/bin/vantix" --version | sed -n 's/^vantix \([^ ]*\) .*/\1/p')
grep -q "^\.TH VANTIX \"1\" \"[A-Z][a-z]* [0-9]*\" \"vantix $version\" \"User Commands\"\$" "$man" ||
  fail "the man page's title line: $(grep '^\.TH' "$man")"
rendered=$(MANWIDTH=80 man -l "$man" 2>/dev/null)
wide=$(echo "$rendered" | awk 'length > 80' | head -3)
[ -z "$wide" ] || fail "man page lines wider than 80 columns: $wide"
for section in ENVIRONMENT 'EXIT STATUS' EXAMPLES COMMANDS; do
  echo "$rendered" | grep -q "^$section\$" || fail "the man page has no $section"
done
echo "$rendered" | tail -1 | grep -q "^vantix $version  *[A-Z][a-z]* [0-9]*  *VANTIX(1)\$" ||
  fail "the man page's footer: $(echo "$rendered" | tail -1)"
[ -f "$prefix/share/man/man1/vantix-sample-image.1" ] || fail "no man page for vantix-sample-image"
for f in README.md LICENSE developing.md report.md report-record.schema.json check-result.schema.json; do
  [ -f "$prefix/share/doc/vantix/$f" ] || fail "share/doc/vantix/$f not installed"
done
# vantix-sample-image: its help names the targets, and each kind passes the
# check on the first target the help names for it.
sample=$prefix/bin/vantix-sample-image
help=$("$sample" --help) || fail "vantix-sample-image --help exits $?"
[ "$("$sample" --version)" = "vantix-sample-image $version" ] || fail "vantix-sample-image --version"
status=0; "$sample" 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "vantix-sample-image without arguments exits $status"
for kind in mcu mcu-encrypted cpld edid html; do
  target=$(echo "$help" | awk -v k="$kind" '$1 == k { print $2 }')
  [ -n "$target" ] || fail "vantix-sample-image --help names no target for $kind"
  "$sample" "$kind" "$prefix/$kind.bin" || fail "vantix-sample-image $kind failed"
  "$prefix/bin/vantix" check -t "$target" "$prefix/$kind.bin" >/dev/null 2>&1 ||
    fail "vantix check -t $target refuses the $kind sample"
done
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
# -c offers the ports that vantix ports lists (a stand-in vantix lists two);
# a path being typed, and the files of sim --out and --transcript, complete as files.
stub=$prefix/stub
mkdir -p "$stub" "$prefix/files"
printf '#!/bin/sh\nprintf "PORT          DESCRIPTION  USB  VID   PID   SERIAL\\n/dev/ttyUSB0  FT232R       yes  0403  6001  A1\\n/dev/ttyS0    ttyS0        no   -     -     -\\n"\n' >"$stub/vantix"
chmod +x "$stub/vantix"
complete_with_stub() {
  PATH="$stub:$PATH" bash -c '. "$0"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vantix; echo "${COMPREPLY[*]}"' \
    "$completion" x "$@"
}
[ "$(complete_with_stub vantix update -c '')" = "/dev/ttyUSB0 /dev/ttyS0" ] ||
  fail "-c offers: $(complete_with_stub vantix update -c '')"
[ "$(complete_with_stub vantix update --com /dev/ttyU)" = /dev/ttyUSB0 ] ||
  fail "--com /dev/ttyU offers: $(complete_with_stub vantix update --com /dev/ttyU)"
touch "$prefix/files/image.bin"
for option in --out --transcript; do
  [ "$(complete_words vantix sim "$option" "$prefix/files/im")" = "$prefix/files/image.bin" ] ||
    fail "sim $option offers: $(complete_words vantix sim "$option" "$prefix/files/im")"
done
sim=$(complete_words vantix sim --fa)
[ -n "$sim" ] || fail "vantix sim --fa completes to nothing"
zsh_completion=$prefix/share/zsh/site-functions/_vantix
[ -f "$zsh_completion" ] || fail "no zsh completion"
if command -v zsh >/dev/null; then
  zsh -n "$zsh_completion" || fail "the zsh completion does not parse"
fi
# Every option a command's help names is offered by both completions, as a
# name of its own (--link is not offered by --link-timeout); the tables
# themselves are held to the completions by cli_options_test.
for command in check update ports sim report; do
  for option in $("$prefix/bin/vantix" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    # (the bash completion reads vantix sim's options from its help)
    [ "$command" = sim ] || grep -qE -- "$option([^a-z-]|\$)" "$completion" || fail "bash completion lacks $command $option"
    grep -qE -- "$option([^a-z-]|\$)" "$zsh_completion" || fail "zsh completion lacks $command $option"
  done
done
echo "install_test: programs, man page and completions in place"
