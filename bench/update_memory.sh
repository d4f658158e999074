#!/usr/bin/env bash
# Peak memory and time of the updater verifying a 20,000,000-byte program, next to sha512sum of the
# same file in the same run. Figures only; nothing here passes or fails on a duration.
#   bench/update_memory.sh [BUILD_FOLDER]   (default build/linux; needs zelk-release and the bench built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
tool=$build/tools/zelk-release
bench=$build/bench/update_verify_bench
runs=11
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

size=20000000
head -c "$size" /dev/urandom >"$work/program.exe"
printf 'MZ' | dd of="$work/program.exe" conv=notrunc status=none
key=$("$tool" keygen "$work/secret.key")
"$tool" sign "$work/secret.key" "$work/program.exe" 1.2.0 "$work/app.json" >/dev/null
cat "$work/program.exe" >/dev/null  # both sides read from the page cache

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
peak_kb() { awk -F': ' '/Maximum resident set size/ { print $2 }' "$1"; }
cpu_s() { awk -F': ' '/User time|System time/ { t += $2 } END { print t }' "$1"; }

: >"$work/verify_ms"; : >"$work/sha_ms"; : >"$work/verify_kb"; : >"$work/sha_kb"; : >"$work/verify_cpu"; : >"$work/sha_cpu"
for i in $(seq "$runs"); do
  rm -rf "$work/run"
  start=$(now_ms)
  /usr/bin/time -v -o "$work/time.txt" "$bench" "$key" "$work/program.exe" "$work/app.json" "$work/run" >/dev/null
  echo $(( $(now_ms) - start )) >>"$work/verify_ms"
  peak_kb "$work/time.txt" >>"$work/verify_kb"
  cpu_s "$work/time.txt" >>"$work/verify_cpu"

  start=$(now_ms)
  /usr/bin/time -v -o "$work/time.txt" sha512sum "$work/program.exe" >/dev/null
  echo $(( $(now_ms) - start )) >>"$work/sha_ms"
  peak_kb "$work/time.txt" >>"$work/sha_kb"
  cpu_s "$work/time.txt" >>"$work/sha_cpu"
done

verify_ms=$(median <"$work/verify_ms"); sha_ms=$(median <"$work/sha_ms")
verify_min=$(sort -n "$work/verify_ms" | head -1); sha_min=$(sort -n "$work/sha_ms" | head -1)
verify_kb=$(sort -n "$work/verify_kb" | tail -1); sha_kb=$(sort -n "$work/sha_kb" | tail -1)
limit_kb=$(( (size + 8 * 1024 * 1024) / 1024 ))
echo "file: $size bytes, $runs runs each, alternating (wall time median / fastest, highest peak RSS)"
echo "updater cycle (read + verify + swap): ${verify_ms} / ${verify_min} ms, peak ${verify_kb} kB"
echo "sha512sum:                           ${sha_ms} / ${sha_min} ms, peak ${sha_kb} kB"
awk -v v="$verify_ms" -v s="$sha_ms" -v vm="$verify_min" -v sm="$sha_min" \
  'BEGIN { printf "time ratio: %.2f median, %.2f fastest (goal at most 1.20)\n", v / s, vm / sm }'
verify_cpu=$(awk '{ t += $1 } END { print t }' "$work/verify_cpu"); sha_cpu=$(awk '{ t += $1 } END { print t }' "$work/sha_cpu")
awk -v v="$verify_cpu" -v s="$sha_cpu" \
  'BEGIN { printf "CPU time (user + system, all runs): %.2f s against %.2f s, ratio %.2f\n", v, s, v / s }'
echo "memory: ${verify_kb} kB against the goal of at most ${limit_kb} kB (file size + 8 MB)"
