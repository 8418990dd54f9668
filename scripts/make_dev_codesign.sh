#!/bin/sh
# Makes the development Authenticode certificate in DIR, once: a development
# code-signing authority and a code-signing certificate signed by it, with
# which the Windows build signs kestrune.exe, its setup program and the
# uninstaller (codesign-ca.pem, codesign.pem, codesign.key). The tests verify
# the signatures against the authority. Development only: never ship these; a
# release build is given its certificate (KESTRUNE_CODESIGN_CERT and
# KESTRUNE_CODESIGN_KEY).
set -eu
dir=${1:?usage: make_dev_codesign.sh DIR}
mkdir -p "$dir"
cd "$dir"
if [ -s codesign-ca.pem ] && [ -s codesign.pem ] && [ -s codesign.key ]; then
  exit 0
fi
rm -f codesign-ca.pem codesign-ca.key codesign.pem codesign.key codesign.csr codesign.ext codesign-ca.srl
openssl req -x509 -newkey rsa:3072 -nodes -days 3650 -sha256 \
  -subj "/CN=Kestrune development code signing CA" -keyout codesign-ca.key -out codesign-ca.pem \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign >/dev/null 2>&1
openssl req -newkey rsa:3072 -nodes -sha256 -subj "/CN=Kestrune development/O=Kestrune" \
  -keyout codesign.key -out codesign.csr >/dev/null 2>&1
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > codesign.ext
openssl x509 -req -in codesign.csr -CA codesign-ca.pem -CAkey codesign-ca.key -CAcreateserial -days 3650 -sha256 \
  -extfile codesign.ext -out codesign.pem >/dev/null 2>&1
# The authority signs nothing else: its key goes.
rm -f codesign.csr codesign.ext codesign-ca.srl codesign-ca.key
chmod 0644 ./*
