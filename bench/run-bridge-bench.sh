#!/usr/bin/env bash
# Load benchmark of the bridge server against nginx (one worker, the same 204 and headers), then
# the flood against the bridge server with its open files and memory before and after, then the
# same figures while more clients than the server serves at once hold their connections open.
#   bench/run-bridge-bench.sh [EXCHANGES] [FLOOD_CONNECTIONS]   (defaults 20000 and 10000)
# Runs in a network namespace of its own, so the ports collide with nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
exchanges=${1:-20000}
flood=${2:-10000}

if [ -z "${ZELK_BENCH_INSIDE:-}" ]; then
  cmake --preset linux >/dev/null
  cmake --build --preset linux --target bridge_bench_server bridge_load bridge_flood bridge_hold >/dev/null
  export ZELK_BENCH_INSIDE=1
  exec tests/run-in-netns.sh bash "$0" "$exchanges" "$flood"
fi

bin=build/linux/bench
bridge_port=47812
nginx_port=47813
work=$(mktemp -d)
bridge_pid="" nginx_pid="" hold_pid=""
cleanup() {
  set +e  # a killed server's exit status must not stop the cleanup half-way
  for pid in $hold_pid $bridge_pid $nginx_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

wait_for_port() {
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "nothing listens on $1" >&2
  return 1
}

"$bin/bridge_bench_server" "$bridge_port" >"$work/bridge.log" 2>&1 &
bridge_pid=$!
sed -e "s|@PORT@|$nginx_port|g" -e "s|@DIR@|$work|g" bench/bridge_nginx.conf >"$work/nginx.conf"
nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
wait_for_port "$bridge_port"
wait_for_port "$nginx_port"

echo "== load: $exchanges exchanges (preflight + POST /open), one connection per request, sequential"
"$bin/bridge_load" "$bridge_port" 500 warm-up >/dev/null
"$bin/bridge_load" "$nginx_port" 500 warm-up >/dev/null
bridge_line=$("$bin/bridge_load" "$bridge_port" "$exchanges" bridge)
nginx_line=$("$bin/bridge_load" "$nginx_port" "$exchanges" nginx)
echo "$bridge_line"
echo "$nginx_line"
rate() { sed -E 's/.* ([0-9]+) requests\/s.*/\1/' <<<"$1"; }
awk -v b="$(rate "$bridge_line")" -v n="$(rate "$nginx_line")" \
  'BEGIN { printf "ratio bridge/nginx requests/s: %.2f\n", b / n }'

files() { ls "/proc/$bridge_pid/fd" | wc -l; }
rss() { awk '/^VmRSS/ { print $2 " kB" }' "/proc/$bridge_pid/status"; }
threads() { awk '/^Threads/ { print $2 }' "/proc/$bridge_pid/status"; }
figures() { echo "open files $(files), resident memory $(rss), threads $(threads)"; }
echo "== flood: $flood connections against the bridge server"
echo "before: $(figures)"
"$bin/bridge_flood" "$bridge_port" "$flood" 16
sleep 0.2
echo "after:  $(figures)"
"$bin/bridge_load" "$bridge_port" 1000 after-flood

held=64
echo "== cap: $held clients hold a request open (one header byte every 100 ms)"
"$bin/bridge_hold" "$bridge_port" "$held" 1500 >"$work/hold.log" &
hold_pid=$!
until grep -q holding "$work/hold.log"; do
  kill -0 "$hold_pid" 2>/dev/null || { echo "bridge_hold ended before it held its clients" >&2; exit 1; }
  sleep 0.05
done
sleep 0.5
echo "held:   $(figures)"
wait "$hold_pid"
hold_pid=""
# The server drops what is left of them at their request deadline.
sleep 2.5
echo "after:  $(figures)"
"$bin/bridge_load" "$bridge_port" 1000 after-hold
