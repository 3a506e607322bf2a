#!/bin/sh
# Makes the release from the builds that are there and tests it: packaging
# again gives the same bytes; the Debian package; the Windows zip and MSI
# under Wine; signing. scripts/test-all.sh calls it once it has built the
# mingw and release presets.
#   scripts/test-release.sh
set -eu
cd "$(dirname "$0")/.."
started=$(date +%s)
scripts/release.sh --from-builds
# The Wine test looks at the installed window with a probe of its own, a
# test program that the release does not build.
cmake --build --preset mingw --target window-probe
version=$(sed -n 's/^#define VANTIX_VERSION "\(.*\)"$/\1/p' build/release/include/vantix_version/vantix_version.h)
status=0
# Packaging the same builds again, a little later and elsewhere, gives the
# same bytes. (Whole builds in two folders: scripts/release-repro.sh, by hand.)
again=$(mktemp -d)
trap 'rm -rf "$again"' EXIT
sleep 2
scripts/release.sh --from-builds --dist "$again" >/dev/null
for f in dist/*; do
  if cmp -s "$f" "$again/$(basename "$f")"; then echo "ok: $f packaged again is the same"
  else echo "FAILED: $f packaged again differs"; status=1; fi
done
for test in "tests/release/deb_test.sh dist $version" "tests/release/release_wine_test.sh dist build/mingw" \
            "tests/release/sign_test.sh dist $version"; do
  echo "-- $test"
  # shellcheck disable=SC2086
  $test || status=1
done
echo "release and its tests: $(($(date +%s) - started)) s"
exit $status
