#!/bin/sh
# Packs a staged Windows installation into the portable zip, in one folder:
#   packaging/make-zip.sh STAGE FOLDER OUT.zip
# Entries in name order, each with the time SOURCE_DATE_EPOCH (when set)
# and no owner or extra time fields, so that the same files give the same bytes.
set -eu
[ $# -eq 3 ] || { echo "usage: make-zip.sh STAGE FOLDER OUT.zip" >&2; exit 2; }
stage=$1 folder=$2 out=$3
epoch=${SOURCE_DATE_EPOCH:-$(date +%s)}
case $out in /*) ;; *) out=$PWD/$out ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$stage" "$work/$folder"
find "$work/$folder" -type d -exec chmod 0755 {} +
find "$work/$folder" -type f -exec chmod 0644 {} +
find "$work/$folder" -type f -name '*.exe' -exec chmod 0755 {} +
find "$work/$folder" -exec touch -h -d "@$epoch" {} +
rm -f "$out"
# zip writes local times: UTC keeps them the same on every machine.
(cd "$work" && find "$folder" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -9 -D "$out" -@)
