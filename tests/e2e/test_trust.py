#!/usr/bin/env python3
"""What a framed page or a link can still make the web view do: no download ever writes a file, only
the service may ask for a login, and a top-level request to a foreign host never leaves the app."""
import contextlib
import os
import shutil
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
            setTimeout(function () {{ document.getElementById('named').click(); }}, 2000);
            setTimeout(function () {{ report('still at ' + location.href); }}, 3500);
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
        check(s.wait_report("still at") == f"still at {harness.HOME_URL}", s.report_lines())
        # The service's own downloads go to the browser, which saves them as the user likes; the
        # foreign frame's go nowhere.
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
            steps.forEach(function (step, i) {{ setTimeout(step, 400 * (i + 1)); }});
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


if __name__ == "__main__":
    harness.run([attachments_are_never_downloaded, only_the_service_may_ask_for_a_login,
                 foreign_top_level_requests_never_leave, without_its_web_extension_no_page_is_loaded])
