#!/usr/bin/env python3
"""How fast a second start of the Linux program hands its link over (a benchmark, not a test).

    tests/run-in-netns.sh python3 bench/second_start.py --build build/linux/e2e [--tools build/linux/bench]
        [--starts 20] [--instance-starts 5] [--idle 30]

--build is the folder tests/e2e/build-program.sh builds into (ctest -R e2e_program); --tools holds
zelk_start_timer and zelk_empty_program (the linux preset's bench folder). On a quiet page it prints:

- the running instance's own start: from its start to its page's first script, median over
  --instance-starts starts (the first of them also makes the data folder and the desktop entries);
- idle CPU and memory of the running instance over --idle seconds (its own process, and with the
  web engine's processes it started);
- the second start with a pairing link, --starts times: how long until the process has ended, and
  how long until the running page's hashchange handler saw the link (the page's clock is the
  system's wall clock, read as performance.timeOrigin + performance.now());
- a static empty program and /bin/true, started the same way in between, and the ratio of the
  second start's exit time to the empty program's.
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import harness  # noqa: E402
from process_figures import cpu_seconds, resident_kib  # noqa: E402

# No reporter in front of the clock: the time is read first, then sent.
QUIET_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>quiet</title><script>
function now() { return performance.timeOrigin + performance.now(); }
function report(text) {
  var request = new XMLHttpRequest();
  request.open('POST', 'http://127.0.0.1:8765/report', false);
  try { request.send(String(text)); } catch (e) {}
}
var ready = now();
report('ready ' + ready);
window.addEventListener('hashchange', function () { var seen = now(); report('seen ' + location.hash + ' ' + seen); });
</script></head><body><p>quiet</p></body></html>"""


def timed_start(timer, program, *arguments, env):
    """(wall-clock start in µs, µs to exit, exit code) of one start, as zelk_start_timer measures it."""
    out = subprocess.run([timer, program, *arguments], env=env, capture_output=True, text=True, check=True).stdout
    start, elapsed, code = out.split()
    return int(start), int(elapsed), int(code)


def report_value(s, prefix, timeout=15):
    """The number at the end of the first report line that begins with `prefix`."""
    return float(s.wait_report(prefix, timeout).split()[-1])


def children(pid):
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as source:
                if int(source.read().rsplit(")", 1)[1].split()[1]) == pid:
                    found.append(int(entry))
        except OSError:
            pass
    return found


def figures(values, unit="ms", scale=1.0):
    values = [value * scale for value in values]
    return (f"median {statistics.median(values):.2f} {unit} (min {min(values):.2f}, max {max(values):.2f}, "
            f"n {len(values)})")


def stop(s, app):
    app.send_signal(signal.SIGKILL)
    app.wait()
    harness.wait_until(lambda: not harness.port_open(harness.INSTANCE_PORT), 10, "the port stayed taken")


def instance_starts(s, count):
    """Starts the running instance `count` times; the last one stays up. Returns it and the times."""
    times = []
    app = None
    for n in range(count):
        if app is not None:
            stop(s, app)
        seen = len([line for line in s.report_lines() if line.startswith("ready ")])
        started = time.time() * 1000
        app = s.start_app()
        harness.wait_until(lambda: len([line for line in s.report_lines() if line.startswith("ready ")]) > seen, 30,
                           "the page did not load")
        ready = float([line for line in s.report_lines() if line.startswith("ready ")][-1].split()[1])
        times.append(ready - started)
    return app, times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the e2e build folder (tests/e2e/build-program.sh)")
    parser.add_argument("--tools", default=os.path.join(os.path.dirname(HERE), "build", "linux", "bench"))
    parser.add_argument("--starts", type=int, default=20)
    parser.add_argument("--instance-starts", type=int, default=5)
    parser.add_argument("--idle", type=int, default=30)
    args = parser.parse_args()
    timer = os.path.join(args.tools, "zelk_start_timer")
    empty = os.path.join(args.tools, "zelk_empty_program")
    s = harness.Session("second-start", os.path.abspath(args.build))
    try:
        with open(os.path.join(s.site, "index.html"), "w", encoding="utf-8") as out:
            out.write(QUIET_PAGE)
        s.start_server()

        app, starts = instance_starts(s, args.instance_starts)
        print(f"running instance, start to its page's first script: {figures(starts)}")

        time.sleep(5)  # the first layout and the engine's start settle
        engine = children(app.pid)
        before = {pid: cpu_seconds(pid) for pid in [app.pid, *engine]}
        time.sleep(args.idle)
        after = {pid: cpu_seconds(pid) for pid in before}
        own = after[app.pid] - before[app.pid]
        everything = sum(after[pid] - before[pid] for pid in before)
        print(f"running instance, idle over {args.idle} s: CPU {100 * own / args.idle:.3f} % of one core "
              f"({100 * everything / args.idle:.3f} % with the engine's {len(engine)} processes); resident memory "
              f"{resident_kib(app.pid) / 1024:.1f} MiB ({sum(resident_kib(pid) for pid in before) / 1024:.1f} MiB "
              "with them)")

        exits, pages, empties, trues = [], [], [], []
        for n in range(args.starts):
            empties.append(timed_start(timer, empty, env=s.env)[1])
            trues.append(timed_start(timer, "/bin/true", env=s.env)[1])
            token = f"Bench{n}"
            start, elapsed, code = timed_start(timer, s.program, f"zelkvoice://pair/{token}", env=s.env)
            harness.check(code == 0, f"the second start ended with {code}")
            exits.append(elapsed)
            pages.append(report_value(s, f"seen #{token} ") * 1000 - start)
            time.sleep(0.2)
        print(f"second start with a link, to its exit: {figures(exits, scale=0.001)}")
        print(f"second start with a link, to the running page seeing it: {figures(pages, scale=0.001)}")
        print(f"static empty program, to its exit: {figures(empties, scale=0.001)}")
        print(f"/bin/true, to its exit: {figures(trues, scale=0.001)}")
        print(f"ratio of the medians, second start / static empty program: "
              f"{statistics.median(exits) / statistics.median(empties):.1f}x")
    finally:
        s.close(False)


if __name__ == "__main__":
    main()
