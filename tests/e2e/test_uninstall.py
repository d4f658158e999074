#!/usr/bin/env python3
"""zelkvoice --uninstall: the per-user entries the program wrote go, the user's own lines and files
stay (a linked list stays that file, the user's own icon stays); a running app is closed first, and
one that does not end keeps everything; the GTK question box; --help and --version."""
import os
import shutil
import signal
import stat
import subprocess

import harness
from harness import check

MIMEAPPS_OTHERS = ("# the user's own\n[Default Applications]\ntext/html=firefox.desktop\n\n"
                   "[Added Associations]\nimage/png=eog.desktop;\n")
OUR_LINE = "x-scheme-handler/zelkvoice=zelkvoice-url-handler.desktop;"
# The icon a copy of the program ships beside itself and puts into the profile for its launcher.
SHIPPED_ICON = os.path.join(harness.SOURCE, "assets", "zelkvoice-64.png")


class Profile:
    """What the program writes into the session's profile, found where it writes it."""

    def __init__(self, s):
        self.s = s
        config = s.env["XDG_CONFIG_HOME"]
        self.mimeapps = os.path.join(config, "mimeapps.list")
        applications = os.path.join(s.data_home, "applications")
        self.entries = [os.path.join(applications, "zelkvoice-url-handler.desktop"),
                        os.path.join(applications, "ZelkVoice.desktop"),
                        os.path.join(config, "autostart", "ZelkVoice.desktop"),
                        os.path.join(s.home, "Desktop", "ZelkVoice.desktop")]
        self.icon = os.path.join(s.data_home, "icons", "hicolor", "64x64", "apps", "zelkvoice.png")
        self.entries.append(self.icon)
        self.marker = os.path.join(s.data_folder, "startmenu")
        self.web_view = os.path.join(s.data_folder, "webview")
        shutil.copy(SHIPPED_ICON, os.path.join(s.program_dir, "zelkvoice.png"))

    def fill(self):
        """Starts the app on a page that asks for autostart and the desktop shortcut, with a
        mimeapps.list that holds the user's own lines; returns the app once all is written."""
        os.makedirs(os.path.dirname(self.mimeapps), exist_ok=True)
        with open(self.mimeapps, "w") as out:  # into the file a test's link leads to
            out.write(MIMEAPPS_OTHERS)
        self.s.write_page("<script>ipc.postMessage('auto 1'); ipc.postMessage('shortcut'); report('asked');</script>")
        self.s.start_server()
        app = self.s.start_app()
        self.s.wait_report("asked")
        harness.wait_until(lambda: all(os.path.exists(entry) for entry in self.entries), 10,
                           f"not every entry was written: {[e for e in self.entries if not os.path.exists(e)]}")
        check(OUR_LINE in open(self.mimeapps).read(), "the app did not make itself the link handler")
        check(os.path.exists(self.marker) and os.path.isdir(self.web_view), "no marker or web view data")
        check(open(self.icon, "rb").read() == open(SHIPPED_ICON, "rb").read(), "the icon is not the shipped one")
        return app

    def check_removed(self):
        left = [entry for entry in self.entries + [self.marker] if os.path.exists(entry)]
        check(not left, f"still there: {left}")
        check(open(self.mimeapps).read() == MIMEAPPS_OTHERS, f"mimeapps.list is {open(self.mimeapps).read()!r}")

    def uninstall(self, *arguments):
        process = subprocess.Popen([self.s.program, "--uninstall", *arguments], env=self.s.env,
                                   stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.s.root, "app.log"), "a"))
        self.s.processes.append(process)
        return process


def answer(s, key):
    """Presses `key` in the one visible ZelkVoice box (GTK ignores sent keys: XTEST after focus)."""
    dialog = s.wait_dialogs(10, "no question box")[0]
    s.x("xdotool", "windowfocus", "--sync", str(dialog))
    s.x("xdotool", "key", "--clearmodifiers", key)
    harness.wait_until(lambda: dialog not in s.visible_windows(), 5, f"the box stayed after {key}")


def close_app(s, app):
    window = s.main_window()
    s.x(s.helper, "close", str(window))
    # What the close starts: the window goes at once, the process 400 ms later. A loaded machine
    # may take its time over both; the bounds are there only to name a hang before ctest's timeout.
    harness.wait_until(lambda: window not in s.visible_windows(), 60, "the window stayed after the close")
    check(harness.wait_exit(app, 60) == 0, "the app did not end with code 0")


def quiet_uninstall_removes_the_entries_and_keeps_the_data(s):
    profile = Profile(s)
    app = profile.fill()
    close_app(s, app)
    check(harness.wait_exit(profile.uninstall("--quiet"), 20) == 0, "exit code")
    check(not s.visible_dialogs(), "the quiet uninstall showed a box")
    profile.check_removed()
    check(os.path.isdir(profile.web_view), "the quiet uninstall removed the web view's data")


def yes_to_both_questions_removes_the_data_too(s):
    profile = Profile(s)
    app = profile.fill()
    close_app(s, app)
    uninstall = profile.uninstall()
    answer(s, "Return")  # Ja: remove ZelkVoice
    answer(s, "Return")  # Ja: the log-in and the settings too
    answer(s, "Return")  # the last box
    check(harness.wait_exit(uninstall, 20) == 0, "exit code")
    profile.check_removed()
    check(not os.path.exists(s.data_folder), "the emptied data folder stays")


def no_to_the_data_keeps_it_and_no_at_first_removes_nothing(s):
    profile = Profile(s)
    app = profile.fill()
    close_app(s, app)
    uninstall = profile.uninstall()
    answer(s, "Escape")  # not Ja: nothing happens
    check(harness.wait_exit(uninstall, 20) == 0, "exit code")
    check(all(os.path.exists(entry) for entry in profile.entries), "a closed question removed something")

    uninstall = profile.uninstall()
    answer(s, "Return")
    answer(s, "Escape")  # not Ja: the data stays
    answer(s, "Return")
    check(harness.wait_exit(uninstall, 20) == 0, "exit code")
    profile.check_removed()
    check(os.path.isdir(profile.web_view), "the web view's data went")


def without_a_display_the_questions_are_not_taken_for_no(s):
    # Questions nobody can see are not a "Nein": the uninstall says there is no display and ends
    # with 1, and nothing goes; --quiet, which asks nothing, still works.
    profile = Profile(s)
    app = profile.fill()
    close_app(s, app)
    env = {key: value for key, value in s.env.items() if key != "DISPLAY"}
    result = subprocess.run([s.program, "--uninstall"], env=env, capture_output=True, text=True, timeout=20)
    check(result.returncode == 1, f"exit code {result.returncode} without a display")
    check(result.stderr == "ZelkVoice: no display found (DISPLAY is not set)\n", f"stderr {result.stderr!r}")
    check(all(os.path.exists(entry) for entry in profile.entries), "an unasked question removed something")
    quiet = subprocess.run([s.program, "--uninstall", "--quiet"], env=env, capture_output=True, text=True, timeout=20)
    check(quiet.returncode == 0, f"--quiet without a display: exit code {quiet.returncode} {quiet.stderr!r}")
    profile.check_removed()


def an_entry_of_another_program_stays(s):
    profile = Profile(s)
    app = profile.fill()
    close_app(s, app)
    desktop = profile.entries[3]
    other = "[Desktop Entry]\nType=Application\nName=ZelkVoice\nExec=/opt/other/zelkvoice\n"
    with open(desktop, "w") as out:
        out.write(other)
    check(harness.wait_exit(profile.uninstall("--quiet"), 20) == 0, "exit code")
    check(open(desktop).read() == other, "another program's desktop shortcut was removed")
    profile.entries.remove(desktop)
    profile.check_removed()


def help_and_version_print_and_start_nothing(s):
    version = subprocess.run([s.program, "--version"], env=s.env, capture_output=True, text=True, timeout=10)
    check(version.returncode == 0 and version.stdout == f"ZelkVoice {harness.app_version()}\n",
          f"--version: {version.returncode} {version.stdout!r}")
    usage = subprocess.run([s.program, "--help", "zelkvoice://pair/x"], env=s.env, capture_output=True, text=True,
                           timeout=10)
    check(usage.returncode == 0, f"--help ended with {usage.returncode}")
    check(usage.stdout.startswith("Aufruf: zelkvoice "), f"the usage text does not call zelkvoice: {usage.stdout!r}")
    for needed in ("zelkvoice://pair/", "--tray", "--restart", "--uninstall", "--quiet", "--version"):
        check(needed in usage.stdout, f"the usage text lacks {needed}: {usage.stdout!r}")
    check(not harness.port_open(harness.INSTANCE_PORT), "an instance was started")
    check(not os.path.exists(s.data_home), "the program wrote into the profile")


def a_linked_private_list_and_the_users_own_icon_stay_as_they_were(s):
    # A dotfile manager's link into a private list that has a second name; an icon the user put in
    # place of the installed one. The list's line goes from that very file; the icon stays.
    profile = Profile(s)
    real = os.path.join(s.home, "dotfiles", "mimeapps.list")
    second_name = real + ".orig"
    os.makedirs(os.path.dirname(real))
    with open(real, "w") as out:
        out.write(MIMEAPPS_OTHERS)
    os.chmod(real, 0o600)
    owner = 4242 if os.geteuid() == 0 else os.geteuid()  # root gives it to someone else
    os.chown(real, owner, owner)
    os.link(real, second_name)
    os.makedirs(os.path.dirname(profile.mimeapps), exist_ok=True)
    os.symlink(real, profile.mimeapps)
    before = os.stat(real)
    app = profile.fill()
    close_app(s, app)
    own_icon = b"the user's own picture"
    with open(profile.icon, "wb") as out:
        out.write(own_icon)
    profile.entries.remove(profile.icon)

    check(harness.wait_exit(profile.uninstall("--quiet"), 20) == 0, "exit code")
    profile.check_removed()
    after = os.stat(real)
    check(os.path.islink(profile.mimeapps), "the link was replaced")
    check(after.st_ino == before.st_ino, "the list is another file now")
    check(stat.S_IMODE(after.st_mode) == 0o600, f"the list's mode is {stat.S_IMODE(after.st_mode):o}")
    check(after.st_uid == owner, f"the list belongs to {after.st_uid}")
    check(open(second_name).read() == MIMEAPPS_OTHERS, f"the second name reads {open(second_name).read()!r}")
    check(open(profile.icon, "rb").read() == own_icon, "the user's own icon was removed or changed")


def a_running_app_is_closed_first_and_its_page_says_goodbye(s):
    profile = Profile(s)
    app = profile.fill()
    check(harness.wait_exit(profile.uninstall("--quiet"), 30) == 0, "exit code")
    # Ended before the uninstall did, through its close sequence.
    check(app.poll() == 0, f"the app is still running or ended with {app.poll()}")
    s.wait_report("zelkBye", timeout=1)
    profile.check_removed()
    check(os.path.isdir(profile.web_view), "the quiet uninstall removed the web view's data")


def an_app_that_does_not_end_keeps_everything(s):
    # A stopped process stands for one that hangs: the uninstall waits its 10 s and removes nothing.
    profile = Profile(s)
    app = profile.fill()
    os.kill(app.pid, signal.SIGSTOP)
    result = subprocess.run([s.program, "--uninstall", "--quiet"], env=s.env, capture_output=True, text=True,
                            timeout=60)
    check(result.returncode == 1, f"exit code {result.returncode}")
    check("the running ZelkVoice did not close" in result.stderr, f"stderr {result.stderr!r}")
    left = [entry for entry in profile.entries + [profile.marker] if not os.path.exists(entry)]
    check(not left, f"removed although the app still runs: {left}")
    check(OUR_LINE in open(profile.mimeapps).read(), "the mimeapps.list line went")
    check(app.poll() is None, "the stopped app ended")


if __name__ == "__main__":
    harness.run([quiet_uninstall_removes_the_entries_and_keeps_the_data, yes_to_both_questions_removes_the_data_too,
                 no_to_the_data_keeps_it_and_no_at_first_removes_nothing,
                 without_a_display_the_questions_are_not_taken_for_no, an_entry_of_another_program_stays,
                 a_linked_private_list_and_the_users_own_icon_stay_as_they_were,
                 a_running_app_is_closed_first_and_its_page_says_goodbye, an_app_that_does_not_end_keeps_everything,
                 help_and_version_print_and_start_nothing])
