#!/usr/bin/env python3
"""What a foreign frame that got the user's click still reaches: the browser once for that click,
whichever way it asks and however often, no print dialog (nor from its blank child), no question
before leaving (also with the prototypes the guard calls replaced); the service itself still sends
its own navigations out (one a second), prints and asks before it is left."""
import harness
from harness import check
from scripted_server import Answer
from test_trust import FOREIGN, FRAME_REPORT, FULL_FRAME, click, page, servers

EVIL = "https://evil.example"


def frame_page(script):
    return Answer(FRAME_REPORT + '<body style="margin:0;height:100vh"><script>' + script + "</script></body>")


def the_service_page():
    return {"/": Answer(page(FULL_FRAME.format(src=f"{FOREIGN}/frame")))}


def a_page_link_reaches_the_page(s, token):
    """The service page still answers: a pairing link handed to the running app reaches it."""
    check(harness.wait_exit(s.start_app(f"zelkvoice://pair/{token}"), 5) == 0, "second start")
    s.wait_report(f"hash #{token}")


def one_click_opens_the_browser_once(s):
    # After a click the engine lets the frame navigate the top level for as long as it runs; each
    # way out is tried on every tick.
    foreign = {"/frame": frame_page(f"""
      var clicks = 0, ticks = 0;
      document.addEventListener('click', function () {{
        clicks++;
        // A new window is not replaced by the next tick's navigation, as the top-level one may be.
        window.open('{EVIL}/window' + clicks);
        top.location = '{EVIL}/click' + clicks;
        if (clicks > 1) return;
        setInterval(function () {{
          ticks++;
          top.location = '{EVIL}/f' + ticks;
          window.open('{EVIL}/w' + ticks);
          if (ticks % 40 === 0) tell('ticks ' + clicks + ' ' + ticks);
        }}, 25);
      }});
      tell('frame ready');""")}
    with servers(s, the_service_page(), foreign):
        s.start_app()
        window = s.main_window()
        s.wait_report("frame ready")
        click(s, window, 640, 410)
        # Three seconds of flood: long enough for the engine's gesture to lapse and for the limit's
        # second to pass twice.
        s.wait_report("ticks 1 120", timeout=30)
        calls = s.xdg_open_calls()
        check(len(calls) == 1 and calls[0].startswith(EVIL + "/"), f"one click: {calls!r}")
        click(s, window, 640, 410)
        s.wait_report("ticks 2 240", timeout=30)
        calls = s.xdg_open_calls()
        check(len(calls) == 2 and all(call.startswith(EVIL + "/") for call in calls), f"two clicks: {calls!r}")
        a_page_link_reaches_the_page(s, "AfterFlood")
        check(len(harness_loads(s)) == 1, f"the service page was replaced: {harness_loads(s)}")


def harness_loads(s):
    return [line for line in s.report_lines() if line.startswith("loaded ")]


def the_services_own_scripted_navigations_go_out_one_a_second(s):
    # No click: the service sends the user to a sign-in page by script, five times within half a
    # second, and once more later.
    service = {"/": Answer(page(f"""<script>
      var n = 0;
      var burst = setInterval(function () {{
        location = '{FOREIGN}/signin' + n++;
        if (n === 5) {{ clearInterval(burst); report('burst done'); }}
      }}, 100);
      setTimeout(function () {{ location = '{FOREIGN}/signin-later'; report('later done'); }}, 2500);
      </script>"""))}
    with servers(s, service, {}) as (_, foreign):
        s.start_app()
        s.wait_report("burst done")
        s.wait_report("later done")
        harness.wait_until(lambda: len(s.xdg_open_calls()) >= 2, 5, f"xdg-open: {s.xdg_open_calls()!r}")
        check(s.xdg_open_calls() == [f"{FOREIGN}/signin0", f"{FOREIGN}/signin-later"], s.xdg_open_calls())
        check(foreign.requests == [], f"the foreign host was asked: {foreign.requests!r}")
        a_page_link_reaches_the_page(s, "StillHere")


def a_foreign_frame_cannot_print(s):
    foreign = {"/frame": frame_page("""
      function tries(where) {
        for (var i = 0; i < 3; i++) where.print();
        try { where.document.execCommand('print'); } catch (e) {}
      }
      tries(window);
      tell('frame printed');
      var child = document.createElement('iframe');
      document.body.appendChild(child);
      tries(child.contentWindow);
      tell('child printed');""")}
    with servers(s, the_service_page(), foreign):
        s.start_app()
        s.main_window()
        s.wait_report("frame printed")
        s.wait_report("child printed")
        # The page answers while the frame has printed: no dialog holds it.
        a_page_link_reaches_the_page(s, "Printed")
        check(s.visible_dialogs(".") == [], "a dialog is up for the foreign frame's print")


def no_frame_but_the_service_top_asks_before_leaving(s):
    # The foreign frame replaces what the guard calls before it asks to stay; the service's own
    # child frame is trusted, but it is not the top document either. Each leaves after a click.
    stay = """window.onbeforeunload = function (e) { e.returnValue = 'bleiben'; return 'bleiben'; };
      document.addEventListener('click', function () { location = location.pathname + '-next'; });"""
    foreign = {"/frame": frame_page("""
      Event.prototype.stopImmediatePropagation = function () {};
      Event.prototype.stopPropagation = function () {};
      Reflect.apply = function () {};
      Function.prototype.call = function () {};
      Function.prototype.apply = function () {};
      """ + stay + """
      EventTarget.prototype.addEventListener = function () {};
      tell('frame ready');"""),
               "/frame-next": Answer("<p>left</p>")}
    service = {"/": Answer(page(f"""<style>body {{ margin: 0 }}
          iframe {{ position: fixed; top: 0; height: 100%; width: 50%; border: 0 }}</style>
          <iframe style="left: 0" src="{FOREIGN}/frame"></iframe>
          <iframe style="left: 50%" src="/child"></iframe>""")),
               "/child": Answer(page("<body style='height:100vh'><script>" + stay + "report('child ready');</script>")),
               "/child-next": Answer("<p>left</p>")}
    with servers(s, service, foreign) as (service_server, foreign_server):
        s.start_app()
        window = s.main_window()
        s.wait_report("frame ready")
        s.wait_report("child ready")
        click(s, window, 320, 410)
        harness.wait_until(lambda: "/frame-next" in foreign_server.paths(), 10,
                           f"the foreign frame did not leave: {foreign_server.paths()!r}")
        click(s, window, 960, 410)
        harness.wait_until(lambda: "/child-next" in service_server.paths(), 10,
                           f"the service's child frame did not leave: {service_server.paths()!r}")
        check(s.visible_dialogs(".") == [], "a question before leaving is up for a frame")
        a_page_link_reaches_the_page(s, "NoQuestion")


def the_service_still_prints_and_asks_before_it_is_left(s):
    service = {"/": Answer(page("""<style>body { margin: 0 }</style>
      <a id="away" href="/other" style="display:block;height:100vh">away</a><script>
      window.onbeforeunload = function (e) { e.returnValue = 'bleiben'; return 'bleiben'; };
      window.addEventListener('hashchange', function () { print(); report('print returned'); });
      </script>""")), "/other": Answer(page("<p>other</p>"))}
    with servers(s, service, {}) as (service_server, _):
        s.start_app()
        window = s.main_window()
        s.wait_report("loaded ")
        check(harness.wait_exit(s.start_app("zelkvoice://pair/Print"), 5) == 0, "second start")
        dialogs = []

        def print_dialog():
            dialogs[:] = s.visible_dialogs(".")
            return dialogs

        harness.wait_until(print_dialog, 15, "the service's print() shows no print dialog")
        s.x("xdotool", "windowfocus", "--sync", str(dialogs[0]))
        s.x("xdotool", "key", "Escape")
        s.wait_report("print returned")
        harness.wait_until(lambda: s.visible_dialogs(".") == [], 10, "the print dialog stayed")
        # Its own question before it is left is the app's, and Escape keeps the page.
        click(s, window, 640, 410)
        question = s.wait_dialogs(10, "the service is not asked before it is left")
        s.x("xdotool", "windowfocus", "--sync", str(question[0]))
        s.x("xdotool", "key", "Escape")
        a_page_link_reaches_the_page(s, "Stayed")
        check("/other" not in service_server.paths(), service_server.paths())


if __name__ == "__main__":
    harness.run([one_click_opens_the_browser_once, the_services_own_scripted_navigations_go_out_one_a_second,
                 a_foreign_frame_cannot_print, no_frame_but_the_service_top_asks_before_leaving,
                 the_service_still_prints_and_asks_before_it_is_left])
