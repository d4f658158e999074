#!/usr/bin/env bash
# Makes a fresh 64-bit Wine prefix for one ctest run.
# On a loaded machine wineboot now and then gives up on one of its own steps, or hangs with every
# process of the prefix waiting on the wineserver; such a prefix is made again (up to three tries,
# each given 80 s where a good one takes 5 to 40), and the last try's output is shown when all of
# them fail.
set -uo pipefail
prefix=$1
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
log=$(mktemp)
trap 'rm -f "$log"' EXIT

make_prefix() {
  wineserver -k 2>/dev/null || true
  rm -rf "$prefix" && mkdir -p "$prefix" || return 1
  timeout -k 5 80 wineboot -i >"$log" 2>&1 || { echo "wineboot exited $? (124: it hung)" >>"$log"; return 1; }
  timeout -k 5 30 wineserver -w || { echo "wineserver -w exited $?" >>"$log"; return 1; }
  test -f "$prefix/system.reg" && test -d "$prefix/drive_c/windows/system32" \
    || { echo "the prefix has no system.reg or system32" >>"$log"; return 1; }
}

for try in 1 2 3; do
  if make_prefix; then
    [ "$try" = 1 ] || echo "new-prefix: made on try $try" >&2
    exit 0
  fi
  echo "new-prefix: try $try failed" >&2
done
echo "new-prefix: no prefix at $prefix; the last wineboot said:" >&2
cat "$log" >&2
exit 1
