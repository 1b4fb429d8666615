#!/bin/sh
# Makes a throw-away certificate authority and a server certificate it signed, for HTTPS
# tests on this machine: DIR/ca.pem, DIR/ca.key, DIR/server.pem, DIR/server.key. The server
# certificate names 127.0.0.1 and localhost. EC P-256 keys, so that it takes a moment only.
# Quiet unless openssl fails, then its messages are shown.
set -eu

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
dir=$1
mkdir -p "$dir"
messages="$dir/openssl.log"

run() {
  if ! "$@" >"$messages" 2>&1; then
    cat "$messages" >&2
    exit 1
  fi
}

run openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 7 -subj "/CN=Korvane test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"

run openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -keyout "$dir/server.key" -out "$dir/server.csr" -subj "/CN=127.0.0.1"

cat >"$dir/server.ext" <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
EXT
run openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
  -set_serial "0x$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')" -days 7 \
  -extfile "$dir/server.ext" -out "$dir/server.pem"

chmod 600 "$dir/ca.key" "$dir/server.key"
rm -f "$dir/server.csr" "$dir/server.ext" "$messages"
