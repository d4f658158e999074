#!/usr/bin/env python3
"""A service that cannot be reached: the app's own German offline page instead of the engine's
error page, and the page loads by itself once the service answers, with every hook working.

The service is played by a listener on its port that resets every connection (the engine reports
"connection reset", a network failure) and counts the tries; then the real page server replaces it.
"""
import socket
import struct
import subprocess
import threading
import time

import harness
from harness import check

# The offline page's button colour (#3a5bd9), which no engine error page has.
BUTTON_RGB = bytes((0x3A, 0x5B, 0xD9))


class Refuser:
    """Accepts on the service's port and resets each connection at once. The engine may open more
    than one connection for one load (it tries again at once after a reset): connections less than
    a second apart count as one try."""

    def __init__(self, session, port=8765):
        self.tries = []
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(16)
        self.listener.settimeout(0.1)
        self.running = True
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()
        session.cleanups.append(self.stop)

    def _serve(self):
        while self.running:
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            now = time.monotonic()
            if not self.tries or now - self.tries[-1] >= 1:
                self.tries.append(now)
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            connection.close()

    def wait_tries(self, count, timeout):
        harness.wait_until(lambda: len(self.tries) >= count, timeout,
                           f"the app tried {len(self.tries)} times, not {count}")

    def stop(self):
        if self.running:
            self.running = False
            self.thread.join()
            self.listener.close()


def screen_of(s, window):
    """The window's pixels as raw RGB bytes."""
    return harness.window_pixels(s, window)


def shows_offline_page(s, window):
    pixels = screen_of(s, window)
    return any(pixels[i:i + 3] == BUTTON_RGB for i in range(0, len(pixels) - 2, 3))


def gaps(times):
    return [round(b - a, 1) for a, b in zip(times, times[1:])]


def service_down_at_start_comes_back_and_the_page_loads_by_itself(s):
    s.write_page("<p>running</p>")
    refuser = Refuser(s)
    s.start_app()
    window = s.main_window()
    refuser.wait_tries(3, 15)  # the first load, then the tries after 2 and 4 s
    harness.wait_until(lambda: shows_offline_page(s, window), 5, "the offline page is not shown")
    check(all(1.5 <= gap < 6 for gap in gaps(refuser.tries)), f"tries not 2 and 4 s apart: {gaps(refuser.tries)}")
    refuser.stop()
    s.start_server()
    back = time.monotonic()
    s.wait_report("loaded ", timeout=20)
    print(f"figure: page loaded {time.monotonic() - back:.2f} s after the service came back "
          f"(tries {gaps(refuser.tries)} s apart)", flush=True)
    # The page reports while it is parsed; it is on screen a moment later.
    harness.wait_until(lambda: not shows_offline_page(s, window), 5, "the offline page is still shown")
    check(s.xdg_open_calls() == [], s.xdg_open_calls())

    # The hooks work as after any start: a later start's link reaches the page, close says bye.
    second = s.start_app("zelkvoice://pair/Tok7")
    check(harness.wait_exit(second, 5) == 0, "second start exit code")
    harness.wait_until(lambda: any("#Tok7" in line for line in s.report_lines()), 10,
                       f"the link never reached the page: {s.report_lines()!r}")
    subprocess.run([s.helper, "close", str(window)], env=s.env, check=True)
    s.wait_report("zelkBye")


def retry_button_tries_at_once(s):
    s.write_page("<p>running</p>")
    refuser = Refuser(s)
    s.start_app()
    window = s.main_window()
    refuser.wait_tries(3, 15)  # the next automatic try is 8 s away
    harness.wait_until(lambda: shows_offline_page(s, window), 5, "the offline page is not shown")
    refuser.stop()
    s.start_server()
    s.x("xdotool", "windowfocus", "--sync", str(window))
    clicked = time.monotonic()
    s.x("xdotool", "key", "Tab", "Return")
    s.wait_report("loaded ", timeout=5)
    waited = time.monotonic() - clicked
    check(waited < 4, f"the page came only after {waited:.1f} s, with the automatic try")


def network_back_tries_at_once(s):
    # Only inside a network namespace of our own may the test give it a default route.
    links = subprocess.run(["ip", "-o", "link", "show"], capture_output=True, text=True).stdout.splitlines()
    if len(links) != 1 or ": lo:" not in links[0]:
        raise harness.Skip("needs a network namespace of its own, with only the loopback device")
    s.write_page("<p>running</p>")
    refuser = Refuser(s)
    s.start_app()
    s.main_window()
    refuser.wait_tries(4, 20)  # the next automatic try is 16 s away
    refuser.stop()
    s.start_server()
    back = time.monotonic()
    # A default route over the loopback device: the system's network monitor reports the network
    # available, and nothing leaves this namespace.
    subprocess.run(["ip", "route", "add", "default", "dev", "lo"], check=True)
    try:
        s.wait_report("loaded ", timeout=8)
    finally:
        subprocess.run(["ip", "route", "del", "default", "dev", "lo"], check=False)
    print(f"figure: page loaded {time.monotonic() - back:.2f} s after the network came back", flush=True)


if __name__ == "__main__":
    harness.run([service_down_at_start_comes_back_and_the_page_loads_by_itself, retry_button_tries_at_once,
                 network_back_tries_at_once])
