"""The bridge server inside ZelkVoice.exe under Wine: nobody else can bind its address, and clients
that connect and stay idle do not keep a game's request or a pairing link waiting."""
import json
import os
import socket
import sys
import threading
import time

import wine_app
from test_web_view import appears, call, start_page
from wine_app import INSTANCE_PORT, check

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from dribbling_flood import DribblingFlood  # noqa: E402

HOME_URL = "https://zelkvoice.app/"
IN_GAME = "https://cfx-nui-zelk"
ANSWER_204 = (
    "HTTP/1.1 204 No Content\r\n"
    f"Access-Control-Allow-Origin: {IN_GAME}\r\n"
    "Access-Control-Allow-Methods: POST\r\n"
    "Access-Control-Allow-Headers: x-zelk\r\n"
    "Access-Control-Allow-Private-Network: true\r\n"
    "Vary: Origin\r\n"
    "Content-Length: 0\r\nConnection: close\r\n\r\n").encode()


def connect():
    return socket.create_connection(("127.0.0.1", INSTANCE_PORT), timeout=10)


def read_to_end(client):
    data = b""
    while True:
        chunk = client.recv(4096)
        if not chunk:
            return data
        data += chunk


def hand_over(link):
    """What a second start writes: the link and a line feed, then the end of its sending side."""
    with connect() as client:
        client.sendall((link + "\n").encode())
        client.shutdown(socket.SHUT_WR)
        return read_to_end(client)


def no_other_program_can_bind_the_instance_port(s):
    # Windows lets such a bind through unless the listener claimed its address exclusively; Wine 8
    # refuses it either way (WSAEACCES), so that the listener sets the option is checked by the
    # socket tests, which read it back.
    start_page(s)
    result = s.wine(s.helper("zelk_port_taker"), str(INSTANCE_PORT))
    check(result.returncode == 0 and result.stdout.strip(), f"the port taker failed: {result.stderr[-500:]}")
    outcome = json.loads(result.stdout.strip().splitlines()[-1])
    check(not outcome["bound"], "a socket with SO_REUSEADDR bound the address the app listens on")
    print(f"the bind with SO_REUSEADDR was refused with WSA error {outcome['error']}")
    # And the app still gets what is meant for it.
    mark = len(s.calls())
    check(hand_over(HOME_URL + "#After-1") == b"", "the handoff was answered")
    check(appears(s, call("ICoreWebView2.Navigate", HOME_URL + "#After-1"), mark, 20),
          "the handoff after the bind attempt did not reach the app")


def idle_clients_do_not_hold_up_the_game_or_a_pairing_link(s):
    start_page(s)
    idle = [connect() for _ in range(20)]
    time.sleep(0.05)  # the app takes the first of them
    mark = len(s.calls())
    started = time.monotonic()
    results = {}

    def game():
        with connect() as client:
            client.sendall(("POST /pair/Game-1 HTTP/1.1\r\nHost: 127.0.0.1:47812\r\n"
                            f"Origin: {IN_GAME}\r\nx-zelk: 1\r\nContent-Length: 0\r\n\r\n").encode())
            results["answer"] = read_to_end(client)
            results["answered"] = time.monotonic() - started

    def second_start():
        results["handoff answer"] = hand_over(HOME_URL + "#Link-1")

    threads = [threading.Thread(target=game), threading.Thread(target=second_start)]
    for thread in threads:
        thread.start()
    link_seen = appears(s, call("ICoreWebView2.Navigate", HOME_URL + "#Link-1"), mark, 10, poll=0.005)
    link_after = time.monotonic() - started
    for thread in threads:
        thread.join(15)
    check(results.get("answer") == ANSWER_204, f"the game's POST got {results.get('answer')!r}")
    check(link_seen, "the second start's link did not reach the page")
    check(results.get("handoff answer") == b"", f"the handoff was answered: {results.get('handoff answer')!r}")
    print(f"behind 20 idle clients: the game's POST answered after {results['answered'] * 1000:.0f} ms, "
          f"the link navigated after {link_after * 1000:.0f} ms")
    check(results["answered"] < 1, f"the game's POST waited {results['answered']:.2f} s")
    check(link_after < 1, f"the pairing link reached the page after {link_after:.2f} s")
    check(appears(s, call("ICoreWebView2.Navigate", HOME_URL + "#Game-1"), mark, 10),
          "the game's pairing did not reach the page")
    for client in idle:
        try:
            dropped = read_to_end(client)
        except ConnectionResetError:
            dropped = b""
        check(dropped == b"", f"an idle client got an answer: {dropped!r}")
        client.close()


def the_game_and_a_pairing_link_get_through_a_dribbling_flood(s):
    """A thousand connections from one process, each dripping a header byte every 300 ms and
    replaced at once when the app closes it: more than the app keeps open, so it sheds them."""
    start_page(s)
    with DribblingFlood(INSTANCE_PORT, 1000) as flood:
        check(flood.wait_replaced(500), f"the app closed only {flood.replaced} of the flood's connections")
        mark = len(s.calls())
        started = time.monotonic()
        with connect() as client:
            client.sendall(("POST /pair/Flood-1 HTTP/1.1\r\nHost: 127.0.0.1:47812\r\n"
                            f"Origin: {IN_GAME}\r\nx-zelk: 1\r\nContent-Length: 0\r\n\r\n").encode())
            answer = read_to_end(client)
        answered = time.monotonic() - started
        check(answer == ANSWER_204, f"the game's POST got {answer!r}")
        check(appears(s, call("ICoreWebView2.Navigate", HOME_URL + "#Flood-1"), mark, 20),
              "the game's pairing did not reach the page")
        mark = len(s.calls())
        started = time.monotonic()
        check(hand_over(HOME_URL + "#Flood-2") == b"", "the handoff was answered")
        check(appears(s, call("ICoreWebView2.Navigate", HOME_URL + "#Flood-2"), mark, 20, poll=0.005),
              "the second start's link did not reach the page")
        linked = time.monotonic() - started
        print(f"behind the flood ({flood.replaced} connections shed): the game's POST answered after "
              f"{answered * 1000:.0f} ms, the link navigated after {linked * 1000:.0f} ms")
        check(answered < 1, f"the game's POST waited {answered:.2f} s")
        check(flood.refused == 0, f"{flood.refused} of the flood's connects were refused")


if __name__ == "__main__":
    wine_app.run([
        no_other_program_can_bind_the_instance_port,
        idle_clients_do_not_hold_up_the_game_or_a_pairing_link,
        the_game_and_a_pairing_link_get_through_a_dribbling_flood,
    ])
