#!/bin/sh
# Checks that a release can be made again byte for byte: makes the release
# of one commit twice, in two fresh clones in folders of different names,
# one after the other, and compares the files. Where they differ, names the
# files and shows the difference with diffoscope.
#   scripts/release-repro.sh [COMMIT]   (default HEAD; takes two whole release builds)
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh release
commit=$(git rev-parse "${1:-HEAD}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for side in first second-in-a-longer-folder; do
  git clone -q --no-hardlinks "$PWD" "$work/$side/vantix"
  git -C "$work/$side/vantix" checkout -q "$commit"
  echo "== release in $work/$side/vantix"
  "$work/$side/vantix/scripts/release.sh" | tail -6
done
status=0
for f in "$work/first/vantix/dist"/*; do
  name=$(basename "$f")
  other=$work/second-in-a-longer-folder/vantix/dist/$name
  if cmp -s "$f" "$other"; then
    echo "same:   $name"
  else
    echo "DIFFER: $name"
    status=1
    if command -v diffoscope >/dev/null; then
      diffoscope --text - --max-report-size 200000 "$f" "$other" | head -200 || true
    fi
  fi
done
exit $status
