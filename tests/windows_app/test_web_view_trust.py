"""What a page or one of its frames can still make ZelkVoice.exe's WebView2 web view do, as the
test-double runtime plays it: downloads, logins, certificate errors, new windows, script dialogs,
top-level addresses that are not the service, external schemes, a lost page process, an old
runtime, and the line a failed build leaves in the debug output."""
import os
import time

import wine_app
from test_web_view import (FOREIGN, HOME_URL, appears, call, navigation_outcome, play_until, start_page)
from wine_app import check, wait_exit, wait_until

SHOW_LOCAL = "ICoreWebView2.NavigateToString"
CERTIFICATE_TEXT = ("Die Verbindung zu zelkvoice.app ist nicht sicher: das Zertifikat des Servers ist ungültig. "
                    "ZelkVoice öffnet diese Seite deshalb nicht.")
# Wine writes what a program hands to OutputDebugString on its standard error on this channel, as
# 0024:warn:seh:OutputDebugStringA "text".
DEBUG_OUTPUT = {"WINEDEBUG": "-all,warn+seh"}


def local_pages(s, mark):
    return [entry["args"][0] for entry in s.calls()[mark:] if entry.get("call") == SHOW_LOCAL]


def explorer_sees(s, before, uri, timeout=10):
    wait_until(lambda: len(s.explorer_calls()) > before, timeout, f"{uri} did not reach the browser")
    check(s.explorer_calls()[-1]["args"] == [uri], f"explorer got {s.explorer_calls()[-1]}")


def explorer_sees_nothing(s, before, what, wait=0.5):
    time.sleep(wait)
    check(len(s.explorer_calls()) == before, f"{what} reached the browser: {s.explorer_calls()[before:]}")


def no_dialog_up(s):
    """True when no dialog shows within a second (zelk_dialog_reader finds none)."""
    result = s.wine(s.helper("zelk_dialog_reader"), "--timeout", "1000", timeout=40)
    return result.returncode == 1


def debug_lines(s):
    with open(os.path.join(s.root, "app.log"), errors="replace") as log:
        return [line for line in log if ":warn:seh:OutputDebugStringA " in line]


# --- downloads, logins, certificates ----------------------------------------------------------

def downloads_never_start_and_only_service_addresses_reach_the_browser(s):
    start_page(s)
    cases = [  # address, handed to the browser
        (HOME_URL + "export.zip", True),
        ("https://www.zelkvoice.app/notes.pdf", True),
        ("https://cdn.foreign.test/file.exe", False),
        ("http://zelkvoice.app/export.zip", False),
        ("ftp://zelkvoice.app/export.zip", False),
    ]
    for uri, opened in cases:
        time.sleep(1.1)
        before = len(s.explorer_calls())
        outcome = {"event": "DownloadStarting", "uri": uri, "cancel": True, "handled": True}
        play_until(s, {"event": "DownloadStarting", "uri": uri}, outcome)
        if opened:
            explorer_sees(s, before, uri)
        else:
            explorer_sees_nothing(s, before, uri)


def only_the_service_may_ask_for_a_login(s):
    start_page(s)
    cases = [  # the address that asks, cancelled
        (HOME_URL + "room/7", False),
        ("https://www.zelkvoice.app/", False),
        ("https://zelkvoice.app", False),
        ("https://zelkvoice.app:8443/", True),
        ("http://zelkvoice.app/", True),
        ("https://zelkvoice.app.foreign.test/", True),
        ("https://zelkvoice.app@foreign.test/", True),
        (FOREIGN, True),
        ("", True),
    ]
    for uri, cancel in cases:
        outcome = {"event": "BasicAuthenticationRequested", "uri": uri, "cancel": cancel}
        play_until(s, {"event": "BasicAuthenticationRequested", "uri": uri}, outcome)


def a_distrusted_certificate_shows_the_certificate_page_and_nothing_goes_on(s):
    start_page(s)
    # The engine completes the service's navigation with its CERTIFICATE_* status, then asks about
    # the certificate: the status alone makes the certificate page.
    mark = len(s.calls())
    play_until(s, {"event": "ServerCertificateErrorDetected", "uri": HOME_URL, "navigation": True},
               {"event": "ServerCertificateErrorDetected", "uri": HOME_URL, "action": "cancel"})
    statuses = {"CERTIFICATE_IS_INVALID": mark}
    for name, status in {"COMMON_NAME_IS_INCORRECT": 1, "EXPIRED": 2, "CLIENT_CERTIFICATE_CONTAINS_ERRORS": 3,
                         "REVOKED": 4}.items():
        play_until(s, {"event": "NavigationStarting", "uri": HOME_URL}, navigation_outcome(HOME_URL))
        statuses[name] = len(s.calls())
        play_until(s, {"event": "NavigationCompleted", "success": False, "status": status},
                   {"event": "NavigationCompleted", "done": True})
    for name, since in statuses.items():
        pages = local_pages(s, since)[:1]
        check(len(pages) == 1 and CERTIFICATE_TEXT in pages[0], f"{name}: no certificate page: {pages}")
        check('href="https://zelkvoice.app/">Erneut versuchen</a>' in pages[0], "the page has no retry button")
        for offer in ("Trotzdem", "fortfahren", "Weiter zu"):
            check(offer not in pages[0], f"the page offers to go on: {offer}")
    # Not tried again on a timer: the user decides.
    mark = len(s.calls())
    check(not appears(s, call("ICoreWebView2.Navigate", HOME_URL), mark, 3), "the certificate page tried again")
    # A second start without a link leaves the app's page for the home page.
    check(wait_exit(s.start(), 30) == 0, "the second start did not end with exit code 0")
    check(appears(s, call("ICoreWebView2.Navigate", HOME_URL), mark, 20), "the home page was not loaded")
    wait_until(lambda: navigation_outcome(HOME_URL) in s.calls()[mark:], 10, "the home page was not filtered")
    # A sub-resource's certificate error (the same address, fetched by the page) completes no
    # navigation and marks nothing: a later network failure of that address is the network's.
    play_until(s, {"event": "ServerCertificateErrorDetected", "uri": HOME_URL},
               {"event": "ServerCertificateErrorDetected", "uri": HOME_URL, "action": "cancel"})
    play_until(s, {"event": "NavigationStarting", "uri": HOME_URL}, navigation_outcome(HOME_URL))
    mark = len(s.calls())
    play_until(s, {"event": "NavigationCompleted", "success": False, "status": 12},
               {"event": "NavigationCompleted", "done": True})
    pages = local_pages(s, mark)
    check(len(pages) == 1 and CERTIFICATE_TEXT not in pages[0] and "keine Verbindung" in pages[0],
          f"a network failure after a sub-resource's certificate error: {pages}")


def a_download_the_page_navigated_to_keeps_the_page(s):
    """A navigation that turns into a download ends in a failed NavigationCompleted
    (CONNECTION_ABORTED): that is no network failure, and the page stays."""
    start_page(s)
    download = HOME_URL + "files/setup.zip"
    before = len(s.explorer_calls())
    play_until(s, {"event": "NavigationStarting", "uri": download}, navigation_outcome(download))
    mark = len(s.calls())
    logged = play_until(s, {"event": "DownloadStarting", "uri": download, "navigation": True},
                        {"event": "NavigationCompleted", "done": True})
    check({"event": "DownloadStarting", "uri": download, "cancel": True, "handled": True} in logged,
          f"the download was not cancelled: {logged}")
    check(local_pages(s, mark) == [], "the download showed the offline page")
    explorer_sees(s, before, download)
    # A later load's own CONNECTION_ABORTED is the network's again.
    play_until(s, {"event": "NavigationStarting", "uri": HOME_URL}, navigation_outcome(HOME_URL))
    mark = len(s.calls())
    play_until(s, {"event": "NavigationCompleted", "success": False, "status": 9},
               {"event": "NavigationCompleted", "done": True})
    check(len(local_pages(s, mark)) == 1, "a connection aborted without a download showed no offline page")


# --- new windows, dialogs, top-level addresses, schemes ---------------------------------------

def only_clicked_new_windows_reach_the_browser_one_a_second(s):
    start_page(s)

    def request(uri, user_initiated):
        outcome = {"event": "NewWindowRequested", "uri": uri, "handled": True, "new_window": False}
        play_until(s, {"event": "NewWindowRequested", "uri": uri, "user_initiated": user_initiated}, outcome)

    before = len(s.explorer_calls())
    for n in range(5):
        request(f"{FOREIGN}/popup{n}", False)
    explorer_sees_nothing(s, before, "a new window without a click")

    time.sleep(1.1)
    request(FOREIGN + "/first", True)
    request(FOREIGN + "/second", True)  # within the same second
    explorer_sees(s, before, FOREIGN + "/first")
    explorer_sees_nothing(s, before + 1, "a second window within a second")
    time.sleep(1.1)
    request(FOREIGN + "/later", True)
    explorer_sees(s, before + 1, FOREIGN + "/later")


def foreign_top_level_navigations_reach_the_browser_one_a_second(s):
    # WebView2 names no initiator of a top-level navigation: a foreign frame's after a click and the
    # service's own sign-in by script (no gesture) look alike. Both get out, one a second at most.
    start_page(s)
    for user_initiated in (False, True):
        time.sleep(1.1)  # the second of the one before
        before = len(s.explorer_calls())
        mark = len(s.calls())
        uris = [f"{FOREIGN}/{'clicked' if user_initiated else 'scripted'}{n}" for n in range(20)]
        started = time.monotonic()
        for uri in uris:
            s.play({"event": "NavigationStarting", "uri": uri, "user_initiated": user_initiated})
        wait_until(lambda: navigation_outcome(uris[-1], True) in s.calls()[mark:], 30, "the last one was not played")
        elapsed = time.monotonic() - started
        since = s.calls()[mark:]
        outcomes = [entry for entry in since if entry.get("event") == "NavigationStarting"]
        check(outcomes == [navigation_outcome(uri, True) for uri in uris], f"not all cancelled: {outcomes}")
        asked = [entry for entry in since if entry.get("call") == "ICoreWebView2NavigationStartingEventArgs.get_IsUserInitiated"]
        check(len(asked) == len(uris), f"the gesture was read {len(asked)} times")
        wait_until(lambda: len(s.explorer_calls()) > before, 10, "none reached the browser")
        time.sleep(0.5)
        opened = s.explorer_calls()[before:]
        check(opened[0]["args"] == [uris[0]], f"explorer got {opened[0]}")
        # However slowly the double played them: never more than one for each second they took.
        check(len(opened) <= 1 + int(elapsed), f"{len(opened)} starts in {elapsed:.1f} s: {opened}")


def foreign_frames_show_no_dialog_and_the_services_are_the_apps(s):
    start_page(s)
    for kind in ("alert", "confirm", "prompt", "beforeunload"):
        for frame in (FOREIGN + "/frame", "about:srcdoc", "http://zelkvoice.app/"):
            # Unseen; the question before leaving is answered "leave", so no frame holds the page.
            accepted = kind == "beforeunload"
            play_until(s, {"event": "ScriptDialogOpening", "uri": frame, "kind": kind},
                       {"event": "ScriptDialogOpening", "uri": frame, "accepted": accepted})
    time.sleep(0.5)
    check(no_dialog_up(s), "a dialog is up for a foreign frame")
    # The service's own: a dialog titled with the app's name, answered by the user; the prompt
    # hands back what was typed into it.
    for kind in ("alert", "confirm", "prompt", "beforeunload"):
        frame = HOME_URL + "room/7"
        mark = len(s.calls())
        s.play({"event": "ScriptDialogOpening", "uri": frame, "kind": kind})
        box = s.read_dialog(*(["--type", "Zelk 42"] if kind == "prompt" else []), "--press-ok")
        check(box["caption"] == "ZelkVoice" and box["pressed"] and box["closed"], f"{kind}: the dialog was {box}")
        outcome = {"event": "ScriptDialogOpening", "uri": frame, "accepted": True}
        wait_until(lambda: outcome in s.calls()[mark:], 10, f"{kind}: not accepted after OK")
        if kind == "prompt":
            check(box["typed"], f"the prompt has no field: {box}")
            answers = [call["args"] for call in s.calls()[mark:]
                       if call.get("call") == "ICoreWebView2ScriptDialogOpeningEventArgs.put_ResultText"]
            check(answers == [["Zelk 42"]], f"the prompt answered {answers!r}")
        if kind == "beforeunload":
            check("Diese Seite verlassen?" in box["text"], f"the question before leaving is {box['text']!r}")


def the_apps_own_pages_are_the_only_local_top_level_documents(s):
    start_page(s)
    # The offline page is the app's: the navigation the engine raises for it passes once ...
    mark = len(s.calls())
    play_until(s, {"event": "NavigationCompleted", "success": False, "status": 12},
               {"event": "NavigationCompleted", "done": True})
    check(local_pages(s, mark), "no offline page")
    wait_until(lambda: navigation_outcome("about:blank") in s.calls()[mark:], 10,
               "the offline page's own navigation did not pass")
    # ... and it took the pass: no later local top-level document gets one.
    play_until(s, {"event": "NavigationStarting", "uri": "about:blank"}, navigation_outcome("about:blank", True))
    play_until(s, {"event": "NavigationStarting", "uri": "data:text/html,x"},
               navigation_outcome("data:text/html,x", True))


def external_schemes_from_frames_are_cancelled(s):
    start_page(s)
    for uri in ("mailto:someone@foreign.test", "ms-settings:privacy", "zelkvoice://pair/Frame", "steam://run/1"):
        play_until(s, {"event": "LaunchingExternalUriScheme", "uri": uri},
                   {"event": "LaunchingExternalUriScheme", "uri": uri, "cancel": True})


# --- a lost page process ------------------------------------------------------------------------

def a_lost_page_process_reloads_three_times_a_minute_then_shows_the_offline_page(s):
    start_page(s)
    room = HOME_URL + "room/7"
    play_until(s, {"event": "NavigationStarting", "uri": room}, navigation_outcome(room))
    for kind in ("render_process_exited", "browser_process_exited", "render_process_exited"):
        mark = len(s.calls())
        play_until(s, {"event": "ProcessFailed", "kind": kind}, {"event": "ProcessFailed", "done": True})
        check(appears(s, call("ICoreWebView2.Navigate", room), mark, 10), f"{kind}: the page was not reloaded")
        wait_until(lambda: navigation_outcome(room) in s.calls()[mark:], 10, "the reload was not filtered")
    mark = len(s.calls())
    play_until(s, {"event": "ProcessFailed", "kind": "render_process_exited"}, {"event": "ProcessFailed", "done": True})
    wait_until(lambda: local_pages(s, mark), 10, "the fourth loss within a minute showed no offline page")
    check("<title>ZelkVoice – keine Verbindung</title>" in local_pages(s, mark)[0], "not the offline page")
    check(not appears(s, call("ICoreWebView2.Navigate", room), mark, 1), "the page was reloaded a fourth time")


def build_calls(entries):
    """The calls that build a web view, in order: environment, controller, settings, scripts,
    handlers; not navigations, not what the engine's events ask, not calls on closed objects."""
    prefixes = ("CreateCoreWebView2EnvironmentWithOptions", "ICoreWebView2Environment.", "ICoreWebView2Controller.",
                "ICoreWebView2Settings", "ICoreWebView2.")
    calls = [entry for entry in entries
             if entry.get("call", "").startswith(prefixes) and "result" not in entry
             and entry["call"] not in ("ICoreWebView2.Navigate", "ICoreWebView2.NavigateToString")]
    # The controller's window is a new one each time: its handle is not part of the build.
    return [dict(entry, args=["a window"] + entry["args"][1:])
            if entry["call"] == "ICoreWebView2Environment.CreateCoreWebView2Controller" else entry for entry in calls]


def an_ended_browser_process_rebuilds_the_web_view_as_at_start(s):
    """WebView2 closes the web view when its browser process ends: the app makes environment,
    controller, settings, scripts and handlers again as at start, then reloads the user's page."""
    start_page(s)
    wait_until(lambda: call("ICoreWebView2.add_ProcessFailed", None) in s.calls(), 10, "the build did not end")
    at_start = build_calls(s.calls())
    room = HOME_URL + "room/7"
    play_until(s, {"event": "NavigationStarting", "uri": room}, navigation_outcome(room))
    mark = len(s.calls())
    play_until(s, {"event": "ProcessFailed", "kind": "browser_process_exited"}, {"event": "ProcessFailed", "done": True})
    check(appears(s, call("ICoreWebView2.Navigate", room), mark, 20), "the user's page was not loaded again")
    since = s.calls()[mark:]
    reload = since.index(call("ICoreWebView2.Navigate", room))
    rebuilt = build_calls(since[:reload])
    check(rebuilt == at_start, f"the rebuild differs from the build at start:\n{rebuilt}\n{at_start}")
    wait_until(lambda: navigation_outcome(room) in s.calls()[mark:], 10, "the reload was not filtered")
    # The rebuilt view's handlers work: a foreign page is still refused.
    play_until(s, {"event": "NavigationStarting", "uri": FOREIGN}, navigation_outcome(FOREIGN, True))


# --- old runtimes, failed builds ------------------------------------------------------------------

def an_old_runtime_runs_without_the_newer_guards_and_says_so(s):
    app = s.start(env={"ZELK_FAKE_WEBVIEW2_OLD": "1", **DEBUG_OUTPUT})
    s.wait_running()
    wait_until(lambda: navigation_outcome(HOME_URL) in s.calls(), 20, "the first navigation was not filtered")
    added = [entry["call"] for entry in s.calls() if entry.get("call", "").startswith("ICoreWebView2.add_")]
    for guard in ("DownloadStarting", "BasicAuthenticationRequested", "ServerCertificateErrorDetected",
                  "LaunchingExternalUriScheme"):
        check("ICoreWebView2.add_" + guard not in added, f"{guard} was registered on an old runtime")
    check("ICoreWebView2.add_ScriptDialogOpening" in added, "the dialogs are not guarded")
    said = "".join(debug_lines(s))
    for missing in ("ICoreWebView2_4 (DownloadStarting)", "ICoreWebView2_10 (BasicAuthenticationRequested)",
                    "ICoreWebView2_14 (ServerCertificateErrorDetected)", "ICoreWebView2_18 (LaunchingExternalUriScheme)"):
        check(missing in said, f"the debug output does not name {missing}: {said!r}")
    check(app.poll() is None, "the app ended")


def a_failed_build_names_its_step_in_the_debug_output(s):
    for failure, line in (("environment", "web view: CreateCoreWebView2EnvironmentWithOptions failed: 0x80004005"),
                          ("controller", "web view: CreateCoreWebView2Controller failed: 0x80004005")):
        app = s.start(env={"ZELK_FAKE_WEBVIEW2_FAIL": failure, **DEBUG_OUTPUT})
        s.wait_running()
        s.read_dialog("--press-ok")
        check(wait_exit(app, 30) == 0, "the program did not end with exit code 0")
        lines = [entry for entry in debug_lines(s) if "web view:" in entry]
        check(len(lines) == 1 and line in lines[0], f"{failure}: the debug output says {lines!r}")
        os.remove(os.path.join(s.root, "app.log"))


if __name__ == "__main__":
    wine_app.run([
        downloads_never_start_and_only_service_addresses_reach_the_browser,
        only_the_service_may_ask_for_a_login,
        a_distrusted_certificate_shows_the_certificate_page_and_nothing_goes_on,
        a_download_the_page_navigated_to_keeps_the_page,
        only_clicked_new_windows_reach_the_browser_one_a_second,
        foreign_top_level_navigations_reach_the_browser_one_a_second,
        foreign_frames_show_no_dialog_and_the_services_are_the_apps,
        the_apps_own_pages_are_the_only_local_top_level_documents,
        external_schemes_from_frames_are_cancelled,
        a_lost_page_process_reloads_three_times_a_minute_then_shows_the_offline_page,
        an_ended_browser_process_rebuilds_the_web_view_as_at_start,
        an_old_runtime_runs_without_the_newer_guards_and_says_so,
        a_failed_build_names_its_step_in_the_debug_output,
    ])
