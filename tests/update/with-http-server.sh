#!/usr/bin/env bash
# Runs a command with a local HTTP server for it: ZELK_TEST_ORIGIN is the server's origin,
# ZELK_TEST_SERVE_DIR the folder it serves (the command writes its files there) and
# ZELK_TEST_REQUEST_LOG the list of requested paths. Natively it also starts an HTTPS server with a
# self-signed certificate on the same folder, ZELK_TEST_UNTRUSTED_ORIGIN, that answers when its
# certificate is not checked.
#   with-http-server.sh [--wine] COMMAND...   (--wine: hand the folders over as Wine paths)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wine_paths=0
if [ "${1:-}" = "--wine" ]; then wine_paths=1; shift; fi

work=$(mktemp -d)
mkdir "$work/served"
python3 "$here/http-server.py" "$work/served" "$work/port" "$work/requests" &
server=$!
tls_server=
cleanup() {
  kill "$server" $tls_server 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "the test server did not start"; exit 1; }

if [ "$wine_paths" = 0 ] && command -v openssl >/dev/null && command -v curl >/dev/null; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$work/tls.key" -out "$work/tls.crt" 2>/dev/null
  python3 "$here/http-server.py" "$work/served" "$work/tls-port" "$work/tls-requests" "$work/tls.crt" "$work/tls.key" &
  tls_server=$!
  for _ in $(seq 100); do [ -s "$work/tls-port" ] && break; sleep 0.1; done
  untrusted="https://127.0.0.1:$(cat "$work/tls-port")"
  # Only a server that really answers makes its refusal mean something.
  curl -skf -o /dev/null "$untrusted/" && export ZELK_TEST_UNTRUSTED_ORIGIN="$untrusted"
fi
export ZELK_TEST_ORIGIN="http://127.0.0.1:$(cat "$work/port")"
if [ "$wine_paths" = 1 ]; then
  export ZELK_TEST_SERVE_DIR="Z:$work/served" ZELK_TEST_REQUEST_LOG="Z:$work/requests"
else
  export ZELK_TEST_SERVE_DIR="$work/served" ZELK_TEST_REQUEST_LOG="$work/requests"
fi
status=0
"$@" || status=$?
exit "$status"
