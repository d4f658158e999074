#!/usr/bin/env python3
"""The page contract: window.ZELK_APP, the window.ipc bridge, and what reaches the command handler."""
import harness
from harness import check


def first_script_sees_app_and_bridge_only_carries_exact_strings(s):
    s.write_page("""<script>
      var bridge = window.ipc;
      window.ipc = null;
      try { delete window.ipc; } catch (e) {}
      try { Object.defineProperty(window, 'ipc', { value: { postMessage: function () {} } }); } catch (e) {}
      try { window.ipc.postMessage = function () {}; } catch (e) {}
      report('ipc kept=' + (window.ipc === bridge) + ' frozen=' + Object.isFrozen(window.ipc));
      // None of these may end the app: an object, near misses, and the engine's raw channel.
      ipc.postMessage({ toString: function () { return 'quit'; } });
      ipc.postMessage(['quit']);
      ipc.postMessage('quit ');
      ipc.postMessage('QUIT');
      ipc.postMessage('quit\\u0000');  // the whole text counts, also past a NUL
      ipc.postMessage('quit\\u0000x');
      try { window.webkit.messageHandlers.zelk.postMessage('quit'); } catch (e) {}
      setTimeout(function () { report('still running'); ipc.postMessage('quit'); }, 1500);
    </script>""")
    s.start_server()
    app = s.start_app()
    first = s.wait_report("loaded ")
    check(first == f"loaded {harness.HOME_URL} app={harness.app_version()}", first)
    check(s.wait_report("ipc kept") == "ipc kept=true frozen=true", s.report_lines())
    s.wait_report("still running", timeout=10)
    # "quit" ends the app at once, with no farewell call.
    check(harness.wait_exit(app, 5) == 0, "exit code")
    check("zelkBye" not in s.report_lines(), s.report_lines())


if __name__ == "__main__":
    harness.run([first_script_sees_app_and_bridge_only_carries_exact_strings])
