#!/usr/bin/env bash
# Runs a command with a local HTTP server for it: ZELK_TEST_ORIGIN is the server's origin,
# ZELK_TEST_SERVE_DIR the folder it serves (the command writes its files there) and
# ZELK_TEST_REQUEST_LOG the list of requested paths.
#   with-http-server.sh [--wine] COMMAND...   (--wine: hand the folders over as Wine paths)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wine_paths=0
if [ "${1:-}" = "--wine" ]; then wine_paths=1; shift; fi

work=$(mktemp -d)
mkdir "$work/served"
python3 "$here/http-server.py" "$work/served" "$work/port" "$work/requests" &
server=$!
cleanup() { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "the test server did not start"; exit 1; }

export ZELK_TEST_ORIGIN="http://127.0.0.1:$(cat "$work/port")"
if [ "$wine_paths" = 1 ]; then
  export ZELK_TEST_SERVE_DIR="Z:$work/served" ZELK_TEST_REQUEST_LOG="Z:$work/requests"
else
  export ZELK_TEST_SERVE_DIR="$work/served" ZELK_TEST_REQUEST_LOG="$work/requests"
fi
status=0
"$@" || status=$?
exit "$status"
