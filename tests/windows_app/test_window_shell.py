"""ZelkVoice.exe's main window under Wine, with the test-double WebView2 runtime beside it."""
import subprocess
import threading
import time

import wine_app
import window_icons
from test_window_missing_runtime import DOWNLOAD_PAGE, MISSING_RUNTIME_TEXT
from wine_app import check, wait_exit, wait_until

HOME_URL = "https://zelkvoice.app/"
CLOSE_HOOK = "window.zelkBye&&window.zelkBye()"


def frame(state):
    """The outer window's size beyond its client area: borders and title bar."""
    left, top, right, bottom = state["window"]
    return right - left - state["client"][0], bottom - top - state["client"][1]


def check_minimum(state, logical_width, logical_height, scale):
    frame_width, frame_height = frame(state)
    wanted = [round(logical_width * scale) + frame_width, round(logical_height * scale) + frame_height]
    check(state.get("minimum") == wanted, f"minimum outer size {state.get('minimum')}, wanted {wanted}")


def check_children_fill(state):
    width, height = state["client"]
    for child in state["children"]:
        check(child == [0, 0, width, height], f"a child window at {child} does not fill the client area {width}x{height}")


def start_and_wait_for_page(s, *arguments):
    app = s.start(*arguments)
    s.wait_running()
    s.wait_call("ICoreWebView2.Navigate")
    return app


def x_windows_named(s, title):
    result = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], env=s.env, capture_output=True, text=True)
    return [int(w) for w in result.stdout.split()]


def the_window_has_its_title_size_minimum_and_icons(s):
    start_and_wait_for_page(s)
    state = s.probe("--until", "restored")
    check(state["met"], f"the window is not shown: {state}")
    check(state["foreground"], "the window was not activated")
    check(state["dpi"] == 96, f"dpi {state['dpi']}")
    check(state["client"] == [1280, 820], f"client area {state['client']}")
    check_minimum(state, 420, 560, 1.0)
    check_children_fill(state)

    icons = {}
    wait_until(lambda: [icons.update(window_icons.x_window_icons(s.env, w)) for w in x_windows_named(s, "ZelkVoice")]
               and (64, 64) in icons, 10, f"no 64x64 icon on the window; icons of sizes {list(icons)}")
    check(window_icons.differing(icons[(64, 64)], window_icons.window_image()) == 0,
          "the small icon is not the window icon image")
    # The big icon (the task bar's, Alt+Tab's) is the program's icon resource, not the window image.
    width, height, program_icon = window_icons.png_image("zelkvoice-32.png")
    check((width, height) in icons, f"no {width}x{height} icon; sizes {list(icons)}")
    check(window_icons.differing(icons[(width, height)], program_icon) <= len(program_icon) // 50,
          "the big icon is not the program's icon resource")


def tray_starts_minimised_not_hidden(s):
    start_and_wait_for_page(s, "--tray")
    state = s.probe("--until", "minimised")
    check(state["met"] and state["visible"], f"with --tray the window is not a visible minimised window: {state}")


@wine_app.session(screen="2560x1600", log_pixels=144)
def at_150_percent_the_sizes_scale(s):
    start_and_wait_for_page(s)
    state = s.probe("--until", "restored")
    check(state["dpi"] == 144, f"dpi {state['dpi']}")
    check(state["client"] == [1920, 1230], f"client area {state['client']}")
    check_minimum(state, 420, 560, 1.5)
    check_children_fill(state)


@wine_app.session(screen="1024x768")
def on_a_small_screen_the_window_fits_the_work_area(s):
    start_and_wait_for_page(s)
    state = s.probe("--until", "restored")
    left, top, right, bottom = state["window"]
    work_left, work_top, work_right, work_bottom = state["work_area"]
    check(work_left <= left and work_top <= top and right <= work_right and bottom <= work_bottom,
          f"the window {state['window']} is not inside the work area {state['work_area']}")
    check(right - left == work_right - work_left and bottom - top == work_bottom - work_top,
          f"the window {state['window']} does not use the work area {state['work_area']}")
    check(state["client"][0] >= 420 and state["client"][1] >= 560, f"client area {state['client']} below the minimum")
    check_children_fill(state)


def closing_says_goodbye_hides_and_ends_400_ms_later(s):
    app = start_and_wait_for_page(s)
    s.probe("--until", "restored")
    # The farewell hook is evaluated the moment the close request arrives: its line in the log
    # starts the clock, watched closely from a thread while the probe asks the window to close.
    said_goodbye = []

    def watch():
        while not said_goodbye and app.poll() is None:
            if any(call.get("call") == "ICoreWebView2.ExecuteScript" and call["args"] == [CLOSE_HOOK]
                   for call in s.calls()):
                said_goodbye.append(time.monotonic())
            time.sleep(0.005)

    watcher = threading.Thread(target=watch)
    watcher.start()
    closed = s.probe("--close", "--until", "hidden")
    check(closed["met"], f"the window was not hidden after the close request: {closed}")
    check(wait_exit(app, 15) == 0, "the program did not end with exit code 0")
    ended = time.monotonic()
    watcher.join()
    check(said_goodbye, "the farewell hook was never evaluated")
    after = ended - said_goodbye[0]
    print(f"ended {after * 1000:.0f} ms after the farewell hook")
    check(0.35 <= after <= 3, f"the program ended {after:.2f} s after the farewell hook, not about 0.4 s")


def a_second_start_with_a_pairing_link_restores_the_window(s):
    start_and_wait_for_page(s, "--tray")
    check(s.probe("--until", "minimised")["met"], "the window did not start minimised")
    second = s.start("zelkvoice://pair/Tok-1")
    check(wait_exit(second, 30) == 0, "the second start did not end with exit code 0")
    s.wait_call("ICoreWebView2.Navigate", where=lambda call: call["args"] == [HOME_URL + "#Tok-1"])
    state = s.probe("--until", "restored")
    check(state["met"], f"the window was not restored: {state}")


def a_failing_runtime_shows_the_box(failure):
    def test(s):
        app = s.start(env={"ZELK_FAKE_WEBVIEW2_FAIL": failure})
        s.wait_running()
        box = s.read_dialog("--press-ok")
        check((box["caption"], box["text"], box["icon"]) == ("ZelkVoice", MISSING_RUNTIME_TEXT, "warning"),
              f"the box shows {box}")
        check(wait_exit(app, 30) == 0, "the program did not end with exit code 0")
        calls = s.explorer_calls()
        check(len(calls) == 1 and calls[0]["args"] == [DOWNLOAD_PAGE], f"explorer was started as {calls}")
    test.__name__ = f"a_failing_{failure}_shows_the_box"
    return test


if __name__ == "__main__":
    wine_app.run([
        the_window_has_its_title_size_minimum_and_icons,
        tray_starts_minimised_not_hidden,
        at_150_percent_the_sizes_scale,
        on_a_small_screen_the_window_fits_the_work_area,
        closing_says_goodbye_hides_and_ends_400_ms_later,
        a_second_start_with_a_pairing_link_restores_the_window,
        a_failing_runtime_shows_the_box("environment"),
        a_failing_runtime_shows_the_box("controller"),
    ])
