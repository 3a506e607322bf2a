#!/bin/sh
# Installs, from Debian's packages, whatever of the build and test tools is missing.
# Usage: scripts/install-deps.sh [main|all|fuzz|release]
#   main: native build only; fuzz: clang and libFuzzer; release: what scripts/release.sh needs
set -eu
what=${1:-all}
packages="cmake ninja-build g++ make pkg-config googletest libserialport-dev help2man"
# ODBC, for the line's records in a SQL database: unixODBC's headers and library to build.
packages="$packages unixodbc-dev"
# The release: the Windows cross-build, the MSI (wixl, msibuild, olefile for
# its summary), signing, the zip, the Debian package and its checks, and
# diffoscope for scripts/release-repro.sh.
release_packages="g++-mingw-w64-x86-64-posix python3 wixl msitools python3-olefile osslsigncode zip unzip dpkg-dev
  lintian diffoscope-minimal"
if [ "$what" = all ]; then
  packages="$packages libbenchmark-dev g++-mingw-w64-x86-64-posix wine64 xvfb xauth fonts-wine fonts-wqy-microhei python3 python3-jsonschema zsh"
  # The page of vantix report as a browser shows it (tests/cli/report_render_test.sh).
  packages="$packages chromium"
  # The database tests: unixODBC, the drivers, and the servers that
  # vantix-test-db starts for them (tests/support/test_db_main_posix.cpp).
  packages="$packages unixodbc odbc-postgresql odbc-mariadb libsqliteodbc postgresql mariadb-server"
  # The release tests: the package's man pages and completion as a user meets them, a throwaway certificate.
  packages="$packages $release_packages man-db bash-completion openssl"
fi
if [ "$what" = release ]; then
  packages="$packages $release_packages"
fi
if [ "$what" = all ] || [ "$what" = fuzz ]; then
  packages="$packages clang libclang-rt-14-dev llvm"
fi
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" != 0 ]; then
  echo "install-deps: missing packages:$missing (run as root, or install them)" >&2
  exit 1
fi
echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends $missing >/dev/null
