"""Runs the real zelkvoice program the way a player and a page developer meet it.

Each test gets its own X server (Xvfb), its own home and data folder, its own copy of the program
and its own page server on the service origin http://127.0.0.1:8765. ctest runs every test in a
network namespace of its own, so the fixed ports collide with nothing.

Pages report what they see with report(text): a synchronous POST to /report, one line each, which
the server appends to a file that the test reads.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
ORIGIN = "http://127.0.0.1:8765"
HOME_URL = ORIGIN + "/"
INSTANCE_PORT = 47812
# What the running instance loads from beside the program: the window, the web view and the rest.
WINDOW_FOLDER = "window"
WINDOW_LIBRARY = os.path.join(WINDOW_FOLDER, "zelkvoice-window.so")

# Put first in every test page: the reporter, and every page hook reporting its call.
PAGE_HEAD = """<!doctype html><html><head><meta charset="utf-8"><title>test page</title><script>
function report(text) {
  var request = new XMLHttpRequest();
  request.open('POST', 'http://127.0.0.1:8765/report', false);
  try { request.send(String(text)); } catch (e) {}
}
report('loaded ' + location.href + ' app=' + window.ZELK_APP);
window.zelkKey = function (key, down, game) { report('zelkKey ' + key + ',' + down + ',' + game); };
window.zelkType = function () { report('zelkType'); };
window.zelkUpdated = function (version) { report('zelkUpdated ' + version); };
window.zelkBye = function () { report('zelkBye'); };
window.addEventListener('hashchange', function () { report('hash ' + location.hash); });
</script>"""


def app_version():
    """The version the program was built with: project(VERSION) in the top CMakeLists.txt."""
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"^project\(\S+ VERSION (\S+)", f.read(), re.MULTILINE)
    return match.group(1)


class Failure(Exception):
    pass


class Skip(Exception):
    """The test cannot run here (no X server, no network namespace of its own)."""


# ctest counts a test that ends with this code as skipped (SKIP_RETURN_CODE).
SKIP_EXIT_CODE = 77


def check(condition, message):
    if not condition:
        raise Failure(message)


class Session:
    def __init__(self, name, build_dir, program=None, screen="1600x1000x24"):
        """Runs a copy of the program in `build_dir`, or `program` where it lies when one is given,
        on an X server with one screen of the size `screen`."""
        self.build_dir = build_dir
        self.root = tempfile.mkdtemp(prefix=f"zelk-e2e-{name}-")
        self.home = os.path.join(self.root, "home")
        self.site = os.path.join(self.root, "site")
        self.bin = os.path.join(self.root, "bin")
        self.program_dir = os.path.join(self.root, "program")
        self.reports = os.path.join(self.root, "reports.log")
        self.xdg_open_log = os.path.join(self.root, "xdg-open.log")
        for folder in (self.home, self.site, self.bin, self.program_dir):
            os.makedirs(folder)
        self.data_home = os.path.join(self.home, ".local", "share")
        self.data_folder = os.path.join(self.data_home, "Zelk")
        self.program = program or os.path.join(self.program_dir, "zelkvoice")
        if not program:
            shutil.copy2(os.path.join(build_dir, "build", "zelkvoice"), self.program)
            # The program looks for its window library and its web process extension beside it.
            # (A build from before the program came in two parts has no library.)
            library = os.path.join(build_dir, "build", WINDOW_FOLDER)
            if os.path.exists(library):
                shutil.copytree(library, os.path.join(self.program_dir, WINDOW_FOLDER))
            shutil.copytree(os.path.join(build_dir, "build", "web-extension"),
                            os.path.join(self.program_dir, "web-extension"))
        self.helper = os.path.join(build_dir, "x11_helper")
        # The system browser as the app meets it: records each argument list as one line.
        stand_in = os.path.join(self.bin, "xdg-open")
        with open(stand_in, "w") as out:
            out.write(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{self.xdg_open_log}"\n')
        os.chmod(stand_in, 0o755)
        open(self.reports, "w").close()
        self.processes = []
        self.display = self._start_x_server(screen)
        runtime = os.path.join(self.root, "run")
        os.makedirs(runtime, mode=0o700)
        self.env = {
            "PATH": self.bin + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "DISPLAY": self.display,
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
            "TMPDIR": self.root,
        }
        self.server = None
        # Called on close, after the processes have ended: helpers a test started in this process.
        self.cleanups = []

    # --- the machine -------------------------------------------------------------------------
    def _start_x_server(self, screen):
        return start_x_server(screen, self.processes)

    def start_server(self, root=None):
        self.server = subprocess.Popen(
            [sys.executable, os.path.join(SOURCE, "demo", "server.py"), "--port", "8765", "--root", root or self.site,
             "--report", self.reports], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            # In the session's profile: the demo page names the files the app wrote there.
            env={**os.environ, **self.env})
        self.processes.append(self.server)
        wait_until(lambda: port_open(8765), 5, "the page server did not come up")

    def write_page(self, body, name="index.html"):
        with open(os.path.join(self.site, name), "w", encoding="utf-8") as out:
            out.write(PAGE_HEAD + "</head><body>" + body + "</body></html>")

    # --- the app -----------------------------------------------------------------------------
    def start_app(self, *arguments, env=None):
        process = subprocess.Popen([self.program, *arguments], env={**self.env, **(env or {})},
                                   stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.root, "app.log"), "a"))
        self.processes.append(process)
        return process

    def app_pids(self):
        """Every running process of this session's program, also those the app started itself."""
        found = subprocess.run(["pgrep", "-f", "^" + self.program], capture_output=True, text=True).stdout
        return [int(pid) for pid in found.split()]

    def x(self, *arguments):
        return subprocess.run(list(arguments), env=self.env, capture_output=True, text=True)

    def main_window(self, timeout=10):
        """The id of the visible main window, titled "ZelkVoice"."""
        found = []

        def look():
            result = self.x("xdotool", "search", "--onlyvisible", "--name", "^ZelkVoice$")
            found[:] = [int(w) for w in result.stdout.split()]
            return found

        wait_until(look, timeout, "no visible ZelkVoice window")
        return found[0]

    def visible_windows(self, title="^ZelkVoice$"):
        result = self.x("xdotool", "search", "--onlyvisible", "--name", title)
        return [int(w) for w in result.stdout.split()]

    def visible_dialogs(self, title="^ZelkVoice$"):
        """The visible message boxes of that title (windows of the dialog type)."""
        return [window for window in self.visible_windows(title)
                if "_NET_WM_WINDOW_TYPE_DIALOG" in self.x("xprop", "-id", str(window), "_NET_WM_WINDOW_TYPE").stdout]

    def wait_dialogs(self, timeout, message):
        """Waits for at least one visible message box and returns them."""
        dialogs = []

        def look():
            dialogs[:] = self.visible_dialogs()
            return dialogs

        wait_until(look, timeout, message)
        return dialogs

    def focused_window(self):
        return int(self.x("xdotool", "getwindowfocus").stdout.strip() or 0)

    def start_game_window(self):
        helper = subprocess.Popen([self.helper, "game-window"], env=self.env, stdout=subprocess.PIPE, text=True)
        self.processes.append(helper)
        return int(helper.stdout.readline())

    # --- what the page and the browser saw ---------------------------------------------------
    def report_lines(self):
        with open(self.reports, encoding="utf-8") as source:
            return [line.rstrip("\n") for line in source]

    def wait_report(self, text, timeout=15):
        """Waits for a report line that begins with `text`; returns it."""
        found = []

        def look():
            found[:] = [line for line in self.report_lines() if line.startswith(text)]
            return found

        wait_until(look, timeout, f"the page never reported {text!r}; it reported {self.report_lines()!r}")
        return found[0]

    def xdg_open_calls(self):
        if not os.path.exists(self.xdg_open_log):
            return []
        with open(self.xdg_open_log, encoding="utf-8") as source:
            return [line.rstrip("\n") for line in source]

    def close(self, keep):
        for pid in self.app_pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        # A killed instance holds the instance port until the kernel has taken it down; the next
        # test's start would hand its link to it.
        for _ in range(100):
            if not self.app_pids():
                break
            time.sleep(0.1)
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
                process.wait()
        for cleanup in reversed(self.cleanups):
            cleanup()
        if keep:
            print(f"kept for a look: {self.root}")
        else:
            # The engine's helper processes end with the app's connection and may still be writing.
            for _ in range(20):
                shutil.rmtree(self.root, ignore_errors=True)
                if not os.path.exists(self.root):
                    break
                time.sleep(0.1)


def start_x_server(screen, processes):
    """Starts an X server of its own on a free display ("WIDTHxHEIGHTxDEPTH"), adds it to
    `processes`, and returns its display name. -noreset: a desktop's server does not reset when
    its last client leaves, and a restarted app connects just as the old one has gone."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    processes.append(server)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        check(chunk, "Xvfb did not start")
        number += chunk
    os.close(read_end)
    return ":" + number.decode().strip()


def port_open(port):
    import socket
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


def window_pixels(s, window):
    """A window's pixels as raw RGB bytes; empty when it cannot be read. import grabs the X server
    while it reads, so one that hangs on a window being destroyed is cut off rather than left to
    stop every client of the display."""
    try:
        return subprocess.run(["import", "-display", s.display, "-window", str(window), "-depth", "8", "rgb:-"],
                              capture_output=True, timeout=10).stdout
    except subprocess.TimeoutExpired:
        return b""


def wait_until(condition, timeout, message):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.05)
    raise Failure(message)


def wait_exit(process, timeout):
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"the process did not end within {timeout} s")


def post(path, headers, port=INSTANCE_PORT):
    request = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=b"", method="POST", headers=headers)
    try:
        with urllib.request.urlopen(request, timeout=5) as response:
            return response.status, dict(response.headers)
    except urllib.error.HTTPError as error:
        return error.code, dict(error.headers)


def run(tests, make_session=Session):
    """Runs each named test function with a fresh session; exit code 1 when any failed."""
    names = [test.__name__ for test in tests]
    parser = argparse.ArgumentParser(
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="tests of this file:\n" + "\n".join("  " + name for name in names))
    parser.add_argument("--build", required=True, help="the build folder the tests run from")
    parser.add_argument("--keep", action="store_true", help="keep the session folders")
    parser.add_argument("only", nargs="*", metavar="TEST", help="run only these tests (all when none is named)")
    args = parser.parse_args()
    # A misspelt name would run nothing and pass.
    unknown = [name for name in args.only if name not in names]
    if unknown:
        parser.error(f"no test named {', '.join(unknown)}; this file has: {', '.join(names)}")
    if shutil.which("Xvfb") is None:
        print("skip: Xvfb is not installed, so there is no X server to run the program on", flush=True)
        sys.exit(SKIP_EXIT_CODE)
    failed = ran = skipped = 0
    for test in tests:
        if args.only and test.__name__ not in args.only:
            continue
        ran += 1
        # A test may ask for its own session settings: a `session` dict of arguments for
        # `make_session`, or a screen size with a `screen` attribute ("1280x800x24").
        settings = dict(getattr(test, "session", {}))
        if getattr(test, "screen", None):
            settings["screen"] = test.screen
        session = make_session(test.__name__, args.build, **settings)
        started = time.monotonic()
        ok = False
        try:
            test(session)
            ok = True
        except Skip as reason:
            skipped += 1
            print(f"skip {test.__name__}: {reason}", flush=True)
            session.close(keep=args.keep)
            continue
        except Exception:
            traceback.print_exc()
        print(f"{'ok  ' if ok else 'FAIL'} {test.__name__} ({time.monotonic() - started:.1f} s)", flush=True)
        if not ok:
            failed += 1
            log = os.path.join(session.root, "app.log")
            if os.path.exists(log):
                print("app stderr:\n" + open(log, errors="replace").read()[-3000:])
        session.close(keep=args.keep or not ok)
    if failed:
        sys.exit(1)
    sys.exit(SKIP_EXIT_CODE if ran and skipped == ran else 0)
