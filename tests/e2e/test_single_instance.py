#!/usr/bin/env python3
"""One running instance: later starts hand over their link; the bridge pairs from the game's pages."""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

import harness
from harness import check

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from dribbling_flood import DribblingFlood  # noqa: E402


def integration_files(s):
    """What start-up writes outside the engine's folder, each file as (inode, modification time)."""
    paths = [os.path.join(s.data_folder, "startmenu"), os.path.join(s.home, ".config", "mimeapps.list")]
    applications = os.path.join(s.data_home, "applications")
    paths += [os.path.join(applications, name) for name in os.listdir(applications)]
    return {path: (os.stat(path).st_ino, os.stat(path).st_mtime_ns) for path in paths if os.path.exists(path)}


# What a second start must not load: the window library and every part of GTK and WebKitGTK.
WINDOW_PARTS = re.compile(r"zelkvoice-window|gtk|gdk|webkit|javascriptcore|soup", re.IGNORECASE)


def loaded_files(trace_prefix, pid):
    """The files the dynamic loader loaded into process `pid`, from its LD_DEBUG=files trace."""
    with open(f"{trace_prefix}.{pid}", encoding="utf-8", errors="replace") as trace:
        return re.findall(r"\bfile=(\S+)", trace.read())


def later_starts_hand_over_and_bring_the_window_to_the_front(s):
    s.write_page("<p>running</p>")
    s.start_server()
    s.start_app()
    s.wait_report("loaded ")
    window = s.main_window()
    entries = sorted(os.listdir(s.data_folder))
    written = integration_files(s)
    check(len(written) >= 3, f"the running instance wrote too little: {written!r}")

    # A pairing link: the second process ends at once, the running page gets the token.
    game = s.start_game_window()
    check(s.focused_window() == game, "the game window should have the focus first")
    trace = os.path.join(s.root, "second-start-files")
    second = s.start_app("zelkvoice://pair/Tok-1.a@b/rest", env={"LD_DEBUG": "files", "LD_DEBUG_OUTPUT": trace})
    check(harness.wait_exit(second, 5) == 0, "second start exit code")
    s.wait_report("hash #Tok-1.a@b")
    # It handed over without loading anything of the window or the web engine.
    loaded = loaded_files(trace, second.pid)
    check(any(os.path.basename(file) == "libc.so.6" for file in loaded), f"no loader trace: {loaded!r}")
    check(not [file for file in loaded if WINDOW_PARTS.search(file)], f"the second start loaded {loaded!r}")
    harness.wait_until(lambda: s.focused_window() == window, 5, "the app window did not come to the front")

    # A plain start, from a copy elsewhere (a registration would now differ and be rewritten), of
    # the program alone, without its window library, which a second start never needs: the window
    # comes forward again, the page is not reloaded.
    s.x("xdotool", "windowfocus", "--sync", str(game))
    other = os.path.join(s.root, "elsewhere", "zelkvoice")
    os.makedirs(os.path.dirname(other))
    shutil.copy2(s.program, other)
    third = subprocess.Popen([other], env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.processes.append(third)
    check(harness.wait_exit(third, 5) == 0, "third start exit code")
    harness.wait_until(lambda: s.focused_window() == window, 5, "the app window did not come to the front")
    time.sleep(0.5)
    loads = [line for line in s.report_lines() if line.startswith("loaded ")]
    check(len(loads) == 1, "the page was reloaded: %r" % loads)
    check(sorted(os.listdir(s.data_folder)) == entries, "a second start wrote into the data folder")
    check(integration_files(s) == written, "a second start rewrote the link protocol or the shortcuts")


def the_game_pairs_through_the_bridge(s):
    s.write_page("<p>running</p>")
    s.start_server()
    s.start_app()
    s.wait_report("loaded ")
    status, headers = harness.post("/pair/GameTok9", {"Origin": "https://cfx-nui-zelk", "x-zelk": "1"})
    check(status == 204, status)
    check(headers.get("Access-Control-Allow-Origin") == "https://cfx-nui-zelk", headers)
    check(headers.get("Access-Control-Allow-Private-Network") == "true", headers)
    s.wait_report("hash #GameTok9")
    status, _ = harness.post("/pair/Other", {"Origin": "https://example.com", "x-zelk": "1"})
    check(status == 403, status)
    # A public name that begins like an in-game page is no in-game page.
    status, headers = harness.post("/pair/Other", {"Origin": "https://cfx-nui-attacker.example.com", "x-zelk": "1"})
    check(status == 403 and "Access-Control-Allow-Origin" not in headers, (status, headers))
    # What an <img> on any web page sends: refused, and the game keeps the focus.
    game = s.start_game_window()
    check(s.focused_window() == game, "the game window should have the focus first")
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{harness.INSTANCE_PORT}/", timeout=5) as response:
            status = response.status
    except urllib.error.HTTPError as error:
        status = error.code
    check(status == 403, status)
    time.sleep(0.5)
    check(s.focused_window() == game, "a GET brought the app to the front")
    check(not any(line.startswith("hash #Other") for line in s.report_lines()), s.report_lines())


def idle_clients_do_not_hold_up_the_game_or_a_pairing_link(s):
    s.write_page("<p>running</p>")
    s.start_server()
    s.start_app()
    s.wait_report("loaded ")

    def behind_idle_clients(request):
        """Runs `request` behind 20 connections that send nothing; how long it took. The idle ones
        must be dropped without an answer."""
        idle = [socket.create_connection(("127.0.0.1", harness.INSTANCE_PORT), timeout=10) for _ in range(20)]
        time.sleep(0.05)  # the app takes the first of them
        started = time.monotonic()
        request()
        took = time.monotonic() - started
        for client in idle:
            try:
                dropped = client.recv(4096)
            except ConnectionResetError:
                dropped = b""
            check(dropped == b"", f"an idle client got an answer: {dropped!r}")
            client.close()
        return took

    # One after the other: two hash changes in a row would both report the later hash.
    answer = []
    posted = behind_idle_clients(lambda: answer.append(
        harness.post("/pair/Game1", {"Origin": "https://cfx-nui-zelk", "x-zelk": "1"})[0]))
    check(answer == [204], f"the game's POST got {answer}")
    s.wait_report("hash #Game1")
    second = []
    linked = behind_idle_clients(lambda: (second.append(s.start_app("zelkvoice://pair/Link1")),
                                          s.wait_report("hash #Link1")))
    print(f"behind 20 idle clients: the game's POST answered after {posted * 1000:.0f} ms, a second start's "
          f"link reached the page after {linked * 1000:.0f} ms")
    check(posted < 1, f"the game's POST waited {posted:.2f} s")
    check(linked < 1, f"the pairing link reached the page after {linked:.2f} s")
    check(harness.wait_exit(second[0], 5) == 0, "second start exit code")


def the_game_and_a_second_start_get_through_a_dribbling_flood(s):
    """A thousand connections from one process, each dripping a header byte every 300 ms and
    replaced at once when the app closes it: more than the app keeps open, so it sheds them."""
    s.write_page("<p>running</p>")
    s.start_server()
    s.start_app()
    s.wait_report("loaded ")
    with DribblingFlood(harness.INSTANCE_PORT, 1000) as flood:
        check(flood.wait_replaced(500), f"the app closed only {flood.replaced} of the flood's connections")
        started = time.monotonic()
        status, _ = harness.post("/pair/Flood1", {"Origin": "https://cfx-nui-zelk", "x-zelk": "1"})
        posted = time.monotonic() - started
        check(status == 204, f"the game's POST got {status}")
        s.wait_report("hash #Flood1")
        started = time.monotonic()
        second = s.start_app("zelkvoice://pair/Flood2")
        s.wait_report("hash #Flood2")
        linked = time.monotonic() - started
        check(harness.wait_exit(second, 5) == 0, "second start exit code")
        print(f"behind the flood ({flood.replaced} connections shed): the game's POST answered after "
              f"{posted * 1000:.0f} ms, a second start's link reached the page after {linked * 1000:.0f} ms")
        check(posted < 1, f"the game's POST waited {posted:.2f} s")
        check(flood.refused == 0, f"{flood.refused} of the flood's connects were refused")


def the_same_or_another_pairing_link_keeps_the_page_running(s):
    # A reload would show as a second "loaded" line and a new page id with its counter from 0.
    s.write_page("""<script>
      var id = Math.random().toString(36).slice(2), n = 0;
      setInterval(function () { report('tick ' + id + ' ' + n++); }, 200);
    </script>""")
    s.start_server()
    s.start_app("zelkvoice://pair/Same1")
    s.wait_report("tick ")
    for link in ("zelkvoice://pair/Same1", "zelkvoice://pair/Other2", "zelkvoice://pair/Other2"):
        check(harness.wait_exit(s.start_app(link), 5) == 0, f"second start with {link}")
        time.sleep(1)
    lines = s.report_lines()
    check([line for line in lines if line.startswith("loaded ")] == [f"loaded {harness.HOME_URL}#Same1 app={harness.app_version()}"],
          lines)
    check([line for line in lines if line.startswith("hash ")] == ["hash #Other2"], lines)
    ticks = [line.split() for line in lines if line.startswith("tick ")]
    check(len({tick[1] for tick in ticks}) == 1, f"the page was loaded again: {ticks!r}")
    check([int(tick[2]) for tick in ticks] == list(range(len(ticks))), f"its timer was reset: {ticks!r}")
    check(len(ticks) >= 15, f"its timer stopped: {ticks!r}")


def stop_the_app(s):
    """Ends every instance of this session and waits until the port can be claimed again."""
    for pid in s.app_pids():
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    harness.wait_until(lambda: not s.app_pids() and not harness.port_open(harness.INSTANCE_PORT), 10,
                       "the app did not end")


def page_saw(s, token):
    return any(line == f"hash #{token}" or line.startswith(f"loaded {harness.HOME_URL}#{token} ")
               for line in s.report_lines())


def a_link_handed_over_while_the_first_page_loads_reaches_it(s):
    # The first start is still setting up its window and web view, or its page is on its way.
    s.write_page("<p>running</p>")
    s.start_server()
    for delay in (0, 0.1, 0.3):
        token = f"Early-{int(delay * 1000)}"
        starts = [s.start_app()]
        time.sleep(delay)
        starts.append(s.start_app(f"zelkvoice://pair/{token}"))
        # At 0 s either start may win the port; the other hands over and ends.
        harness.wait_until(lambda: any(start.poll() is not None for start in starts), 10,
                           f"neither start ended at {delay} s")
        ended = [start.returncode for start in starts if start.poll() is not None]
        check(ended == [0], f"exit codes at {delay} s: {ended}")
        harness.wait_until(lambda: page_saw(s, token), 15,
                           f"the page never saw the link handed over at {delay} s: {s.report_lines()!r}")
        check(len(s.app_pids()) == 1, f"instances at {delay} s: {s.app_pids()}")
        stop_the_app(s)


def a_link_handed_over_while_an_alert_is_up_reaches_the_page_after_it(s):
    # The alert holds the page's script; the app's loop goes on and takes the link meanwhile.
    s.write_page("""<script>
      window.addEventListener('hashchange', function () {
        if (location.hash !== '#Alert') return;
        alert('Einen Moment');
        report('alert returned');
      });</script>""")
    s.start_server()
    s.start_app()
    s.wait_report("loaded ")
    check(harness.wait_exit(s.start_app("zelkvoice://pair/Alert"), 5) == 0, "second start with the first link")
    dialogs = s.wait_dialogs(10, "the page's alert shows no dialog")
    check(harness.wait_exit(s.start_app("zelkvoice://pair/After"), 5) == 0, "second start while the alert is up")
    check(s.visible_dialogs() == dialogs, "the alert did not stay up for the link")
    check("alert returned" not in s.report_lines(), "the alert returned unanswered")
    s.x("xdotool", "windowfocus", "--sync", str(dialogs[0]))
    s.x("xdotool", "key", "Return")
    s.wait_report("hash #After")
    seen = [line for line in s.report_lines() if line.startswith(("hash ", "alert "))]
    check(seen == ["hash #Alert", "alert returned", "hash #After"], f"the page saw {seen!r}")
    harness.wait_until(lambda: not s.visible_dialogs(), 5, "the answered alert stays up")


def socket_on_the_port(reuse_later):
    """A socket bound to 127.0.0.1:47812. It binds with SO_REUSEADDR, past the TIME-WAIT that
    earlier tests' handoffs left (the app's listener allows reuse), then keeps the option only
    with `reuse_later`: without it neither it nor its TIME-WAIT lets a later listener bind."""
    sock = socket.socket()
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", harness.INSTANCE_PORT))
    if not reuse_later:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 0)
    return sock


def ended_connection_on_the_port(reuse):
    """Leaves 127.0.0.1:47812 in TIME-WAIT: a connection from that port to the page server that
    this side closed first, as any program's outgoing connection may."""
    client = socket_on_the_port(reuse)
    client.connect(("127.0.0.1", 8765))
    client.close()
    time.sleep(0.2)


def a_port_held_by_ended_connections_or_a_late_listener_is_waited_for(s):
    s.write_page("<p>running</p>")
    s.start_server()
    # Bound by another start that has not begun to listen yet, for 1.5 s: this start tries again.
    blocker = socket_on_the_port(reuse_later=False)
    started = time.monotonic()
    app = s.start_app()
    time.sleep(1.5)
    blocker.close()
    s.wait_report("loaded ")
    check(app.poll() is None and s.main_window(), "the start did not come up once the port was free")
    check(time.monotonic() - started >= 1.5, "the page loaded while the port was still bound")
    stop_the_app(s)

    # An ended connection that allows reuse: the port is taken over at once.
    ended_connection_on_the_port(reuse=True)
    app = s.start_app()
    s.wait_report("loaded ", timeout=10)
    check(app.poll() is None, "the start over an ended connection did not stay up")
    stop_the_app(s)


def closing_the_box_ends_the_start(s, app, dialogs):
    """The start that cannot run waits for its box, shows nothing else, ends with 0 once the box is
    closed, and wrote nothing."""
    check(app.poll() is None, "the app must wait for the box to be closed")
    check(all(window in dialogs for window in s.visible_windows()), "a window besides the message box")
    s.x("xdotool", "windowfocus", "--sync", str(dialogs[0]))
    s.x("xdotool", "key", "Return")
    check(harness.wait_exit(app, 10) == 0, "exit code")
    check(not os.path.exists(s.data_folder), "a start that could not run wrote its data folder")


def a_port_that_stays_bound_by_an_ended_connection_gets_the_message_box(s):
    s.start_server()
    # Linux keeps such a port from every listener for up to 60 s: after 5 s of tries, the box. (Last
    # in this file: no later test could bind the port for that minute.)
    ended_connection_on_the_port(reuse=False)
    started = time.monotonic()
    app = s.start_app()
    dialogs = s.wait_dialogs(20, "no message box titled ZelkVoice")
    waited = time.monotonic() - started
    check(4.5 <= waited, f"the box came after {waited:.1f} s, before the tries were over")
    closing_the_box_ends_the_start(s, app, dialogs)


def a_foreign_server_on_the_port_gets_the_message_box(s):
    # Some other program holds the port and answers what it reads, as a web server does.
    received = []
    foreign = socket.create_server(("127.0.0.1", harness.INSTANCE_PORT))

    def answer():
        connection, _ = foreign.accept()
        with connection:
            connection.settimeout(5)
            data = b""
            while not data.endswith(b"\n"):
                chunk = connection.recv(4096)
                if not chunk:
                    break
                data += chunk
            received.append(data)
            connection.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")

    server = threading.Thread(target=answer, daemon=True)
    server.start()
    s.start_server()
    app = s.start_app()

    dialogs = s.wait_dialogs(15, "no message box titled ZelkVoice")
    server.join(5)
    foreign.close()
    check(received == [(harness.HOME_URL + "\n").encode()], f"the foreign server read {received!r}")
    closing_the_box_ends_the_start(s, app, dialogs)


if __name__ == "__main__":
    harness.run([later_starts_hand_over_and_bring_the_window_to_the_front, the_game_pairs_through_the_bridge,
                 a_link_handed_over_while_the_first_page_loads_reaches_it,
                 a_link_handed_over_while_an_alert_is_up_reaches_the_page_after_it,
                 a_port_held_by_ended_connections_or_a_late_listener_is_waited_for,
                 a_foreign_server_on_the_port_gets_the_message_box, the_same_or_another_pairing_link_keeps_the_page_running,
                 idle_clients_do_not_hold_up_the_game_or_a_pairing_link,
                 the_game_and_a_second_start_get_through_a_dribbling_flood,
                 a_port_that_stays_bound_by_an_ended_connection_gets_the_message_box])
