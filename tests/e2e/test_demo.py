#!/usr/bin/env python3
"""The demo page in the app, as the README shows it: the app's version, a pairing, keys and typing."""
import os
import time

import harness
from harness import check


def demo_page_shows_what_the_app_sends(s):
    s.start_server(root=os.path.join(harness.SOURCE, "demo"))
    s.start_app()
    check("ZELK_APP=" + harness.app_version() in s.wait_report("demo loaded"), s.report_lines())
    window = s.main_window()
    s.x("xdotool", "windowfocus", "--sync", str(window))
    time.sleep(0.3)
    # Keyboard only: Tab to "Tasten beobachten" after the key list field, press it, then
    # "Tipperkennung an"; the page says what each did.
    s.x("xdotool", "key", "--delay", "80", "Tab", "Tab", "Return")
    s.wait_report('→ "b 17,18"')
    s.wait_report("Wirkung Tasten 17,18 beobachtet: Drücken und Loslassen ruft window.zelkKey(")
    time.sleep(0.2)
    s.x("xdotool", "key", "--delay", "80", "Tab", "Return")
    s.wait_report('→ "type 1"')
    s.wait_report("Wirkung Tipperkennung an: ")
    time.sleep(0.2)
    s.x("xdotool", "keydown", "ctrl")
    s.wait_report("zelkKey(17,1,0)")
    s.x("xdotool", "keyup", "ctrl")
    s.wait_report("zelkKey(17,0,0)")
    s.x("xdotool", "type", "--delay", "60", "gg")
    s.wait_report("zelkType()")
    # "Autostart an", two buttons on: the page names the entry the app wrote, and that it is there.
    s.x("xdotool", "key", "--delay", "80", "Tab", "Tab", "Return")
    entry = os.path.join(s.home, ".config", "autostart", "ZelkVoice.desktop")
    s.wait_report(f"Wirkung Autostart an: Die App startet bei der Anmeldung mit --tray. Vorhanden: {entry}")
    check(os.path.exists(entry), "no autostart entry")
    before = painted(s, window)
    status, _ = harness.post("/pair/Demo-Token.42", {"Origin": "https://cfx-nui-demo", "x-zelk": "1"})
    check(status == 204, status)
    s.wait_report("Adresse #Demo-Token.42")
    # The page has the pairing; the window shows it once the engine has painted it.
    painted(s, window, unlike=before)
    shot = os.path.join(s.build_dir, "screenshot.png")
    s.x("import", "-window", str(window), shot)
    check(os.path.getsize(shot) > 10000, "the screenshot is empty")


def painted(s, window, unlike=None):
    """The window's pixels once the page is on them: more than a few colours (an engine that has
    not painted yet shows one), unlike `unlike`, and the same in two reads in a row."""
    last = []

    def look():
        pixels = harness.window_pixels(s, window)
        colours = {pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3 * 101)}
        still = bool(last) and pixels == last[0]
        last[:] = [pixels]
        return len(colours) > 8 and pixels != unlike and still

    harness.wait_until(look, 30, "the window never showed the page painted")
    return last[0]


if __name__ == "__main__":
    harness.run([demo_page_shows_what_the_app_sends])
