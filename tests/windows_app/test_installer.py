"""ZelkVoiceSetup.exe under Wine, as a user downloads and runs it: it puts the carried ZelkVoice.exe
and WebView2Loader.dll into %LOCALAPPDATA%\\Zelk and starts the app with its own arguments.

The prefix has no WebView2 runtime, so an installed app that starts shows its German missing-
runtime box while it holds the instance port: proof that the install worked. zelk_job_run runs the
installer in a job object, which tells whether the app it started has ended again (a second start
hands over to the running one and ends) and how many processes the installer and what it started
made (1: the installer started nothing).
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import wine_app
from wine_app import check, wait_exit

sys.path.insert(0, os.path.join(wine_app.SOURCE, "scripts", "release"))
from carried_payloads import carried_streams  # noqa: E402

LOADER_SIZE = 165968  # the pinned SDK's x64 WebView2Loader.dll
CAPTION = "ZelkVoice"
SETUP_FAILED = ("ZelkVoice konnte nicht eingerichtet werden. Ist ZelkVoice gerade geöffnet? Dann bitte schließen "
                "und nochmal versuchen.")
START_FAILED = "ZelkVoice konnte nicht gestartet werden."
MISSING_RUNTIME = ("Für ZelkVoice fehlt die Microsoft WebView2 Runtime. Sie wird jetzt im Browser geöffnet, "
                   "einfach installieren und ZelkVoice neu starten.")
OLD_TIME = 1577836800  # 2020-01-01: a rewrite would leave today's time


class Installer:
    """The installer as downloaded into a folder with a space in its name, and its target folder."""

    def __init__(self, s):
        self.s = s
        downloads = os.path.join(s.root, "Eigene Downloads")
        os.makedirs(downloads)
        self.path = os.path.join(downloads, "ZelkVoiceSetup.exe")
        shutil.copy2(os.path.join(s.build, "ZelkVoiceSetup.exe"), self.path)
        self.target = os.path.join(s.local_app_data(), "Zelk")
        self.program = os.path.join(self.target, "ZelkVoice.exe")
        self.loader = os.path.join(self.target, "WebView2Loader.dll")
        self.built_program = os.path.join(s.build, "ZelkVoice.exe")
        self.built_loader = os.path.join(s.build, "WebView2Loader.dll")

    def run(self, arguments="", timeout_ms=60000, env=None, program=None):
        """Starts the installer (or `program`) in a job with `arguments` written exactly as given
        (a Windows command line); returns the job runner's process, whose output reports."""
        command_line = f'"{wine_app.windows_path(program or self.path)}"' + (" " + arguments if arguments else "")
        # Into a file: the app the installer starts inherits the standard handles and keeps a
        # pipe open long after the report.
        output = tempfile.TemporaryFile(dir=self.s.root)
        job = subprocess.Popen([wine_app.WINE_RUN, self.s.helper("zelk_job_run"), str(timeout_ms)],
                               env={**self.s.env, "ZELK_JOB_COMMAND_LINE": command_line, **(env or {})},
                               stdout=output, stderr=subprocess.DEVNULL)
        job.output = output
        self.s.processes.append(job)
        return job

    def report(self, job, timeout=120):
        wait_exit(job, timeout)
        job.output.seek(0)
        lines = job.output.read().decode().strip().splitlines()
        check(lines, "the job runner printed nothing")
        return json.loads(lines[-1])

    def installed_as_built(self):
        return (same_bytes(self.program, self.built_program) and same_bytes(self.loader, self.built_loader)
                and os.path.getsize(self.loader) == LOADER_SIZE)


def same_bytes(a, b):
    if not (os.path.isfile(a) and os.path.isfile(b)):
        return False
    with open(a, "rb") as first, open(b, "rb") as second:
        return first.read() == second.read()


def check_box(s, text, icon="error"):
    """Reads the one visible message box, checks it and presses its OK button."""
    box = s.read_dialog("--press-ok")
    check(box["caption"] == CAPTION, f"caption {box['caption']!r}")
    check(box["text"] == text, f"text {box['text']!r}")
    check(box["icon"] == icon, f"icon {box['icon']!r}")
    check(box["pressed"] and box["closed"], f"the box did not close: {box}")


def check_no_box(s):
    result = s.wine(s.helper("zelk_dialog_reader"), "--timeout", "3000", timeout=40)
    check(result.returncode == 1, f"a message box is shown: {result.stdout}")


def install_and_see_the_app_run(s, setup):
    """A first install: both files written as built, the app started; it holds the instance port
    and shows the missing-runtime box."""
    check(not os.path.exists(setup.target), "the target folder exists before the first install")
    job = setup.run(timeout_ms=3000)
    s.wait_running()
    report = setup.report(job)
    check(report["exit_code"] == 0, f"the installer ended with {report['exit_code']}")
    # The app may start helpers of its own (the first run's shortcut): at least the two.
    check(report["processes"] >= 2 and not report["all_ended"], f"the installer did not leave the app running: {report}")
    check(setup.installed_as_built(), "the installed files are not the built program and the SDK's loader")
    box = s.read_dialog()
    check(box["text"] == MISSING_RUNTIME and box["icon"] == "warning", f"not the app's missing-runtime box: {box}")


def record_arguments(s, setup, arguments):
    """The arguments a program in the target folder was started with by the installer: the
    recording stand-in lies there as ZelkVoice.exe, running (a program that differs and is in
    use), beside the built loader. Returns them split by the standard rules, program name first."""
    os.makedirs(setup.target)
    shutil.copy2(os.path.join(s.build, "tests", "wine", "powershell.exe"), setup.program)
    shutil.copy2(setup.built_loader, setup.loader)
    stand_in = open(setup.program, "rb").read()
    first_record = os.path.join(s.root, "running.record")
    release = os.path.join(s.root, "release")
    # The stand-in started from the target folder records and then stays until `release` exists.
    running = s.start(program=setup.program, env={"ZELK_RECORD_FILE": wine_app.windows_path(first_record),
                                                  "ZELK_RECORD_WAIT": wine_app.windows_path(release)})
    wine_app.wait_until(lambda: os.path.exists(first_record), 60, "the stand-in did not start")

    record = os.path.join(s.root, "installer.record")
    report = setup.report(setup.run(arguments, env={"ZELK_RECORD_FILE": wine_app.windows_path(record)}))
    open(release, "w").close()
    wait_exit(running, 60)
    check(report == {"exit_code": 0, "processes": 2, "all_ended": True}, f"job: {report}")
    check(open(setup.program, "rb").read() == stand_in, "the program in use was replaced")
    check_no_box(s)
    check(os.path.exists(record), "the installer did not start the program in place")
    line = open(record, "rb").read().decode("utf-16-le")
    return split_command_line(line)


def split_command_line(line):
    """The standard Windows rules: the program name up to white space or inside quotes; then
    2n backslashes before a quote give n and the quote toggles quoting, 2n+1 give n and a
    literal quote, "" inside quotes is a literal quote."""
    position = 0
    if line.startswith('"'):
        end = line.find('"', 1)
        end = len(line) if end < 0 else end
        arguments = [line[1:end]]
        position = end + 1
    else:
        end = len(line)
        for i, c in enumerate(line):
            if c in " \t":
                end = i
                break
        arguments = [line[:end]]
        position = end
    while True:
        while position < len(line) and line[position] in " \t":
            position += 1
        if position >= len(line):
            return arguments
        argument, quoted = "", False
        while position < len(line) and (quoted or line[position] not in " \t"):
            backslashes = 0
            while position < len(line) and line[position] == "\\":
                backslashes += 1
                position += 1
            if position < len(line) and line[position] == '"':
                argument += "\\" * (backslashes // 2)
                if backslashes % 2:
                    argument += '"'
                elif quoted and line[position + 1:position + 2] == '"':
                    argument += '"'
                    position += 1
                else:
                    quoted = not quoted
                position += 1
            else:
                argument += "\\" * backslashes
                if position < len(line) and (quoted or line[position] not in " \t"):
                    argument += line[position]
                    position += 1
        arguments.append(argument)


# --- the tests -------------------------------------------------------------------------------

@wine_app.session(loader="real")
def first_install_writes_both_files_and_starts_the_app(s):
    install_and_see_the_app_run(s, Installer(s))


@wine_app.session(loader="real")
def an_identical_rerun_writes_nothing_and_the_started_app_hands_over(s):
    setup = Installer(s)
    install_and_see_the_app_run(s, setup)
    # The running app holds both files: the program it runs from and the loader it has loaded.
    for path in (setup.program, setup.loader):
        os.utime(path, (OLD_TIME, OLD_TIME))
    report = setup.report(setup.run("zelkvoice://pair/Tok-2"))
    check(report["exit_code"] == 0, f"the installer ended with {report['exit_code']}")
    # It started the app, which found the port taken, handed over its link and ended.
    check(report["processes"] >= 2 and report["all_ended"], f"the second app did not hand over and end: {report}")
    for path in (setup.program, setup.loader):
        check(os.path.getmtime(path) == OLD_TIME, f"{os.path.basename(path)} was written again")
    check(setup.installed_as_built(), "the files changed")
    check(wine_app.listening(wine_app.INSTANCE_PORT), "the running app is gone")


@wine_app.session(loader="real")
def a_differing_program_in_use_is_kept_and_started_with_the_arguments_intact(s):
    setup = Installer(s)
    arguments = (r'zelkvoice://pair/abc "with space" "say \"hi\"" C:\end\ "C:\dir with space\\" "" '
                 r'"back\slash" --tray')
    started = record_arguments(s, setup, arguments)
    check(started[0].lower().endswith("\\zelk\\zelkvoice.exe"), f"started {started[0]!r}")
    expected = ["zelkvoice://pair/abc", "with space", 'say "hi"', "C:\\end\\", "C:\\dir with space\\", "",
                "back\\slash", "--tray"]
    check(started[1:] == expected, f"arguments {started[1:]!r}")


@wine_app.session(loader="real")
def without_arguments_the_program_is_started_with_none(s):
    started = record_arguments(s, Installer(s), "")
    check(len(started) == 1, f"arguments {started[1:]!r}")


@wine_app.session(loader="real")
def a_differing_loader_in_use_gives_the_setup_failed_box(s):
    setup = Installer(s)
    # The built program runs from the target folder with the test double as its loader: a
    # ZelkVoice that is open, with a loader that differs from the carried one.
    os.makedirs(setup.target)
    shutil.copy2(setup.built_program, setup.program)
    double = os.path.join(s.build, "tests", "fake-webview2", "WebView2Loader.dll")
    shutil.copy2(double, setup.loader)
    s.start(program=setup.program)
    s.wait_running()
    s.wait_call("CreateCoreWebView2EnvironmentWithOptions")
    job = setup.run()
    check_box(s, SETUP_FAILED)
    report = setup.report(job)
    check(report == {"exit_code": 0, "processes": 1, "all_ended": True}, f"job: {report}")
    check(same_bytes(setup.loader, double), "the loader in use was changed")


@wine_app.session(loader="real")
def an_unwritable_target_folder_gives_the_setup_failed_box(s):
    setup = Installer(s)
    # As root, permissions stop no write: a file where the folder should be does.
    with open(setup.target, "w") as blocker:
        blocker.write("not a folder")
    job = setup.run()
    check_box(s, SETUP_FAILED)
    report = setup.report(job)
    check(report == {"exit_code": 0, "processes": 1, "all_ended": True}, f"job: {report}")
    check(open(setup.target).read() == "not a folder", "the file in the folder's place was changed")


@wine_app.session(loader="real")
def a_program_that_cannot_be_started_gives_the_start_failed_box(s):
    setup = Installer(s)
    # A folder of the program's name: it exists, cannot be written and cannot be started.
    os.makedirs(setup.program)
    job = setup.run()
    check_box(s, START_FAILED)
    report = setup.report(job)
    check(report == {"exit_code": 0, "processes": 1, "all_ended": True}, f"job: {report}")
    check(same_bytes(setup.loader, setup.built_loader), "the loader was not written before the start")


@wine_app.session(loader="real")
def a_copy_saved_as_the_program_and_started_from_there_does_nothing(s):
    setup = Installer(s)
    os.makedirs(setup.target)
    shutil.copy2(setup.path, setup.program)
    report = setup.report(setup.run(program=setup.program))
    check(report == {"exit_code": 0, "processes": 1, "all_ended": True}, f"job: {report}")
    check(sorted(os.listdir(setup.target)) == ["ZelkVoice.exe"], f"written: {os.listdir(setup.target)}")
    check(same_bytes(setup.program, setup.path), "the copy was overwritten")
    check_no_box(s)


@wine_app.session(loader="real")
def a_damaged_payload_is_not_written_and_gives_the_setup_failed_box(s):
    setup = Installer(s)
    # One bit flipped in the middle of the packed program: the stream's check fails.
    data = bytearray(open(setup.path, "rb").read())
    streams = carried_streams(bytes(data))
    check(len(streams) == 2, f"the installer carries {len(streams)} streams")
    offset, size, _ = streams[0]
    data[offset + size // 2] ^= 0x10
    with open(setup.path, "wb") as out:
        out.write(data)
    job = setup.run()
    check_box(s, SETUP_FAILED)
    report = setup.report(job)
    check(report == {"exit_code": 0, "processes": 1, "all_ended": True}, f"job: {report}")
    written = os.listdir(setup.target) if os.path.exists(setup.target) else []
    check(written == [], f"written: {written}")


def icon_file_images(path):
    """The images of an .ico file: (width, height, bits, bytes) each, in its order."""
    data = open(path, "rb").read()
    _, _, count = struct.unpack_from("<HHH", data, 0)
    images = []
    for i in range(count):
        width, height, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((width or 256, height or 256, bits, data[offset:offset + size]))
    return images


@wine_app.session(loader="real")
def the_installer_carries_the_program_icon_its_version_and_a_manifest(s):
    result = s.wine(s.helper("zelk_resource_reader"), wine_app.windows_path(os.path.join(s.build, "ZelkVoiceSetup.exe")))
    check(result.returncode == 0, f"the resources cannot be read: {result.stderr[-500:]}")
    resources = json.loads(result.stdout.strip().splitlines()[-1])
    version = app_version() + ".0"
    check(resources["file_version"] == version and resources["product_version"] == version, f"versions {resources}")
    check(resources["strings"].get("FileVersion") == version, f"strings {resources['strings']}")
    shown = [(icon["width"], icon["height"], icon["bits"], bytes.fromhex(icon["data"])) for icon in resources["icons"]]
    check(shown == icon_file_images(os.path.join(wine_app.SOURCE, "assets", "zelkvoice.ico")),
          f"not the program icon: {[image[:3] for image in shown]}")
    manifest = resources["manifest"]
    for needed in ('level="asInvoker"', "PerMonitorV2"):
        check(needed in manifest, f"the manifest lacks {needed}: {manifest}")


def app_version():
    with open(os.path.join(wine_app.SOURCE, "CMakeLists.txt")) as source:
        for line in source:
            if line.startswith("project(ZelkVoice VERSION "):
                return line.split()[2]
    raise wine_app.Failure("no project(VERSION) in CMakeLists.txt")


TESTS = [
    first_install_writes_both_files_and_starts_the_app,
    an_identical_rerun_writes_nothing_and_the_started_app_hands_over,
    a_differing_program_in_use_is_kept_and_started_with_the_arguments_intact,
    without_arguments_the_program_is_started_with_none,
    a_differing_loader_in_use_gives_the_setup_failed_box,
    an_unwritable_target_folder_gives_the_setup_failed_box,
    a_program_that_cannot_be_started_gives_the_start_failed_box,
    a_copy_saved_as_the_program_and_started_from_there_does_nothing,
    a_damaged_payload_is_not_written_and_gives_the_setup_failed_box,
    the_installer_carries_the_program_icon_its_version_and_a_manifest,
]

if __name__ == "__main__":
    wine_app.run(TESTS)
