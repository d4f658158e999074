#!/usr/bin/env python3
"""scripts/run-demo.sh as a user runs it: the program in a profile of the demo's own below build/,
the user's profile untouched, the demo server kept for as long as an instance runs, also the one
the page's "restart" starts, and a second run with a link that only hands it over."""
import os
import shutil
import subprocess
import time

import harness
from harness import check

SCRIPT = os.path.join(harness.SOURCE, "scripts", "run-demo.sh")
PROFILE = os.path.join(harness.SOURCE, "build", "demo", "profile")
PROGRAM = os.path.join(harness.SOURCE, "build", "demo", "zelkvoice")


def demo_pids():
    found = subprocess.run(["pgrep", "-f", "^" + PROGRAM], capture_output=True, text=True).stdout
    return sorted(int(pid) for pid in found.split())


# The demo page's background (#141b23): the page is on screen.
DEMO_BACKGROUND = bytes((0x14, 0x1B, 0x23))


def shows_demo_page(s, window):
    return harness.window_pixels(s, window)[:3] == DEMO_BACKGROUND


def press(s, window, *keys):
    s.x("xdotool", "windowfocus", "--sync", str(window))
    time.sleep(0.3)
    s.x("xdotool", "key", "--delay", "80", *keys)


def demo_keeps_to_its_profile_and_serves_a_restarted_instance(s):
    shutil.rmtree(PROFILE, ignore_errors=True)
    log = open(os.path.join(s.root, "run-demo.log"), "w")
    script = subprocess.Popen(["bash", SCRIPT], env=s.env, stdout=log, stderr=subprocess.STDOUT)
    s.processes.append(script)
    window = s.main_window(timeout=600)  # the first run builds the program
    harness.wait_until(lambda: os.path.exists(os.path.join(PROFILE, "data", "Zelk", "startmenu")), 10,
                       "the first-run marker is not in the demo profile")
    harness.wait_until(lambda: shows_demo_page(s, window), 20, "the demo page is not shown")
    first = demo_pids()
    check(len(first) == 1, f"instances: {first}")

    # The script again with a link, as the README suggests: it hands the link over and returns,
    # leaving the running demo and its server alone.
    again = subprocess.run(["bash", SCRIPT, "zelkvoice://pair/Again-1"], env=s.env, capture_output=True, text=True,
                           timeout=300)
    check(again.returncode == 0, f"second run exit code {again.returncode}: {again.stderr[-2000:]}")
    check("Traceback" not in again.stderr and "Address already in use" not in again.stderr, again.stderr[-2000:])
    check(demo_pids() == first, f"instances after the second run: {demo_pids()}")
    check(script.poll() is None and harness.port_open(8765), "the first run or its server ended")

    # The page's buttons by keyboard: the key list field and "b", four switches, then "shortcut".
    press(s, window, *["Tab"] * 7, "Return")
    harness.wait_until(lambda: os.path.exists(os.path.join(PROFILE, "Desktop", "ZelkVoice.desktop")), 10,
                       "the desktop shortcut is not in the demo profile's desktop folder")
    # "restart", the next button: a new instance comes up while the script still serves the page.
    press(s, window, "Tab", "Return")
    harness.wait_until(lambda: demo_pids() and demo_pids() != first, 10, "no restarted instance")
    # The old window must be gone first: reading a window while it is destroyed fails.
    harness.wait_until(lambda: first[0] not in demo_pids(), 10, "the first instance did not end")
    window = s.main_window(timeout=10)
    harness.wait_until(lambda: shows_demo_page(s, window), 20, "the restarted instance shows no demo page")
    check(script.poll() is None, "the script ended with the instance it started")
    check(harness.port_open(8765), "the demo server is gone under the restarted instance")

    # Closing the restarted instance's window ends the script and its server.
    subprocess.run([s.helper, "close", str(window)], env=s.env, check=True)
    check(harness.wait_exit(script, 15) == 0, "script exit code")
    harness.wait_until(lambda: not harness.port_open(8765), 5, "the demo server still runs")

    written = [os.path.join(PROFILE, "data", "applications", "zelkvoice-url-handler.desktop"),
               os.path.join(PROFILE, "config", "mimeapps.list"),
               os.path.join(PROFILE, "data", "Zelk", "webview")]
    for path in written:
        check(os.path.exists(path), f"missing in the demo profile: {path}")
    for name in (".local", ".config", "Desktop"):
        check(not os.path.exists(os.path.join(s.home, name)), f"the user's profile got {name}")


if __name__ == "__main__":
    harness.run([demo_keeps_to_its_profile_and_serves_a_restarted_instance])
