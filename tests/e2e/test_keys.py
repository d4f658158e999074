#!/usr/bin/env python3
"""Watched keys and typing, pressed for real on the X server while another window has the focus."""
import time

import harness
from harness import check


def ctrl_press_and_release_reach_the_page_with_the_game_flag(s):
    s.write_page("<script>ipc.postMessage('b 17'); report('watching');</script>")
    s.start_server()
    s.start_app()
    s.wait_report("watching")
    time.sleep(0.3)  # the key watcher takes the new list at its next pass
    s.x("xdotool", "keydown", "ctrl")
    s.wait_report("zelkKey 17,1,0")
    s.x("xdotool", "keyup", "ctrl")
    s.wait_report("zelkKey 17,0,0")

    s.start_game_window()
    s.x("xdotool", "keydown", "ctrl")
    s.wait_report("zelkKey 17,1,1")
    s.x("xdotool", "keyup", "ctrl")
    s.wait_report("zelkKey 17,0,1")
    keys = [line for line in s.report_lines() if line.startswith("zelkKey")]
    check(keys == ["zelkKey 17,1,0", "zelkKey 17,0,0", "zelkKey 17,1,1", "zelkKey 17,0,1"], keys)


def a_tap_and_a_side_button_click_reach_the_page(s):
    """Press and release with no delay between them, and mouse button 8 (Windows code 5)."""
    s.write_page("<script>ipc.postMessage('b 17,5'); report('watching');</script>")
    s.start_server()
    s.start_app()
    s.wait_report("watching")
    time.sleep(0.3)
    s.x("xdotool", "key", "--delay", "0", "ctrl")
    s.wait_report("zelkKey 17,0,0")
    s.x("xdotool", "mousedown", "8", "mouseup", "8")
    s.wait_report("zelkKey 5,0,0")
    keys = [line for line in s.report_lines() if line.startswith("zelkKey")]
    check(keys == ["zelkKey 17,1,0", "zelkKey 17,0,0", "zelkKey 5,1,0", "zelkKey 5,0,0"], keys)


def typing_is_reported_only_while_switched_on(s):
    s.write_page("""<script>
      ipc.postMessage('b 17');
      report('typing off');
      setTimeout(function () { ipc.postMessage('type 1'); report('typing on'); }, 1500);
    </script>""")
    s.start_server()
    s.start_app()
    s.wait_report("typing off")
    s.start_game_window()  # typing counts whatever window is in front
    s.x("xdotool", "type", "--delay", "40", "abc")
    s.wait_report("typing on")
    check("zelkType" not in s.report_lines(), "typing reported while off: %r" % s.report_lines())
    time.sleep(0.2)
    s.x("xdotool", "type", "--delay", "40", "hallo")
    s.wait_report("zelkType")


if __name__ == "__main__":
    harness.run([ctrl_press_and_release_reach_the_page_with_the_game_flag, a_tap_and_a_side_button_click_reach_the_page,
                 typing_is_reported_only_while_switched_on])
