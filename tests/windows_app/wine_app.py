"""Runs the cross-built ZelkVoice.exe under Wine the way a Windows user meets it.

Each session has its own X server (Xvfb, of a chosen size), its own fresh Wine prefix (optionally
at another scaling: LogPixels), and its own program folder holding a copy of ZelkVoice.exe, a
WebView2Loader.dll (the test double by default, or the real loader without any runtime, or none)
and the explorer stand-in that records the pages the app hands to the browser. ctest runs each test in a
network namespace of its own, so the fixed instance port 47812 collides with nothing.

The test double logs every call the app makes on it (calls()) and plays the events written with
play(); see tests/fake-webview2 for both formats.
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import harness  # noqa: E402
from harness import Failure, check, post, wait_exit, wait_until  # noqa: E402,F401

WINE_RUN = os.path.join(SOURCE, "tests", "wine", "wine-run.sh")
NEW_PREFIX = os.path.join(SOURCE, "tests", "wine", "new-prefix.sh")
INSTANCE_PORT = 47812


def listening(port):
    """Whether a socket listens on 127.0.0.1:`port`, found without connecting: to the app any
    connection is a handoff (an empty one brings the window to the front)."""
    wanted = f"0100007F:{port:04X}"
    with open("/proc/net/tcp") as table:
        return any(fields[1] == wanted and fields[3] == "0A" for fields in (line.split() for line in table))


def windows_path(path):
    """A Unix path as a Windows program under Wine names it (drive Z: is the Unix root)."""
    return "Z:" + path.replace("/", "\\")


class WineSession:
    def __init__(self, name, build, loader="fake", screen="1920x1200", log_pixels=None):
        """`build` is the windows preset's build folder; `loader` "fake", "real" or "none" (no
        WebView2Loader.dll beside the program)."""
        self.build = build
        self.root = tempfile.mkdtemp(prefix=f"zelk-wine-{name}-")
        self.processes = []
        self.prefix = os.path.join(self.root, "prefix")
        self.app_dir = os.path.join(self.root, "app")
        os.makedirs(self.app_dir)
        self.program = os.path.join(self.app_dir, "ZelkVoice.exe")
        shutil.copy2(os.path.join(build, "ZelkVoice.exe"), self.program)
        if loader != "none":
            loader_dll = (os.path.join(build, "tests", "fake-webview2", "WebView2Loader.dll") if loader == "fake"
                          else os.path.join(build, "WebView2Loader.dll"))
            shutil.copy2(loader_dll, os.path.join(self.app_dir, "WebView2Loader.dll"))
        # CreateProcess finds a bare "explorer" in the starting program's folder first.
        shutil.copy2(os.path.join(build, "tests", "wine", "explorer", "explorer.exe"), self.app_dir)
        self.call_log = os.path.join(self.root, "calls.log")
        self.events = os.path.join(self.root, "events.log")
        self.explorer_log = os.path.join(self.root, "explorer.log")
        open(self.events, "w").close()
        self.display = self._start_x_server(screen)
        # A home of the session's own: Wine links the prefix's Desktop and the other shell folders
        # to the home, and tests that run side by side must not share one desktop.
        home = os.path.join(self.root, "home")
        os.makedirs(home, exist_ok=True)
        self.env = {
            **os.environ,
            "HOME": home,
            "DISPLAY": self.display,
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "ZELK_FAKE_WEBVIEW2_LOG": windows_path(self.call_log),
            "ZELK_FAKE_WEBVIEW2_EVENTS": windows_path(self.events),
            "ZELK_EXPLORER_RECORD": windows_path(self.explorer_log),
        }
        self.env.pop("ZELK_FAKE_WEBVIEW2_FAIL", None)
        try:
            subprocess.run(["bash", NEW_PREFIX, self.prefix], env=self.env, check=True, timeout=360)
            if log_pixels:
                for key in (r"HKCU\Control Panel\Desktop", r"HKCC\Software\Fonts"):
                    self.wine("reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(log_pixels), "/f")
        except BaseException:
            # No test gets this session to close: end the prefix's processes (a wineboot that
            # hangs keeps its services alive) and the X server here, and keep the folder.
            self.close(keep=True)
            raise

    # --- the machine -------------------------------------------------------------------------
    def _start_x_server(self, screen):
        return harness.start_x_server(f"{screen}x24", self.processes)

    def wine(self, program, *arguments, timeout=60):
        """Runs a Windows program (a path, or a name Wine knows) to its end; its output as text."""
        return subprocess.run([WINE_RUN, program, *arguments], env=self.env, capture_output=True, text=True,
                              timeout=timeout)

    def helper(self, name):
        """A helper program of the windows build (zelk_dialog_reader, zelk_window_probe, ...)."""
        found = glob.glob(os.path.join(self.build, "tests", "*", name + ".exe"))
        check(found, f"no helper {name} in the build")
        return found[0]

    # --- the app -----------------------------------------------------------------------------
    def start(self, *arguments, env=None, program=None):
        """Starts ZelkVoice.exe (or `program`) with `arguments`; returns the wine process."""
        process = subprocess.Popen([WINE_RUN, program or self.program, *arguments], env={**self.env, **(env or {})},
                                   stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.root, "app.log"), "a"))
        self.processes.append(process)
        return process

    def wait_running(self, timeout=60):
        """Waits until the app listens on the instance port. Two Wine programs started at the same
        moment in a new prefix can hang each other, so helpers start only after this."""
        wait_until(lambda: listening(INSTANCE_PORT), timeout, "the app never took the instance port")

    def probe(self, *arguments, timeout_ms=15000):
        """The main window's state as zelk_window_probe prints it; arguments as it takes them."""
        result = self.wine(self.helper("zelk_window_probe"), "--timeout", str(timeout_ms), *arguments,
                           timeout=timeout_ms / 1000 + 30)
        check(result.stdout.strip(), f"the window probe printed nothing: {result.stderr[-500:]}")
        state = json.loads(result.stdout.strip().splitlines()[-1])
        state["met"] = result.returncode == 0
        return state

    def read_dialog(self, *arguments, timeout_ms=30000):
        """The first visible message box as zelk_dialog_reader prints it (--press-ok to close it)."""
        result = self.wine(self.helper("zelk_dialog_reader"), "--timeout", str(timeout_ms), *arguments,
                           timeout=timeout_ms / 1000 + 30)
        check(result.returncode == 0, f"no message box: {result.stdout} {result.stderr[-500:]}")
        return json.loads(result.stdout.strip().splitlines()[-1])

    # --- what the test double and the explorer stand-in saw -----------------------------------
    @staticmethod
    def _json_lines(path):
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as source:
            return [json.loads(line) for line in source if line.endswith("\n")]

    def calls(self):
        """Every line the test double has logged so far: calls ({"call":...}) and events played."""
        return self._json_lines(self.call_log)

    def wait_call(self, name, timeout=20, where=lambda entry: True):
        """Waits for a logged call of `name` ("ICoreWebView2.Navigate") that satisfies `where`."""
        found = []

        def look():
            found[:] = [entry for entry in self.calls() if entry.get("call") == name and where(entry)]
            return found

        wait_until(look, timeout, f"no call {name}; the double logged {self.calls()[-20:]!r}")
        return found[0]

    def play(self, event):
        """Hands the test double one event to play on the app's UI thread."""
        with open(self.events, "a", encoding="utf-8") as out:
            out.write(json.dumps(event) + "\n")

    def explorer_calls(self):
        return self._json_lines(self.explorer_log)

    # --- what the app left in the system ------------------------------------------------------
    def registry_value(self, key, name=None):
        """A REG_SZ value under HKEY_CURRENT_USER (the default value when `name` is None)."""
        selector = ["/ve"] if name is None else ["/v", name]
        result = self.wine("reg", "query", "HKCU\\" + key, *selector)
        for line in result.stdout.splitlines():
            parts = line.strip().split("    ")
            if len(parts) >= 2 and parts[1] == "REG_SZ":
                return parts[2] if len(parts) > 2 else ""
        return None

    def local_app_data(self):
        """%LOCALAPPDATA% of the prefix's user, as a Unix path."""
        found = [folder for folder in glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "AppData", "Local"))
                 if os.sep + "Public" + os.sep not in folder]
        check(found, "the prefix has no user folder")
        return found[0]

    def close(self, keep):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
                process.wait()
        if keep:
            print(f"kept for a look: {self.root}")
        else:
            shutil.rmtree(self.root, ignore_errors=True)


def processes_of(program):
    """Linux processes whose command line names `program` (Wine keeps the Windows path in it)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as source:
                command = source.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if program in command or windows_path(program) in command:
            found.append(int(pid))
    return found


def run(tests):
    """Runs the named test functions (all when none is named), each with a fresh WineSession made
    with the function's `session` attribute (a dict of WineSession arguments) or the defaults."""
    harness.run(tests, make_session=lambda name, build, **settings: WineSession(name, os.path.abspath(build),
                                                                                 **settings))


def session(**arguments):
    """Decorator: the WineSession arguments a test needs (loader, screen, log_pixels)."""
    def mark(test):
        test.session = arguments
        return test
    return mark
