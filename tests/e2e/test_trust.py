#!/usr/bin/env python3
"""What a framed page or a link can still make the web view do: no download ever writes a file, only
the service may ask for a login, a top-level request to a foreign host never leaves the app, a
foreign frame opens the browser only on a click and once a second, shows no dialog, cannot blank
the app and gets no microphone; a distrusted certificate gets the app's own page, and a killed web
process brings the page back."""
import contextlib
import http.server
import os
import shutil
import signal
import ssl
import subprocess
import threading
import time

import harness
from harness import check
from scripted_server import Answer, ScriptedServer

FOREIGN = "http://localhost:8766"


def page(body):
    return harness.PAGE_HEAD + "</head><body>" + body + "</body></html>"


@contextlib.contextmanager
def servers(s, service_answers, foreign_answers):
    """The service on the test origin and a foreign site on another host, both run by the test."""
    service = ScriptedServer(8765, service_answers, report_path=s.reports)
    foreign = ScriptedServer(8766, foreign_answers)
    try:
        yield service, foreign
    finally:
        service.close()
        foreign.close()


def files_below(folder):
    """path -> bytes of every file below `folder`."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as source:
                found[path] = source.read()
    return found


def attachments_are_never_downloaded(s):
    downloads = os.path.join(s.home, "Downloads")
    config = os.path.join(s.home, ".config")
    for folder in (downloads, config, s.data_home, os.path.join(s.home, ".cache")):
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as out:
        out.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    thesis = {os.path.join(s.home, "thesis.odt"): b"my thesis, years of work",
              os.path.join(downloads, "thesis.odt"): b"the copy I downloaded"}
    for path, content in thesis.items():
        with open(path, "wb") as out:
            out.write(content)
    before = {path: content for path, content in files_below(s.home).items()}

    attachment = {"Content-Disposition": "attachment; filename=thesis.odt"}
    foreign_answers = {
        "/thesis.odt": Answer(b"not a thesis", headers=attachment, content_type="application/octet-stream"),
        # A frame whose own link asks for a download by its attribute: the engine starts a download
        # without a response decision.
        "/frame.html": Answer('<a id="get" href="/named.odt" download="thesis.odt">get</a>'
                              "<script>document.getElementById('get').click();</script>"),
        "/named.odt": Answer(b"not a thesis either", content_type="application/octet-stream"),
    }
    service_answers = {
        "/": Answer(page(f"""
          <iframe src="{FOREIGN}/thesis.odt"></iframe>
          <iframe src="{FOREIGN}/frame.html"></iframe>
          <a id="export" href="/export.odt">export</a>
          <a id="named" href="/named-export.odt" download>export by the download attribute</a>
          <script>
            setTimeout(function () {{ document.getElementById('export').click(); }}, 1500);
            // When the test says: the browser gets one a second at most.
            window.addEventListener('hashchange', function () {{
              document.getElementById('named').click();
              setTimeout(function () {{ report('still at ' + location.href.split('#')[0]); }}, 1500);
            }});
          </script>""")),
        "/named-export.odt": Answer(b"the service's other file", content_type="application/octet-stream"),
        "/export.odt": Answer(b"the service's file", headers={"Content-Disposition": "ATTACHMENT ; filename=export.odt"},
                              content_type="application/vnd.oasis.opendocument.text"),
    }
    env = {"XDG_DOWNLOAD_DIR": downloads}
    with servers(s, service_answers, foreign_answers) as (service, foreign):
        s.start_app(env=env)
        harness.wait_until(lambda: {"/thesis.odt", "/frame.html"} <= set(foreign.paths()), 15,
                           f"the frames never loaded: {foreign.paths()!r}")
        # The service's own downloads go to the browser, which saves them as the user likes; the
        # foreign frame's go nowhere.
        harness.wait_until(lambda: s.xdg_open_calls(), 10, "the service's attachment did not reach the browser")
        time.sleep(1.1)  # the browser's second
        check(harness.wait_exit(s.start_app("zelkvoice://pair/Named"), 5) == 0, "second start")
        check(s.wait_report("still at") == f"still at {harness.HOME_URL}", s.report_lines())
        check(s.xdg_open_calls() == [f"{harness.ORIGIN}/export.odt", f"{harness.ORIGIN}/named-export.odt"],
              s.xdg_open_calls())
        time.sleep(1)
    after = files_below(s.home)
    new = sorted(path for path in after if path not in before and not path.startswith(s.data_home + os.sep))
    # The engine's own folders may grow; nothing else may appear, nothing named like a download anywhere.
    elsewhere = [path for path in new if not path.startswith((config + os.sep, os.path.join(s.home, ".cache") + os.sep))]
    check(not elsewhere, f"new files: {elsewhere!r}")
    check(not [path for path in new if "thesis" in path or "export" in path or path.endswith((".odt", "download"))],
          f"downloaded: {new!r}")
    for path, content in thesis.items():
        check(after.get(path) == content, f"{path} changed or went missing")


PAGE_COLOUR = "srgb(51,85,170)"


def pixels(s, window, points):
    """The colours of the window's pixels at `points`, as ImageMagick names them."""
    shot = os.path.join(s.root, "shot.png")
    s.x("import", "-window", str(window), shot)
    pixel_format = " ".join(f"%[pixel:p{{{x},{y}}}]" for x, y in points)
    return s.x("convert", shot, "-format", pixel_format, "info:").stdout.split()


def only_the_service_may_ask_for_a_login(s):
    # The engine's login dialog is drawn over the page and dims it: the middle of the window and a
    # corner show whether one is up.
    def no_dialog():
        return pixels(s, window, [(640, 410), (60, 60)]) == [PAGE_COLOUR, PAGE_COLOUR]

    def asks(realm):
        return Answer("login, please", 401, {"WWW-Authenticate": f'Basic realm="{realm}"'})

    foreign_answers = {"/frame": asks("Ihr Passwort bitte"), "/top": asks("Ihr Passwort bitte")}
    service_answers = {
        "/": Answer(page(f"""<style>body {{ background: #3355aa; margin: 0 }}
          iframe {{ position: fixed; left: 0; bottom: 0; width: 60px; height: 40px; border: 0 }}</style>
          <iframe src="{FOREIGN}/frame"></iframe>
          <a id="top" href="{FOREIGN}/top">foreign login</a>
          <script>
            setTimeout(function () {{ document.getElementById('top').click(); }}, 500);
            // Once the test has looked: the service's own frame may ask.
            window.addEventListener('hashchange', function () {{
              var frame = document.createElement('iframe');
              frame.src = '/auth';
              document.body.appendChild(frame);
            }});
          </script>""")),
        "/auth": asks("ZelkVoice"),
    }
    with servers(s, service_answers, foreign_answers) as (service, foreign):
        s.start_app()
        window = s.main_window()
        harness.wait_until(lambda: "/frame" in foreign.paths(), 10, f"the foreign frame never asked: {foreign.paths()!r}")
        harness.wait_until(lambda: s.xdg_open_calls(), 10, "the foreign top-level login was not handed on")
        time.sleep(1.5)
        check(no_dialog(), "a login dialog is up for the foreign site")
        check(s.xdg_open_calls() == [f"{FOREIGN}/top"], s.xdg_open_calls())
        check(foreign.paths() == ["/frame"], foreign.paths())
        # The check sees a dialog where there is one: the service's own request gets the engine's.
        check(harness.wait_exit(s.start_app("zelkvoice://pair/ServiceLogin"), 5) == 0, "second start")
        harness.wait_until(lambda: "/auth" in service.paths(), 10, "the service's frame never asked")
        harness.wait_until(lambda: not no_dialog(), 10, "no login dialog for the service")


def foreign_top_level_requests_never_leave(s):
    service_answers = {
        "/": Answer(page(f"""
          <a id="link" href="{FOREIGN}/page">foreign page</a>
          <a id="login" href="{FOREIGN}/auth">foreign login</a>
          <a id="bounce" href="/bounce">a service address that redirects away</a>
          <form id="form" method="post" action="{FOREIGN}/post"><input name="secret" value="s3cret"></form>
          <script>
            var steps = [
              function () {{ document.getElementById('link').click(); }},
              function () {{ document.getElementById('form').submit(); }},
              function () {{ document.getElementById('login').click(); }},
              function () {{ document.getElementById('bounce').click(); }},
              function () {{ report('finally at ' + location.href); }},
            ];
            // Each well over a second after the one before: the browser gets one a second at most.
            (function run(i) {{
              setTimeout(function () {{ steps[i](); if (i + 1 < steps.length) run(i + 1); }}, 1600);
            }})(0);
          </script>""")),
        "/bounce": Answer("", 302, {"Location": f"{FOREIGN}/bounced"}),
    }
    foreign_answers = {path: Answer("<p>foreign</p>") for path in ("/page", "/post", "/bounced")}
    foreign_answers["/auth"] = Answer("no", 401, {"WWW-Authenticate": 'Basic realm="x"'})
    with servers(s, service_answers, foreign_answers) as (service, foreign):
        s.start_app()
        check(s.wait_report("finally at") == f"finally at {harness.HOME_URL}", s.report_lines())
        expected = [f"{FOREIGN}/page", f"{FOREIGN}/post", f"{FOREIGN}/auth", f"{FOREIGN}/bounced"]
        harness.wait_until(lambda: len(s.xdg_open_calls()) >= len(expected), 5, f"xdg-open: {s.xdg_open_calls()!r}")
        time.sleep(0.5)
        check(s.xdg_open_calls() == expected, s.xdg_open_calls())
        check("/bounce" in service.paths(), service.paths())
        check(foreign.requests == [], f"the foreign host was asked: {foreign.requests!r}")
        loads = [line for line in s.report_lines() if line.startswith("loaded ")]
        check(len(loads) == 1, loads)


def without_its_web_extension_no_page_is_loaded(s):
    # Without the extension nothing could stop a foreign top-level request before it leaves: the
    # program says its web engine cannot start and loads nothing.
    shutil.rmtree(os.path.join(s.program_dir, "web-extension"))
    with servers(s, {"/": Answer(page("<p>running</p>"))}, {}) as (service, _):
        app = s.start_app()
        dialogs = s.wait_dialogs(15, "no message box")
        s.x("xdotool", "windowfocus", "--sync", str(dialogs[0]))
        s.x("xdotool", "key", "Return")
        check(harness.wait_exit(app, 10) == 0, "exit code")
        check(service.requests == [], f"the page was asked for: {service.requests!r}")
        check(s.xdg_open_calls() == [], s.xdg_open_calls())


# --- what a foreign frame inside the service page can still do -------------------------------------

# The foreign frame fills the window, so a click anywhere is a click into it.
FULL_FRAME = """<style>body {{ margin: 0; background: #3355aa }}
  iframe {{ position: fixed; left: 0; top: 0; width: 100%; height: 100%; border: 0 }}</style>
  <iframe src="{src}" allow="microphone; camera"></iframe>"""

# The frame's word to the test: a beacon to the service's report, which another origin may send.
FRAME_REPORT = """<body><script>function tell(text) { navigator.sendBeacon('http://127.0.0.1:8765/report', text); }</script>"""


def click(s, window, x, y):
    s.x("xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1")


def loads(s):
    return [line for line in s.report_lines() if line.startswith("loaded ")]


def new_windows_need_a_click_and_come_one_a_second(s):
    foreign_answers = {"/frame": Answer(FRAME_REPORT + """<body style="margin:0">
      <a href="https://example.org/clicked" target="_blank"
         style="display:block;width:100vw;height:100vh">a link the user may click</a>
      <script>
        var given = 0;
        for (var i = 0; i < 100; i++) if (window.open('https://example.org/flood' + i)) given++;
        tell('flooded ' + given);
      </script></body>""")}
    with servers(s, {"/": Answer(page(FULL_FRAME.format(src=f"{FOREIGN}/frame")))}, foreign_answers):
        s.start_app()
        window = s.main_window()
        check(s.wait_report("flooded") == "flooded 0", s.report_lines())
        time.sleep(1)
        check(s.xdg_open_calls() == [], f"windows without a click: {s.xdg_open_calls()!r}")
        for _ in range(3):  # three clicks within a second open the browser once
            click(s, window, 640, 410)
            time.sleep(0.15)
        harness.wait_until(lambda: s.xdg_open_calls(), 5, "a click opened nothing")
        time.sleep(1.2)
        check(s.xdg_open_calls() == ["https://example.org/clicked"], s.xdg_open_calls())
        click(s, window, 640, 410)
        harness.wait_until(lambda: len(s.xdg_open_calls()) == 2, 5, f"no second window: {s.xdg_open_calls()!r}")


def a_foreign_frame_shows_no_dialog(s):
    foreign_answers = {"/frame": Answer(FRAME_REPORT + """<script>
      tell('frame prompt ' + prompt('Ihr Passwort bitte'));
      tell('frame confirm ' + confirm('Weiter?'));
      tell('frame alert ' + alert('Achtung'));
      var child = document.createElement('iframe');
      document.body.appendChild(child);
      tell('child prompt ' + child.contentWindow.prompt('Ihr Passwort bitte'));
      window.onbeforeunload = function (e) { e.returnValue = 'bleiben'; return 'bleiben'; };
      tell('frame done');
    </script>""")}
    service_answers = {"/": Answer(page(FULL_FRAME.format(src=f"{FOREIGN}/frame") + """<script>
      window.addEventListener('hashchange', function () {
        alert('Hallo vom Dienst');
        report('service alert returned');
        report('service prompt ' + prompt('Wie heißt du?', 'Vorgabe'));
        report('service confirm ' + confirm('Sicher?'));
      });</script>"""))}
    with servers(s, service_answers, foreign_answers):
        s.start_app()
        s.main_window()
        s.wait_report("frame done")
        for line in ("frame prompt null", "frame confirm false", "frame alert undefined", "child prompt null"):
            check(line in s.report_lines(), f"{line!r} not in {s.report_lines()!r}")
        time.sleep(1)
        check(s.visible_dialogs(".") == [], "a dialog is up for the foreign frame")
        # The service's own dialog is there, titled with the app's name, not an address.
        check(harness.wait_exit(s.start_app("zelkvoice://pair/Dialog"), 5) == 0, "second start")
        dialogs = s.wait_dialogs(10, "the service's alert shows no dialog")
        check(len(dialogs) == 1 and s.visible_dialogs(".") == dialogs, "another dialog is up")
        s.x("xdotool", "windowfocus", "--sync", str(dialogs[0]))
        s.x("xdotool", "key", "Return")
        s.wait_report("service alert returned")
        # Its prompt hands back what the user typed over the default, and a cancelled confirm is false.
        answer_dialog(s, "ctrl+a", "type:Zelk 42", "Return")
        s.wait_report("service prompt Zelk 42")
        answer_dialog(s, "Escape")
        s.wait_report("service confirm false")


def answer_dialog(s, *keys):
    """Waits for the service's one dialog, focuses it and presses `keys` ("type:TEXT" types TEXT)."""
    dialogs = s.wait_dialogs(10, "no dialog of the service")
    check(len(dialogs) == 1, f"{len(dialogs)} dialogs are up")
    s.x("xdotool", "windowfocus", "--sync", str(dialogs[0]))
    for key in keys:
        if key.startswith("type:"):
            s.x("xdotool", "type", "--delay", "40", key[len("type:"):])
        else:
            s.x("xdotool", "key", key)


def the_service_survives_a_click_on_about_blank(s):
    foreign_answers = {"/frame": Answer("""<body style="margin:0;display:flex">
      <a href="about:blank" target="_top" style="display:block;width:50vw;height:100vh">blank</a>
      <a href="about:srcdoc" target="_top" style="display:block;width:50vw;height:100vh">srcdoc</a></body>""")}
    with servers(s, {"/": Answer(page(FULL_FRAME.format(src=f"{FOREIGN}/frame")))}, foreign_answers) as (_, foreign):
        s.start_app()
        window = s.main_window()
        harness.wait_until(lambda: "/frame" in foreign.paths(), 10, "the foreign frame never loaded")
        time.sleep(0.5)
        for n, x in enumerate((320, 960)):
            click(s, window, x, 410)
            time.sleep(1)
            # The service page is still there, the same document: it hears of a pairing link.
            check(harness.wait_exit(s.start_app(f"zelkvoice://pair/Still{n}"), 5) == 0, "second start")
            s.wait_report(f"hash #Still{n}")
        check(len(loads(s)) == 1, f"the page was loaded again: {loads(s)}")
        check(s.xdg_open_calls() == [], s.xdg_open_calls())


def a_foreign_frame_gets_no_microphone(s):
    ask = """navigator.mediaDevices.getUserMedia({audio: true}).then(
          function () { tell(WHO + ' granted'); }, function (e) { tell(WHO + ' ' + e.name + ': ' + e.message); });"""
    foreign_answers = {"/frame": Answer(FRAME_REPORT + "<script>var WHO = 'frame';" + ask + """
      var child = document.createElement('iframe');
      document.body.appendChild(child);
      child.contentWindow.navigator.mediaDevices.getUserMedia({audio: true}).then(
          function () { tell('child granted'); }, function (e) { tell('child ' + e.name + ': ' + e.message); });
      </script>""")}
    service_answers = {"/": Answer(page(FULL_FRAME.format(src=f"{FOREIGN}/frame") + FRAME_REPORT +
                                        "<script>var WHO = 'service';" + ask + "</script>"))}
    with servers(s, service_answers, foreign_answers):
        s.start_app()
        refused = "NotAllowedError: Not allowed in this frame"
        check(s.wait_report("frame ") == f"frame {refused}", s.report_lines())
        check(s.wait_report("child ") == f"child {refused}", s.report_lines())
        # The service's own request reaches the engine (granted, or no device in this test machine).
        service = s.wait_report("service ")
        check(refused not in service, f"the service was refused like a foreign frame: {service}")


# --- the service's certificate, its web process ---------------------------------------------------

TLS_ORIGIN = "https://127.0.0.1:8443"
LOCAL_PAGE_BACKGROUND = "srgb(244,244,246)"
RETRY_BUTTON = "srgb(58,91,217)"


def colours(s, window):
    """Every colour in the window, as ImageMagick names them."""
    shot = os.path.join(s.root, "shot.png")
    s.x("import", "-window", str(window), shot)
    histogram = s.x("convert", shot, "-format", "%c", "histogram:info:").stdout
    return {line.split()[-1] for line in histogram.splitlines() if line.strip()}


def shows_a_local_page(s, window):
    found = colours(s, window)
    return LOCAL_PAGE_BACKGROUND in found and RETRY_BUTTON in found


class TlsServer:
    """The service on https with a self-signed certificate; counts the connections it is offered."""

    def __init__(self, folder):
        key, certificate = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                        certificate, "-days", "1", "-subj", "/CN=127.0.0.1"], check=True, capture_output=True)
        self.connections = 0
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(page("<p>behind a certificate nobody trusts</p>").encode())

            def log_message(self, *args):
                pass

        class Counting(http.server.ThreadingHTTPServer):
            def get_request(self):
                connection, address = super().get_request()
                server.connections += 1
                return context.wrap_socket(connection, server_side=True, do_handshake_on_connect=False), address

            def handle_error(self, request, client_address):
                pass

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        self.httpd = Counting(("127.0.0.1", 8443), Handler)
        self.httpd.daemon_threads = True
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def a_self_signed_service_gets_the_certificate_page(s):
    # The program built for the service on https, where it lies (its web process extension beside it).
    s.program = os.path.join(s.build_dir, "tls-build", "zelkvoice")
    server = TlsServer(s.root)
    s.cleanups.append(server.close)
    s.start_app()
    window = s.main_window()
    harness.wait_until(lambda: shows_a_local_page(s, window), 30, "no certificate page")
    offered = server.connections
    check(offered >= 1, "the service was never asked")
    # Nothing goes on by itself: no further try.
    time.sleep(4)
    check(server.connections == offered, "the certificate page tried again by itself")
    check(s.xdg_open_calls() == [], s.xdg_open_calls())
    # A second start without a link tries the home page again, which meets the same certificate.
    check(harness.wait_exit(s.start_app(), 5) == 0, "second start")
    harness.wait_until(lambda: server.connections > offered, 10, "the home page was not loaded again")
    harness.wait_until(lambda: shows_a_local_page(s, window), 15, "no certificate page the second time")


def web_processes(s):
    """The app's WebKit web processes: its children running WebKitWebProcess."""
    found = []
    for pid in s.app_pids():
        children = subprocess.run(["pgrep", "-P", str(pid), "-f", "WebKitWebProcess"], capture_output=True, text=True)
        found += [int(child) for child in children.stdout.split()]
    return found


def a_killed_web_process_brings_the_page_back(s):
    with servers(s, {"/": Answer(page("<style>body { background: #3355aa }</style><p>the service</p>"))}, {}):
        s.start_app()
        window = s.main_window()
        s.wait_report("loaded ")
        for n in range(2, 5):
            harness.wait_until(lambda: web_processes(s), 10, "no web process")
            os.kill(web_processes(s)[0], signal.SIGKILL)
            harness.wait_until(lambda: len(loads(s)) == n, 10, f"kill {n - 1}: the page did not come back")
        # A fourth loss within the minute: the offline page, whose own try comes later.
        harness.wait_until(lambda: web_processes(s), 10, "no web process")
        os.kill(web_processes(s)[0], signal.SIGKILL)
        # The offline page needs a new web process first, which a loaded machine starts slowly; the
        # bound only names a page that never comes.
        harness.wait_until(lambda: shows_a_local_page(s, window), 20, "no offline page after the fourth loss")
        check(len(loads(s)) == 4, f"the page was loaded a fourth time at once: {loads(s)}")
        harness.wait_until(lambda: len(loads(s)) == 5, 10, "the offline page did not try again")


if __name__ == "__main__":
    harness.run([attachments_are_never_downloaded, only_the_service_may_ask_for_a_login,
                 foreign_top_level_requests_never_leave, without_its_web_extension_no_page_is_loaded,
                 new_windows_need_a_click_and_come_one_a_second, a_foreign_frame_shows_no_dialog,
                 the_service_survives_a_click_on_about_blank, a_foreign_frame_gets_no_microphone,
                 a_self_signed_service_gets_the_certificate_page, a_killed_web_process_brings_the_page_back])
