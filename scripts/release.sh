#!/bin/sh
# Makes a release: builds the release presets, native and Windows, and
# writes to dist/ the Windows installer and portable zip, the Debian package
# and SHA256SUMS over them. On a fresh Debian 12 machine, as root, it
# installs what is missing first.
#   scripts/release.sh [--dist DIR]                configure and build what a release needs, then package
#   scripts/release.sh --from-builds [--dist DIR]  package the release and mingw builds that are there
#                                                  (CI, after its own builds), building only what they lack
# DIR defaults to dist/ in the source tree.
# Signing: see docs/developing.md ("Making a release"). Every file's time is the
# commit's (SOURCE_DATE_EPOCH), so two builds of one commit give the same bytes.
set -eu
started=$(date +%s)
from_builds=0
dist=
while [ $# -gt 0 ]; do
  case $1 in
    --from-builds) from_builds=1 ;;
    --dist) [ $# -gt 1 ] || { echo "release: --dist takes a folder" >&2; exit 2; }; dist=$2; shift ;;
    *) echo "usage: scripts/release.sh [--from-builds] [--dist DIR]" >&2; exit 2 ;;
  esac
  shift
done
case $dist in ""|/*) ;; *) dist=$PWD/$dist ;; esac
cd "$(dirname "$0")/.."
[ -n "$dist" ] || dist=$PWD/dist

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    { echo "release: not a git checkout: set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH

if [ "$from_builds" = 1 ]; then
  for preset in release mingw; do
    [ -f "build/$preset/CMakeCache.txt" ] || { echo "release: no build/$preset to package" >&2; exit 1; }
  done
else
  scripts/install-deps.sh release
  for preset in release mingw; do
    cmake --preset "$preset" >/dev/null
  done
fi
echo "== release: building"
# Quiet when it builds, but a build that fails shows what the compiler said.
build() {
  log=$(mktemp)
  if ! cmake --build "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "release: cmake --build $* failed" >&2
    exit 1
  fi
  rm -f "$log"
}
build --preset release --target vantix vantix-sample-image vantix_man
build --preset mingw --target VANTIX vantix vantix-sample-image

version_of() {
  sed -n 's/^#define VANTIX_VERSION "\(.*\)"$/\1/p' "build/$1/include/vantix_version/vantix_version.h"
}
version=$(version_of release)
[ -n "$version" ] || { echo "release: no version in build/release" >&2; exit 1; }
[ "$(version_of mingw)" = "$version" ] ||
  { echo "release: build/mingw is of version $(version_of mingw), build/release of $version" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)
msi=$dist/vantix-$version-windows-x64.msi
zip=$dist/vantix-$version-windows-x64.zip
deb=$dist/vantix_${version}_amd64.deb
rm -f "$msi" "$zip" "$deb" "$dist/SHA256SUMS"

# The Windows programs as they are installed: the window at the top, the
# command and the sample-image tool in bin/ (a folder of their own, since
# Windows names ignore case), the README and the license as text.
stage=$work/windows
mkdir -p "$stage/bin"
cp build/mingw/bin/VANTIX.exe "$stage/"
cp build/mingw/bin/vantix.exe build/mingw/bin/vantix-sample-image.exe "$stage/bin/"
x86_64-w64-mingw32-strip "$stage/VANTIX.exe" "$stage"/bin/*.exe
sed 's/$/\r/' README.md >"$stage/README.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"

if [ -n "${VANTIX_SIGN_PKCS12:-}" ]; then
  signed=1
  packaging/sign.sh "$stage/VANTIX.exe" "$stage/bin/vantix.exe" "$stage/bin/vantix-sample-image.exe"
else
  signed=0
fi

echo "== release: packaging $version"
packaging/make-zip.sh "$stage" "vantix-$version-windows-x64" "$zip"
packaging/make-msi.sh "$version" "$stage" build/mingw/src/gui/res/vantix.ico "$msi"
[ "$signed" = 0 ] || packaging/sign.sh "$msi"
packaging/make-deb.sh "$version" build/release "$deb"
(cd "$dist" && sha256sum "$(basename "$deb")" "$(basename "$msi")" "$(basename "$zip")" >SHA256SUMS)

if [ "$signed" = 0 ]; then
  echo "release: unsigned (no code-signing certificate: VANTIX_SIGN_PKCS12 and VANTIX_SIGN_PASSWORD are not set)"
elif [ -z "${VANTIX_SIGN_TIMESTAMP_URL:-}" ]; then
  echo "release: signed without a time-stamp (VANTIX_SIGN_TIMESTAMP_URL is not set)"
else
  echo "release: signed, time-stamped by $VANTIX_SIGN_TIMESTAMP_URL"
fi
for f in "$msi" "$zip" "$deb" "$dist/SHA256SUMS"; do
  printf '%10s  %s\n' "$(stat -c %s "$f")" "${f#"$PWD"/}"
done
echo "release: $version in $(($(date +%s) - started)) s"
