"""Figures of ZelkVoice.exe under Wine with the test-double WebView2 runtime (a benchmark, not a test):

  tests/run-in-netns.sh python3 tests/windows_app/measure_app.py --build build/windows [--idle 60] [--handoffs 5]

- idle CPU: the program's own process (and the wineserver beside it) over --idle seconds once the
  page has loaded, with no keys watched, from /proc (user + system time);
- handoff: from a second start with a pairing link to the running instance's Navigate of that link
  in the double's call log (a Wine process start is most of it).
"""
import argparse
import os
import statistics
import time

import wine_app
from process_figures import cpu_seconds
from wine_app import processes_of, wait_exit

HOME_URL = "https://zelkvoice.app/"


def wineserver_pids(prefix):
    """The wineserver of this session's prefix (other Wine sessions on the machine have their own)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm") as source:
                if not source.read().strip().startswith("wineserver"):
                    continue
            with open(f"/proc/{pid}/environ", "rb") as source:
                if f"WINEPREFIX={prefix}".encode() in source.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found


def measure_idle(s, seconds):
    app_pids = processes_of(s.program)
    servers = wineserver_pids(s.prefix)
    before = {pid: cpu_seconds(pid) for pid in app_pids + servers}
    time.sleep(seconds)
    after = {pid: cpu_seconds(pid) for pid in before}
    app = sum(after[p] - before[p] for p in app_pids)
    server = sum(after[p] - before[p] for p in servers)
    print(f"idle CPU over {seconds} s: ZelkVoice.exe {100 * app / seconds:.2f} % of one core "
          f"({app:.2f} s), wineserver {100 * server / seconds:.2f} % ({server:.2f} s)")


def measure_handoffs(s, count):
    times = []
    for i in range(count):
        url = f"{HOME_URL}#Tok-{i}"
        started = time.monotonic()
        second = s.start(f"zelkvoice://pair/Tok-{i}")
        # Watched closely: wait_call's 50 ms steps would round every figure up to them.
        while not any(call.get("call") == "ICoreWebView2.Navigate" and call["args"] == [url] for call in s.calls()):
            wine_app.check(time.monotonic() - started < 30, f"no Navigate of {url}")
            time.sleep(0.002)
        times.append(time.monotonic() - started)
        wait_exit(second, 30)
    print(f"handoff, second start to Navigate: median {1000 * statistics.median(times):.0f} ms, "
          f"min {1000 * min(times):.0f} ms, max {1000 * max(times):.0f} ms over {count}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--idle", type=int, default=60)
    parser.add_argument("--handoffs", type=int, default=5)
    args = parser.parse_args()
    s = wine_app.WineSession("measure", os.path.abspath(args.build))
    try:
        s.start()
        s.wait_running()
        s.wait_call("ICoreWebView2.Navigate")
        time.sleep(3)  # start-up settles
        measure_idle(s, args.idle)
        measure_handoffs(s, args.handoffs)
    finally:
        s.close(False)


if __name__ == "__main__":
    main()
