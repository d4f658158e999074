#!/usr/bin/env python3
"""Navigation policy as the page meets it: foreign pages go to the browser, the app stays on the service."""
import time

import harness
from harness import check


def foreign_links_and_new_windows_go_to_the_browser(s):
    s.write_page("""
      <a id="foreign" href="https://example.com/elsewhere">foreign</a>
      <a id="plain-http" href="http://example.org/page">http</a>
      <a id="mail" href="mailto:someone@example.com">mail</a>
      <a id="blank-target" href="http://127.0.0.1:8765/help" target="_blank">help</a>
      <a id="reachable" href="http://localhost:8765/away.html">a foreign page that answers</a>
      <iframe src="http://localhost:8765/frame.html"></iframe>
      <script>
        function click(id) { document.getElementById(id).click(); }
        // The ones that reach the browser well over a second apart: it gets one a second at most.
        setTimeout(function () { click('foreign'); }, 300);
        setTimeout(function () { click('plain-http'); }, 2000);
        setTimeout(function () { click('mail'); }, 2300);
        setTimeout(function () { click('blank-target'); }, 2600);
        setTimeout(function () {
          var opened = window.open('https://example.net/popup');
          report('window.open gave ' + opened);
          report('still at ' + location.href);
        }, 2900);
        setTimeout(function () { click('reachable'); }, 3700);
        setTimeout(function () { report('finally at ' + location.href); }, 4700);
      </script>""")
    # The same server by another name is another origin: it answers, but the top-level page must
    # not go there.
    with open(f"{s.site}/away.html", "w") as out:
        out.write("<script>navigator.sendBeacon('http://127.0.0.1:8765/report', 'away loaded');</script>")
    # A frame of another origin loads without the filter.
    with open(f"{s.site}/frame.html", "w") as out:
        out.write("<script>var r = new XMLHttpRequest(); r.open('POST', 'http://127.0.0.1:8765/report', false);"
                  "try { r.send('frame at ' + location.href); } catch (e) {}</script>")
    s.start_server()
    s.start_app()
    s.wait_report("frame at http://localhost:8765/frame.html")
    check(s.wait_report("window.open gave") == "window.open gave null", s.report_lines())
    check(s.wait_report("still at") == f"still at {harness.HOME_URL}", s.report_lines())
    check(s.wait_report("finally at") == f"finally at {harness.HOME_URL}", s.report_lines())
    harness.wait_until(lambda: len(s.xdg_open_calls()) >= 3, 5, "xdg-open calls: %r" % s.xdg_open_calls())
    time.sleep(0.3)
    # The new windows a script asks for without the user's click go nowhere (test_trust.py clicks).
    check(s.xdg_open_calls() == ["https://example.com/elsewhere", "http://example.org/page",
                                 "http://localhost:8765/away.html"], s.xdg_open_calls())
    check("away loaded" not in s.report_lines(), s.report_lines())
    loads = [line for line in s.report_lines() if line.startswith("loaded ")]
    check(len(loads) == 1, loads)


def about_blank_and_data_urls_are_not_sent_away(s):
    # Neither may take the service's place either: the page stays, and nothing reaches the browser.
    # about:blank and data: are refused before the page is left; WebKit loads a top-level
    # about:srcdoc without asking, so the page is left and comes back from the engine's page cache,
    # the same document with its timers still running.
    s.write_page("""<script>
      window.addEventListener('pagehide', function () { navigator.sendBeacon('/report', 'left'); });
      var steps = [
        function () { location.href = 'about:blank'; },
        function () { report('after blank ' + location.href); location.href = 'data:text/html,<p>data</p>'; },
        function () { report('after data ' + location.href); location.href = 'about:srcdoc'; },
        function () {
          report('after srcdoc ' + location.href);
          location.href = URL.createObjectURL(new Blob(['<p>blob</p>'], {type: 'text/html'}));
        },
        function () { report('after blob ' + location.href); },
      ];
      steps.forEach(function (step, i) { setTimeout(step, 300 + 700 * i); });
    </script>""")
    s.start_server()
    s.start_app()
    for step in ("after blank", "after data", "after srcdoc", "after blob"):
        check(s.wait_report(step) == f"{step} {harness.HOME_URL}", s.report_lines())
    lines = s.report_lines()
    check("left" not in lines[:lines.index(f"after data {harness.HOME_URL}") + 1], lines)
    check(len([line for line in lines if line.startswith("loaded ")]) == 1, f"the page was loaded again: {lines}")
    check(s.xdg_open_calls() == [], s.xdg_open_calls())


if __name__ == "__main__":
    harness.run([foreign_links_and_new_windows_go_to_the_browser, about_blank_and_data_urls_are_not_sent_away])
