"""ZelkVoice.exe's main window under Wine, with the test-double WebView2 runtime beside it."""
import subprocess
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
    # It stays so once the page is up and the window system has settled.
    time.sleep(3)
    state = s.probe()
    check(state["visible"] and state["minimised"], f"the window did not stay minimised: {state}")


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
    closed = s.probe("--close", "--until", "hidden")
    hidden_seen = time.monotonic()
    check(closed["met"], f"the window was not hidden after the close request: {closed}")
    calls = [call for call in s.calls() if call.get("call") == "ICoreWebView2.ExecuteScript"]
    check(calls and calls[-1]["args"][0] == CLOSE_HOOK, f"the farewell hook was not evaluated: {calls}")
    check(wait_exit(app, 15) == 0, "the program did not end with exit code 0")
    after = time.monotonic() - hidden_seen
    # Hiding comes first, then the 400 ms delay. (Under Wine without a window manager the hide
    # itself waits 2 s for a window manager that never answers, so the clock starts once the probe
    # has seen the window hidden: a little after the real moment, hence the lower bound's slack.)
    print(f"ended {after * 1000:.0f} ms after the window was seen hidden")
    check(0.25 <= after <= 2, f"the program ended {after:.2f} s after the window was hidden, not about 0.4 s")


def a_second_start_with_a_pairing_link_restores_the_window(s):
    start_and_wait_for_page(s, "--tray")
    check(s.probe("--until", "minimised")["met"], "the window did not start minimised")
    second = s.start("zelkvoice://pair/Tok-1")
    check(wait_exit(second, 30) == 0, "the second start did not end with exit code 0")
    s.wait_call("ICoreWebView2.Navigate", where=lambda call: call["args"] == [HOME_URL + "#Tok-1"])
    state = s.probe("--until", "foreground")
    check(state["met"] and state["visible"] and not state["minimised"],
          f"the window was not restored and brought to the front: {state}")


def foreign_links_reach_explorer_as_one_argument(s):
    start_and_wait_for_page(s)
    # "explorer" by bare name, the address quoted by the C runtime's rules only where it must be.
    cases = [
        ("https://example.com/plain", 'explorer https://example.com/plain'),
        ("https://example.com/a b", 'explorer "https://example.com/a b"'),
        ('https://example.com/?q="x"', 'explorer "https://example.com/?q=\\"x\\""'),
        ('https://example.com/a\\ b\\', 'explorer "https://example.com/a\\ b\\\\"'),
    ]
    for n, (uri, command_line) in enumerate(cases):
        if n:
            time.sleep(1.1)  # one a second reaches the browser
        s.play({"event": "NavigationStarting", "uri": uri})
        wait_until(lambda: any(c["args"] == [uri] for c in s.explorer_calls()), 20,
                   f"explorer never got {uri!r}; it got {s.explorer_calls()}")
        call = next(c for c in s.explorer_calls() if c["args"] == [uri])
        check(call["command_line"] == command_line, f"explorer was started as {call['command_line']!r}")
    cancelled = [e for e in s.calls() if e.get("event") == "NavigationStarting" and e["uri"] in dict(cases)]
    check(len(cancelled) == len(cases) and all(e["cancel"] for e in cancelled),
          f"the foreign navigations were not all cancelled: {cancelled}")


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
        foreign_links_reach_explorer_as_one_argument,
        a_failing_runtime_shows_the_box("environment"),
        a_failing_runtime_shows_the_box("controller"),
        a_failing_runtime_shows_the_box("no_runtime"),
    ])
