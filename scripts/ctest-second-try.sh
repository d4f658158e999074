#!/usr/bin/env bash
# Runs ctest giving each failed test one more try, and adds the names of the tests that needed it
# to LIST_FILE, so the run can name them at its end.
#   ctest-second-try.sh LIST_FILE CTEST_ARGUMENTS...
set -uo pipefail
list=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
ctest "$@" --repeat until-pass:2 2>&1 | tee "$log"
result=${PIPESTATUS[0]}
# A try that did not pass: "Test #33: name ....***Failed" (or ***Timeout, ***Exception).
grep -oE 'Test +#[0-9]+: [^ ]+ [.]* *[*]{3}[A-Za-z]+' "$log" | sed -E 's/^Test +#[0-9]+: ([^ ]+) .*/\1/' >>"$list"
exit "$result"
