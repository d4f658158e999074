#!/usr/bin/env python3
"""A service that cannot be reached: the app's own German offline page instead of the engine's
error page, and the page loads by itself once the service answers, with every hook working; the
game's calls while it is down try at most every 2 s; a second start leaves the engine's own error
page for the home page.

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
from scripted_server import Answer, ScriptedServer

# The offline page's button colour (#3a5bd9), which no engine error page has.
BUTTON_RGB = bytes((0x3A, 0x5B, 0xD9))
# The background of a test's home page, which no engine error page has either.
HOME_RGB = bytes((0x12, 0xAB, 0x34))


class Refuser:
    """Accepts on the service's port and resets each connection at once. The engine may open more
    than one connection for one load (it tries again at once after a reset): connections less than
    a second apart count as one try."""

    def __init__(self, session, port=8765):
        self.tries = []
        self.connections = 0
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
            self.connections += 1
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


def shows_colour(s, window, rgb):
    pixels = screen_of(s, window)
    return any(pixels[i:i + 3] == rgb for i in range(0, len(pixels) - 2, 3))


def shows_offline_page(s, window):
    return shows_colour(s, window, BUTTON_RGB)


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


def in_game_calls_while_the_service_is_down_try_at_most_every_two_seconds(s):
    # A game page that calls /open 20 times a second while the service is down: without a limit
    # each call would be a try, here one every 2 s is.
    s.write_page("<p>running</p>")
    refuser = Refuser(s)
    s.start_app()
    window = s.main_window()
    refuser.wait_tries(2, 10)
    harness.wait_until(lambda: shows_offline_page(s, window), 5, "the offline page is not shown")
    before = refuser.connections
    started = time.monotonic()
    calls = 0
    while time.monotonic() - started < 6:
        status, _ = harness.post("/open", {"Origin": "https://cfx-nui-zelk", "x-zelk": "1"})
        check(status == 204, f"POST /open answered {status}")
        calls += 1
        time.sleep(0.05)  # the game's pace, not a wait for the app
    connections = refuser.connections - before
    print(f"figure: {calls} calls of /open in 6 s made {connections} connections to the service", flush=True)
    # Three or four tries in 6 s, each of which the engine may repeat at once after a reset.
    check(connections <= 24, f"{calls} calls made {connections} connections")
    check(connections >= 2, f"{calls} calls made only {connections} connections: the calls did not try")


def a_second_start_without_a_link_leaves_the_engines_error_page(s):
    # A redirect loop is no network failure: the engine shows its own error page. A second start
    # without a link brings the home page back, as after the offline page.
    home = harness.PAGE_HEAD + '</head><body style="background:#12ab34"><p>home</p></body></html>'
    service = ScriptedServer(8765, {"/": Answer(home), "/loop": Answer(status=302, headers={"Location": "/loop"})},
                             report_path=s.reports)
    s.cleanups.append(service.close)
    s.start_app()
    window = s.main_window()
    s.wait_report("loaded ")
    harness.wait_until(lambda: shows_colour(s, window, HOME_RGB), 10, "the home page is not shown")
    with socket.create_connection(("127.0.0.1", harness.INSTANCE_PORT), timeout=5) as handoff:
        handoff.sendall(f"{harness.ORIGIN}/loop\n".encode())
    harness.wait_until(lambda: service.paths().count("/loop") >= 2, 10, "the looping page was not asked for")
    # The engine's error page is on screen: the home page's colour has gone.
    harness.wait_until(lambda: not shows_colour(s, window, HOME_RGB), 20, "the engine's error page is not shown")
    loads = sum(line.startswith("loaded ") for line in s.report_lines())
    second = s.start_app()
    check(harness.wait_exit(second, 10) == 0, "second start exit code")
    harness.wait_until(lambda: sum(line.startswith("loaded ") for line in s.report_lines()) > loads, 10,
                       f"the home page did not come back: {s.report_lines()!r}")
    harness.wait_until(lambda: shows_colour(s, window, HOME_RGB), 10, "the home page is not on screen")


if __name__ == "__main__":
    harness.run([service_down_at_start_comes_back_and_the_page_loads_by_itself, retry_button_tries_at_once,
                 network_back_tries_at_once, in_game_calls_while_the_service_is_down_try_at_most_every_two_seconds,
                 a_second_start_without_a_link_leaves_the_engines_error_page])
