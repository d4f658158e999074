#!/usr/bin/env python3
"""The package as a player meets it once installed: the desktop starts the program for a pairing
link through the packaged launcher, the program loads the demo page, later links reach the running
instance through that launcher, and the program writes no launcher or handler entry of its own.

The package is unpacked with dpkg-deb -x and laid over /usr (an overlay) in a mount namespace of
this test's own, so the program runs as /usr/bin/zelkvoice and the desktop's own lookup (GIO) sees
the packaged launcher where dpkg would put it; nothing outside the namespace changes. Exit code 77
(skipped) where no mount namespace or overlay can be made.
"""
import atexit
import ctypes
import os
import re
import shutil
import subprocess
import sys
import tempfile

import package_files
from package_files import VERSION, check
import harness
from harness import Session, run

INSTALLED_PROGRAM = "/usr/bin/zelkvoice"
SYSTEM_APPLICATIONS = "/usr/share/applications"
SCHEME = "x-scheme-handler/zelkvoice"
SKIPPED = 77
CLONE_NEWNS = 0x00020000


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(SKIPPED)


def install_in_own_mount_namespace(package):
    """Lays the unpacked package over /usr, seen by this process and its children only."""
    work = tempfile.mkdtemp(prefix="zelk-installed-")
    atexit.register(shutil.rmtree, work, True)
    unpacked, upper, scratch = (os.path.join(work, name) for name in ("unpacked", "upper", "scratch"))
    os.makedirs(upper)
    os.makedirs(scratch)
    package_files.unpack(package, unpacked)
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0:
        skip(f"no mount namespace: {os.strerror(ctypes.get_errno())}")
    for command in (["mount", "--make-rprivate", "/"],
                    ["mount", "-t", "overlay", "overlay", "-o",
                     f"lowerdir={unpacked}/usr:/usr,upperdir={upper},workdir={scratch}", "/usr"]):
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            skip(f"{' '.join(command[:3])}: {result.stderr.strip()}")
    # What dpkg's trigger for desktop entries does after an installation.
    subprocess.run(["update-desktop-database", SYSTEM_APPLICATIONS], check=True)


class InstalledSession(Session):
    def __init__(self, name, build_dir):
        super().__init__(name, build_dir, program=INSTALLED_PROGRAM)

    def app_pids(self):
        """Only this session's instances: another installed ZelkVoice on the machine is left alone."""
        return [pid for pid in super().app_pids() if self._is_ours(pid)]

    def _is_ours(self, pid):
        try:
            with open(f"/proc/{pid}/environ", "rb") as source:
                return f"HOME={self.home}".encode() in source.read().split(b"\0")
        except OSError:
            return False

    def gio(self, *arguments):
        return subprocess.run(["gio", *arguments], env=self.env, capture_output=True, text=True, timeout=20)

    def default_handler(self):
        """The desktop entry the desktop starts for a zelkvoice: link."""
        output = self.gio("mime", SCHEME).stdout
        found = re.search(r"^Default application for .*: (\S+)$", output, re.MULTILINE)
        return found.group(1) if found else output

    def open_link(self, url):
        # The started program inherits gio's output: a file, not a pipe that would stay open.
        with open(os.path.join(self.root, "app.log"), "a") as log:
            result = subprocess.run(["gio", "open", url], env=self.env, stdout=log, stderr=log, timeout=20)
        check(result.returncode == 0, f"gio open {url} ended with {result.returncode}")


def entry_folders(s):
    """Where the desktop looks for entries, the user's first: the first file of a name wins."""
    return [os.path.join(s.data_home, "applications"), "/usr/local/share/applications", SYSTEM_APPLICATIONS]


def menu_launchers(s):
    """The entries the menu shows for ZelkVoice, each name counted once as the desktop does."""
    seen = {}
    for folder in entry_folders(s):
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            if name.endswith(".desktop"):
                seen.setdefault(name, os.path.join(folder, name))
    shown = []
    for name, path in seen.items():
        entry = package_files.desktop_entry(path)
        if entry.get("Name") == "ZelkVoice" and entry.get("NoDisplay") != "true":
            shown.append(path)
    return shown


def exec_program(entry):
    return entry["Exec"].split(" ")[0]


def the_packaged_launcher_opens_a_pairing_link_before_the_first_start(s):
    check(s.default_handler() == "ZelkVoice.desktop", f"handler before the first start: {s.default_handler()}")
    s.start_server(root=os.path.join(harness.SOURCE, "demo"))
    s.open_link("zelkvoice://pair/First-Link.1")
    loaded = s.wait_report("demo loaded", timeout=20)
    check(loaded.startswith("demo loaded http://127.0.0.1:8765/#First-Link.1 ") and f"ZELK_APP={VERSION}" in loaded,
          loaded)
    check(len(s.app_pids()) >= 1, "no program of this session runs")


def the_installed_program_writes_no_entries_of_its_own_and_the_packaged_launcher_keeps_the_links(s):
    s.start_server(root=os.path.join(harness.SOURCE, "demo"))
    s.start_app()
    s.wait_report("demo loaded http://127.0.0.1:8765/ ")
    # The first start has run (its marker is there), but no per-user launcher, handler or default
    # shadows the packaged launcher or outlives the package.
    harness.wait_until(lambda: os.path.exists(os.path.join(s.data_folder, "startmenu")), 10, "no first-run marker")
    applications = os.path.join(s.data_home, "applications")
    written = sorted(os.listdir(applications)) if os.path.isdir(applications) else []
    check(written == [], f"the installed program wrote {written!r}")
    mimeapps = os.path.join(s.home, ".config", "mimeapps.list")
    check(not os.path.exists(mimeapps) or "zelkvoice" not in open(mimeapps, encoding="utf-8").read(),
          "the installed program made itself the default handler")
    check(s.default_handler() == "ZelkVoice.desktop", f"handler after the first start: {s.default_handler()}")
    packaged = os.path.join(SYSTEM_APPLICATIONS, "ZelkVoice.desktop")
    check(menu_launchers(s) == [packaged], f"launchers in the menu: {menu_launchers(s)!r}")
    check(exec_program(package_files.desktop_entry(packaged)) == INSTALLED_PROGRAM, "packaged launcher Exec")

    # A link clicked now goes through the packaged launcher to the running instance ...
    s.open_link("zelkvoice://pair/Second-Link.2")
    s.wait_report("Adresse #Second-Link.2")
    # ... as does a second start of the installed program with a link.
    second = s.start_app("zelkvoice://pair/Third-Link.3")
    check(harness.wait_exit(second, 5) == 0, "second start exit code")
    s.wait_report("Adresse #Third-Link.3")
    loads = [line for line in s.report_lines() if line.startswith("demo loaded")]
    check(len(loads) == 1, f"the page was loaded again instead of handed the links: {loads!r}")

    # The page's "shortcut" still puts one on the desktop: the user asked for it.
    s.x("xdotool", "windowfocus", "--sync", str(s.main_window()))
    s.x("xdotool", "key", "--delay", "80", *["Tab"] * 7, "Return")
    desktop = os.path.join(s.home, "Desktop", "ZelkVoice.desktop")
    harness.wait_until(lambda: os.path.exists(desktop), 10, "no shortcut on the desktop")
    check(exec_program(package_files.desktop_entry(desktop)) == INSTALLED_PROGRAM, "desktop shortcut Exec")
    check(not os.path.exists(os.path.join(applications, "ZelkVoice.desktop")), "the shortcut wrote a menu entry")


if __name__ == "__main__":
    build_dir = sys.argv[sys.argv.index("--build") + 1]
    install_in_own_mount_namespace(package_files.package_path(build_dir))
    run([the_packaged_launcher_opens_a_pairing_link_before_the_first_start,
         the_installed_program_writes_no_entries_of_its_own_and_the_packaged_launcher_keeps_the_links],
        make_session=InstalledSession)
