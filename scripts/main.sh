#!/bin/sh
# The main job: build vantix and write a sample firmware image into the
# built-in simulated boot loader, which confirms it holds the image's bytes.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh main
cmake --preset release >/dev/null
cmake --build --preset release --target vantix vantix-sample-image vantix_man
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/release/bin/vantix-sample-image mcu "$work/sample.bin"
build/release/bin/vantix update --sim --target A1 --baud 115200 "$work/sample.bin"
