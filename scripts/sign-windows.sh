#!/usr/bin/env bash
# Signs Windows executables in place with osslsigncode (Authenticode, SHA-256), when a
# certificate is given:
#   PROMO_SIGN_CERT            the certificate with its private key, a PKCS#12 file (.pfx)
#   PROMO_SIGN_PASSWORD_FILE   a file whose first line is its password, or
#   PROMO_SIGN_PASSWORD        the password itself (an environment setting)
#   PROMO_SIGN_TIMESTAMP_URL   optional: a time-stamping service
# The password never stands on a command line (where ps shows it) nor in a log:
# osslsigncode reads it from the file, or from standard input for the setting.
# Without PROMO_SIGN_CERT it does nothing.
set -euo pipefail
[ -n "${PROMO_SIGN_CERT:-}" ] || exit 0
[ -f "$PROMO_SIGN_CERT" ] || { echo "sign-windows: no certificate at PROMO_SIGN_CERT=$PROMO_SIGN_CERT" >&2; exit 1; }
name=${PROMO_SIGN_NAME:-${PROMO_PRODUCT_NAME:-CityPromo}}
timestamp=()
[ -n "${PROMO_SIGN_TIMESTAMP_URL:-}" ] && timestamp=(-ts "$PROMO_SIGN_TIMESTAMP_URL")

sign_one() {
  local file=$1 signed="$1.signed"
  rm -f "$signed"
  if [ -n "${PROMO_SIGN_PASSWORD_FILE:-}" ]; then
    osslsigncode sign -pkcs12 "$PROMO_SIGN_CERT" -readpass "$PROMO_SIGN_PASSWORD_FILE" -h sha256 -n "$name" \
      "${timestamp[@]}" -in "$file" -out "$signed" >/dev/null
  else
    osslsigncode sign -pkcs12 "$PROMO_SIGN_CERT" -readpass /dev/stdin -h sha256 -n "$name" \
      "${timestamp[@]}" -in "$file" -out "$signed" >/dev/null <<<"${PROMO_SIGN_PASSWORD:-}"
  fi
  mv "$signed" "$file"
}

for file in "$@"; do
  sign_one "$file" || { rm -f "$file.signed"; echo "sign-windows: signing $file failed" >&2; exit 1; }
done
