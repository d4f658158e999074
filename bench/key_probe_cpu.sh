#!/usr/bin/env bash
# CPU of the key watcher and of the X server over the same stretch of wall time (60 s unless
# given), both Linux probes in one run on one Xvfb: XInput2 raw events and the XQueryKeymap polls
# (ZELK_KEY_PROBE=keymap), each with nothing watched, with 8 keys and typing detection on, with 64
# keys and typing detection on, and with 8 keys while xdotool types 10 keys a second (its own
# requests then count for the X server too, alike for both probes). BEFORE, a zelk_key_watcher_idle
# built from an earlier revision, adds its rows for comparison (it knows only "empty" and "busy").
#   bench/key_probe_cpu.sh [SECONDS] [BUILD_DIR] [BEFORE]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
program=${2:-build/linux}/bench/zelk_key_watcher_idle
before=${3:-}
[ -x "$program" ] || { echo "build the linux preset first: $program is missing" >&2; exit 1; }

number_file=$(mktemp)
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 640x480x24 3>"$number_file" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$number_file"' EXIT
for _ in $(seq 100); do [ -s "$number_file" ] && break; sleep 0.05; done
export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"

# Nanoseconds of CPU that all threads of a process have run (the first field of each schedstat).
# Empty when it cannot be read.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{sum += $1} END {if (NR > 0) printf "%d", sum}'; }
share() {  # FROM TO
  if [ -z "$1" ] || [ -z "$2" ]; then echo "n/a"; return; fi
  awk -v ns="$(($2 - $1))" -v s="$seconds" 'BEGIN {printf "%.3f %%", ns / (s * 1e9) * 100}'
}

# Enough text for the whole stretch: xdotool spends its delay half before and half after a key
# goes up, so 200 ms make 10 keys a second.
text=$(for _ in $(seq $((seconds / 4 + 2))); do printf 'the quick brown fox jumps over the lazy dog '; done)

measure() {  # LABEL MODE PROGRAM TYPING(yes|no) [ENV...]
  local label=$1 mode=$2 run=$3 typing=$4
  shift 4
  env "$@" "$run" $((seconds + 30)) "$mode" 2>/dev/null &
  local app=$! input=
  sleep 2  # past start-up
  if [ "$typing" = yes ]; then
    xdotool type --delay 200 "$text" &
    input=$!
  fi
  local app0 x0 app1 x1
  app0=$(cpu_ns "$app")
  x0=$(cpu_ns "$server")
  sleep "$seconds"
  app1=$(cpu_ns "$app")
  x1=$(cpu_ns "$server")
  if [ -n "$input" ]; then
    kill "$input" 2>/dev/null || true
    wait "$input" 2>/dev/null || true
  fi
  kill "$app"
  wait "$app" 2>/dev/null || true
  [ "$typing" = yes ] && mode="$mode, typing"
  printf '%-20s %-13s app %8s   X server %8s\n' "$label" "$mode" "$(share "$app0" "$app1")" "$(share "$x0" "$x1")"
}

echo "CPU over ${seconds} s, share of one core"
for mode in empty eight busy; do
  measure "XInput2 raw events" "$mode" "$program" no
  measure "XQueryKeymap polls" "$mode" "$program" no ZELK_KEY_PROBE=keymap
  if [ -n "$before" ] && [ "$mode" != eight ]; then measure "before" "$mode" "$before" no; fi
done
measure "XInput2 raw events" eight "$program" yes
measure "XQueryKeymap polls" eight "$program" yes ZELK_KEY_PROBE=keymap
