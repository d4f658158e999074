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
  started=$SECONDS
  cmake --preset "$preset" --fresh >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== took $((SECONDS - started)) s: build $preset"
done

# The Windows tests spend most of their time waiting (Wine's 2 s for a window manager that never
# answers, the app's timers), so two run per processor; what several of them share is locked in
# their CMake files.
wine_jobs=$((2 * jobs))

status=0
run() {
  echo "== test: $*"
  local started=$SECONDS
  "$@" || status=1
  echo "== took $((SECONDS - started)) s: $*"
}
# The tests that drive real windows or processes (Xvfb, Wine, WebKitGTK) give a failed test one
# more try, so a loaded machine's hiccup does not fail the run; every test that passed only on its
# second try is named at the end, with the first try's output above it in the log. The Linux unit
# tests get no second try: a failure there is a fault.
second_tries=$(mktemp)
trap 'rm -f "$second_tries"' EXIT
display=(bash tests/with-own-display.sh --screen 1920x1200x24)
run "${display[@]}" ctest --preset linux -L unit -j "$jobs"
run "${display[@]}" bash scripts/ctest-second-try.sh "$second_tries" --preset linux -LE unit -j "$jobs"
run "${display[@]}" bash scripts/ctest-second-try.sh "$second_tries" --preset windows -j "$wine_jobs"
run ctest --preset asan -j "$jobs"
run ctest --preset tsan -j "$jobs"
if [ -x scripts/fuzz.sh ]; then run bash scripts/fuzz.sh; fi
run bash scripts/check-reproducible.sh 2

if [ -s "$second_tries" ]; then
  echo "== tests that passed only on their second try (see their first output above):"
  sed 's/^/     /' "$second_tries"
fi
[ "$status" -eq 0 ] && echo "== all test runs passed" || echo "== some test runs FAILED"
exit "$status"
