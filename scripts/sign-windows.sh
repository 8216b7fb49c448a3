#!/usr/bin/env bash
# Signs Windows executables in place with osslsigncode (Authenticode, SHA-256), when a
# certificate is given, each with an RFC 3161 time stamp, and verifies each signed file:
#   PROMO_SIGN_CERT            the certificate with its private key, a PKCS#12 file (.pfx)
#   PROMO_SIGN_PASSWORD_FILE   a file whose first line is its password, or
#   PROMO_SIGN_PASSWORD        the password itself (an environment setting)
#   PROMO_SIGN_TIMESTAMP_URL   the RFC 3161 time-stamping service (needed with a
#                              certificate: without a time stamp the signature stops
#                              being valid when the certificate expires)
#   PROMO_SIGN_TSA_CA_FILE     the roots a time stamp is checked against (default: the
#                              system's, /etc/ssl/certs/ca-certificates.crt)
# The signature is checked against the certificate's own chain from the PKCS#12 file
# and the system's roots. The password never stands on a command line (where ps shows
# it) nor in a log: osslsigncode and openssl read it from the file, or from standard
# input for the setting. A file whose signing or check fails is left as it was, and
# the step fails with a line that says why. Without PROMO_SIGN_CERT it does nothing.
set -euo pipefail
[ -n "${PROMO_SIGN_CERT:-}" ] || exit 0
[ -f "$PROMO_SIGN_CERT" ] || { echo "sign-windows: no certificate at PROMO_SIGN_CERT=$PROMO_SIGN_CERT" >&2; exit 1; }
if [ -z "${PROMO_SIGN_TIMESTAMP_URL:-}" ]; then
  echo "sign-windows: PROMO_SIGN_TIMESTAMP_URL must name an RFC 3161 time-stamping service when signing" \
       "(a signature without a time stamp stops being valid when its certificate expires)" >&2
  exit 1
fi
name=${PROMO_SIGN_NAME:-${PROMO_PRODUCT_NAME:-CityPromo}}
tsa_roots=${PROMO_SIGN_TSA_CA_FILE:-/etc/ssl/certs/ca-certificates.crt}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The password on the tool's standard input, from the file or the setting.
with_password() {
  if [ -n "${PROMO_SIGN_PASSWORD_FILE:-}" ]; then
    head -n 1 "$PROMO_SIGN_PASSWORD_FILE" | "$@"
  else
    "$@" <<<"${PROMO_SIGN_PASSWORD:-}"
  fi
}

# The signer's chain (no key), with the system's roots: what a signature is checked
# against.
if ! with_password openssl pkcs12 -in "$PROMO_SIGN_CERT" -nokeys -passin stdin -out "$work/chain.pem" \
       >/dev/null 2>"$work/openssl.log"; then
  echo "sign-windows: PROMO_SIGN_CERT cannot be opened (a wrong password, or not a PKCS#12 file)" >&2
  exit 1
fi
[ -f /etc/ssl/certs/ca-certificates.crt ] && cat /etc/ssl/certs/ca-certificates.crt >> "$work/chain.pem"

sign_one() {
  local file=$1 signed="$work/signed"
  rm -f "$signed"
  if ! with_password osslsigncode sign -pkcs12 "$PROMO_SIGN_CERT" -readpass - -h sha256 -n "$name" \
         -ts "$PROMO_SIGN_TIMESTAMP_URL" -in "$file" -out "$signed" >"$work/sign.log" 2>&1; then
    if grep -qi 'timestamp' "$work/sign.log"; then
      echo "sign-windows: no time stamp for $file from $PROMO_SIGN_TIMESTAMP_URL (the service could not be" \
           "reached or refused): nothing signed" >&2
    else
      echo "sign-windows: signing $file failed: $(tail -n 3 "$work/sign.log" | tr '\n' ' ')" >&2
    fi
    return 1
  fi
  if ! osslsigncode verify -in "$signed" -CAfile "$work/chain.pem" -TSA-CAfile "$tsa_roots" -ignore-cdp \
         >"$work/verify.log" 2>&1 || ! grep -q '^Timestamp verified' "$work/verify.log"; then
    echo "sign-windows: the signature of $file does not verify with its time stamp:" \
         "$(grep -i 'error\|failed' "$work/verify.log" | head -n 3 | tr '\n' ' ')" >&2
    return 1
  fi
  mv "$signed" "$file"
}

for file in "$@"; do
  sign_one "$file" || exit 1
done
