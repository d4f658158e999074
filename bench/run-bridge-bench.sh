#!/usr/bin/env bash
# Load benchmark of the bridge server against nginx (one worker, the same 204 and headers) and
# against a minimal blocking accept loop (bridge_minimal_server), one client at a time and 8 at
# once, the servers taking turns in each round; then the one-process flood of dripping connections
# with a game's POST and a handoff line behind it, and the server's threads before, during and
# after it; then the flood of bad clients with the open files and memory before and after, and the
# same figures while clients hold their requests open.
#   bench/run-bridge-bench.sh [EXCHANGES] [FLOOD_CONNECTIONS] [ROUNDS]   (defaults 20000, 10000, 3)
# ZELK_BENCH_BEFORE=PATH names another build's bridge_bench_server (an earlier commit, say): it is
# measured in the same run, in turn with the others, so both see the same load of the machine.
# Runs in a network namespace of its own, so the ports collide with nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
exchanges=${1:-20000}
flood=${2:-10000}
rounds=${3:-3}
dribbling=1000

if [ -z "${ZELK_BENCH_INSIDE:-}" ]; then
  cmake --preset linux >/dev/null
  cmake --build --preset linux --target bridge_bench_server bridge_load bridge_flood bridge_hold bridge_dribble \
    bridge_minimal_server >/dev/null
  export ZELK_BENCH_INSIDE=1
  exec tests/run-in-netns.sh bash "$0" "$exchanges" "$flood" "$rounds"
fi

bin=build/linux/bench
bridge_port=47812
nginx_port=47813
minimal_port=47814
before_port=47815
work=$(mktemp -d)
bridge_pid="" nginx_pid="" minimal_pid="" before_pid="" hold_pid="" dribble_pid=""
cleanup() {
  set +e  # a killed server's exit status must not stop the cleanup half-way
  for pid in $dribble_pid $hold_pid $bridge_pid $nginx_pid $minimal_pid $before_pid; do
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

# The bench servers run the bridge on their main thread and drain its events on one more.
ulimit -n 4096 2>/dev/null || true
"$bin/bridge_bench_server" "$bridge_port" >"$work/bridge.log" 2>&1 &
bridge_pid=$!
sed -e "s|@PORT@|$nginx_port|g" -e "s|@DIR@|$work|g" bench/bridge_nginx.conf >"$work/nginx.conf"
nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
"$bin/bridge_minimal_server" "$minimal_port" &
minimal_pid=$!
servers="bridge:$bridge_port"
if [ -n "${ZELK_BENCH_BEFORE:-}" ]; then
  "$ZELK_BENCH_BEFORE" "$before_port" >"$work/before.log" 2>&1 &
  before_pid=$!
  servers="$servers before:$before_port"
fi
servers="$servers nginx:$nginx_port minimal:$minimal_port"
for entry in $servers; do wait_for_port "${entry#*:}"; done

threads_of() { awk '/^Threads/ { print $2 }' "/proc/$1/status"; }

echo "== load: $exchanges exchanges (preflight + POST /open), one connection per request, $rounds rounds"
for entry in $servers; do "$bin/bridge_load" "${entry#*:}" 500 warm-up 1 >/dev/null; done
: >"$work/rates"
for round in $(seq "$rounds"); do
  for clients in 1 8; do
    for entry in $servers; do
      line=$("$bin/bridge_load" "${entry#*:}" "$exchanges" "${entry%%:*}" "$clients")
      echo "round $round  $line"
      echo "${entry%%:*} $clients $(sed -E 's/.* ([0-9]+) requests\/s.*/\1/' <<<"$line")" >>"$work/rates"
    done
  done
done
echo "== requests/s, median of $rounds rounds"
awk -v servers="$servers" '
  { rate[$1 " " $2] = rate[$1 " " $2] " " $3 }
  function median(list,   n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  END {
    n = split(servers, s, " ")
    printf "| server | 1 client | 8 clients | 1 client vs nginx | 8 vs nginx | 1 client vs minimal | 8 vs minimal |\n"
    printf "|---|---|---|---|---|---|---|\n"
    for (c = 1; c <= 8; c += 7) { nginx[c] = median(rate["nginx " c]); minimal[c] = median(rate["minimal " c]) }
    for (i = 1; i <= n; i++) {
      name = s[i]; sub(/:.*/, "", name)
      one = median(rate[name " 1"]); eight = median(rate[name " 8"])
      printf "| %s | %.0f | %.0f | %.2fx | %.2fx | %.2fx | %.2fx |\n", name, one, eight, one / nginx[1], eight / nginx[8],
             one / minimal[1], eight / minimal[8]
    }
  }' "$work/rates"

echo "== dribbling flood: $dribbling connections from one process, a header byte every 300 ms each"
for entry in $servers; do
  name=${entry%%:*}
  case $name in bridge) pid=$bridge_pid ;; before) pid=$before_pid ;; *) continue ;; esac
  echo "-- $name: threads before $(threads_of "$pid")"
  "$bin/bridge_dribble" "${entry#*:}" "$dribbling" >"$work/dribble.log" 2>&1 &
  dribble_pid=$!
  until grep -qE "holding|still opening" "$work/dribble.log"; do
    kill -0 "$dribble_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "   threads during $(threads_of "$pid")"
  wait "$dribble_pid" || true
  dribble_pid=""
  sed 's/^/   /' "$work/dribble.log"
  sleep 3  # the server drops what is left at the request deadline
  echo "   threads after $(threads_of "$pid")"
done

files() { ls "/proc/$bridge_pid/fd" | wc -l; }
rss() { awk '/^VmRSS/ { print $2 " kB" }' "/proc/$bridge_pid/status"; }
figures() { echo "open files $(files), resident memory $(rss), threads $(threads_of "$bridge_pid")"; }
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
