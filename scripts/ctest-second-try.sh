#!/usr/bin/env bash
# Runs ctest giving each failed test one more try, and adds the names of the tests that passed
# only on their second try to LIST_FILE, so the run can name them at its end.
#   ctest-second-try.sh LIST_FILE CTEST_ARGUMENTS...
set -uo pipefail
list=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
ctest "$@" --repeat until-pass:2 2>&1 | tee "$log"
result=${PIPESTATUS[0]}
# A try that did not pass: "Test #33: name ....***Failed" (or ***Timeout, ***Exception).
failed_tries=$(grep -oE 'Test +#[0-9]+: [^ ]+ [.]* *[*]{3}[A-Za-z]+' "$log" | sed -E 's/^Test +#[0-9]+: ([^ ]+) .*/\1/' | sort -u)
# ctest's closing list of tests that failed both tries: "	 33 - name (Failed)".
failed_for_good=$(sed -n '/^The following tests FAILED:/,$p' "$log" | sed -nE 's/^[[:space:]]+[0-9]+ - ([^ ]+) .*/\1/p' | sort -u)
comm -23 <(printf '%s\n' "$failed_tries" | sed '/^$/d') <(printf '%s\n' "$failed_for_good" | sed '/^$/d') >>"$list"
exit "$result"
