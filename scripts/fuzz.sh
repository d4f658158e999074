#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz") and runs each for a bounded time over its seed corpus.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
cmake --preset fuzz --fresh >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
targets=$(find build/fuzz/tests/fuzz -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | sort || true)
[ -n "$targets" ] || { echo "no fuzz targets built"; exit 0; }
passed=0 failed=0
for target in $targets; do
  name=$(basename "$target"); name=${name#fuzz_}
  corpus=tests/fuzz/corpus/$name
  work=$(mktemp -d)
  echo "== fuzz $name for ${seconds}s"
  if "$target" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="$work/" \
      "$work" $( [ -d "$corpus" ] && echo "$corpus" ) >"$work/log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); tail -n 40 "$work/log"
  fi
  rm -rf "$work"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
