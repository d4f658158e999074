#!/usr/bin/env bash
# Runs one Windows test program under Wine as the app's tests need it: in a network namespace of
# its own (the instance port 47812 is fixed), on an Xvfb server of its own (the app's window, the
# game stand-in and the keys meet no other test) and in a fresh Wine prefix, removed afterwards.
#
#   run-app-test.sh PROGRAM.exe [ARGUMENTS...]
#
# ZELK_SCREEN sets the screen (default 1920x1200x24).
set -euo pipefail
tests=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${ZELK_APP_TEST_INSIDE:-}" ]; then
  export ZELK_APP_TEST_INSIDE=1 ZELK_SCREEN=${ZELK_SCREEN:-1920x1200x24}
  exec "$tests/run-in-netns.sh" "$tests/bridge/with-own-display.sh" bash "$0" "$@"
fi
prefix=$(mktemp -d "${TMPDIR:-/tmp}/zelk-wine-XXXXXX")
trap 'WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
bash "$tests/wine/new-prefix.sh" "$prefix"
WINEPREFIX=$prefix "$tests/wine/wine-run.sh" "$@"
