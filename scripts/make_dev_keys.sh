#!/bin/sh
# Makes the development keys of the release feed in DIR, once: a development
# certificate authority and a certificate for localhost signed by it (the dev
# service's https feed), and two minisign keys without a password ("update",
# whose public half the development build trusts, and "other", for packages
# signed with the wrong key). Development only: never ship these.
set -eu
dir=${1:?usage: make_dev_keys.sh DIR}
mkdir -p "$dir"
cd "$dir"
if [ -s ca.pem ] && [ -s feed.pem ] && [ -s feed.key ] && [ -s update.pub ] && [ -s update.key ] && [ -s other.key ]; then
  exit 0
fi
rm -f ca.pem ca.key feed.pem feed.key feed.csr feed.ext update.pub update.key other.pub other.key
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 \
  -subj "/CN=Kestrune development CA" -keyout ca.key -out ca.pem \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign >/dev/null 2>&1
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=localhost" \
  -keyout feed.key -out feed.csr >/dev/null 2>&1
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > feed.ext
openssl x509 -req -in feed.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 -extfile feed.ext \
  -out feed.pem >/dev/null 2>&1
# The authority signs nothing else: its key goes.
rm -f feed.csr feed.ext ca.srl ca.key
minisign -G -W -p update.pub -s update.key >/dev/null
minisign -G -W -p other.pub -s other.key >/dev/null
# The dev service runs as the developer even when setup ran as root.
chmod 0644 ./*
