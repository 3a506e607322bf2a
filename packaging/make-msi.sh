#!/bin/sh
# Builds the Windows installer from a staged Windows installation:
#   packaging/make-msi.sh VERSION STAGE ICON OUT.msi
# STAGE holds VANTIX.exe, README.txt, LICENSE.txt and bin/ with vantix.exe
# and vantix-sample-image.exe. With SOURCE_DATE_EPOCH set, every time inside
# the file is that one, and the same inputs give the same bytes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 4 ] || { echo "usage: make-msi.sh VERSION STAGE ICON OUT.msi" >&2; exit 2; }
version=$1 stage=$2 icon=$3 out=$4
epoch=${SOURCE_DATE_EPOCH:-$(date +%s)}
upgrade_code=ECEBD73F-9AC6-40AB-A433-180DE42876EC  # as in vantix.wxs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$stage" "$work/stage"
cp "$icon" "$work/vantix.ico"
# The cabinet keeps each file's time.
find "$work/stage" "$work/vantix.ico" -exec touch -h -d "@$epoch" {} +
uuid_of() {  # a name-based UUID: the same text always gives the same one
  /usr/bin/python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' \
    "$upgrade_code" "$1"
}
# Each version is a product of its own, so that installing it is a major upgrade.
product_code=$(uuid_of "product $version")
# The package code names these very bytes: the inputs decide it.
inputs=$(cd "$work" && { find stage vantix.ico -type f | LC_ALL=C sort | xargs sha256sum; cat "$here/vantix.wxs"; \
  echo "$version"; } | sha256sum | cut -c1-64)
package_code=$(uuid_of "package $inputs")
# wixl finds the files beside its source.
cp "$here/vantix.wxs" "$work/vantix.wxs"
(cd "$work" && wixl -a x64 -D Version="$version" -D ProductCode="$product_code" -D Stage=stage \
  -D Icon=vantix.ico -o vantix.msi vantix.wxs)
# The system PATH entry, which wixl cannot write: [~]; appends the folder to
# the PATH at install and takes it out again at removal (= set, - remove on
# uninstall, * the system's environment).
msibuild "$work/vantix.msi" \
  -q 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)' \
  -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('PathEntry', '=-*Path', '[~];[BINDIR]', 'PathEntry')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
/usr/bin/python3 "$here/msi_summary.py" "$work/vantix.msi" "$package_code" "$epoch"
mv "$work/vantix.msi" "$out"
