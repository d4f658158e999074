"""ZelkVoice.exe's WebView2 web view under Wine, as the test-double runtime sees it: how it is built,
what each handler decides, the scripts that key and typing events evaluate, the page's "quit" and
"restart", a second start's pairing link and the offline page's tries."""
import os
import re
import subprocess
import time

import wine_app
from test_window_shell import start_and_wait_for_page
from wine_app import check, wait_exit, wait_until

HOME_URL = "https://zelkvoice.app/"
FOREIGN = "https://foreign.test/page"
BROWSER_ARGUMENTS = (
    "--disable-background-timer-throttling --disable-renderer-backgrounding "
    "--disable-backgrounding-occluded-windows --autoplay-policy=no-user-gesture-required "
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,AudioServiceOutOfProcess")
BRIDGE_SCRIPT = (
    "(function(){if(window.top!==window)return;var p;"
    "try{p=window.chrome.webview.postMessage.bind(window.chrome.webview);}catch(e){return;}"
    "if(typeof p!=='function')return;var t='';"
    "var ipc=Object.freeze({postMessage:function(m){if(typeof m==='string')p(t+m);}});"
    "Object.defineProperty(window,'ipc',{value:ipc,writable:false,configurable:false,enumerable:true});})();")
# The app's document scripts run in the top frame only: WebView2 runs them in frames too.
INIT_SCRIPT = "if(window.top===window){window.ZELK_APP='1.0.9';\n}"
MESSAGE_DONE = {"event": "WebMessageReceived", "done": True}
# A message from anything but the top-level document: the engine never hands it to the web view.
MESSAGE_REFUSED = {"event": "WebMessageReceived", "refused": True}


def call(name, *args):
    return {"call": name, "args": list(args)}


def navigation_outcome(uri, cancel=False):
    return {"event": "NavigationStarting", "uri": uri, "cancel": cancel}


def start_page(s, *arguments):
    """Starts the app and waits until its first navigation has passed the filter: the build is over."""
    app = start_and_wait_for_page(s, *arguments)
    wait_until(lambda: navigation_outcome(HOME_URL) in s.calls(), 20, "the first navigation was not filtered")
    return app


def play_until(s, event, outcome, timeout=10):
    """Plays `event` and returns what the double logged from then up to and including `outcome`."""
    mark = len(s.calls())
    s.play(event)
    wait_until(lambda: outcome in s.calls()[mark:], timeout, f"no {outcome} after {event}")
    since = s.calls()[mark:]
    return since[:since.index(outcome) + 1]


def appears(s, entry, mark, timeout, poll=0.02):
    """Whether `entry` is logged after the first `mark` lines within `timeout` seconds."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if entry in s.calls()[mark:]:
            return True
        time.sleep(poll)
    return entry in s.calls()[mark:]


def page_command(s, text, sender=HOME_URL, outcome=MESSAGE_DONE):
    play_until(s, {"event": "WebMessageReceived", "source": sender, "text": text}, outcome)


def executed(script):
    return call("ICoreWebView2.ExecuteScript", script, None)


# --- building ----------------------------------------------------------------------------------

def the_web_view_is_built_in_its_order(s):
    # The browser's language follows the user's, which Wine takes from the locale.
    s.start(env={"LC_ALL": "de_DE.UTF-8"})
    s.wait_running()
    wait_until(lambda: navigation_outcome(HOME_URL) in s.calls(), 20, "the first navigation was not filtered")
    state = s.probe("--until", "restored")
    width, height = state["client"]
    check(state["children"] == [[0, 0, width, height]], f"not one child window filling the client area: {state}")
    user = os.path.basename(os.path.dirname(os.path.dirname(s.local_app_data())))
    data_folder = f"C:\\users\\{user}\\AppData\\Local\\Zelk\\webview"
    expected = [
        call("CreateCoreWebView2EnvironmentWithOptions", None, data_folder, BROWSER_ARGUMENTS, "de-DE"),
        call("ICoreWebView2Environment.CreateCoreWebView2Controller", state["child_handles"][0], None),
        call("ICoreWebView2Controller.get_CoreWebView2"),
        call("ICoreWebView2.get_Settings"),
        call("ICoreWebView2Settings.put_IsScriptEnabled", True),
        call("ICoreWebView2Settings.put_AreDevToolsEnabled", False),
        call("ICoreWebView2Settings.put_IsZoomControlEnabled", False),
        call("ICoreWebView2Settings.put_IsStatusBarEnabled", False),
        call("ICoreWebView2Settings.put_AreDefaultContextMenusEnabled", True),
        call("ICoreWebView2Settings.put_AreDefaultScriptDialogsEnabled", False),
        call("ICoreWebView2Settings.put_AreBrowserAcceleratorKeysEnabled", True),
        call("ICoreWebView2Settings.put_IsPinchZoomEnabled", False),
        call("ICoreWebView2Settings.put_IsSwipeNavigationEnabled", False),
        call("ICoreWebView2Settings.put_IsPasswordAutosaveEnabled", False),
        call("ICoreWebView2Settings.put_IsGeneralAutofillEnabled", False),
        call("ICoreWebView2Controller.put_Bounds", [0, 0, width, height]),
        call("ICoreWebView2Controller.put_IsVisible", True),
        call("ICoreWebView2Controller.MoveFocus", 0),
        call("ICoreWebView2.add_NavigationStarting", None),
        call("ICoreWebView2.add_NewWindowRequested", None),
        call("ICoreWebView2.AddScriptToExecuteOnDocumentCreated", BRIDGE_SCRIPT, None),
        call("ICoreWebView2.add_WebMessageReceived", None),
        call("ICoreWebView2.AddScriptToExecuteOnDocumentCreated", INIT_SCRIPT, None),
        # Every guard stands before the first page.
        call("ICoreWebView2.add_ScriptDialogOpening", None),
        call("ICoreWebView2.add_DownloadStarting", None),
        call("ICoreWebView2.add_BasicAuthenticationRequested", None),
        call("ICoreWebView2.add_ServerCertificateErrorDetected", None),
        call("ICoreWebView2.add_LaunchingExternalUriScheme", None),
        call("ICoreWebView2.Navigate", HOME_URL),
        call("ICoreWebView2.add_PermissionRequested", None),
        call("ICoreWebView2.add_NavigationCompleted", None),
        call("ICoreWebView2.add_ProcessFailed", None),
        # The first navigation, as the engine starts it, passes the filter.
        call("ICoreWebView2NavigationStartingEventArgs.get_Uri"),
        call("ICoreWebView2NavigationStartingEventArgs.get_NavigationId"),
        call("ICoreWebView2NavigationStartingEventArgs.get_IsUserInitiated"),
        navigation_outcome(HOME_URL),
    ]
    logged = s.calls()[:len(expected)]
    for index, (got, wanted) in enumerate(zip(logged, expected)):
        check(got == wanted, f"line {index}: {got}, wanted {wanted}")
    check(len(logged) == len(expected), f"the log ends early: {logged}")


def the_controller_follows_the_window_but_not_a_minimised_one(s):
    start_page(s)
    s.probe("--until", "restored")
    mark = len(s.calls())
    resized = s.probe("--size", "900", "700", "--until", "restored")
    width, height = resized["client"]
    check(resized["children"] == [[0, 0, width, height]], f"the child window does not fill {resized}")
    s.wait_call("ICoreWebView2Controller.put_Bounds",
                where=lambda entry: s.calls().index(entry) >= mark and entry["args"] == [[0, 0, width, height]])

    # A moved window tells the engine, which places its pop-ups by the screen.
    mark = len(s.calls())
    s.probe("--move", "40", "30", "--until", "restored")
    check(appears(s, call("ICoreWebView2Controller.NotifyParentWindowPositionChanged"), mark, 10),
          "the engine was not told that the window moved")

    mark = len(s.calls())
    check(s.probe("--show", "minimise", "--until", "minimised")["met"], "the window was not minimised")
    time.sleep(0.5)
    sized = [entry for entry in s.calls()[mark:] if entry.get("call") == "ICoreWebView2Controller.put_Bounds"]
    check(not sized, f"a minimised window changed the web view's size: {sized}")

    # Restored, the window takes the focus again and hands it on to the page.
    mark = len(s.calls())
    check(s.probe("--show", "restore", "--until", "foreground")["met"], "the window did not come back to the front")
    check(appears(s, call("ICoreWebView2Controller.MoveFocus", 0), mark, 10), "the page did not get the focus")


# --- the handlers ------------------------------------------------------------------------------

def the_filter_keeps_the_page_on_the_service(s):
    start_page(s)
    cases = [  # target, cancelled, handed to the browser
        (HOME_URL + "room/7", False, False),
        ("https://www.zelkvoice.app/help", False, False),
        # A page that goes to any of these blanks the app: none is the service.
        ("about:blank", True, False),
        ("about:srcdoc", True, False),
        ("data:text/html,hello", True, False),
        ("blob:https://zelkvoice.app/5d1c", True, False),
        (FOREIGN, True, True),
        ("http://zelkvoice.app/", True, True),  # the service over plain http is foreign
        ("mailto:someone@foreign.test", True, False),
    ]
    for uri, cancel, opened in cases:
        if opened:
            time.sleep(1.1)  # one a second reaches the browser
        before = len(s.explorer_calls())
        # Who asked, as far as WebView2 says, before the filter decides.
        asked = [call("ICoreWebView2NavigationStartingEventArgs.get_Uri"),
                 call("ICoreWebView2NavigationStartingEventArgs.get_NavigationId"),
                 call("ICoreWebView2NavigationStartingEventArgs.get_IsUserInitiated")]
        decided = [call("ICoreWebView2NavigationStartingEventArgs.put_Cancel", True)] if cancel else []
        logged = play_until(s, {"event": "NavigationStarting", "uri": uri}, navigation_outcome(uri, cancel))
        check(logged == asked + decided + [navigation_outcome(uri, cancel)], f"{uri}: {logged}")
        if opened:
            wait_until(lambda: len(s.explorer_calls()) > before, 10, f"{uri} did not reach the browser")
            check(s.explorer_calls()[-1]["args"] == [uri], f"explorer got {s.explorer_calls()[-1]}")
        else:
            time.sleep(0.2)
            check(len(s.explorer_calls()) == before, f"{uri} was handed to the browser")


def new_windows_are_refused_and_go_to_the_browser(s):
    start_page(s)
    for uri in (FOREIGN, HOME_URL + "help"):
        time.sleep(1.1)  # one a second reaches the browser
        before = len(s.explorer_calls())
        outcome = {"event": "NewWindowRequested", "uri": uri, "handled": True, "new_window": False}
        logged = play_until(s, {"event": "NewWindowRequested", "uri": uri}, outcome)
        check(logged == [call("ICoreWebView2NewWindowRequestedEventArgs.put_Handled", True),
                         call("ICoreWebView2NewWindowRequestedEventArgs.get_Uri"),
                         call("ICoreWebView2NewWindowRequestedEventArgs.get_IsUserInitiated"), outcome],
              f"{uri}: {logged}")
        wait_until(lambda: len(s.explorer_calls()) > before, 10, f"{uri} did not reach the browser")
        check(s.explorer_calls()[-1]["args"] == [uri], f"explorer got {s.explorer_calls()[-1]}")


def only_the_service_gets_the_microphone_without_a_prompt(s):
    start_page(s)
    service = HOME_URL + "room/7"
    cases = [("microphone", service, "allow"), ("microphone", FOREIGN, "default"),
             ("microphone", "http://zelkvoice.app/", "default"), ("camera", service, "default"),
             ("geolocation", service, "default"), ("notifications", service, "default"),
             ("other", service, "default"), ("camera", FOREIGN, "default")]
    for kind, page, state in cases:
        # Never kept in the profile, or a later request would not reach the app's decision.
        outcome = {"event": "PermissionRequested", "state": state, "saves_in_profile": False}
        expected = [call("ICoreWebView2PermissionRequestedEventArgs.get_PermissionKind"),
                    call("ICoreWebView2PermissionRequestedEventArgs.get_Uri"),
                    call("ICoreWebView2PermissionRequestedEventArgs.put_SavesInProfile", False)]
        if state == "allow":
            expected.append(call("ICoreWebView2PermissionRequestedEventArgs.put_State", 1))
        logged = play_until(s, {"event": "PermissionRequested", "uri": page, "kind": kind}, outcome)
        check(logged == expected + [outcome], f"{kind} for {page}: {logged}")


def messages_are_texts_with_their_sender(s):
    app = start_page(s)
    text_calls = [call("ICoreWebView2WebMessageReceivedEventArgs.get_Source"),
                  call("ICoreWebView2WebMessageReceivedEventArgs.TryGetWebMessageAsString"),
                  call("ICoreWebView2WebMessageReceivedEventArgs.get_WebMessageAsJson"), MESSAGE_DONE]
    logged = play_until(s, {"event": "WebMessageReceived", "source": HOME_URL, "text": "type 0"}, MESSAGE_DONE)
    check(logged == text_calls, f"a text message: {logged}")
    logged = play_until(s, {"event": "WebMessageReceived", "source": HOME_URL, "json": {"command": "quit"}},
                        MESSAGE_DONE)
    check(logged == text_calls[:2] + [MESSAGE_DONE], f"a message that is not a text: {logged}")

    # "quit" ends the app at once: a command wrongly acted on shows as an ended process. A frame's
    # or another document's message never reaches the web view (the double refuses it).
    ignored = [
        ("a foreign sender", {"source": "https://foreign.test/", "text": "quit"}, MESSAGE_REFUSED),
        ("a local page", {"source": "about:blank", "text": "quit"}, MESSAGE_REFUSED),
        ("not a string", {"source": HOME_URL, "json": ["quit"]}, MESSAGE_DONE),
        ("a text that goes on after U+0000", {"source": HOME_URL, "text": "quit\u0000x"}, MESSAGE_DONE),
        ("another letter case", {"source": HOME_URL, "text": "Quit"}, MESSAGE_DONE),
    ]
    for what, message, outcome in ignored:
        play_until(s, {"event": "WebMessageReceived", **message}, outcome)
        time.sleep(0.5)
        check(app.poll() is None, f"the app acted on {what}")
    s.play({"event": "WebMessageReceived", "source": HOME_URL, "text": "quit"})
    check(wait_exit(app, 10) == 0, "a plain quit from the service did not end the app with 0")


# --- page events -------------------------------------------------------------------------------

class FakeGame:
    """The game stand-in (tests/wine/fake_game.cpp): a window of `class_name` in front, keys pressed
    with SendInput, one command a line, each answered "ok" once done."""

    def __init__(self, s, class_name):
        self.process = subprocess.Popen([wine_app.WINE_RUN, s.helper("zelk_fake_game"), class_name], env=s.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        s.processes.append(self.process)
        check(self.process.stdout.readline().strip() == "ok", f"the {class_name} window did not come to the front")

    def command(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()
        check(self.process.stdout.readline().strip() == "ok", f"the game could not {text}")

    def quit(self):
        self.process.stdin.write("quit\n")
        self.process.stdin.flush()
        self.process.wait(10)


def press(s, game, key, down_script, up_script=None):
    mark = len(s.calls())
    game.command(f"down {key}")
    check(appears(s, executed(down_script), mark, 10), f"no {down_script}")
    mark = len(s.calls())
    game.command(f"up {key}")
    if up_script:
        check(appears(s, executed(up_script), mark, 10), f"no {up_script}")


def watched_keys_call_the_key_hook_with_the_game_flag(s):
    start_page(s)
    page_command(s, "b 75,76")
    game = FakeGame(s, "grcWindow")
    press(s, game, 75, "window.zelkKey&&window.zelkKey(75,1,1)", "window.zelkKey&&window.zelkKey(75,0,1)")
    press(s, game, 76, "window.zelkKey&&window.zelkKey(76,1,1)", "window.zelkKey&&window.zelkKey(76,0,1)")
    game.quit()
    other = FakeGame(s, "Notepad")
    press(s, other, 75, "window.zelkKey&&window.zelkKey(75,1,0)", "window.zelkKey&&window.zelkKey(75,0,0)")

    # A foreign page cannot choose the keys: the list stays.
    page_command(s, "b 77", sender="https://foreign.test/", outcome=MESSAGE_REFUSED)
    mark = len(s.calls())
    other.command("down 77")
    other.command("up 77")
    check(not appears(s, executed("window.zelkKey&&window.zelkKey(77,1,0)"), mark, 0.5), "a foreign page set keys")
    other.quit()


def typing_calls_the_typing_hook_while_switched_on(s):
    start_page(s)
    typing = "window.zelkType&&window.zelkType()"
    game = FakeGame(s, "grcWindow")
    mark = len(s.calls())
    game.command("down 65")
    game.command("up 65")
    check(not appears(s, executed(typing), mark, 0.5), "typing was reported while detection was off")
    page_command(s, "type 1")
    press(s, game, 66, typing)
    page_command(s, "type 0")
    mark = len(s.calls())
    game.command("down 67")
    game.command("up 67")
    check(not appears(s, executed(typing), mark, 0.5), "typing was reported after type 0")
    game.quit()


# --- the app's life ----------------------------------------------------------------------------

def quit_ends_the_app_at_once_without_a_farewell(s):
    app = start_page(s)
    s.play({"event": "WebMessageReceived", "source": HOME_URL, "text": "quit"})
    check(wait_exit(app, 10) == 0, "quit did not end the app with exit code 0")
    farewells = [entry for entry in s.calls() if "zelkBye" in str(entry)]
    check(not farewells, f"quit said goodbye: {farewells}")


def running_app_arguments(s):
    """The arguments of each ZelkVoice.exe of this session now running, read from /proc."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as source:
                words = [word.decode(errors="replace") for word in source.read().split(b"\0") if word]
        except OSError:
            continue
        program = words[0].replace("\\", "/").lower() if words else ""
        if program.endswith("zelkvoice.exe") and os.path.basename(s.root).lower() in program:
            found.append(words[1:])
    return found


def restart_starts_a_new_instance_with_restart(s):
    app = start_page(s)
    mark = len(s.calls())
    s.play({"event": "WebMessageReceived", "source": HOME_URL, "text": "restart"})
    check(wait_exit(app, 10) == 0, "restart did not end the app with exit code 0")
    # The new instance reads the events file from its start: it must not see "restart" again.
    open(s.events, "w").close()
    wait_until(lambda: navigation_outcome(HOME_URL) in s.calls()[mark:], 60, "the new instance built no web view")
    running = running_app_arguments(s)
    check(running == [["--restart"]], f"the running instances have the arguments {running}")
    s.play({"event": "WebMessageReceived", "source": HOME_URL, "text": "quit"})
    wait_until(lambda: not running_app_arguments(s), 15, "the restarted instance did not end on quit")


def a_second_start_hands_over_its_pairing_link(s):
    start_page(s)
    handoffs = []
    for token in ("Tok-1.a@b", "second", "third", "fourth", "fifth"):
        target = HOME_URL + "#" + token
        check(s.probe("--show", "minimise", "--until", "minimised")["met"], "the window was not minimised")
        mark = len(s.calls())
        started = time.monotonic()
        second = s.start("zelkvoice://pair/" + token)
        check(appears(s, call("ICoreWebView2.Navigate", target), mark, 20, poll=0.005), f"no Navigate to {target}")
        handoffs.append((time.monotonic() - started) * 1000)
        check(wait_exit(second, 30) == 0, "the second start did not end with exit code 0")
        check(s.probe("--until", "restored")["met"], "the window was not restored")
        # Only the fragment changes: the page stays and the engine starts no navigation.
        check(not appears(s, navigation_outcome(target), mark, 0.3), f"{target} started a navigation")
    handoffs.sort()
    print(f"handoff, second start to Navigate: min {handoffs[0]:.0f} ms, median {handoffs[len(handoffs) // 2]:.0f} ms,"
          f" max {handoffs[-1]:.0f} ms")

    # It loads nothing that only the running instance needs: not the WebView2 loader (the double
    # sees no call from it), neither COM nor the downloader.
    trace = os.path.join(s.root, "second-start.trace")
    mark = len(s.calls())
    with open(trace, "w") as out:
        second = subprocess.Popen([wine_app.WINE_RUN, s.program, "zelkvoice://pair/traced"],
                                  env={**s.env, "WINEDEBUG": "+loaddll"}, stdout=subprocess.DEVNULL, stderr=out)
        check(wait_exit(second, 30) == 0, "the traced second start did not end with exit code 0")
    check(appears(s, call("ICoreWebView2.Navigate", HOME_URL + "#traced"), mark, 20), "no Navigate to #traced")
    with open(trace, encoding="utf-8", errors="replace") as source:
        loaded = {re.split(r"[\\/]+", path)[-1].lower() for path in re.findall(r'Loaded L"([^"]+)"', source.read())}
    check("ws2_32.dll" in loaded, f"no loader trace: {sorted(loaded)}")
    check(not loaded & {"webview2loader.dll", "ole32.dll", "combase.dll", "urlmon.dll"},
          f"the second start loaded {sorted(loaded)}")
    check(not [entry for entry in s.calls()[mark:] if entry.get("call") == "CreateCoreWebView2EnvironmentWithOptions"],
          "the second start called the WebView2 loader")

    # Without a link the window comes back, but the page is not loaded again.
    s.probe("--show", "minimise", "--until", "minimised")
    mark = len(s.calls())
    check(wait_exit(s.start(), 30) == 0, "the plain second start did not end with exit code 0")
    check(s.probe("--until", "restored")["met"], "the window was not restored")
    check(not appears(s, call("ICoreWebView2.Navigate", HOME_URL), mark, 0.5), "the home page was loaded again")


def end_every_instance(s):
    subprocess.run(["wineserver", "-k"], env=s.env, capture_output=True)
    wait_until(lambda: not wine_app.listening(wine_app.INSTANCE_PORT), 20, "the app still holds the port")


def a_link_handed_over_while_the_first_start_builds_its_web_view_is_loaded_last(s):
    # Once through, so that no two programs meet a new prefix at the same moment.
    start_page(s)
    end_every_instance(s)
    for delay in (0, 0.1, 0.3):
        target = HOME_URL + "#Early-" + str(int(delay * 1000))
        mark = len(s.calls())
        starts = [s.start()]
        time.sleep(delay)
        starts.append(s.start("zelkvoice://pair/Early-" + str(int(delay * 1000))))
        # Either may win the port at first; the other hands over and ends.
        wait_until(lambda: any(start.poll() is not None for start in starts), 60, f"neither start ended at {delay} s")
        ended = [start.returncode for start in starts if start.poll() is not None]
        check(ended == [0], f"exit codes at {delay} s: {ended}")

        def navigations():
            return [entry["args"][0] for entry in s.calls()[mark:] if entry.get("call") == "ICoreWebView2.Navigate"]

        wait_until(lambda: navigations()[-1:] == [target], 20, f"at {delay} s the app navigated to {navigations()}")
        time.sleep(0.5)
        check(navigations()[-1] == target, f"at {delay} s the link was replaced: {navigations()}")
        end_every_instance(s)


def an_unreachable_service_gets_the_offline_page_and_tries_again(s):
    start_page(s)
    show_local = "ICoreWebView2.NavigateToString"
    failed = {"event": "NavigationCompleted", "success": False, "status": 12}  # CANNOT_CONNECT
    tries = []
    for _ in range(2):
        mark = len(s.calls())
        play_until(s, failed, {"event": "NavigationCompleted", "done": True})
        check([entry for entry in s.calls()[mark:] if entry.get("call") == show_local], "no offline page")
        began = time.monotonic()
        wait_until(lambda: call("ICoreWebView2.Navigate", HOME_URL) in s.calls()[mark:], 20,
                   "the page was not tried again")
        tries.append(time.monotonic() - began)
        wait_until(lambda: navigation_outcome(HOME_URL) in s.calls()[mark:], 10, "the try was not filtered")
    print(f"offline page to the next try: {tries[0]:.1f} s, then {tries[1]:.1f} s")
    check(1.5 < tries[0] < 4 and 3.5 < tries[1] < 7, f"tries after {tries} s, not after about 2 and 4 s")

    def shows_offline_page(status):
        # A load of the service page, which then fails with `status`.
        play_until(s, {"event": "NavigationStarting", "uri": HOME_URL}, navigation_outcome(HOME_URL))
        mark = len(s.calls())
        play_until(s, {"event": "NavigationCompleted", "success": False, "status": status},
                   {"event": "NavigationCompleted", "done": True})
        time.sleep(0.2)
        return any(entry.get("call") == show_local for entry in s.calls()[mark:])

    # Not the network's fault: the engine's own error page stays (a certificate gets a page of its own).
    others = {"UNKNOWN": 0, "ERROR_HTTP_INVALID_SERVER_RESPONSE": 8, "OPERATION_CANCELED": 14,
              "UNEXPECTED_ERROR": 16}
    for name, status in others.items():
        check(not shows_offline_page(status), f"{name} showed the offline page")
    network = {"SERVER_UNREACHABLE": 6, "TIMEOUT": 7, "CONNECTION_ABORTED": 9, "CONNECTION_RESET": 10,
               "DISCONNECTED": 11, "CANNOT_CONNECT": 12, "HOST_NAME_NOT_RESOLVED": 13}
    for name, status in network.items():
        check(shows_offline_page(status), f"{name} did not show the offline page")

    # A navigation the filter refused did not replace the page: its failure (OPERATION_CANCELED,
    # which the engine raises for it) and a late one of its id are not the page's.
    play_until(s, {"event": "NavigationStarting", "uri": HOME_URL}, navigation_outcome(HOME_URL))
    mark = len(s.calls())
    play_until(s, {"event": "NavigationStarting", "uri": FOREIGN}, {"event": "NavigationCompleted", "done": True})
    check(navigation_outcome(FOREIGN, True) in s.calls()[mark:], "the foreign navigation was not cancelled")
    play_until(s, {"event": "NavigationCompleted", "success": False, "status": 12},
               {"event": "NavigationCompleted", "done": True})
    # The offline page is asked for inside the completion's handler, before its line is logged.
    check(not any(entry.get("call") == show_local for entry in s.calls()[mark:]),
          "a refused navigation showed the offline page")


if __name__ == "__main__":
    wine_app.run([
        the_web_view_is_built_in_its_order,
        the_controller_follows_the_window_but_not_a_minimised_one,
        the_filter_keeps_the_page_on_the_service,
        new_windows_are_refused_and_go_to_the_browser,
        only_the_service_gets_the_microphone_without_a_prompt,
        messages_are_texts_with_their_sender,
        watched_keys_call_the_key_hook_with_the_game_flag,
        typing_calls_the_typing_hook_while_switched_on,
        quit_ends_the_app_at_once_without_a_farewell,
        restart_starts_a_new_instance_with_restart,
        a_second_start_hands_over_its_pairing_link,
        a_link_handed_over_while_the_first_start_builds_its_web_view_is_loaded_last,
        an_unreachable_service_gets_the_offline_page_and_tries_again,
    ])
