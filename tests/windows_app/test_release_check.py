"""scripts/check-release.sh says why: each way a release folder's Authenticode check fails gives its
own line with osslsigncode's reason, and a release that passes gets one line with its folder,
version and signatures. Both release scripts print their whole usage for --help.

The folders are laid out here from the built programs, with a throw-away key and the self-made
certificates of signing.py (a time-stamp server on the loopback interface); nothing is built but
zelk-release.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import signing
import wine_app
from test_installer import app_version
from test_release import build_release_tool, run
from wine_app import check

SOURCE = wine_app.SOURCE
CHECK_RELEASE = os.path.join(SOURCE, "scripts", "check-release.sh")
MAKE_RELEASE = os.path.join(SOURCE, "scripts", "make-release.sh")
TIMESTAMP_PORT = 8793
PLAYERS_RUN = "1.0.8"
WINGET = {
    "ZelkVoice.ZelkVoice.yaml": "PackageVersion: {version}\n",
    "ZelkVoice.ZelkVoice.locale.de-DE.yaml": "PackageVersion: {version}\n",
    "ZelkVoice.ZelkVoice.installer.yaml": "PackageVersion: {version}\nInstallers:\n- Architecture: x64\n  InstallerSha256: {sha256}\n",
}


def read(path):
    with open(path, "rb") as source:
        return source.read()


def osslsigncode(*arguments):
    result = run("osslsigncode", *arguments)
    check(result.returncode == 0, f"osslsigncode {arguments[0]}: {result.stdout[-500:]} {result.stderr[-500:]}")


class Releases:
    """Release folders around the built programs, signed or not as a case wants."""

    def __init__(self, work, build):
        self.work = work
        self.build = build
        self.tool = build_release_tool(work)
        self.key = os.path.join(work, "throw-away.key")
        self.public_key = run(self.tool, "keygen", self.key).stdout.strip()
        self.pki = signing.Pki(os.path.join(work, "pki"))
        self.stamps = signing.TimestampServer(self.pki, TIMESTAMP_PORT)
        self.count = 0

    def signed(self, name, stamped, program="ZelkVoice.exe"):
        out = os.path.join(self.work, name)
        command = ["sign", "-certs", self.pki.path("codesign.pem"), "-key", self.pki.path("codesign.key"),
                   "-h", "sha256", "-n", "ZelkVoice"]
        if stamped:
            command += ["-ts", self.stamps.url]
        osslsigncode(*command, "-in", os.path.join(self.build, program), "-out", out)
        return out

    def folder(self, program=None, flip=False, setup=None):
        """A release of `program` (default: the built, unsigned ZelkVoice.exe) beside `setup`
        (default: the built installer), with its manifest, sums and winget files; `flip` changes
        one byte of the program after signing."""
        self.count += 1
        folder = os.path.join(self.work, f"release-{self.count}")
        os.makedirs(os.path.join(folder, "winget"))
        shutil.copy2(program or os.path.join(self.build, "ZelkVoice.exe"), os.path.join(folder, "ZelkVoice-app.exe"))
        shutil.copy2(setup or os.path.join(self.build, "ZelkVoiceSetup.exe"), os.path.join(folder, "ZelkVoiceSetup.exe"))
        check(run(self.tool, "sign", self.key, os.path.join(folder, "ZelkVoice-app.exe"), app_version(),
                  os.path.join(folder, "app.json")).returncode == 0, "zelk-release sign failed")
        if flip:
            data = bytearray(read(os.path.join(folder, "ZelkVoice-app.exe")))
            data[len(data) // 2] ^= 0x01
            with open(os.path.join(folder, "ZelkVoice-app.exe"), "wb") as out:
                out.write(data)
        sha256 = run("sha256sum", os.path.join(folder, "ZelkVoiceSetup.exe")).stdout.split()[0]
        for name, text in WINGET.items():
            with open(os.path.join(folder, "winget", name), "w") as out:
                out.write(text.format(version=app_version(), sha256=sha256))
        subprocess.run("sha256sum ZelkVoiceSetup.exe ZelkVoice-app.exe app.json >SHA256SUMS", shell=True, cwd=folder,
                       check=True)
        return folder

    def check_release(self, folder, *options):
        return run("bash", CHECK_RELEASE, folder, self.public_key, "--players-run", PLAYERS_RUN, "--tool", self.tool,
                   *options)


def osslsigncode_report(program, *options):
    result = run("osslsigncode", "verify", *options, "-in", program)
    return result.stdout + result.stderr


def failures_say_why(releases):
    ca, foreign = releases.pki.path("ca.pem"), releases.pki.path("foreign-ca.pem")
    unstamped = releases.signed("unstamped.exe", stamped=False)
    stamped = releases.signed("stamped.exe", stamped=True)
    # (what, program, flipped, options, the line; osslsigncode's own report must hold its reason)
    cases = [
        ("unsigned", None, False, ["--sign-ca", ca],
         "ZelkVoice-app.exe carries no Authenticode signature", None),
        ("changed after signing", unstamped, True, ["--sign-ca", ca],
         "the Authenticode signature of ZelkVoice-app.exe does not verify: message digest MISMATCH", "MISMATCH"),
        ("a CA that signed nothing of it", unstamped, False, ["--sign-ca", foreign],
         "the Authenticode signature of ZelkVoice-app.exe does not verify: ", ["-CAfile", foreign]),
        ("no time stamp", unstamped, False, ["--sign-ca", ca, "--timestamped"],
         "the Authenticode signature of ZelkVoice-app.exe does not verify with its time stamp: "
         "Timestamp is not available", None),
        ("a time stamp of a foreign authority", stamped, False,
         ["--sign-ca", ca, "--timestamp-ca", foreign, "--timestamped"],
         "the Authenticode signature of ZelkVoice-app.exe does not verify with its time stamp: ",
         ["-CAfile", ca, "-TSA-CAfile", foreign]),
    ]
    for what, program, flip, options, line, report_options in cases:
        folder = releases.folder(program, flip)
        result = releases.check_release(folder, *options)
        said = result.stderr.strip()
        check(result.returncode == 1 and said.startswith("check-release: " + line) and "\n" not in said,
              f"{what}: exit code {result.returncode}, said {said!r} {result.stdout!r}")
        if isinstance(report_options, list):
            # The reason after the colon is osslsigncode's own, word for word.
            reason = said[len("check-release: " + line):]
            report = osslsigncode_report(os.path.join(folder, "ZelkVoice-app.exe"), *report_options)
            check(reason and reason in report, f"{what}: the reason {reason!r} is not in osslsigncode's {report!r}")


def a_release_that_passes_says_so_in_one_line(releases):
    ca = releases.pki.path("ca.pem")
    folder = releases.folder()
    result = releases.check_release(folder)
    check(result.returncode == 0 and result.stderr == "", f"exit code {result.returncode}: {result.stderr!r}")
    check(result.stdout == f"check-release: {folder} passes: version {app_version()} (an update from {PLAYERS_RUN}), "
          "unsigned\n", f"said {result.stdout!r}")
    # Both programs signed and stamped: the signatures pass, and the next check speaks (the built
    # installer carries the unsigned program). A whole signed release is windows_app_release's.
    folder = releases.folder(releases.signed("stamped-2.exe", stamped=True),
                             setup=releases.signed("setup.exe", stamped=True, program="ZelkVoiceSetup.exe"))
    result = releases.check_release(folder, "--sign-ca", ca, "--timestamp-ca", ca, "--timestamped")
    check(result.returncode == 1 and
          result.stderr == "check-release: ZelkVoiceSetup.exe does not carry ZelkVoice-app.exe byte for byte, once\n",
          f"a signed program: exit code {result.returncode}, said {result.stderr!r}")


def help_prints_the_whole_usage():
    for script, options, also in (
            (CHECK_RELEASE, ["--players-run", "--tool", "--sign-ca", "--timestamp-ca", "--timestamped"], []),
            (MAKE_RELEASE, ["--players-run", "--out", "--sign-pkcs12", "--sign-cert", "--sign-key", "--sign-ca",
                            "--timestamp", "--timestamp-ca"], ["ZELK_SIGN_PASSWORD", "ZELK_JOBS"])):
        result = run("bash", script, "--help")
        name = os.path.basename(script)
        check(result.returncode == 0 and result.stderr == "", f"{name} --help: {result.returncode} {result.stderr!r}")
        text = result.stdout
        check(text.startswith(f"Usage: scripts/{name} "), f"{name} --help begins {text[:80]!r}")
        # Every option the script's parser knows, each in the list of options.
        parsed = set()
        with open(script, encoding="utf-8") as source:
            for line in source:
                pattern = re.match(r"^\s*(--[a-z0-9-]+(?: \| --[a-z0-9-]+)*)\)", line)
                if pattern:
                    parsed |= set(pattern.group(1).split(" | "))
        check(parsed >= set(options) | {"--help"}, f"{name}: the parser knows {sorted(parsed)}")
        for option in sorted(parsed):
            check(re.search(rf"^  (?:--[^\n]*? )?{re.escape(option)}\b", text, re.MULTILINE),
                  f"{name} --help does not explain {option}")
        for variable in also:
            check(re.search(rf"^  {variable}\b", text, re.MULTILINE), f"{name} --help does not explain {variable}")
        check("\nExamples:\n" in text and "\nEnvironment" in text, f"{name} --help has no examples or environment")


def main():
    build = os.path.abspath(sys.argv[sys.argv.index("--build") + 1])
    help_prints_the_whole_usage()
    work = tempfile.mkdtemp(prefix="zelk-release-check-")
    releases = None
    ok = False
    try:
        releases = Releases(work, build)
        failures_say_why(releases)
        a_release_that_passes_says_so_in_one_line(releases)
        ok = True
    finally:
        if releases is not None:
            releases.stamps.close()
        if ok:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"kept for a look: {work}")
    print("release check: every case said why")


if __name__ == "__main__":
    main()
