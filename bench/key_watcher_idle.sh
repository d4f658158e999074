#!/usr/bin/env bash
# CPU time of the running key watcher over a stretch of wall time (30 s unless given), with an
# empty key list and, for comparison, with 64 watched keys and typing detection on.
#   bench/key_watcher_idle.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
program=${2:-build/linux}/bench/zelk_key_watcher_idle
[ -x "$program" ] || { echo "build the linux preset first: $program is missing" >&2; exit 1; }

# The Linux probe talks to an X server; give it one when there is none.
wrap=()
[ -n "${DISPLAY:-}" ] || wrap=(xvfb-run -a)

report=$(mktemp)
trap 'rm -f "$report"' EXIT
for mode in empty busy; do
  "${wrap[@]}" /usr/bin/time -v -o "$report" "$program" "$seconds" "$mode"
  user=$(awk -F': ' '/User time/ {print $2}' "$report")
  system=$(awk -F': ' '/System time/ {print $2}' "$report")
  cpu=$(awk -F': ' '/Percent of CPU/ {print $2}' "$report")
  switches=$(awk -F': ' '/Voluntary context switches/ {print $2}' "$report")
  echo "$mode: ${seconds} s wall, user ${user} s, system ${system} s, CPU ${cpu}, voluntary context switches ${switches}"
done
