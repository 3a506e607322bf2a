#!/bin/sh
# The Debian package: installed with dpkg into a throwaway root (the
# machine's own system is left alone), its programs run, `man` finds its
# pages, bash-completion finds its completion, apt can resolve its
# dependencies, and lintian reports no error.
#   tests/release/deb_test.sh DIST_DIR VERSION
set -eu
dist=$(cd "$1" && pwd)
version=$2
deb=$dist/vantix_${version}_amd64.deb
fail() { echo "deb_test: FAILED: $*" >&2; exit 1; }
passed=0
ok() { passed=$((passed + 1)); echo "ok: $*"; }
[ -f "$deb" ] || fail "no $deb (run scripts/release.sh first)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ "$(dpkg-deb -f "$deb" Package Version Architecture | tr '\n' ' ')" = \
  "Package: vantix Version: $version Architecture: amd64 " ] || fail "control: $(dpkg-deb -f "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libserialport0 libstdc++6; do
  echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
ok "vantix $version for amd64, depending on $depends"
apt-get -s -qq install "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt cannot install it"; }
ok "apt resolves its dependencies"

# A root of its own with an empty package database.
r=$work/root
mkdir -p "$r/var/lib/dpkg/info" "$r/var/lib/dpkg/updates"
: >"$r/var/lib/dpkg/status"
dpkg --root="$r" --log=/dev/null --force-depends -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
dpkg --root="$r" -s vantix | grep -q '^Status: install ok installed' || fail "dpkg does not see it installed"
for f in usr/bin/vantix usr/bin/vantix-sample-image; do [ -x "$r/$f" ] || fail "$f not installed"; done
for f in copyright changelog.gz README.md report.md report-record.schema.json check-result.schema.json; do
  [ -f "$r/usr/share/doc/vantix/$f" ] || fail "usr/share/doc/vantix/$f not installed"
done
ok "dpkg -i installs the programs and /usr/share/doc/vantix (copyright, changelog, README, report.md, schemas)"
out=$("$r/usr/bin/vantix" --version)
case $out in "vantix $version ("*) ;; *) fail "vantix --version: $out" ;; esac
"$r/usr/bin/vantix-sample-image" --help | grep -q 'C0 to CF' || fail "vantix-sample-image --help names no targets"
ok "the installed vantix --version: $out"
page=$(MANPATH=$r/usr/share/man man -w vantix) || fail "man finds no page for vantix"
case $page in "$r"/usr/share/man/man1/vantix.1.gz) ;; *) fail "man finds $page" ;; esac
MANPATH=$r/usr/share/man MANWIDTH=80 man vantix 2>/dev/null | grep -q '^EXIT STATUS' || fail "man vantix has no EXIT STATUS"
MANPATH=$r/usr/share/man man -w vantix-sample-image >/dev/null || fail "man finds no page for vantix-sample-image"
ok "man finds vantix(1) ($page) and vantix-sample-image(1)"
# bash-completion loads a command's completion on first use from the
# completions folder under each of XDG_DATA_DIRS.
[ -f /usr/share/bash-completion/bash_completion ] || fail "bash-completion is not installed"
loaded=$(XDG_DATA_DIRS=$r/usr/share bash -c '. /usr/share/bash-completion/bash_completion
  __load_completion vantix && complete -p vantix' 2>&1) || fail "bash-completion does not find it: $loaded"
[ "$loaded" = "complete -o filenames -F _vantix vantix" ] || fail "bash-completion loads: $loaded"
[ -f "$r/usr/share/zsh/vendor-completions/_vantix" ] || fail "no zsh completion in vendor-completions"
ok "bash-completion finds the completion (usr/share/bash-completion/completions/vantix), zsh's in vendor-completions"

lintian --allow-root --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log" >&2
  fail "lintian reports errors"
}
if [ -s "$work/lintian.log" ]; then echo "lintian:"; sed 's/^/  /' "$work/lintian.log"; fi
ok "lintian reports no error"
echo "deb_test: $passed passed, 0 failed"
