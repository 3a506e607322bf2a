#!/bin/sh
# Signs Windows programs and installers (Authenticode, with osslsigncode):
#   packaging/sign.sh FILE...
# The certificate and its key come in a PKCS#12 file named by
# VANTIX_SIGN_PKCS12, with its password in VANTIX_SIGN_PASSWORD. A time-stamp
# server (RFC 3161) named by VANTIX_SIGN_TIMESTAMP_URL stamps the signatures;
# without one they carry none, and Windows takes them only while the
# certificate is valid.
set -eu
: "${VANTIX_SIGN_PKCS12:?sign.sh: set VANTIX_SIGN_PKCS12}"
[ -r "$VANTIX_SIGN_PKCS12" ] || { echo "sign.sh: cannot read $VANTIX_SIGN_PKCS12" >&2; exit 1; }
sign_one() {
  file=$1 signed=$1.signed
  if [ -n "${VANTIX_SIGN_TIMESTAMP_URL:-}" ]; then set -- -ts "$VANTIX_SIGN_TIMESTAMP_URL"; else set --; fi
  # The password reaches osslsigncode on its standard input, never in its arguments.
  if ! printf '%s' "${VANTIX_SIGN_PASSWORD:-}" | osslsigncode sign -pkcs12 "$VANTIX_SIGN_PKCS12" -readpass - \
         -h sha256 -n VANTIX "$@" -in "$file" -out "$signed" >"$signed.log" 2>&1; then
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    echo "sign.sh: could not sign $file" >&2
    exit 1
  fi
  rm -f "$signed.log"
  mv "$signed" "$file"
}
for file in "$@"; do
  sign_one "$file"
done
