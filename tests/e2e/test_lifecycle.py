#!/usr/bin/env python3
"""How the app ends: the close button, and the page's restart."""
import os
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
    harness.run([close_says_goodbye_hides_at_once_and_ends_after_a_pause, restart_brings_up_a_new_instance])
