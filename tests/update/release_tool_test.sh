#!/usr/bin/env bash
# The release tool from key pair to a manifest the updater accepts, and the ways it must refuse.
#   release_tool_test.sh PATH_TO_ZELK_RELEASE SOURCE_DIR
set -euo pipefail
tool=$1 source=$2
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

# says DESCRIPTION STATUS PATTERN COMMAND...: the exact exit status, and one line of output that
# matches PATTERN (grep -E) and is the only line.
says() {
  local description=$1 expected=$2 pattern=$3 status=0
  shift 3
  "$@" >"$work/out" 2>&1 || status=$?
  if [ "$status" != "$expected" ] || [ "$(wc -l <"$work/out")" != 1 ] || ! grep -qE "$pattern" "$work/out"; then
    echo "FAILED: $description (status $status, expected $expected and /$pattern/)"; cat "$work/out"
    failures=$((failures + 1))
  fi
}
unchanged() {  # unchanged DESCRIPTION FILE SHA256SUM_LINE
  [ "$(sha256sum "$2")" = "$3" ] || { echo "FAILED: $1 changed $2"; failures=$((failures + 1)); }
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

# MANIFEST names something that is no manifest: refused, and that file stays byte for byte.
chmod 600 "$work/secret.key"
key_sum=$(sha256sum "$work/secret.key")
program_sum=$(sha256sum "$work/program.exe")
ln -s "$work/secret.key" "$work/key-link.json"
ln "$work/program.exe" "$work/program-link.json"
echo "release notes" >"$work/notes.txt"
notes_sum=$(sha256sum "$work/notes.txt")
says "sign over the key file" 1 "is the secret key file" "$tool" sign "$work/secret.key" "$work/program.exe" 1.2.0 "$work/secret.key"
says "sign over the program" 1 "is the program" "$tool" sign "$work/secret.key" "$work/program.exe" 1.2.0 "$work/program.exe"
says "sign over a link to the key" 1 "is the secret key file" "$tool" sign "$work/secret.key" "$work/program.exe" 1.2.0 "$work/key-link.json"
says "sign over a hard link to the program" 1 "is the program" "$tool" sign "$work/secret.key" "$work/program.exe" 1.2.0 "$work/program-link.json"
says "sign over another file" 1 "exists and is no update manifest" "$tool" sign "$work/secret.key" "$work/program.exe" 1.2.0 "$work/notes.txt"
says "sign into a missing folder" 1 "folder .*/nowhere does not exist" "$tool" sign "$work/secret.key" "$work/program.exe" 1.2.0 "$work/nowhere/app.json"
unchanged "a refused sign" "$work/secret.key" "$key_sum"
unchanged "a refused sign" "$work/program.exe" "$program_sum"
unchanged "a refused sign" "$work/notes.txt" "$notes_sum"
[ "$(stat -c %s "$work/program.exe")" = 150000 ] || { echo "FAILED: the program shrank"; failures=$((failures + 1)); }

# An existing manifest is replaced as a whole by a new file: a hard link to the old one keeps it.
ln "$work/app.json" "$work/previous.json"
previous_sum=$(sha256sum "$work/previous.json")
check "sign over an existing manifest" 0 "$tool" sign "$work/secret.key" "$work/program.exe" 1.3.0 "$work/app.json"
grep -q '"version": "1.3.0"' "$work/app.json" || { echo "FAILED: manifest not replaced"; failures=$((failures + 1)); }
[ "$(sha256sum <"$work/previous.json")" = "$(sha256sum <"$work/app.json")" ] && { echo "FAILED: written in place"; failures=$((failures + 1)); }
unchanged "replacing a manifest" "$work/previous.json" "$previous_sum"
leftovers=$(find "$work" -name '.app.json*')
[ -z "$leftovers" ] || { echo "FAILED: temporary files left: $leftovers"; failures=$((failures + 1)); }

# Messages that say what is wrong, in one line.
says "keygen into a missing folder" 1 "folder .*/missing does not exist" "$tool" keygen "$work/missing/secret.key"
says "keygen over a key" 1 "exists already" "$tool" keygen "$work/secret.key"
says "too few arguments" 2 "^zelk-release: usage: zelk-release sign SECRET_KEY_FILE PROGRAM VERSION MANIFEST$" "$tool" sign "$work/secret.key" "$work/program.exe" 1.2.0
says "too many arguments" 2 "usage: zelk-release keygen SECRET_KEY_FILE$" "$tool" keygen a b
says "an unknown command" 2 "unknown command publish" "$tool" publish x
says "a missing key file" 1 "cannot read .*/absent.key: No such file" "$tool" public-key "$work/absent.key"
mkdir "$work/folder.key"
says "a folder as key file" 1 "folder.key is not a file" "$tool" public-key "$work/folder.key"
printf 'not a key\n' >"$work/empty.key"; chmod 600 "$work/empty.key"
says "a file that holds no key" 1 "empty.key holds no secret key" "$tool" public-key "$work/empty.key"
says "a version part too large" 1 "4294967296 is larger than 4294967295" "$tool" sign "$work/secret.key" "$work/program.exe" 1.4294967296.0 "$work/big.json"
says "a version of two parts" 1 "must be three dot-separated numbers" "$tool" sign "$work/secret.key" "$work/program.exe" 1.2 "$work/big.json"
[ ! -e "$work/big.json" ] || { echo "FAILED: a refused sign wrote a manifest"; failures=$((failures + 1)); }

# verify with the version players run now: only a newer manifest passes, as in the updater.
check "signed 1.3.0" 0 "$tool" sign "$work/secret.key" "$work/program.exe" 1.3.0 "$work/app.json"
check "verify against 1.0.9" 0 "$tool" verify "$key" "$work/program.exe" "$work/app.json" 1.0.9
check "verify against 1.2.10" 0 "$tool" verify "$key" "$work/program.exe" "$work/app.json" 1.2.10
says "verify against the same version" 1 "not newer than 1.3.0" "$tool" verify "$key" "$work/program.exe" "$work/app.json" 1.3.0
says "verify against a newer version" 1 "not newer than 1.10.0" "$tool" verify "$key" "$work/program.exe" "$work/app.json" 1.10.0
says "verify against a bad version" 1 "must be three dot-separated numbers" "$tool" verify "$key" "$work/program.exe" "$work/app.json" 1.0

"$tool" --help | grep -q "How a release is made" || { echo "FAILED: --help"; failures=$((failures + 1)); }
# The help names the tool where the build puts it.
[[ $tool == */tools/zelk-release ]] && "$tool" --help | grep -q " build/linux/tools/zelk-release keygen" ||
  { echo "FAILED: the help's tool path"; failures=$((failures + 1)); }
# Every file of the source tree the help names is there (the release path it describes is today's).
named=$("$tool" --help | grep -oE '(^|[ (])[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)*\.(txt|sh|h|cpp|cmake)\b|packaging/[A-Za-z0-9_./-]+' |
  sed 's/^[ (]//; s/[.]$//' | sort -u)
[ -n "$named" ] || { echo "FAILED: the help names no file"; failures=$((failures + 1)); }
for file in $named; do
  [ -e "$source/$file" ] || { echo "FAILED: the help names $file, which is not in the source tree"; failures=$((failures + 1)); }
done
"$tool" --help | grep -q "scripts/make-release.sh" || { echo "FAILED: the help does not name make-release.sh"; failures=$((failures + 1)); }
[ "$failures" = 0 ] && echo "release tool: all checks passed"
[ "$failures" = 0 ]
