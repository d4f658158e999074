#!/usr/bin/env bash
# Builds the Linux program for the bundled demo page and runs it: the demo server on
# http://127.0.0.1:8765 stands in for the service, and ZelkVoice opens on it. Closing the window
# (or Ctrl+C) ends both. Extra arguments go to the program, e.g. "zelkvoice://pair/TOKEN".
set -euo pipefail
cd "$(dirname "$0")/.."
port=8765
build=build/demo

bash scripts/install-deps.sh build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_SERVICE_ORIGIN="http://127.0.0.1:$port" \
  -DZELK_BUILD_TESTS=OFF -DZELK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target zelkvoice

if [ -z "${DISPLAY:-}" ]; then
  echo "ZelkVoice needs an X display (on a machine without one: xvfb-run -a bash scripts/run-demo.sh)" >&2
  exit 1
fi

python3 demo/server.py --port "$port" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
"$build/zelkvoice" "$@"
