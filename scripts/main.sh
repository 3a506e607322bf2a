#!/bin/sh
# The main job: build vantix and check a sample firmware image it generates.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh main
cmake --preset release >/dev/null
cmake --build --preset release --target vantix vantix-sample-image
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/release/bin/vantix-sample-image mcu "$work/sample.bin"
build/release/bin/vantix check --port A1 "$work/sample.bin"
