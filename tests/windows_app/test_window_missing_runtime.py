"""ZelkVoice.exe on a machine without the WebView2 runtime: with the real WebView2 loader, and
without any loader beside it."""
import os
import urllib.request

import wine_app
from wine_app import check, wait_exit

MISSING_RUNTIME_TEXT = ("Für ZelkVoice fehlt die Microsoft WebView2 Runtime. Sie wird jetzt im Browser geöffnet, "
                        "einfach installieren und ZelkVoice neu starten.")
DOWNLOAD_PAGE = "https://go.microsoft.com/fwlink/p/?LinkId=2124703"
PROTOCOL_KEY = r"Software\Classes\zelkvoice"


def bridge_status():
    """The status of a harmless CORS preflight to the bridge; None when nothing answers."""
    request = urllib.request.Request(f"http://127.0.0.1:{wine_app.INSTANCE_PORT}/open", method="OPTIONS",
                                     headers={"Origin": "https://cfx-nui-zelk"})
    try:
        with urllib.request.urlopen(request, timeout=5) as response:
            return response.status
    except OSError:
        return None


@wine_app.session(loader="real")
def the_box_is_shown_then_the_download_page_opens(s):
    app = s.start()
    s.wait_running()
    box = s.read_dialog()
    check(box["caption"] == "ZelkVoice", f"caption {box['caption']!r}")
    check(box["text"] == MISSING_RUNTIME_TEXT, f"text {box['text']!r}")
    check(box["icon"] == "warning", f"icon {box['icon']!r}")

    # Everything before the web view has run while the box is up.
    program = wine_app.windows_path(s.program)
    expected = [
        (PROTOCOL_KEY, None, "URL:ZelkVoice"),
        (PROTOCOL_KEY, "URL Protocol", ""),
        (PROTOCOL_KEY + r"\DefaultIcon", None, f'"{program}",0'),
        (PROTOCOL_KEY + r"\shell\open\command", None, f'"{program}" "%1"'),
    ]
    for key, name, value in expected:
        found = s.registry_value(key, name)
        check(found == value, f"{key} {name or '(default)'}: {found!r}, wanted {value!r}")
    marker = os.path.join(s.local_app_data(), "Zelk", "startmenu")
    check(os.path.exists(marker) and open(marker).read() == "1", "no first-run marker with the content 1")
    check(bridge_status() == 204, "the bridge does not answer while the box is up")

    # A second start finds the port taken, hands over its link and ends.
    second = s.start("zelkvoice://pair/Tok-1")
    check(wait_exit(second, 30) == 0, "the second start did not end with exit code 0")
    check(s.explorer_calls() == [], "the browser was started before the box was closed")

    closed = s.read_dialog("--press-ok")
    check(closed["pressed"] and closed["closed"], f"the box did not close: {closed}")
    check(wait_exit(app, 30) == 0, "the program did not end with exit code 0")
    calls = s.explorer_calls()
    check(len(calls) == 1 and calls[0]["args"] == [DOWNLOAD_PAGE], f"explorer was started as {calls}")


@wine_app.session(loader="none")
def without_the_loader_beside_it_the_box_is_shown_too(s):
    # The program loads WebView2Loader.dll itself when it builds the web view, so it starts
    # without one and says what is missing.
    app = s.start()
    s.wait_running()
    box = s.read_dialog()
    check((box["caption"], box["text"], box["icon"]) == ("ZelkVoice", MISSING_RUNTIME_TEXT, "warning"), f"box {box}")
    check(s.registry_value(PROTOCOL_KEY + r"\shell\open\command") is not None, "start-up did not run before the box")
    closed = s.read_dialog("--press-ok")
    check(closed["pressed"] and closed["closed"], f"the box did not close: {closed}")
    check(wait_exit(app, 30) == 0, "the program did not end with exit code 0")
    calls = s.explorer_calls()
    check(len(calls) == 1 and calls[0]["args"] == [DOWNLOAD_PAGE], f"explorer was started as {calls}")


if __name__ == "__main__":
    wine_app.run([the_box_is_shown_then_the_download_page_opens, without_the_loader_beside_it_the_box_is_shown_too])
