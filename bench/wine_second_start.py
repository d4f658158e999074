#!/usr/bin/env python3
"""How fast a second start of ZelkVoice.exe hands its link over under Wine (a benchmark, not a test).

    tests/run-in-netns.sh python3 bench/wine_second_start.py --build build/windows [--program EXE]
        [--starts 20] [--instance-starts 3] [--idle 30]

In one fresh Wine prefix with the test-double WebView2 runtime (tests/fake-webview2), it prints:

- the running instance's own start: from its start to its first Navigate in the double's log,
  median over --instance-starts starts (the first of them also writes the first-run marker);
- idle CPU and memory of the running instance over --idle seconds;
- the second start with a pairing link, --starts times, to the running instance's Navigate of that
  link; in turn with bench/windows/bare_handoff.c, a GUI program of the same tool chain that only
  connects, writes the line and calls AllowSetForegroundWindow, measured to its Navigate the same
  way; and the ratio of the two medians.

--program measures another build of ZelkVoice.exe (an older one, for a before-and-after); --also
adds the second start of another ZelkVoice.exe to the same rounds (it hands over to the running
instance all the same), for a before-and-after in one run.
"""
import argparse
import os
import shutil
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "windows_app"))
import wine_app  # noqa: E402
from process_figures import cpu_seconds, resident_kib  # noqa: E402

HOME_URL = "https://zelkvoice.app/"


def navigated(s, url, mark):
    return any(entry.get("call") == "ICoreWebView2.Navigate" and entry["args"] == [url] for entry in s.calls()[mark:])


def time_to_navigate(s, url, start, ends=True):
    """Starts a process with start(); returns it and the seconds until the double logs
    Navigate(url). With `ends`, also waits for the process to end with exit code 0."""
    mark = len(s.calls())
    started = time.monotonic()
    process = start()
    # Watched closely: coarser steps would round every figure up to them.
    while not navigated(s, url, mark):
        wine_app.check(time.monotonic() - started < 30, f"no Navigate of {url}")
        time.sleep(0.001)
    elapsed = time.monotonic() - started
    if ends:
        wine_app.check(wine_app.wait_exit(process, 30) == 0, "a start did not end with exit code 0")
    return process, elapsed


def figures(values):
    values = [1000 * value for value in values]
    return f"median {statistics.median(values):.1f} ms (min {min(values):.1f}, max {max(values):.1f}, n {len(values)})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the windows preset's build folder")
    parser.add_argument("--program", help="the ZelkVoice.exe to measure (the build's by default)")
    parser.add_argument("--also", help="another ZelkVoice.exe whose second start is measured in the same rounds")
    parser.add_argument("--starts", type=int, default=20)
    parser.add_argument("--instance-starts", type=int, default=3)
    parser.add_argument("--idle", type=int, default=30)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    s = wine_app.WineSession("bench", build)
    try:
        if args.program:
            shutil.copy2(args.program, s.program)
        bare = os.path.join(s.app_dir, "zelk_bare_handoff.exe")
        shutil.copy2(os.path.join(build, "bench", "windows", "zelk_bare_handoff.exe"), bare)
        other = os.path.join(s.app_dir, "other", "ZelkVoice.exe")
        if args.also:
            os.makedirs(os.path.dirname(other))
            shutil.copy2(args.also, other)
            # An older build is linked against the loader at load time and does not start without it.
            shutil.copy2(os.path.join(s.app_dir, "WebView2Loader.dll"), os.path.dirname(other))

        starts = []
        app = None
        for _ in range(args.instance_starts):
            if app is not None:
                s.play({"event": "WebMessageReceived", "source": HOME_URL, "text": "quit"})
                wine_app.wait_exit(app, 30)
                wine_app.wait_until(lambda: not wine_app.listening(wine_app.INSTANCE_PORT), 10, "the port stayed taken")
                open(s.events, "w").close()  # the next instance reads the events file from its start
            app, elapsed = time_to_navigate(s, HOME_URL, s.start, ends=False)
            starts.append(elapsed)
        print(f"running instance, start to its first Navigate: {figures(starts)}")

        time.sleep(3)  # start-up settles
        pids = wine_app.processes_of(s.program)
        before = {pid: cpu_seconds(pid) for pid in pids}
        time.sleep(args.idle)
        used = sum(cpu_seconds(pid) - before[pid] for pid in pids)
        print(f"running instance, idle over {args.idle} s: CPU {100 * used / args.idle:.3f} % of one core; "
              f"resident memory {sum(resident_kib(pid) for pid in pids) / 1024:.1f} MiB")

        seconds, bares, others = [], [], []
        for n in range(args.starts):
            bare_url, url, other_url = f"{HOME_URL}#Bare-{n}", f"{HOME_URL}#Tok-{n}", f"{HOME_URL}#Other-{n}"
            bares.append(time_to_navigate(s, bare_url, lambda: s.start(bare_url, program=bare))[1])
            seconds.append(time_to_navigate(s, url, lambda: s.start(f"zelkvoice://pair/Tok-{n}"))[1])
            if args.also:
                others.append(time_to_navigate(s, other_url, lambda: s.start(f"zelkvoice://pair/Other-{n}",
                                                                             program=other))[1])
        print(f"second start with a link, to the running instance's Navigate: {figures(seconds)}")
        print(f"bare handoff program, to the running instance's Navigate: {figures(bares)}")
        print(f"ratio of the medians, second start / bare handoff: "
              f"{statistics.median(seconds) / statistics.median(bares):.2f}x")
        if args.also:
            print(f"second start of {args.also}: {figures(others)}, "
                  f"{statistics.median(others) / statistics.median(bares):.2f}x the bare handoff")
    finally:
        s.close(False)


if __name__ == "__main__":
    main()
