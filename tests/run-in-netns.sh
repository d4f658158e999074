#!/usr/bin/env bash
# Runs a command in a network namespace of its own with only the loopback device up, so fixed
# ports (47812) never meet a running ZelkVoice or another test. Without the right to make one
# (not root, no user namespaces) it runs the command as it is.
set -euo pipefail
if unshare -n true 2>/dev/null; then
  exec unshare -n bash -c 'ip link set lo up && exec "$@"' netns "$@"
elif unshare -rn true 2>/dev/null; then
  exec unshare -rn bash -c 'ip link set lo up && exec "$@"' netns "$@"
fi
exec "$@"
