#!/usr/bin/env python3
"""Start-ups that cannot go on say why, in terms a user can act on.

A data folder that cannot be made or written: the German box that names the folder (caption
"ZelkVoice", warning icon), no main window, nothing opened, exit code 0. As root permissions stop
no write, so a file stands where a folder should be. No X server: one line on standard error, exit
code 1, and nothing written into the profile. The engine's own box (a web engine that cannot
start) cannot be brought about here on purpose; the start-up unit tests show it over fakes. A
program without its window library (or with a file there that is none, or one of another version):
one line on standard error, exit code 1, the port free again.
"""
import os
import re
import socket
import subprocess
import threading
import time

import harness
from harness import check


def unusable_data_folder_says_so_and_opens_nothing(s):
    s.start_server()
    layouts = [
        # (what stands in the way, the folder the box names)
        (s.data_folder, os.path.join(s.data_folder, "webview")),
        (os.path.join(s.data_folder, "webview"), os.path.join(s.data_folder, "webview")),
    ]
    for blocker, named in layouts:
        for leftover in (os.path.join(s.data_folder, "webview"), s.data_folder):
            if os.path.isfile(leftover):
                os.remove(leftover)
        os.makedirs(os.path.dirname(blocker), exist_ok=True)
        open(blocker, "w").close()
        app = s.start_app()
        dialogs = s.wait_dialogs(15, f"no message box titled ZelkVoice for {blocker}")
        check(app.poll() is None, "the app must wait for the box to be closed")
        others = [w for w in s.visible_windows() if w not in dialogs]
        check(others == [], f"a main window was opened behind the box: {others}")
        s.x("xdotool", "windowfocus", "--sync", str(dialogs[0]))
        s.x("xdotool", "key", "Return")
        check(harness.wait_exit(app, 10) == 0, "exit code")
        # A browser start would have been recorded by now: the program spawns it before it exits.
        time.sleep(0.5)
        check(s.xdg_open_calls() == [], s.xdg_open_calls())
        check(not os.path.exists(os.path.join(named, ".zelk-write-probe")), "the probe file was left behind")
    # Start-up had already registered the link protocol.
    check(os.listdir(os.path.join(s.data_home, "applications")), "no desktop entry for the zelkvoice: links")


def no_display_says_which_on_one_line(s):
    cases = [
        (None, "ZelkVoice: no display found (DISPLAY is not set)"),
        (":4711", "ZelkVoice: cannot open display :4711"),
    ]
    for display, line in cases:
        env = {k: v for k, v in s.env.items() if k != "DISPLAY"}
        if display:
            env["DISPLAY"] = display
        result = subprocess.run([s.program], env=env, capture_output=True, text=True, timeout=20)
        check(result.returncode == 1, f"exit code {result.returncode} for DISPLAY={display}")
        check(result.stderr == line + "\n", f"stderr {result.stderr!r} for DISPLAY={display}")
        # Desktop entries, the default handler and the first-run marker would point at a program
        # that never came up.
        written = [path for path in (s.data_home, os.path.join(s.home, ".config"), os.path.join(s.home, "Desktop"))
                   if os.path.exists(path)]
        check(written == [], f"a start without a display wrote {written!r} for DISPLAY={display}")


def other_version_library(s):
    """A window library that says it is of version 0.0.1, with this build's interface number."""
    with open(os.path.join(harness.SOURCE, "program", "window_library.h")) as header:
        interface = re.search(r"window_library_interface = (\d+);", header.read()).group(1)
    source = os.path.join(s.root, "other_version.c")
    with open(source, "w") as out:
        out.write("struct library { int interface; const char* version; void* calls[3]; };\n"
                  f"const struct library zelk_window_library = {{{interface}, \"0.0.1\", {{0, 0, 0}}}};\n")
    built = os.path.join(s.root, "other_version.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-o", built, source], check=True, timeout=60)
    with open(built, "rb") as library:
        return library.read()


def without_its_window_library_the_program_says_so_and_frees_the_port(s):
    library = os.path.join(s.program_dir, harness.WINDOW_LIBRARY)
    other_version = other_version_library(s)
    os.remove(library)
    cases = [
        # (what lies where the library belongs, what the line says after "cannot load the window: ")
        (None, f"{harness.WINDOW_LIBRARY} is neither beside {s.program} nor in ../lib/zelkvoice from there"),
        (b"not a library\n" * 100, f"{library}: invalid ELF header"),
        (other_version, f"{harness.WINDOW_LIBRARY} belongs to another version of ZelkVoice"),
    ]
    for content, reason in cases:
        if content is not None:
            with open(library, "wb") as out:
                out.write(content)
        result = subprocess.run([s.program], env=s.env, capture_output=True, text=True, timeout=20)
        check(result.returncode == 1, f"exit code {result.returncode} with {content!r}")
        line = "ZelkVoice: internal error: cannot load the window: "
        check(result.stderr.startswith(line) and reason in result.stderr and result.stderr.count("\n") == 1,
              f"stderr {result.stderr!r} with {content!r}")
        check(not harness.port_open(harness.INSTANCE_PORT), "the port is still taken")
        check(not os.path.exists(s.data_folder), "a start that could not run wrote its data folder")

    # The box for a foreign program on the port needs the library too; without it the text goes to
    # standard error, and the start still ends with 0.
    os.remove(library)
    foreign = socket.create_server(("127.0.0.1", harness.INSTANCE_PORT))
    answer = threading.Thread(target=lambda: foreign.accept()[0].sendall(b"HTTP/1.1 400 Bad Request\r\n\r\n"),
                              daemon=True)
    answer.start()
    result = subprocess.run([s.program], env=s.env, capture_output=True, text=True, timeout=20)
    answer.join(5)
    foreign.close()
    check(result.returncode == 0, f"exit code {result.returncode} beside a foreign holder")
    check(result.stderr.endswith("ZelkVoice: ZelkVoice kann nicht starten, weil ein anderes Programm den Port 47812 "
                                 "belegt. Bitte dieses Programm beenden und ZelkVoice erneut starten.\n"),
          f"stderr {result.stderr!r} beside a foreign holder")


if __name__ == "__main__":
    harness.run([unusable_data_folder_says_so_and_opens_nothing, no_display_says_which_on_one_line,
                 without_its_window_library_the_program_says_so_and_frees_the_port])
