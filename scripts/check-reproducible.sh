#!/usr/bin/env bash
# Checks that the Windows programs build reproducibly: the committed tree (HEAD) is built twice,
# in two folders of different names and depths, and ZelkVoice.exe and ZelkVoiceSetup.exe must come
# out byte for byte the same. Prints both programs' SHA-256 sums and sizes; exit code 1 when they
# differ.
#
#   scripts/check-reproducible.sh [JOBS]     # JOBS: parallel compile jobs per build (default 2)
#
# Uncommitted changes are not part of the check: it builds what git holds. It compares the unsigned
# programs; make-release.sh checks that a signed release's program without its signature
# (osslsigncode remove-signature) is the unsigned build, so these bytes still prove what it holds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-2}
work=$(mktemp -d /tmp/zelk-reproducible-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The commit's own time for any tool that stamps one.
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct)

build() {
  local tree=$1
  mkdir -p "$tree"
  git -C "$here" archive HEAD | tar -x -C "$tree"
  bash "$tree/scripts/install-deps.sh" "$tree/build" >/dev/null
  (cd "$tree" && cmake --preset windows -DZELK_BUILD_TESTS=OFF >/dev/null &&
    cmake --build --preset windows -j "$jobs" --target ZelkVoice ZelkVoiceSetup >/dev/null)
}

first=$work/a
second=$work/second/build-folder-of-another-name
build "$first"
build "$second"

status=0
for program in ZelkVoice.exe ZelkVoiceSetup.exe; do
  sum_first=$(sha256sum "$first/build/windows/$program" | cut -d' ' -f1)
  sum_second=$(sha256sum "$second/build/windows/$program" | cut -d' ' -f1)
  if [ "$sum_first" = "$sum_second" ]; then
    echo "same      $sum_first  $program ($(stat -c %s "$first/build/windows/$program") bytes)"
  else
    echo "DIFFERENT $sum_first / $sum_second  $program"
    status=1
  fi
done
exit "$status"
