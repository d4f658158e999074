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
        setTimeout(function () { click('foreign'); }, 300);
        setTimeout(function () { click('plain-http'); }, 600);
        setTimeout(function () { click('mail'); }, 900);
        setTimeout(function () { click('blank-target'); }, 1200);
        setTimeout(function () {
          var opened = window.open('https://example.net/popup');
          report('window.open gave ' + opened);
          report('still at ' + location.href);
        }, 1500);
        setTimeout(function () { click('reachable'); }, 1800);
        setTimeout(function () { report('finally at ' + location.href); }, 2800);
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
    harness.wait_until(lambda: len(s.xdg_open_calls()) >= 5, 5, "xdg-open calls: %r" % s.xdg_open_calls())
    time.sleep(0.3)
    check(s.xdg_open_calls() == ["https://example.com/elsewhere", "http://example.org/page",
                                 "http://127.0.0.1:8765/help", "https://example.net/popup",
                                 "http://localhost:8765/away.html"], s.xdg_open_calls())
    check("away loaded" not in s.report_lines(), s.report_lines())
    loads = [line for line in s.report_lines() if line.startswith("loaded ")]
    check(len(loads) == 1, loads)


def about_blank_and_data_urls_are_not_sent_away(s):
    s.write_page("""<script>
      var step = sessionStorage.getItem('step') || 'first';
      report('step ' + step);
      window.addEventListener('pagehide', function () { navigator.sendBeacon('/report', 'left ' + step); });
      if (step === 'first') {
        sessionStorage.setItem('step', 'data');
        setTimeout(function () { location.href = 'about:blank'; }, 300);
      } else {
        // The engine itself keeps a page from opening a data: document on top (as Chromium does);
        // the app's part is only not to hand it to the browser.
        setTimeout(function () { location.href = 'data:text/html,<p>data</p>'; }, 300);
        setTimeout(function () { report('after data ' + location.href); }, 1300);
      }
    </script>""")
    s.start_server()
    s.start_app()
    s.wait_report("step first")
    s.wait_report("left first")  # the blank page took its place inside the app
    # Back to the service with a pairing link; from there to a data: URL.
    s.start_app("zelkvoice://pair/Data1").wait(5)
    s.wait_report("step data")
    s.wait_report("after data")
    check(s.xdg_open_calls() == [], s.xdg_open_calls())


if __name__ == "__main__":
    harness.run([foreign_links_and_new_windows_go_to_the_browser, about_blank_and_data_urls_are_not_sent_away])
