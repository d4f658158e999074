#!/usr/bin/env bash
# Builds the Linux program for the bundled demo page and runs it: the demo server on
# http://127.0.0.1:8765 stands in for the service, and ZelkVoice opens on it. Closing the window
# (or Ctrl+C) ends both. Other arguments go to the program, e.g. "zelkvoice://pair/TOKEN"; while a
# demo runs, that start hands them to its instance and returns.
#
#   scripts/run-demo.sh [--real-profile] [PROGRAM ARGUMENTS...]
#
# The app writes desktop entries, the zelkvoice: default handler in mimeapps.list, shortcuts, an
# autostart entry and its web view data. The demo keeps all of that in a profile of its own,
# build/demo/profile (XDG data, config and cache folders, a desktop folder), so the user's real
# profile never points into the build folder; links the page opens still go to the user's own
# browser. --real-profile runs the demo in the user's real profile instead.
set -euo pipefail
cd "$(dirname "$0")/.."
port=8765
build=build/demo

real_profile=false
if [ "${1:-}" = "--real-profile" ]; then
  real_profile=true
  shift
fi

bash scripts/install-deps.sh --linux-only
# The preset's origin is http://127.0.0.1:8765, this port.
cmake --preset demo -B "$build" >/dev/null
cmake --build "$build" --target zelkvoice
program=$PWD/$build/zelkvoice

if [ -z "${DISPLAY:-}" ]; then
  echo "ZelkVoice needs an X display (on a machine without one: xvfb-run -a bash scripts/run-demo.sh)" >&2
  exit 1
fi

if ! $real_profile; then
  profile=$PWD/$build/profile
  mkdir -p "$profile/data" "$profile/config" "$profile/cache" "$profile/Desktop" "$profile/bin"
  printf 'XDG_DESKTOP_DIR="%s"\n' "$profile/Desktop" >"$profile/config/user-dirs.dirs"
  # The system browser opens with the user's own settings, not the demo's.
  real_xdg_open=$(command -v xdg-open || echo /usr/bin/xdg-open)
  {
    echo '#!/bin/sh'
    for name in XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME; do
      if [ -n "${!name+set}" ]; then printf 'export %s=%q\n' "$name" "${!name}"; else echo "unset $name"; fi
    done
    printf 'exec %q "$@"\n' "$real_xdg_open"
  } >"$profile/bin/xdg-open"
  chmod 755 "$profile/bin/xdg-open"
  export XDG_DATA_HOME=$profile/data XDG_CONFIG_HOME=$profile/config XDG_CACHE_HOME=$profile/cache
  export PATH=$profile/bin:$PATH
  unset LOCALAPPDATA
  echo "demo profile: $profile (--real-profile to use your own)"
fi

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
demo_page_served() {
  python3 -c 'import sys, urllib.request
sys.exit(b"ZelkVoice-Demo" not in urllib.request.urlopen("http://127.0.0.1:%s/" % sys.argv[1], timeout=5).read())' \
    "$port" 2>/dev/null
}

# A demo that runs already serves the page: this start only hands its arguments to the running
# instance (as build/demo/zelkvoice LINK does) and ends with it.
if port_open; then
  if ! demo_page_served; then
    echo "port $port is taken by another program, not the demo server" >&2
    exit 1
  fi
  exec "$program" "$@"
fi

python3 demo/server.py --port "$port" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  port_open && break
  sleep 0.1
done
status=0
"$program" "$@" || status=$?
# The page's "restart" starts a new instance before this one ends: serve it while one runs.
pattern=$(printf '%s' "$program" | sed 's/[][\\.*^$+?(){}|]/\\&/g')
while pgrep -f "^$pattern( |\$)" >/dev/null; do sleep 0.5; done
exit "$status"
