#!/usr/bin/env bash
# Runs a command in a network namespace of its own with only the loopback device up, so fixed
# ports (47812) never meet a running ZelkVoice or another test. An X server started inside
# (Xvfb -displayfd) finds every display number free in its own network namespace, so parallel
# tests' servers all take :0; each therefore also gets a private /tmp/.X11-unix (else one replaces
# another's socket file) and a private /var/lib/xkb (else they compile their keymaps into the same
# server-0.xkm at once and some fail to start). Without the right to make namespaces (not root, no
# user namespaces) it runs the command as it is.
set -euo pipefail
inside='ip link set lo up
for folder in /tmp/.X11-unix /var/lib/xkb; do
  [ -d "$folder" ] && mount -t tmpfs -o mode=1777 tmpfs "$folder" 2>/dev/null || true
done
exec "$@"'
mkdir -p /tmp/.X11-unix 2>/dev/null || true
if unshare -n -m true 2>/dev/null; then
  exec unshare -n -m bash -c "$inside" netns "$@"
elif unshare -rn -m true 2>/dev/null; then
  exec unshare -rn -m bash -c "$inside" netns "$@"
elif unshare -n true 2>/dev/null; then
  exec unshare -n bash -c 'ip link set lo up && exec "$@"' netns "$@"
fi
exec "$@"
