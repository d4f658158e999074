"""ZelkVoice.exe whose data folder cannot hold the web view's data: its own box, not the engine's."""
import os
import shutil

import wine_app
from wine_app import check, wait_exit


def unusable_text(folder):
    return (f"ZelkVoice kann seinen Datenordner nicht anlegen oder nicht beschreiben: {folder}. "
            "Bitte die Schreibrechte prüfen.")


def an_unusable_data_folder_says_so_and_opens_nothing(s):
    local = s.local_app_data()
    data_folder = os.path.join(local, "Zelk")
    user = os.path.basename(os.path.dirname(os.path.dirname(local)))
    named = f"C:\\users\\{user}\\AppData\\Local\\Zelk\\webview"
    # As root permissions stop no write: a file stands where a folder should be.
    for blocker in (data_folder, os.path.join(data_folder, "webview")):
        if os.path.isdir(data_folder):
            shutil.rmtree(data_folder)
        elif os.path.exists(data_folder):
            os.remove(data_folder)
        os.makedirs(os.path.dirname(blocker), exist_ok=True)
        open(blocker, "w").close()
        app = s.start()
        box = s.read_dialog("--press-ok")
        check(box["caption"] == "ZelkVoice", f"caption {box['caption']!r}")
        check(box["text"] == unusable_text(named), f"text {box['text']!r}, wanted {unusable_text(named)!r}")
        check(box["icon"] == "warning", f"icon {box['icon']!r}")
        check(box["closed"], f"the box did not close: {box}")
        check(wait_exit(app, 30) == 0, "the program did not end with exit code 0")
        check(s.explorer_calls() == [], f"something was opened: {s.explorer_calls()}")
        engine = [entry for entry in s.calls() if entry.get("call") == "CreateCoreWebView2EnvironmentWithOptions"]
        check(engine == [], f"the web view was built all the same: {engine}")


def a_data_folder_the_engine_cannot_make_says_so_too(s):
    """The engine finds what the app's own check could not (E_ACCESSDENIED through the completion):
    the same box, not the missing-runtime one, and no download page."""
    local = s.local_app_data()
    user = os.path.basename(os.path.dirname(os.path.dirname(local)))
    named = f"C:\\users\\{user}\\AppData\\Local\\Zelk\\webview"
    app = s.start(env={"ZELK_FAKE_WEBVIEW2_FAIL": "access_denied"})
    box = s.read_dialog("--press-ok")
    check((box["caption"], box["text"], box["icon"]) == ("ZelkVoice", unusable_text(named), "warning"),
          f"the box shows {box}, wanted the data folder's text {unusable_text(named)!r}")
    check(wait_exit(app, 30) == 0, "the program did not end with exit code 0")
    check(s.explorer_calls() == [], f"something was opened: {s.explorer_calls()}")
    engine = [entry for entry in s.calls() if entry.get("call") == "CreateCoreWebView2EnvironmentWithOptions"]
    check(len(engine) == 1, f"the engine was not asked once: {engine}")


if __name__ == "__main__":
    wine_app.run([an_unusable_data_folder_says_so_and_opens_nothing, a_data_folder_the_engine_cannot_make_says_so_too])
