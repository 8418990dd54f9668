#!/bin/sh
# Signs a Windows program in place with an Authenticode signature (osslsigncode):
#
#   sign_windows.sh CERT KEY FILE [TIMESTAMP_URL]
#
# CERT is the PEM certificate (its chain after it), KEY its PEM private key,
# read with the password in KESTRUNE_CODESIGN_PASSWORD when that is set. With
# a TIMESTAMP_URL the signature is time-stamped there (release builds), so it
# stays valid after the certificate expires.
set -eu
cert=${1:?usage: sign_windows.sh CERT KEY FILE [TIMESTAMP_URL]}
key=${2:?usage: sign_windows.sh CERT KEY FILE [TIMESTAMP_URL]}
file=${3:?usage: sign_windows.sh CERT KEY FILE [TIMESTAMP_URL]}
timestamp=${4:-}
signed="$file.signed"
rm -f "$signed"
set -- sign -certs "$cert" -key "$key" -h sha256 -n "Kestrune" -in "$file" -out "$signed"
if [ -n "$timestamp" ]; then
  set -- "$@" -ts "$timestamp"
fi
if [ -n "${KESTRUNE_CODESIGN_PASSWORD:-}" ]; then
  pass=$(mktemp)
  trap 'rm -f "$pass"' EXIT
  printf '%s' "$KESTRUNE_CODESIGN_PASSWORD" >"$pass"
  set -- "$@" -readpass "$pass"
fi
if ! osslsigncode "$@" >/dev/null; then
  rm -f "$signed"
  echo "sign_windows: could not sign $file" >&2
  exit 1
fi
mv -f "$signed" "$file"
