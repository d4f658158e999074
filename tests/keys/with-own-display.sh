#!/usr/bin/env bash
# Runs a command against an Xvfb server of its own, so that the keys it presses and the windows it
# brings to the front meet no other test. Without Xvfb the test is skipped (exit code 77, which
# ctest counts as skipped); it fails when Xvfb is there but cannot start.
set -euo pipefail
command -v Xvfb >/dev/null || { echo "with-own-display: skip: Xvfb is not installed" >&2; exit 77; }

number_file=$(mktemp)
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 640x480x24 3>"$number_file" 2>/dev/null &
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
