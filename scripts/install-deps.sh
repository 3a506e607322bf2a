#!/bin/sh
# Installs, from Debian's packages, whatever of the build and test tools is missing.
# Usage: scripts/install-deps.sh [main|all|fuzz]   (main: native build only; fuzz: clang and libFuzzer)
set -eu
what=${1:-all}
packages="cmake ninja-build g++ make pkg-config googletest libserialport-dev help2man"
if [ "$what" = all ]; then
  packages="$packages libbenchmark-dev g++-mingw-w64-x86-64-posix wine64 xvfb xauth fonts-wine fonts-wqy-microhei python3 python3-jsonschema zsh"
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
