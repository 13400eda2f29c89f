#!/bin/bash
# Makes the TLS tests' certificates in the folder given: a test CA, server certificates for
# localhost and 127.0.0.1 (good, expired, from an unknown CA), one for another host name, one with a
# partial and one with a whole wildcard for hosts under trovanel.test, one that names localhost in its
# CN only (no subjectAltName), and the
# client's chain with its key encrypted under the pass phrase "client-secret" in one PEM file (and a
# second such file under "other-secret").
set -euo pipefail
cd "$1"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1.key" 2>/dev/null; }
authority() {
  key "$1"
  openssl req -x509 -new -key "$1.key" -out "$1.pem" -subj "/CN=$2" -days 30
}
issue() {  # name, common name, subject alternative names, days, issuer
  key "$1"
  openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$2"
  printf 'subjectAltName=%s\n' "$3" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$5.pem" -CAkey "$5.key" -CAcreateserial -days "$4" -extfile "$1.ext" \
    -out "$1.pem" 2>/dev/null
}
authority ca "Trovanel Test CA"
authority other-ca "Unknown Test CA"
issue server localhost DNS:localhost,IP:127.0.0.1 30 ca
issue named-only localhost DNS:localhost 30 ca
issue other other.example DNS:other.example 30 ca
issue expired localhost DNS:localhost,IP:127.0.0.1 -1 ca
issue unknown localhost DNS:localhost,IP:127.0.0.1 30 other-ca
issue partial-wildcard "f*.trovanel.test" "DNS:f*.trovanel.test" 30 ca
issue wildcard "*.trovanel.test" "DNS:*.trovanel.test" 30 ca
key cn-only
openssl req -new -key cn-only.key -out cn-only.csr -subj "/CN=localhost"
openssl x509 -req -in cn-only.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -out cn-only.pem 2>/dev/null
issue client test-client email:client@example.test 30 ca
openssl pkey -in client.key -aes256 -passout pass:client-secret -out client-enc.key
cat client.pem client-enc.key >client-bundle.pem
issue client2 second-client email:second@example.test 30 ca
openssl pkey -in client2.key -aes256 -passout pass:other-secret -out client2-enc.key
cat client2.pem client2-enc.key >client2-bundle.pem
