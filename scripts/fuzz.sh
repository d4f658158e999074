#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz") and runs each for a bounded time over its seed corpus.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 30)
# Each target runs in one process on one processor, so as many run side by side as there are
# processors: every target still gets its full time.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
jobs=$(nproc)
cmake --preset fuzz --fresh >/dev/null
cmake --build --preset fuzz -j "$jobs"
targets=$(find build/fuzz/tests/fuzz -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | sort || true)
[ -n "$targets" ] || { echo "no fuzz targets built"; exit 0; }
runs=$(mktemp -d)

fuzz() {
  local target=$1 name=$2
  local corpus=tests/fuzz/corpus/$name work=$runs/$name
  mkdir -p "$work/found"
  local status=0
  "$target" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="$work/" \
    "$work/found" $( [ -d "$corpus" ] && echo "$corpus" ) >"$work/log" 2>&1 || status=$?
  echo "$status" >"$work/status"
}

for target in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  name=$(basename "$target"); name=${name#fuzz_}
  echo "== fuzz $name for ${seconds}s"
  fuzz "$target" "$name" &
done
wait

passed=0 failed=0
for target in $targets; do
  name=$(basename "$target"); name=${name#fuzz_}
  if [ "$(cat "$runs/$name/status" 2>/dev/null)" = 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); echo "== fuzz $name FAILED:"; tail -n 40 "$runs/$name/log"
  fi
done
echo "fuzz: $passed passed, $failed failed"
if [ "$failed" -eq 0 ]; then rm -rf "$runs"; else echo "the failing inputs are kept in $runs"; exit 1; fi
