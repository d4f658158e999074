#!/usr/bin/env bash
# The release tool from key pair to a manifest the updater accepts, and the ways it must refuse.
#   release_tool_test.sh PATH_TO_ZELK_RELEASE
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check DESCRIPTION EXPECTED_STATUS COMMAND...
  local description=$1 expected=$2 status=0
  shift 2
  "$@" >"$work/out" 2>&1 || status=$?
  if { [ "$expected" = 0 ] && [ "$status" != 0 ]; } || { [ "$expected" != 0 ] && [ "$status" = 0 ]; }; then
    echo "FAILED: $description (status $status)"; cat "$work/out"; failures=$((failures + 1))
  fi
}

key=$("$tool" keygen "$work/secret.key")
[[ $key =~ ^[0-9a-f]{64}$ ]] || { echo "FAILED: keygen printed '$key'"; failures=$((failures + 1)); }
mode=$(stat -c %a "$work/secret.key")
[ "$mode" = 600 ] || { echo "FAILED: secret key mode $mode"; failures=$((failures + 1)); }
before=$(sha256sum "$work/secret.key")
check "keygen refuses an existing file" 1 "$tool" keygen "$work/secret.key"
[ "$before" = "$(sha256sum "$work/secret.key")" ] || { echo "FAILED: secret key overwritten"; failures=$((failures + 1)); }
[ "$("$tool" public-key "$work/secret.key")" = "$key" ] || { echo "FAILED: public-key"; failures=$((failures + 1)); }
other=$("$tool" keygen "$work/other.key")

head -c 150000 /dev/urandom >"$work/program.exe"
printf 'MZ' | dd of="$work/program.exe" conv=notrunc status=none
check "sign" 0 "$tool" sign "$work/secret.key" "$work/program.exe" 01.2.0 "$work/app.json"
grep -q '"version": "01.2.0"' "$work/app.json" || { echo "FAILED: manifest"; cat "$work/app.json"; failures=$((failures + 1)); }
check "verify a good release" 0 "$tool" verify "$key" "$work/program.exe" "$work/app.json"
check "verify with another key" 1 "$tool" verify "$other" "$work/program.exe" "$work/app.json"
sed 's/"01.2.0"/"1.2.0"/' "$work/app.json" >"$work/renamed.json"
check "verify another version text" 1 "$tool" verify "$key" "$work/program.exe" "$work/renamed.json"
cp "$work/program.exe" "$work/flipped.exe"
printf '\x00' | dd of="$work/flipped.exe" bs=1 seek=70000 conv=notrunc status=none
cmp -s "$work/program.exe" "$work/flipped.exe" || check "verify a changed program" 1 "$tool" verify "$key" "$work/flipped.exe" "$work/app.json"

check "sign a bad version" 1 "$tool" sign "$work/secret.key" "$work/program.exe" 1.2 "$work/bad.json"
head -c 99999 "$work/program.exe" >"$work/small.exe"
check "sign a too small program" 1 "$tool" sign "$work/secret.key" "$work/small.exe" 1.2.0 "$work/bad.json"
printf 'XX' | dd of="$work/flipped.exe" conv=notrunc status=none
check "sign a program without MZ" 1 "$tool" sign "$work/secret.key" "$work/flipped.exe" 1.2.0 "$work/bad.json"
chmod 644 "$work/secret.key"
check "sign with a key others may read" 1 "$tool" sign "$work/secret.key" "$work/program.exe" 1.2.0 "$work/bad.json"
[ ! -e "$work/bad.json" ] || { echo "FAILED: a refused sign wrote a manifest"; failures=$((failures + 1)); }

"$tool" --help | grep -q "How a release is made" || { echo "FAILED: --help"; failures=$((failures + 1)); }
[ "$failures" = 0 ] && echo "release tool: all checks passed"
[ "$failures" = 0 ]
