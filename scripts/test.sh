#!/usr/bin/env bash
# Builds everything and runs every test: installs what is missing, builds the linux, windows,
# asan and tsan presets, runs the Linux tests (under Xvfb), the Windows tests under Wine, and the
# sanitizer runs. Safe to re-run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build

jobs=$(nproc)
for preset in linux windows asan tsan; do
  echo "== build: $preset"
  cmake --preset "$preset" --fresh >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

status=0
run() { echo "== test: $*"; "$@" || status=1; }
run xvfb-run -a -s "-screen 0 1920x1200x24" ctest --preset linux -j "$jobs"
run xvfb-run -a -s "-screen 0 1920x1200x24" ctest --preset windows
run ctest --preset asan -j "$jobs"
run ctest --preset tsan -j "$jobs"
if [ -x scripts/fuzz.sh ]; then run bash scripts/fuzz.sh; fi
run bash scripts/check-reproducible.sh 2

[ "$status" -eq 0 ] && echo "== all test runs passed" || echo "== some test runs FAILED"
exit "$status"
