#!/bin/sh
# The Windows release under Wine, in a fresh prefix with a display:
#   tests/release/release_wine_test.sh DIST_DIR MINGW_BUILD_DIR
# The portable zip unpacked into a folder and run; the MSI installed
# silently (files, Start-menu shortcut, PATH entry, uninstall entry, the
# installed command and window run), replaced by a newer MSI, an older one
# refused, removed silently (files, shortcut, PATH entry and uninstall entry
# gone), and installed once more without its PATH feature.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)

if [ -z "${VANTIX_RELEASE_TEST_WORK:-}" ]; then
  work=$(mktemp -d)
  export VANTIX_RELEASE_TEST_WORK=$work WINEPREFIX=$work/prefix WINEDEBUG=-all
  # No menu entries or file associations written into the Unix home.
  export WINEDLLOVERRIDES="winemenubuilder.exe=d"
  server=/usr/lib/wine/wineserver64
  [ -x "$server" ] || server=$(command -v wineserver64 || command -v wineserver)
  trap '"$server" -k 2>/dev/null; rm -rf "$work"' EXIT
  status=0
  "$root/scripts/with-display" "$0" "$@" || status=$?
  exit $status
fi
work=$VANTIX_RELEASE_TEST_WORK

W() { "$root/scripts/wine-run" "$@"; }
fail() { echo "release_wine_test: FAILED: $*" >&2; exit 1; }
passed=0
ok() { passed=$((passed + 1)); echo "ok: $*"; }

version=$(sed -n 's/^#define VANTIX_VERSION "\(.*\)"$/\1/p' "$build/include/vantix_version/vantix_version.h")
msi=$dist/vantix-$version-windows-x64.msi
zip=$dist/vantix-$version-windows-x64.zip
[ -f "$msi" ] && [ -f "$zip" ] || fail "no $msi or $zip (run scripts/release.sh first)"
probe=$build/bin/window-probe.exe
[ -f "$probe" ] || fail "no $probe (build the mingw preset)"

# --- The portable zip, unpacked into a folder with a blank in its name.
portable="$work/portable copy"
mkdir -p "$portable"
(cd "$portable" && unzip -q "$zip")
top=$portable/vantix-$version-windows-x64
files=$(cd "$top" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$files" = "LICENSE.txt README.txt VANTIX.exe bin/vantix-sample-image.exe bin/vantix.exe " ] ||
  fail "the zip holds: $files"
ok "the zip holds both programs in folders of their own, the sample-image tool, the README and the license"
touch "$work/before-portable"
out=$(W "$top/bin/vantix.exe" --version | tr -d '\r')
case $out in "vantix $version ("*) ;; *) fail "portable vantix.exe --version: $out" ;; esac
W "$top/bin/vantix-sample-image.exe" mcu "$work/sample.bin" || fail "portable vantix-sample-image.exe failed"
W "$top/bin/vantix.exe" check -t A1 "$work/sample.bin" >/dev/null || fail "portable vantix.exe check failed"
ok "the portable vantix.exe runs ($out), and checks what vantix-sample-image.exe wrote"
out=$(W "$probe" "$(W winepath -w "$top/VANTIX.exe" | tr -d '\r')" 30 | tr -d '\r') || fail "portable VANTIX.exe: $out"
case $out in 'window: "VANTIX V1.7" '*) ;; *) fail "portable VANTIX.exe showed: $out" ;; esac
ok "the portable VANTIX.exe shows its window ($out)"
# Nothing written into its own folder, nor into the Windows drive outside
# Wine's own temporary and system folders.
[ "$(cd "$top" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')" = "$files" ] ||
  fail "running the portable copy wrote into its folder"
written=$(find "$WINEPREFIX/drive_c" -type f -newer "$work/before-portable" \
  ! -path '*/windows/*' ! -path '*/AppData/Local/Temp/*' ! -path '*/Temp/*' | head -5)
[ -z "$written" ] || fail "the portable copy wrote outside its folder: $written"
ok "the portable copy wrote no file outside its folder"

# --- The MSI.
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
entries() {  # one line per product named VANTIX: version, publisher, icon
  W reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' | awk '
    /^HKEY/ { flush(); name = version = publisher = icon = ""; next }
    $1 == "DisplayName" { name = value() }
    $1 == "DisplayVersion" { version = value() }
    $1 == "Publisher" { publisher = value() }
    $1 == "DisplayIcon" { icon = value() }
    function value() { sub(/^ *[^ ]+ +REG_[A-Z_]+ +/, ""); return $0 }
    function flush() { if (name == "VANTIX") print version "|" publisher "|" icon }
    END { flush() }'
}
system_path() {
  W reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v Path | tr -d '\r' |
    sed -n 's/^ *Path *REG_[A-Z_]* *//p'
}
on_path() { system_path | tr ';' '\n' | grep -qix 'C:\\Program Files\\VANTIX\\bin\\\?'; }
pf="$WINEPREFIX/drive_c/Program Files/VANTIX"
shortcuts() { find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/VANTIX.lnk'; }

W msiexec /i "$msi" /qn || fail "msiexec /i $msi /qn failed ($?)"
for f in VANTIX.exe README.txt LICENSE.txt bin/vantix.exe bin/vantix-sample-image.exe; do
  [ -f "$pf/$f" ] || fail "the MSI did not install $f"
done
[ ! -e "$pf/vantix.exe" ] || fail "vantix.exe beside VANTIX.exe"
ok "silent install: VANTIX.exe in Program Files\\VANTIX, vantix.exe in its bin folder"
lnk=$(shortcuts)
[ -n "$lnk" ] && [ "$(printf '%s\n' "$lnk" | wc -l)" = 1 ] || fail "Start-menu shortcuts: '$lnk'"
target=$(/usr/bin/python3 "$root/tests/release/lnk_target.py" "$lnk" | head -1)
[ "$target" = 'C:\Program Files\VANTIX\VANTIX.exe' ] || fail "the shortcut points at '$target'"
ok "the Start-menu shortcut points at $target"
out=$(W 'C:\Program Files\VANTIX\bin\vantix.exe' --version | tr -d '\r')
case $out in "vantix $version ("*) ;; *) fail "installed vantix.exe --version: $out" ;; esac
ok "the installed vantix.exe --version: $out"
out=$(W "$probe" 'C:\Program Files\VANTIX\VANTIX.exe' 30 | tr -d '\r') || fail "installed VANTIX.exe: $out"
case $out in 'window: "VANTIX V1.7" '*) ;; *) fail "installed VANTIX.exe showed: $out" ;; esac
ok "the installed VANTIX.exe shows its window ($out)"
on_path || fail "the command's folder is not on the system PATH: $(system_path)"
ok "the command's folder is on the system PATH"
entry=$(entries)
[ "$entry" = "$version|VANTIX|C:\\Program Files\\VANTIX\\VANTIX.exe,0" ] || fail "uninstall entries: '$entry'"
ok "Add/Remove Programs: VANTIX $version by VANTIX, with the window's icon"

# A newer and an older MSI of the same programs.
major=${version%%.*} rest=${version#*.}
minor=${rest%%.*} patch=${rest#*.}
newer=$major.$minor.$((patch + 1))
if [ "$patch" -gt 0 ]; then older=$major.$minor.$((patch - 1));
elif [ "$minor" -gt 0 ]; then older=$major.$((minor - 1)).0;
else older=$((major - 1)).0.0; fi
"$root/packaging/make-msi.sh" "$newer" "$top" "$build/src/gui/res/vantix.ico" "$work/newer.msi"
"$root/packaging/make-msi.sh" "$older" "$top" "$build/src/gui/res/vantix.ico" "$work/older.msi"
W msiexec /i "$work/newer.msi" /qn || fail "installing $newer over $version failed ($?)"
entry=$(entries)
[ "$entry" = "$newer|VANTIX|C:\\Program Files\\VANTIX\\VANTIX.exe,0" ] || fail "after the upgrade: '$entry'"
[ -f "$pf/VANTIX.exe" ] && [ -f "$pf/bin/vantix.exe" ] || fail "the upgrade lost the programs"
[ "$(shortcuts | wc -l)" = 1 ] || fail "after the upgrade, shortcuts: $(shortcuts)"
ok "$newer replaced $version: one entry, the programs and one shortcut in place"
status=0
W msiexec /i "$work/older.msi" /qn /l*v "$work/older.log" || status=$?
[ "$status" != 0 ] || fail "installing $older over $newer succeeded"
grep -aq 'WIX_DOWNGRADE_DETECTED' "$work/older.log" || fail "the refusal of $older was not the downgrade check"
# The message Windows shows then (Wine's silent install does not log it).
msiinfo export "$work/older.msi" LaunchCondition | grep -q 'A newer version of VANTIX is already installed' ||
  fail "the downgrade refusal has no message"
[ "$(entries)" = "$entry" ] || fail "after the refused downgrade: '$(entries)'"
ok "$older over $newer refused (msiexec exit $status), $newer still installed"

W msiexec /x "$work/newer.msi" /qn || fail "msiexec /x failed ($?)"
[ ! -e "$pf" ] || fail "removal left: $(find "$pf" | head -5)"
[ -z "$(shortcuts)" ] || fail "removal left the shortcut"
! on_path || fail "removal left the PATH entry: $(system_path)"
[ -z "$(entries)" ] || fail "removal left the uninstall entry: $(entries)"
ok "silent removal took the files, the shortcut, the PATH entry and the uninstall entry away"

# The PATH entry is a feature that can be left out.
W msiexec /i "$msi" /qn ADDLOCAL=Programs || fail "install without the PATH feature failed ($?)"
[ -f "$pf/bin/vantix.exe" ] || fail "ADDLOCAL=Programs did not install the command"
! on_path || fail "ADDLOCAL=Programs put the command on the PATH"
W msiexec /x "$msi" /qn || fail "removal after ADDLOCAL=Programs failed ($?)"
[ ! -e "$pf" ] && [ -z "$(entries)" ] || fail "removal after ADDLOCAL=Programs left files or its entry"
ok "installed without the PATH feature (ADDLOCAL=Programs): the programs, no PATH entry"

echo "release_wine_test: $passed passed, 0 failed"
