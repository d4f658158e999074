#!/usr/bin/env bash
# Runs a test that needs an X display, or reports it skipped (exit code 77, which ctest counts as
# skipped) when there is none, rather than letting it pass without having run.
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  echo "skip: no X display (DISPLAY is not set); run the tests under xvfb-run" >&2
  exit 77
fi
if command -v xdpyinfo >/dev/null && ! xdpyinfo >/dev/null 2>&1; then
  echo "skip: cannot open display $DISPLAY" >&2
  exit 77
fi
exec "$@"
