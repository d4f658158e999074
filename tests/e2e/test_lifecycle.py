#!/usr/bin/env python3
"""How the app ends: the close button, the system's termination signals, and the page's restart."""
import os
import signal
import time

import harness
from harness import check


def close_says_goodbye_hides_at_once_and_ends_after_a_pause(s):
    s.write_page("<p>running</p>")
    s.start_server()
    app = s.start_app()
    s.wait_report("loaded ")
    window = s.main_window()
    asked = time.monotonic()
    s.x(s.helper, "close", str(window))
    s.wait_report("zelkBye")
    harness.wait_until(lambda: window not in s.visible_windows(), 2, "the window stayed visible")
    hidden = time.monotonic() - asked
    check(harness.wait_exit(app, 5) == 0, "exit code")
    ended = time.monotonic() - asked
    check(hidden < 1.0, f"hidden only after {hidden:.2f} s")
    check(0.35 <= ended < 3.0, f"ended {ended:.2f} s after the close request")


def descendants(pid):
    """Every process below `pid` (the engine's web and network processes, and any sandbox around them)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as source:
                parent = int(source.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as source:
            return source.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def termination_signals_end_the_app_as_quit_does(s):
    # A log-out sends SIGTERM, Ctrl+C in a terminal SIGINT, a closed terminal SIGHUP: each ends the
    # app as the page's "quit" does, with code 0 (not the signal's status), no farewell call, and
    # the engine's processes gone with it.
    s.write_page("<p>running</p>")
    s.start_server()
    for number, sent in enumerate((signal.SIGTERM, signal.SIGINT, signal.SIGHUP), start=1):
        app = s.start_app()
        harness.wait_until(lambda: sum(line.startswith("loaded ") for line in s.report_lines()) == number, 15,
                           f"the page did not load for start {number}: {s.report_lines()!r}")
        helpers = descendants(app.pid)
        check(helpers, "the app runs no engine process")
        app.send_signal(sent)
        code = harness.wait_exit(app, 10)
        check(code == 0, f"{sent.name}: exit code {code}")
        harness.wait_until(lambda: not any(running(pid) for pid in helpers), 10,
                           f"{sent.name}: engine processes still run: {[p for p in helpers if running(p)]}")
        harness.wait_until(lambda: not harness.port_open(harness.INSTANCE_PORT), 5,
                           f"{sent.name}: the instance port still answers")
    check("zelkBye" not in s.report_lines(), s.report_lines())


def restart_brings_up_a_new_instance(s):
    # Local storage and cookies live in the web view's data folder: the new instance sees the old one's.
    s.write_page("""<script>
      if (!localStorage.getItem('restarted')) {
        localStorage.setItem('restarted', '1');
        document.cookie = 'zelk=kept; max-age=3600; path=/';
        report('restarting');
        ipc.postMessage('restart');
      } else {
        report('after restart cookie=' + document.cookie);
      }
    </script>""")
    s.start_server()
    first = s.start_app()
    s.wait_report("restarting")
    check(harness.wait_exit(first, 5) == 0, "exit code of the old instance")
    check(s.wait_report("after restart", timeout=20) == "after restart cookie=zelk=kept", s.report_lines())
    pids = s.app_pids()
    check(len(pids) == 1 and pids[0] != first.pid, f"running instances: {pids}")
    check("zelkBye" not in s.report_lines(), s.report_lines())
    with open(f"/proc/{pids[0]}/cmdline", "rb") as source:
        arguments = source.read().split(b"\0")[1:-1]
    check(arguments == [b"--restart"], f"the new instance was started with {arguments!r}, not with --restart alone")


if __name__ == "__main__":
    harness.run([close_says_goodbye_hides_at_once_and_ends_after_a_pause, termination_signals_end_the_app_as_quit_does,
                 restart_brings_up_a_new_instance])
