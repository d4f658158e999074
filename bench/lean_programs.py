#!/usr/bin/env python3
"""Sizes and memory of the programs beside their references (a benchmark, not a test).

    tests/run-in-netns.sh python3 bench/lean_programs.py --build build/linux/e2e [--windows build/windows]
        [--linux build/linux] [--starts 3] [--idle 10]

--build is the folder tests/e2e/build-program.sh builds into (ctest -R e2e_program); --windows and
--linux are the windows and linux presets' build folders (the latter holds the bench programs).
It prints:

- ZelkVoice.exe as the windows preset builds it (stripped);
- ZelkVoiceSetup.exe, what its packed payloads take and its own share, beside the two payloads
  packed with plain `xz -9e`;
- the Linux first part `zelkvoice`, stripped, beside a C++ program with a string and an exception
  linked the same way (zelk_static_cxx_hello, stripped);
- on the demo page under Xvfb, median over --starts starts: the first start (from the start to the
  page's "demo loaded" report) and the private memory (USS: the Private_* lines of smaps_rollup)
  of the app and its engine processes after --idle seconds; the same for zelk_webkit_reference,
  a bare WebKitGTK window on the same page, with the default and with the NEVER acceleration policy.
A file that is not built is named and left out.

USS counts a library's pages that no other process maps: while other WebKitGTK processes run on
the machine, the engine's code pages they also use count as shared, and the figure is some 45 MiB
lower than on a quiet machine. So compare with the reference of the same run, and see min and max;
the anonymous part is not moved by other programs.
"""
import argparse
import lzma
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
sys.path.insert(0, os.path.join(SOURCE, "scripts", "release"))
import harness  # noqa: E402
from carried_payloads import carried_streams  # noqa: E402

DEMO_URL = harness.HOME_URL


def read(path):
    with open(path, "rb") as source:
        return source.read()


def stripped_size(path):
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, "stripped")
        subprocess.run(["strip", "--strip-all", "-o", copy, path], check=True)
        return os.path.getsize(copy)


def number(value):
    return f"{value:,} B"


def windows_sizes(build):
    program, setup, loader = (os.path.join(build, name)
                              for name in ("ZelkVoice.exe", "ZelkVoiceSetup.exe", "WebView2Loader.dll"))
    for path in (program, setup, loader):
        if not os.path.exists(path):
            print(f"not built: {path}")
            return
    print(f"ZelkVoice.exe: {number(os.path.getsize(program))} (limit 530,000 B)")
    packed = sum(size for _, size, _ in carried_streams(read(setup)))
    setup_size = os.path.getsize(setup)
    plain_xz = sum(len(lzma.compress(read(path), preset=9 | lzma.PRESET_EXTREME)) for path in (program, loader))
    print(f"ZelkVoiceSetup.exe: {number(setup_size)} (limit 450,000 B); packed payloads {number(packed)}, "
          f"own share {number(setup_size - packed)}; reference: xz -9e of the two payloads {number(plain_xz)}, "
          f"the payloads unpacked {number(os.path.getsize(program) + os.path.getsize(loader))}")


def linux_sizes(build):
    program = os.path.join(build, "zelkvoice")
    hello = os.path.join(build, "bench", "zelk_static_cxx_hello")
    if not os.path.exists(program):
        print(f"not built: {program}")
        return
    reference = f"; reference: zelk_static_cxx_hello {number(stripped_size(hello))}" if os.path.exists(hello) else ""
    print(f"Linux first part zelkvoice, stripped: {number(stripped_size(program))} (limit 200,000 B){reference}")


def descendants(pid):
    parents = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as source:
                parents[int(entry)] = int(source.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            pass
    found, frontier = [], [pid]
    while frontier:
        parent = frontier.pop()
        children = [child for child, of in parents.items() if of == parent]
        found += children
        frontier += children
    return found


def private_kib(pid):
    """(USS, anonymous) of /proc/PID/smaps_rollup in KiB: what only this process holds, and of all
    it holds the memory that is no file's."""
    private = anonymous = 0
    with open(f"/proc/{pid}/smaps_rollup") as source:
        for line in source:
            if line.startswith(("Private_Clean:", "Private_Dirty:", "Private_Hugetlb:")):
                private += int(line.split()[1])
            elif line.startswith("Anonymous:"):
                anonymous += int(line.split()[1])
    return private, anonymous


def alive(pid):
    """Running, not only a zombie left for its parent to collect."""
    try:
        with open(f"/proc/{pid}/stat") as source:
            return source.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def demo_loads(s):
    return sum(1 for line in s.report_lines() if line.startswith("demo loaded "))


def one_start(s, command, idle):
    """(ms from the start to the page's load report, MiB private to the process tree after `idle` s,
    MiB of it that is anonymous, the number of processes)."""
    seen = demo_loads(s)
    started = time.monotonic()
    process = subprocess.Popen(command, env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while demo_loads(s) == seen:
            if process.poll() is not None:
                raise harness.Failure(f"{command[0]} ended with {process.returncode} before the page loaded")
            if time.monotonic() - started > 60:
                raise harness.Failure(f"{command[0]}: the demo page did not load")
            time.sleep(0.005)
        loaded = 1000 * (time.monotonic() - started)
        time.sleep(idle)  # the figure is the memory after this much idle time
        tree = [process.pid, *descendants(process.pid)]
        figures = [private_kib(pid) for pid in tree]
        return loaded, sum(f[0] for f in figures) / 1024, sum(f[1] for f in figures) / 1024, len(tree)
    finally:
        tree = [process.pid, *descendants(process.pid)]
        for pid in tree:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        process.wait()
        harness.wait_until(lambda: not any(alive(pid) for pid in tree), 10, "the engine processes stayed")
        harness.wait_until(lambda: not harness.port_open(harness.INSTANCE_PORT), 10, "the instance port stayed taken")


def memory(e2e_build, linux_build, starts, idle):
    s = harness.Session("lean-programs", os.path.abspath(e2e_build))
    try:
        s.start_server(root=os.path.join(SOURCE, "demo"))
        reference = os.path.join(linux_build, "bench", "zelk_webkit_reference")
        runs = [("ZelkVoice (app, network and web process)", [s.program])]
        if os.path.exists(reference):
            runs += [("zelk_webkit_reference, default policy", [reference, DEMO_URL]),
                     ("zelk_webkit_reference, policy NEVER", [reference, DEMO_URL, "never"])]
        else:
            print(f"not built: {reference}")
        for name, command in runs:
            figures = [one_start(s, command, idle) for _ in range(starts)]
            loads = [figure[0] for figure in figures]
            private = [figure[1] for figure in figures]
            anonymous = [figure[2] for figure in figures]
            print(f"{name}: first start to the page {statistics.median(loads):.0f} ms "
                  f"(min {min(loads):.0f}, max {max(loads):.0f}); private memory after {idle} s idle "
                  f"{statistics.median(private):.1f} MiB (min {min(private):.1f}, max {max(private):.1f}; "
                  f"anonymous {statistics.median(anonymous):.1f}) in {figures[0][3]} processes; n {starts}")
        print("limit: ZelkVoice's private memory <= 85 MiB")
    finally:
        s.close(False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the e2e build folder (tests/e2e/build-program.sh)")
    parser.add_argument("--windows", default=os.path.join(SOURCE, "build", "windows"))
    parser.add_argument("--linux", default=os.path.join(SOURCE, "build", "linux"))
    parser.add_argument("--starts", type=int, default=3)
    parser.add_argument("--idle", type=int, default=10)
    args = parser.parse_args()
    windows_sizes(args.windows)
    linux_sizes(args.linux)
    memory(args.build, args.linux, args.starts, args.idle)


if __name__ == "__main__":
    main()
