#!/usr/bin/env python3
"""The e2e and Wine test files' command line, run without an X server or a build: test names that
the file has not are refused before anything runs, and --help names the tests there are."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FILE = os.path.join(HERE, "test_start_failures.py")
NAMES = ["unusable_data_folder_says_so_and_opens_nothing", "no_display_says_which_on_one_line",
         "without_its_window_library_the_program_says_so_and_frees_the_port"]


def run(*arguments):
    return subprocess.run([sys.executable, FILE, *arguments], capture_output=True, text=True, timeout=30,
                          env={**os.environ, "PATH": "/nonexistent"})


def main():
    failures = []
    cases = [
        # (arguments, exit code, text that must be in the output)
        (["--build", "/nonexistent", "no_display_says_which_on_one_lin"], 2, "no test named no_display_says_which_on_one_lin"),
        (["--build", "/nonexistent", NAMES[1], "typo"], 2, "no test named typo; this file has: " + ", ".join(NAMES)),
        (["--help"], 0, "tests of this file:\n  " + "\n  ".join(NAMES)),
    ]
    for arguments, code, text in cases:
        result = run(*arguments)
        output = result.stdout + result.stderr
        if result.returncode != code or text not in output:
            failures.append(f"{arguments}: exit code {result.returncode}, output {output!r}")
    # A known name gets past the check: without Xvfb on PATH the file reports itself skipped (77).
    result = run("--build", "/nonexistent", NAMES[1])
    if result.returncode != 77:
        failures.append(f"a known name: exit code {result.returncode}, output {result.stdout + result.stderr!r}")
    for failure in failures:
        print("FAIL " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
