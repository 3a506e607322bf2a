#!/bin/sh
# Signing: a release made with a throwaway code-signing certificate (made
# here) signs VANTIX.exe, vantix.exe, vantix-sample-image.exe and the MSI,
# which osslsigncode verifies against that certificate; it says that the
# signatures carry no time-stamp, never prints the password, and a wrong
# password fails the release. The unsigned release says that it is unsigned.
#   tests/release/sign_test.sh UNSIGNED_DIST_DIR VERSION   (after scripts/release.sh --from-builds)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
unsigned=$(cd "$1" && pwd)
version=$2
fail() { echo "sign_test: FAILED: $*" >&2; exit 1; }
passed=0
ok() { passed=$((passed + 1)); echo "ok: $*"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if osslsigncode verify -in "$unsigned/vantix-$version-windows-x64.msi" >/dev/null 2>&1; then
  fail "the unsigned MSI verifies"
fi
ok "the unsigned release's MSI carries no signature"

password=$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=VANTIX release test" -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
  2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/test.p12" -passout "pass:$password"

VANTIX_SIGN_PKCS12=$work/test.p12 VANTIX_SIGN_PASSWORD=$password \
  "$root/scripts/release.sh" --from-builds --dist "$work/dist" >"$work/release.log" 2>&1 ||
  { cat "$work/release.log" >&2; fail "the signed release failed"; }
grep -q '^release: signed without a time-stamp' "$work/release.log" || fail "no word of the missing time-stamp"
! grep -q "$password" "$work/release.log" || fail "the release printed the password"
ok "the signed release says it has no time-stamp, and keeps the password to itself"

mkdir "$work/zip"
(cd "$work/zip" && unzip -q "$work/dist/vantix-$version-windows-x64.zip")
top=$work/zip/vantix-$version-windows-x64
for f in "$top/VANTIX.exe" "$top/bin/vantix.exe" "$top/bin/vantix-sample-image.exe" \
         "$work/dist/vantix-$version-windows-x64.msi"; do
  osslsigncode verify -CAfile "$work/cert.pem" -in "$f" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log" >&2; fail "$(basename "$f") does not verify"; }
  grep -q 'Signature verification: ok' "$work/verify.log" || fail "$(basename "$f"): $(tail -3 "$work/verify.log")"
  grep -q 'VANTIX release test' "$work/verify.log" || fail "$(basename "$f") is signed by someone else"
done
ok "VANTIX.exe, vantix.exe, vantix-sample-image.exe and the MSI verify against the test certificate"
# The programs in the MSI are the signed ones: the zip and the MSI carry the same files.
msi_exe=$(cd "$work" && msiextract -C msi "$work/dist/vantix-$version-windows-x64.msi" | grep -i '/VANTIX.exe$' | head -1)
cmp -s "$work/msi/$msi_exe" "$top/VANTIX.exe" || fail "the MSI's VANTIX.exe is not the signed one ($msi_exe)"
ok "the MSI installs the signed programs"

if VANTIX_SIGN_PKCS12=$work/test.p12 VANTIX_SIGN_PASSWORD=wrong-$password \
     "$root/scripts/release.sh" --from-builds --dist "$work/wrong" >"$work/wrong.log" 2>&1; then
  fail "a wrong password made a release"
fi
! grep -q "$password" "$work/wrong.log" || fail "the failed release printed the password"
ok "a wrong password fails the release"
echo "sign_test: $passed passed, 0 failed"
