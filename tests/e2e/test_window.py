#!/usr/bin/env python3
"""The main window and the web view settings a player meets: size, icon, zoom, language, autoplay."""
import os
import re
import subprocess
import time

import harness
from harness import check

# Half a second of silence as a WAV file, for the autoplay check.
SILENCE = ("data:audio/wav;base64,UklGRiQAAABXQVZFZm10IBAAAAABAAEAQB8AAEAfAAABAAgAZGF0YQAAAAA=")


def window_has_its_title_size_minimum_and_icon(s):
    s.write_page("<p>running</p>")
    s.start_server()
    s.start_app()
    s.wait_report("loaded ")
    window = s.main_window()
    geometry = s.x("xwininfo", "-id", str(window)).stdout
    width = int(re.search(r"Width: (\d+)", geometry).group(1))
    height = int(re.search(r"Height: (\d+)", geometry).group(1))
    check((width, height) == (1280, 820), f"client area {width} x {height}")
    hints = s.x("xprop", "-id", str(window), "WM_NORMAL_HINTS", "_NET_WM_ICON", "WM_NAME").stdout
    check("program specified minimum size: 420 by 560" in hints, hints)
    check('WM_NAME(STRING) = "ZelkVoice"' in hints or 'WM_NAME(UTF8_STRING) = "ZelkVoice"' in hints, hints)
    check("Icon (64 x 64)" in hints, "no 64 x 64 window icon: " + hints[:300])


def a_copy_run_from_the_build_folder_installs_its_launchers_icon(s):
    # The build puts the icon beside the program, as it does the window library and the web
    # extension; the first start installs it for the launcher that names it.
    s.write_page("<p>running</p>")
    s.start_server()
    program = os.path.join(s.build_dir, "build", "zelkvoice")
    with open(os.path.join(s.root, "app.log"), "a") as log:
        s.processes.append(subprocess.Popen([program], env=s.env, stdout=subprocess.DEVNULL, stderr=log))
    s.wait_report("loaded ")
    with open(os.path.join(s.data_home, "applications", "ZelkVoice.desktop"), encoding="utf-8") as source:
        entry = source.read()
    check("\nIcon=zelkvoice\n" in entry, entry)
    icon = os.path.join(s.data_home, "icons", "hicolor", "64x64", "apps", "zelkvoice.png")
    check(os.path.exists(icon), "no icon for the launcher")
    with open(icon, "rb") as installed, open(os.path.join(harness.SOURCE, "assets", "zelkvoice-64.png"), "rb") as shipped:
        check(installed.read() == shipped.read(), "the installed icon is not the program's 64-pixel icon")


def client_area(s, window):
    geometry = s.x("xwininfo", "-id", str(window)).stdout
    return tuple(int(re.search(rf"{key}: +(-?\d+)", geometry).group(1))
                 for key in ("Width", "Height", "Absolute upper-left X", "Absolute upper-left Y"))


def window_fits_a_screen_800_pixels_high(s):
    s.write_page("<p>running</p>")
    s.start_server()
    s.start_app()
    s.wait_report("loaded ")
    check(client_area(s, s.main_window()) == (1280, 800, 0, 0), client_area(s, s.main_window()))


window_fits_a_screen_800_pixels_high.screen = "1280x800x24"


def window_keeps_its_minimum_on_a_tiny_screen(s):
    s.write_page("<p>running</p>")
    s.start_server()
    s.start_app()
    s.wait_report("loaded ")
    width, height, _, _ = client_area(s, s.main_window())
    check((width, height) == (1000, 560), (width, height))


window_keeps_its_minimum_on_a_tiny_screen.screen = "1000x500x24"


def page_cannot_be_zoomed_speaks_the_users_language_and_may_autoplay(s):
    s.write_page(f"""<script>
      function zoom() {{ return window.devicePixelRatio + ' ' + window.innerWidth; }}
      report('zoom before ' + zoom());
      report('language ' + navigator.language);
      var audio = new Audio('{SILENCE}');
      audio.play().then(function () {{ report('autoplay allowed'); }},
                        function (e) {{ report('autoplay ' + e.name); }});
      window.addEventListener('keyup', function () {{ setTimeout(function () {{ report('zoom after ' + zoom()); }}, 300); }});
    </script>""")
    s.start_server()
    s.start_app(env={"LANGUAGE": "de_AT:de"})
    s.wait_report("zoom before")
    check(s.wait_report("language") == "language de-AT", s.report_lines())
    autoplay = s.wait_report("autoplay")
    check(autoplay != "autoplay NotAllowedError", autoplay)
    window = s.main_window()
    s.x("xdotool", "windowfocus", "--sync", str(window))
    s.x("xdotool", "mousemove", "--window", str(window), "400", "300")
    s.x("xdotool", "keydown", "ctrl", "click", "4", "click", "4", "key", "plus", "key", "equal", "keyup", "ctrl")
    time.sleep(0.2)
    s.x("xdotool", "key", "a")
    after = s.wait_report("zoom after")
    check(after.replace("after", "before") == s.wait_report("zoom before"), after)


def tray_start_is_minimised_and_a_later_start_restores_it(s):
    import subprocess
    iconifier = subprocess.Popen([s.helper, "iconifier"], env=s.env, stdout=subprocess.PIPE, text=True)
    s.processes.append(iconifier)
    check(iconifier.stdout.readline().strip() == "ready", "the iconifier did not start")
    s.write_page("<p>running</p>")
    s.start_server()
    s.start_app("--tray")
    s.wait_report("loaded ")  # the page loads and runs while the window is minimised
    line = iconifier.stdout.readline().split()
    check(line[0] == "iconified", line)
    window = int(line[1])
    check(window in [int(w) for w in s.x("xdotool", "search", "--name", "^ZelkVoice$").stdout.split()],
          "the minimised window is not the main window")
    check(window not in s.visible_windows(), "the window is still on screen")
    s.start_app().wait(5)
    harness.wait_until(lambda: window in s.visible_windows(), 5, "a later start did not restore the window")
    harness.wait_until(lambda: s.focused_window() == window, 5, "the restored window did not get the focus")


def hidden_page_keeps_its_timers_at_full_rate(s):
    # WebKit slows a hidden page's timers to about one a second unless told otherwise.
    s.write_page("""<script>
      var ticks = 0;
      setInterval(function () { ticks++; }, 100);
      document.addEventListener('visibilitychange', function () {
        report('visibility ' + document.visibilityState + ' ' + ticks);
      });
    </script>""")
    s.start_server()
    s.start_app()
    s.wait_report("loaded ")
    window = s.main_window()
    time.sleep(0.5)
    s.x("xdotool", "windowunmap", "--sync", str(window))
    hidden_at = int(s.wait_report("visibility hidden").split()[2])
    time.sleep(5)
    s.x("xdotool", "windowmap", "--sync", str(window))
    shown_at = int(s.wait_report("visibility visible").split()[2])
    check(shown_at - hidden_at >= 25, f"only {shown_at - hidden_at} ticks of 100 ms in 5 s while hidden")


if __name__ == "__main__":
    harness.run([window_has_its_title_size_minimum_and_icon, a_copy_run_from_the_build_folder_installs_its_launchers_icon,
                 window_fits_a_screen_800_pixels_high,
                 window_keeps_its_minimum_on_a_tiny_screen, tray_start_is_minimised_and_a_later_start_restores_it,
                 page_cannot_be_zoomed_speaks_the_users_language_and_may_autoplay,
                 hidden_page_keeps_its_timers_at_full_rate])
