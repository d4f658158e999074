"""The uninstall of ZelkVoice.exe under Wine: the installed-apps entry the installer and every start
write, and "--uninstall" taking out what ZelkVoice wrote and nothing else; "--help" and "--version".

The app runs installed, from %LOCALAPPDATA%\\Zelk, with the test-double WebView2 runtime (so that it
shows its page and says goodbye when closed), except where the installer itself is under test.
"""
import datetime
import glob
import json
import os
import shutil
import socket
import subprocess
import threading
import time

import wine_app
from test_installer import Installer, app_version, check_no_box
from wine_app import check, wait_exit, wait_until, windows_path

UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\ZelkVoice"
RUN_KEY = r"Software\Microsoft\Windows\CurrentVersion\Run"
APPROVED_KEY = r"Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
PROTOCOL_KEY = r"Software\Classes\zelkvoice"
CLOSE_HOOK = "window.zelkBye&&window.zelkBye()"
SERVICE_ORIGIN = "https://zelkvoice.app"
QUESTION = "ZelkVoice wirklich entfernen?"
DATA_QUESTION = "Auch die Anmeldung und die Einstellungen von ZelkVoice löschen?"
REMOVED = "ZelkVoice wurde entfernt."


def registry_values(s, key):
    """Every value of HKCU\\`key` as reg query prints it: {name: (type, data)}; None without the key."""
    result = s.wine("reg", "query", "HKCU\\" + key)
    if result.returncode != 0:
        return None
    values = {}
    for line in result.stdout.splitlines():
        parts = line.strip().split("    ")
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
    return values


def key_exists(s, key):
    return registry_values(s, key) is not None


def drive_c_path(s, path):
    """A Unix path inside the prefix's drive C: as programs there name it (%LOCALAPPDATA% does)."""
    drive = os.path.realpath(os.path.join(s.prefix, "drive_c"))
    relative = os.path.relpath(os.path.realpath(path), drive)
    check(not relative.startswith(".."), f"{path} is not on drive C:")
    return "C:\\" + relative.replace("/", "\\")


def expected_entry(s, program, loader):
    """The entry for the program at the Unix path `program`, as reg query prints it."""
    shown = drive_c_path(s, program)
    size = os.path.getsize(program) + os.path.getsize(loader)
    return {
        "DisplayName": ("REG_SZ", "ZelkVoice"),
        "DisplayVersion": ("REG_SZ", app_version()),
        "Publisher": ("REG_SZ", "ZelkVoice"),
        "DisplayIcon": ("REG_SZ", f'"{shown}",0'),
        "InstallLocation": ("REG_SZ", shown.rsplit("\\", 1)[0]),
        "UninstallString": ("REG_SZ", f'"{shown}" --uninstall'),
        "QuietUninstallString": ("REG_SZ", f'"{shown}" --uninstall --quiet'),
        "URLInfoAbout": ("REG_SZ", SERVICE_ORIGIN),
        "EstimatedSize": ("REG_DWORD", hex((size + 1023) // 1024)),
        "NoModify": ("REG_DWORD", "0x1"),
        "NoRepair": ("REG_DWORD", "0x1"),
        "InstallDate": ("REG_SZ", datetime.date.today().strftime("%Y%m%d")),
    }


class Installed:
    """ZelkVoice.exe and the test double's loader in %LOCALAPPDATA%\\Zelk, as the installer puts them,
    with what a player's profile gathers around it."""

    def __init__(self, s):
        self.s = s
        self.folder = os.path.join(s.local_app_data(), "Zelk")
        os.makedirs(self.folder)
        self.program = os.path.join(self.folder, "ZelkVoice.exe")
        self.loader = os.path.join(self.folder, "WebView2Loader.dll")
        shutil.copy2(os.path.join(s.build, "ZelkVoice.exe"), self.program)
        shutil.copy2(os.path.join(s.build, "tests", "fake-webview2", "WebView2Loader.dll"), self.loader)
        self.webview = os.path.join(self.folder, "webview")
        folders = json.loads(self.helper("folders").stdout.strip().splitlines()[-1])
        self.programs_link = self.unix_path(folders["programs"], "ZelkVoice.lnk")
        self.desktop_link = self.unix_path(folders["desktop"], "ZelkVoice.lnk")

    def helper(self, *arguments):
        result = self.s.wine(self.s.helper("zelk_profile_helper"), *arguments)
        check(result.returncode == 0, f"zelk_profile_helper {arguments}: {result.stdout} {result.stderr[-300:]}")
        return result

    def unix_path(self, windows_folder, name):
        """A path in the prefix's drive C: as a Unix path."""
        check(windows_folder[1:3] == ":\\", f"not a drive path: {windows_folder!r}")
        drive = os.path.join(self.s.prefix, "dosdevices", windows_folder[0].lower() + ":")
        return os.path.join(os.path.realpath(drive), *windows_folder[3:].split("\\"), name)

    def shortcut(self, link, target):
        os.makedirs(os.path.dirname(link), exist_ok=True)
        self.helper("shortcut", windows_path(link), target)
        check(os.path.exists(link), f"no shell link made at {link}")

    def gather(self, desktop_target):
        """What a player's profile holds after a while: the Run value and its Task Manager twin
        beside another program's, a Start-menu link to the program and a desktop link to
        `desktop_target`, the update work files and the web view's log-in."""
        quoted = f'"{windows_path(self.program)}" --tray'
        for arguments in (("/v", "ZelkVoice", "/t", "REG_SZ", "/d", quoted), ("/v", "OtherTool", "/t", "REG_SZ", "/d",
                                                                             r"C:\Tools\other.exe")):
            self.s.wine("reg", "add", "HKCU\\" + RUN_KEY, *arguments, "/f")
        self.s.wine("reg", "add", "HKCU\\" + APPROVED_KEY, "/v", "ZelkVoice", "/t", "REG_BINARY", "/d",
                    "020000000000000000000000", "/f")
        self.shortcut(self.programs_link, windows_path(self.program))
        self.shortcut(self.desktop_link, desktop_target)
        for name in ("update.json", "ZelkVoice.new", "ZelkVoice.old"):
            with open(os.path.join(self.folder, name), "w") as out:
                out.write("work file")
        os.makedirs(os.path.join(self.webview, "EBWebView"), exist_ok=True)
        with open(os.path.join(self.webview, "EBWebView", "Cookies"), "w") as out:
            out.write("session")

    def start_app(self):
        app = self.s.start(program=self.program)
        self.s.wait_running()
        self.s.wait_call("ICoreWebView2.Navigate")
        check(key_exists(self.s, UNINSTALL_KEY), "the running app wrote no uninstall entry")
        return app

    def uninstall(self, *arguments):
        """Starts "ZelkVoice.exe --uninstall" from the installed folder; returns the process."""
        process = subprocess.Popen([wine_app.WINE_RUN, self.program, "--uninstall", *arguments], env=self.s.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.s.processes.append(process)
        return process

    def program_files_gone(self):
        return not os.path.exists(self.program) and not os.path.exists(self.loader)


def removers_left(s):
    """The files of the program's remover copy in the user's temporary folder (Wine's is
    C:\\users\\NAME\\Temp). Its emptied folder may stay: the remover cannot take away the folder
    it runs from, and Wine closes its handles before it lets go of its files."""
    users = os.path.join(s.prefix, "drive_c", "users", "*")
    return [path for pattern in ("Temp", os.path.join("AppData", "Local", "Temp"))
            for path in glob.glob(os.path.join(users, pattern, "ZelkVoice-uninstall-*", "*"))]


def answer(s, text, button, icon="question"):
    """Reads the one visible box, checks it and presses `button`."""
    box = s.read_dialog("--caption", "ZelkVoice", "--press", button)
    check(box["text"] == text, f"box text {box['text']!r}, wanted {text!r}")
    check(box["icon"] == icon, f"icon {box['icon']!r} for {text!r}")
    check(box["pressed"] and box["closed"], f"the box did not close: {box}")
    return box


def check_said_goodbye_and_ended(s, app):
    check(wait_exit(app, 20) == 0, "the running app did not end with exit code 0 when the uninstall closed it")
    calls = [call for call in s.calls() if call.get("call") == "ICoreWebView2.ExecuteScript"]
    check(calls and calls[-1]["args"][0] == CLOSE_HOOK, f"the farewell hook was not evaluated: {calls[-3:]}")


def check_profile_clean(s, installed):
    """Everything ZelkVoice wrote is gone; the other program's Run value stays."""
    for key in (PROTOCOL_KEY, UNINSTALL_KEY):
        check(not key_exists(s, key), f"HKCU\\{key} is still there")
    run = registry_values(s, RUN_KEY) or {}
    check("ZelkVoice" not in run, f"the Run value is still there: {run}")
    check(run.get("OtherTool") == ("REG_SZ", r"C:\Tools\other.exe"), f"another program's Run value went: {run}")
    approved = registry_values(s, APPROVED_KEY) or {}
    check("ZelkVoice" not in approved, f"the start-up switch is still there: {approved}")
    check(not os.path.exists(installed.programs_link), "the Start-menu link is still there")
    for name in ("startmenu", "update.json", "ZelkVoice.new", "ZelkVoice.old"):
        check(not os.path.exists(os.path.join(installed.folder, name)), f"{name} is still there")
    # The remover copy deletes the program and the loader once the uninstall has ended, then itself.
    wait_until(installed.program_files_gone, 30, "the program files stay")
    wait_until(lambda: not removers_left(s), 30, f"the remover copy stays: {removers_left(s)}")


# --- the tests -------------------------------------------------------------------------------

class StandInInstance:
    """Holds the instance port as a running ZelkVoice would and takes the handed-over lines, so a
    started app hands over at once and writes nothing of its own."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", wine_app.INSTANCE_PORT))
        self.listener.listen()
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with connection:
                connection.recv(4096)

    def close(self):
        # shutdown first: it ends the accept that would otherwise keep the port listening.
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()
        wait_until(lambda: not wine_app.listening(wine_app.INSTANCE_PORT), 10, "the stand-in still holds the port")


def uninstall_with_boxes(s, installed, app, data_button):
    """Ja to removing ZelkVoice, `data_button` to removing the log-in and settings, OK to the last
    box: the uninstall ends with 0, the running app has said goodbye, and the profile is clean."""
    uninstall = installed.uninstall()
    answer(s, QUESTION, "yes")
    answer(s, DATA_QUESTION, data_button)
    answer(s, REMOVED, "ok", icon="information")
    check(wait_exit(uninstall, 30) == 0, "the uninstall did not end with exit code 0")
    check_said_goodbye_and_ended(s, app)
    check_profile_clean(s, installed)


@wine_app.session(loader="real")
def the_installer_and_every_start_write_the_entry(s):
    setup = Installer(s)
    stand_in = StandInInstance()
    report = setup.report(setup.run())
    check(report["exit_code"] == 0 and report["all_ended"], f"the installed app did not hand over: {report}")
    wanted = expected_entry(s, setup.program, setup.loader)
    values = registry_values(s, UNINSTALL_KEY)
    check(values == wanted, f"the installer wrote {values}, wanted {wanted}")
    stand_in.close()

    # The running instance writes it again at its start; the first install's date stays.
    s.wine("reg", "add", "HKCU\\" + UNINSTALL_KEY, "/v", "InstallDate", "/t", "REG_SZ", "/d", "20200101", "/f")
    s.wine("reg", "add", "HKCU\\" + UNINSTALL_KEY, "/v", "DisplayVersion", "/t", "REG_SZ", "/d", "0.0.1", "/f")
    s.wine("reg", "delete", "HKCU\\" + UNINSTALL_KEY, "/v", "NoRepair", "/f")
    s.start(program=setup.program)
    s.wait_running()
    values = registry_values(s, UNINSTALL_KEY)
    check(values == {**wanted, "InstallDate": ("REG_SZ", "20200101")}, f"after a start the entry is {values}")

    # A second start of the app hands over and writes nothing.
    s.wine("reg", "delete", "HKCU\\" + UNINSTALL_KEY, "/f")
    check(wait_exit(s.start(program=setup.program), 30) == 0, "the second start did not hand over and end")
    check(not key_exists(s, UNINSTALL_KEY), "a start that handed over wrote the entry")


def a_quiet_uninstall_closes_the_app_and_removes_only_its_own(s):
    installed = Installed(s)
    app = installed.start_app()
    foreign_target = r"C:\windows\notepad.exe"
    installed.gather(desktop_target=foreign_target)
    uninstall = installed.uninstall("--quiet")
    check(wait_exit(uninstall, 60) == 0, "the quiet uninstall did not end with exit code 0")
    check_said_goodbye_and_ended(s, app)
    check_no_box(s)
    check_profile_clean(s, installed)
    check(os.path.exists(installed.desktop_link), "a link to another program was removed")
    check(open(os.path.join(installed.webview, "EBWebView", "Cookies")).read() == "session",
          "the quiet uninstall removed the log-in")
    check(os.path.isdir(installed.folder), "the data folder went with the web view's data in it")


def the_boxes_ask_and_yes_to_the_data_removes_it_and_the_folder(s):
    installed = Installed(s)
    app = installed.start_app()
    installed.gather(desktop_target=windows_path(installed.program))

    # Nein to the first question: nothing happens.
    uninstall = installed.uninstall()
    answer(s, QUESTION, "no")
    check(wait_exit(uninstall, 30) == 0, "Nein did not end with exit code 0")
    check(key_exists(s, UNINSTALL_KEY) and os.path.exists(installed.program) and wine_app.listening(
        wine_app.INSTANCE_PORT), "Nein changed something")

    uninstall_with_boxes(s, installed, app, data_button="yes")
    check(not os.path.exists(installed.desktop_link), "the desktop link to the program stays")
    wait_until(lambda: not os.path.exists(installed.folder), 30, "the emptied data folder stays")


def no_to_the_data_keeps_it_and_files_zelkvoice_does_not_know(s):
    installed = Installed(s)
    app = installed.start_app()
    installed.gather(desktop_target=windows_path(installed.program))
    notes = os.path.join(installed.folder, "notes.txt")
    with open(notes, "w") as out:
        out.write("mine")
    uninstall_with_boxes(s, installed, app, data_button="no")
    check(os.path.exists(os.path.join(installed.webview, "EBWebView", "Cookies")), "Nein removed the log-in")
    check(open(notes).read() == "mine", "a file ZelkVoice does not know was removed")


def a_program_file_held_open_gives_exit_code_1_and_keeps_the_entry(s):
    installed = Installed(s)
    app = installed.start_app()
    installed.gather(desktop_target=windows_path(installed.program))
    release = os.path.join(s.root, "release")
    holder = subprocess.Popen([wine_app.WINE_RUN, s.helper("zelk_profile_helper"), "hold", windows_path(installed.loader),
                               windows_path(release)], env=s.env, stdout=subprocess.PIPE, text=True)
    s.processes.append(holder)
    check(json.loads(holder.stdout.readline()) == {"held": True}, "the loader could not be held open")
    uninstall = installed.uninstall("--quiet")
    check(wait_exit(uninstall, 60) == 1, "a program folder that cannot be deleted did not give exit code 1")
    check_said_goodbye_and_ended(s, app)
    time.sleep(3)
    check(os.path.exists(installed.program) and os.path.exists(installed.loader), "the program files went")
    check(not removers_left(s), f"a remover was started: {removers_left(s)}")
    entry = registry_values(s, UNINSTALL_KEY)
    check(entry == expected_entry(s, installed.program, installed.loader),
          f"the entry is not there as it was, so the user cannot try again: {entry}")
    open(release, "w").close()
    wait_exit(holder, 30)
    # Once nothing holds it, trying again removes everything.
    check(wait_exit(installed.uninstall("--quiet"), 60) == 0, "the second try did not end with exit code 0")
    check_profile_clean(s, installed)


def without_its_loader_the_uninstall_still_removes_everything(s):
    # Neither the uninstall nor its remover loads the web view loader, so a missing one (deleted by
    # hand, or gone with an earlier try) stops nothing.
    installed = Installed(s)
    installed.gather(desktop_target=windows_path(installed.program))
    os.remove(installed.loader)
    check(wait_exit(installed.uninstall("--quiet"), 60) == 0, "the uninstall without a loader did not end with 0")
    check_profile_clean(s, installed)


def help_and_version_print_and_start_nothing(s):
    program = os.path.join(s.app_dir, "ZelkVoice.exe")
    version = s.wine(program, "--version")
    check(version.returncode == 0 and version.stdout == f"ZelkVoice {app_version()}\n",
          f"--version: {version.returncode} {version.stdout!r}")
    usage = s.wine(program, "--tray", "--help")
    check(usage.returncode == 0, f"--help ended with {usage.returncode}")
    check(usage.stdout.startswith("Aufruf: ZelkVoice.exe "), f"the usage text does not call ZelkVoice.exe: {usage.stdout!r}")
    for needed in ("zelkvoice://pair/", "--tray", "--restart", "--uninstall", "--quiet", "--version"):
        check(needed in usage.stdout, f"the usage text lacks {needed}: {usage.stdout!r}")
    check(not wine_app.listening(wine_app.INSTANCE_PORT), "an instance was started")
    check(not key_exists(s, PROTOCOL_KEY) and not key_exists(s, UNINSTALL_KEY), "registry values were written")
    check(not os.path.exists(os.path.join(s.local_app_data(), "Zelk")), "the data folder was made")


TESTS = [
    the_installer_and_every_start_write_the_entry,
    a_quiet_uninstall_closes_the_app_and_removes_only_its_own,
    the_boxes_ask_and_yes_to_the_data_removes_it_and_the_folder,
    no_to_the_data_keeps_it_and_files_zelkvoice_does_not_know,
    a_program_file_held_open_gives_exit_code_1_and_keeps_the_entry,
    without_its_loader_the_uninstall_still_removes_everything,
    help_and_version_print_and_start_nothing,
]

if __name__ == "__main__":
    wine_app.run(TESTS)
