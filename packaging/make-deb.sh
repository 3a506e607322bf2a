#!/bin/sh
# Builds the Debian package from a native release build:
#   packaging/make-deb.sh VERSION BUILD_DIR OUT.deb
# What `cmake --install` puts under /usr, with the binaries stripped, the
# man pages compressed, the zsh completion where Debian's zsh looks, the
# copyright and changelog, and the dependencies that dpkg-shlibdeps finds
# in the programs. With SOURCE_DATE_EPOCH set, the same build gives the
# same bytes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 3 ] || { echo "usage: make-deb.sh VERSION BUILD_DIR OUT.deb" >&2; exit 2; }
version=$1 build=$2 out=$3
epoch=${SOURCE_DATE_EPOCH:-$(date +%s)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
umask 022
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
doc=$root/usr/share/doc/vantix
# Debian's zsh reads packaged completions from vendor-completions.
mkdir -p "$root/usr/share/zsh/vendor-completions"
mv "$root/usr/share/zsh/site-functions/_vantix" "$root/usr/share/zsh/vendor-completions/"
rmdir "$root/usr/share/zsh/site-functions"
# As Debian's own packages are: no symbols, no compiler notes.
strip --remove-section=.comment --remove-section=.note "$root"/usr/bin/*
gzip -9n "$root"/usr/share/man/man1/*.1
# The license text lives in copyright; the changelog names this release.
rm -f "$doc/LICENSE"
cp "$here/deb/copyright" "$doc/copyright"
{
  printf 'vantix (%s) unstable; urgency=medium\n\n' "$version"
  printf '  * Release %s of VANTIX.\n\n' "$version"
  printf ' -- The VANTIX developers <maintainers@vantix.example.org>  %s\n' "$(LC_ALL=C date -u -R -d "@$epoch")"
} | gzip -9n >"$doc/changelog.gz"
# dpkg-shlibdeps wants a source package around it.
mkdir -p "$work/src/debian"
printf 'Source: vantix\n\nPackage: vantix\nArchitecture: amd64\n' >"$work/src/debian/control"
depends=$(cd "$work/src" && dpkg-shlibdeps -O "$root/usr/bin/vantix" "$root/usr/bin/vantix-sample-image" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "make-deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
mkdir -p "$root/DEBIAN"
size=$(du -k -s --apparent-size --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@INSTALLED_SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  "$here/deb/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root"/usr/bin/*
find "$root" -exec touch -h -d "@$epoch" {} +
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$root" "$out" >/dev/null
