#!/usr/bin/env bash
# Runs a command against an Xvfb server of its own, so that the keys it presses and the windows it
# brings to the front meet no other test. Without Xvfb the test is skipped (exit code 77, which
# ctest counts as skipped); it fails when Xvfb is there but cannot start.
#   with-own-display.sh [--screen WIDTHxHEIGHTxDEPTH] COMMAND...   (default 640x480x24)
# Xvfb picks the display number itself (-displayfd): the first whose socket it can bind, which no
# other server can take at the same moment. (xvfb-run -a picks by looking for lock files and then
# starts the server, so two started at once can pick the same number and one fails.)
set -euo pipefail
command -v Xvfb >/dev/null || { echo "with-own-display: skip: Xvfb is not installed" >&2; exit 77; }
screen=640x480x24
if [ "${1:-}" = "--screen" ]; then
  [ $# -ge 2 ] || { echo "with-own-display: --screen needs WIDTHxHEIGHTxDEPTH" >&2; exit 2; }
  screen=$2
  shift 2
fi

number_file=$(mktemp)
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "$screen" 3>"$number_file" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$number_file"' EXIT

for _ in $(seq 100); do
  [ -s "$number_file" ] && break
  kill -0 "$server" 2>/dev/null || { echo "with-own-display: Xvfb ended at start" >&2; exit 1; }
  sleep 0.05
done
number=$(tr -d '[:space:]' <"$number_file")
[ -n "$number" ] || { echo "with-own-display: Xvfb gave no display number" >&2; exit 1; }

DISPLAY=":$number" "$@"
