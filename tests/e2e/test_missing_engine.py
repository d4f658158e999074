#!/usr/bin/env python3
"""When the web view cannot be built: the German message box, exit code 0, and no page opened
(WebKitGTK comes with the system's packages; there is nothing to download)."""
import os
import time

import harness
from harness import check

def unusable_data_folder_shows_the_message_and_opens_nothing(s):
    # The data folder is a file: nothing can be kept, so the web view cannot be set up.
    os.makedirs(s.data_home, exist_ok=True)
    open(s.data_folder, "w").close()
    s.start_server()
    app = s.start_app()

    dialogs = []

    def find_dialog():
        for window in s.visible_windows():
            kind = s.x("xprop", "-id", str(window), "_NET_WM_WINDOW_TYPE").stdout
            if "_NET_WM_WINDOW_TYPE_DIALOG" in kind:
                dialogs.append(window)
        return dialogs

    harness.wait_until(find_dialog, 15, "no message box titled ZelkVoice")
    check(app.poll() is None, "the app must wait for the box to be closed")
    check(s.xdg_open_calls() == [], "a page opened while the box was shown")
    s.x("xdotool", "windowfocus", "--sync", str(dialogs[0]))
    s.x("xdotool", "key", "Return")
    check(harness.wait_exit(app, 10) == 0, "exit code")
    # A browser start would have been recorded by now: the program spawns it before it exits.
    time.sleep(1)
    check(s.xdg_open_calls() == [], s.xdg_open_calls())
    # Start-up had already registered the link protocol before the web view failed.
    check(os.listdir(os.path.join(s.data_home, "applications")), "no desktop entry for the zelkvoice: links")


if __name__ == "__main__":
    harness.run([unusable_data_folder_shows_the_message_and_opens_nothing])
