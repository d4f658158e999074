"""The release command end to end, with a throw-away key and certificates of the test's own.

scripts/make-release.sh refuses a key whose public half the programs are not built with; with a
build that carries the throw-away key's public half and a local service origin it makes the
release folder, Authenticode-signed with a self-made CA's code-signing certificate and time-stamped
by a time-stamp server on the loopback interface (signing.py). The release is checked as Windows
and winget would see it: signatures, time stamps, the installer's payload, the manifest, the
programs' security flags; a flipped byte, an unstamped signature after the certificate's end and a
foreign CA are each refused, and without a certificate the release is made unsigned as before.
Under Wine the signed installer installs and starts the signed program, and an older build of the
app (a test build that claims version 1.0.8) running with the WebView2 test double takes the
signed program as its update. Slow: it builds zelk-release and the Windows programs, and the
release four times (the later builds are incremental).
"""
import hashlib
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

import yaml

import signing
import wine_app
from test_installer import Installer, app_version, install_and_see_the_app_run
from wine_app import check

sys.path.insert(0, os.path.join(wine_app.SOURCE, "scripts", "release"))
from carried_payloads import carried_streams  # noqa: E402

SOURCE = wine_app.SOURCE
MAKE_RELEASE = os.path.join(SOURCE, "scripts", "make-release.sh")
CHECK_RELEASE = os.path.join(SOURCE, "scripts", "check-release.sh")
RELEASE_BUILD = os.path.join(SOURCE, "build", "release-build")
PORT = 8791
TIMESTAMP_PORT = 8792
JOBS = os.environ.get("ZELK_JOBS", str(len(os.sched_getaffinity(0))))  # as make-release.sh takes it (nproc)
ORIGIN = f"http://127.0.0.1:{PORT}"
RELEASE_URL = f"{ORIGIN}/releases/{{version}}/ZelkVoiceSetup.exe"
OLD_VERSION = "1.0.8"
# The installer's own share beside its packed payloads: 64 KiB, and the payloads' decoder
# (liblzma's and the unpacking, measured: the share grew from 61,360 to 86,536 bytes with it).
SLACK = 64 * 1024 + 25 * 1024
DAY = 86400
RELEASE_FILES = [".zelk-release", "SHA256SUMS", "ZelkVoice-app.exe", "ZelkVoiceSetup.exe", "app.json", "winget"]
WINGET_FILES = ["ZelkVoice.ZelkVoice.installer.yaml", "ZelkVoice.ZelkVoice.locale.de-DE.yaml",
                "ZelkVoice.ZelkVoice.yaml"]
SECURITY_FLAGS = ("HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT")


def run(*command, cwd=None, env=None):
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True, env=env)


def build_release_tool(work):
    folder = os.path.join(work, "tool")
    for command in (["cmake", "--preset", "linux", "-S", SOURCE, "-B", folder, "-DZELK_BUILD_TESTS=OFF",
                     "-DZELK_BUILD_BENCH=OFF"],
                    ["cmake", "--build", folder, "-j", JOBS, "--target", "zelk-release"]):
        result = run(*command)
        check(result.returncode == 0, f"{command}: {result.stderr[-2000:]}")
    return os.path.join(folder, "tools", "zelk-release")


def build_old_app(work, public_key):
    folder = os.path.join(work, "old")
    for command in (["cmake", "--preset", "windows", "-S", SOURCE, "-B", folder, "-DZELK_BUILD_TESTS=OFF",
                     f"-DZELK_TEST_APP_VERSION={OLD_VERSION}", f"-DZELK_UPDATE_PUBLIC_KEY={public_key}",
                     f"-DZELK_SERVICE_ORIGIN={ORIGIN}"],
                    ["cmake", "--build", folder, "-j", JOBS, "--target", "ZelkVoice"]):
        result = run(*command)
        check(result.returncode == 0, f"{command}: {result.stderr[-2000:]}")
    return os.path.join(folder, "ZelkVoice.exe")


def serve(folder):
    handler = lambda *a: http.server.SimpleHTTPRequestHandler(*a, directory=folder)  # noqa: E731
    server = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def read(path):
    with open(path, "rb") as source:
        return source.read()


def folder_digest(folder):
    """Every file below `folder` with its SHA-256, to see that nothing in it changed."""
    found = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder)] = hashlib.sha256(read(path)).hexdigest()
    return found


def make_release(key, out, public_key, *options, env=None):
    return run("bash", MAKE_RELEASE, key, "--out", out, "--players-run", OLD_VERSION, *options, "--",
               f"-DZELK_UPDATE_PUBLIC_KEY={public_key}", f"-DZELK_SERVICE_ORIGIN={ORIGIN}",
               f"-DZELK_RELEASE_URL={RELEASE_URL}", env={**os.environ, **(env or {})})


def verify(program, ca, *options):
    """osslsigncode verify's exit code and report."""
    result = run("osslsigncode", "verify", "-CAfile", ca, *options, "-in", program)
    return result.returncode, result.stdout + result.stderr


def check_security_flags(program):
    """The PE header's DllCharacteristics: ASLR with 64-bit entropy and no executable data."""
    header = run("x86_64-w64-mingw32-objdump", "-p", program).stdout
    characteristics = header[header.index("DllCharacteristics"):].split("\n\n", 1)[0]
    missing = [flag for flag in SECURITY_FLAGS if flag not in characteristics]
    check(not missing, f"{os.path.basename(program)} lacks {missing}: {characteristics}")


def check_release_folder(release, windows_build, pki, timestamp_ca):
    names = sorted(os.listdir(release))
    check(names == RELEASE_FILES, f"release holds {names}")
    check(sorted(os.listdir(os.path.join(release, "winget"))) == WINGET_FILES, "winget/ holds other files")
    result = run("sha256sum", "-c", "SHA256SUMS", cwd=release)
    check(result.returncode == 0 and result.stdout.count(": OK") == 3, f"SHA256SUMS: {result.stdout}")
    manifest = json.loads(read(os.path.join(release, "app.json")))
    check(manifest["version"] == app_version() and len(manifest["sig"]) == 128, f"app.json {manifest}")

    program_file = os.path.join(release, "ZelkVoice-app.exe")
    setup_file = os.path.join(release, "ZelkVoiceSetup.exe")
    built_program = read(os.path.join(windows_build, "ZelkVoice.exe"))
    program = read(program_file)
    for file in (program_file, setup_file):
        status, report = verify(file, pki.path("ca.pem"), "-TSA-CAfile", timestamp_ca)
        check(status == 0 and "Timestamp Server Signature verification: ok" in report,
              f"{os.path.basename(file)} does not verify with its time stamp: {report[-1500:]}")
        check("Text description: ZelkVoice\n" in report and f"URL description: {ORIGIN}\n" in report,
              f"{os.path.basename(file)} is signed without the program's name and URL: {report[-1500:]}")
        check_security_flags(file)
    # What check-reproducible.sh compares stays provable: without its signature the released
    # program is the unsigned build byte for byte.
    unsigned = os.path.join(os.path.dirname(release), "unsigned.exe")
    result = run("osslsigncode", "remove-signature", "-in", program_file, "-out", unsigned)
    check(result.returncode == 0 and read(unsigned) == built_program,
          "ZelkVoice-app.exe without its signature is not the built program")
    setup = read(setup_file)
    loader = read(os.path.join(windows_build, "WebView2Loader.dll"))
    carried = carried_streams(setup)
    check([unpacked for _, _, unpacked in carried] == [program, loader],
          "the installer does not carry the signed program and the loader, packed, once each")

    built_setup = os.path.getsize(os.path.join(windows_build, "ZelkVoiceSetup.exe"))
    packed = sum(size for _, size, _ in carried)
    own_share = built_setup - packed
    print(f"sizes: ZelkVoice.exe {len(built_program)} unsigned, {len(program)} signed; ZelkVoiceSetup.exe "
          f"{built_setup} unsigned (carrying the signed program), {len(setup)} signed; WebView2Loader.dll "
          f"{len(loader)}; packed payloads {packed}; installer's own share {own_share} (and its signature "
          f"{len(setup) - built_setup})")
    # The share is the installer's code, measured before its own signature is added.
    check(own_share <= SLACK, f"the installer is more than its packed payloads and {SLACK} bytes")
    check_winget_manifest(release, hashlib.sha256(setup).hexdigest())


def check_winget_manifest(release, installer_sha256):
    def load(name):
        with open(os.path.join(release, "winget", name), encoding="utf-8") as source:
            return yaml.safe_load(source)

    version, locale, installer = (load(name) for name in (
        "ZelkVoice.ZelkVoice.yaml", "ZelkVoice.ZelkVoice.locale.de-DE.yaml", "ZelkVoice.ZelkVoice.installer.yaml"))
    for document, kind in ((version, "version"), (locale, "defaultLocale"), (installer, "installer")):
        check(document["PackageIdentifier"] == "ZelkVoice.ZelkVoice" and document["PackageVersion"] == app_version()
              and document["ManifestType"] == kind, f"{kind} manifest: {document}")
        major, minor, _ = (int(part) for part in document["ManifestVersion"].split("."))
        check((major, minor) >= (1, 6), f"{kind} manifest of schema {document['ManifestVersion']}")
    check(version["DefaultLocale"] == locale["PackageLocale"] == "de-DE", "the default locale is not de-DE")
    for field in ("Publisher", "PackageName", "License", "ShortDescription"):
        check(locale.get(field), f"the default-locale manifest has no {field}")
    expected = {"InstallerType": "exe", "Scope": "user", "UpgradeBehavior": "deny", "ProductCode": "ZelkVoice",
                "InstallModes": ["silent", "silentWithProgress"]}
    found = {field: installer.get(field) for field in expected}
    check(found == expected, f"installer manifest: {found}")
    switches = installer["InstallerSwitches"]
    check(switches["Silent"] and switches["SilentWithProgress"], f"switches {switches}")
    (entry,) = installer["Installers"]
    check(entry == {"Architecture": "x64", "InstallerUrl": RELEASE_URL.replace("{version}", app_version()),
                    "InstallerSha256": installer_sha256.upper()}, f"installer entry {entry}")


def check_unsigned_release(release, windows_build):
    names = sorted(os.listdir(release))
    check(names == RELEASE_FILES, f"release holds {names}")
    program = read(os.path.join(release, "ZelkVoice-app.exe"))
    check(program == read(os.path.join(windows_build, "ZelkVoice.exe")), "ZelkVoice-app.exe is not the built program")
    setup = read(os.path.join(release, "ZelkVoiceSetup.exe"))
    check(setup == read(os.path.join(windows_build, "ZelkVoiceSetup.exe"))
          and [unpacked for _, _, unpacked in carried_streams(setup)][:1] == [program],
          "the unsigned installer is not the one built around the built program")
    check_winget_manifest(release, hashlib.sha256(setup).hexdigest())


def check_refused(result, message, what):
    check(result.returncode == 1 and message in result.stderr,
          f"{what} was not refused: {result.stdout[-1500:]} {result.stderr[-1500:]}")


def check_tampering_is_refused(work, release, public_key, tool, pki):
    """One flipped byte in the signed program: osslsigncode verify fails and the release check
    refuses, even with SHA256SUMS made afresh over the changed file."""
    checks = ("--tool", tool, "--sign-ca", pki.path("ca.pem"), "--timestamp-ca", pki.path("ca.pem"), "--timestamped")
    intact = run("bash", CHECK_RELEASE, release, public_key, *checks)
    check(intact.returncode == 0, f"the release itself does not pass its check: {intact.stderr}")
    check(intact.stdout == f"check-release: {release} passes: version {app_version()}, Authenticode-signed and "
          "time-stamped\n", f"the passing check said {intact.stdout!r}")
    tampered = os.path.join(work, "tampered")
    shutil.copytree(release, tampered)
    program = os.path.join(tampered, "ZelkVoice-app.exe")
    data = bytearray(read(program))
    data[len(data) // 2] ^= 0x01
    with open(program, "wb") as out:
        out.write(data)
    subprocess.run("sha256sum ZelkVoiceSetup.exe ZelkVoice-app.exe app.json >SHA256SUMS", shell=True, cwd=tampered,
                   check=True)
    status, report = verify(program, pki.path("ca.pem"), "-TSA-CAfile", pki.path("ca.pem"))
    check(status != 0, f"osslsigncode verified a changed program: {report[-1000:]}")
    result = run("bash", CHECK_RELEASE, tampered, public_key, *checks)
    check_refused(result, "the Authenticode signature of ZelkVoice-app.exe does not verify", "a flipped byte")


def check_signature_lifetimes(stamped, unstamped, pki):
    """After the certificate's end a time-stamped signature still verifies (at the time of its
    stamp); one without a stamp does not."""
    later = str(pki.not_after("codesign") + 2 * DAY)
    status, report = verify(stamped, pki.path("ca.pem"), "-TSA-CAfile", pki.path("ca.pem"), "-time", later)
    check(status == 0, f"a time-stamped signature does not verify after the certificate's end: {report[-1500:]}")
    status, report = verify(unstamped, pki.path("ca.pem"))
    check(status == 0, f"the unstamped signature does not verify now: {report[-1500:]}")
    status, report = verify(unstamped, pki.path("ca.pem"), "-time", later)
    check(status != 0, f"an unstamped signature verifies after the certificate's end: {report[-1500:]}")


def install_signed_release(build, release):
    """The existing first-install case, with the signed installer: it writes the signed program."""
    session = wine_app.WineSession("release-install", build)
    try:
        setup = Installer(session)
        shutil.copy2(os.path.join(release, "ZelkVoiceSetup.exe"), setup.path)
        setup.built_program = os.path.join(release, "ZelkVoice-app.exe")
        install_and_see_the_app_run(session, setup)
    except BaseException:
        session.close(keep=True)
        raise
    session.close(keep=False)


def update_to_signed_release(build, release, old_program):
    """An older app under Wine takes the signed program as its update (Ed25519 over its bytes)."""
    server = serve(release)
    session = wine_app.WineSession("release", build)
    try:
        shutil.copy2(old_program, session.program)
        session.start()
        session.wait_running()
        # The updater looks 20 s after start; then it downloads, verifies, swaps and tells the page.
        hook = f"window.zelkUpdated&&window.zelkUpdated('{app_version()}')"
        session.wait_call("ICoreWebView2.ExecuteScript", timeout=120, where=lambda call: call["args"][0] == hook)
        check(read(session.program) == read(os.path.join(release, "ZelkVoice-app.exe")),
              "the program file is not the released one")
        check(read(os.path.join(session.app_dir, "ZelkVoice.old")) == read(old_program),
              "the old program was not kept as ZelkVoice.old")
    except BaseException:
        session.close(keep=True)
        raise
    finally:
        server.shutdown()
    session.close(keep=False)


def main():
    build = os.path.abspath(sys.argv[sys.argv.index("--build") + 1])
    work = tempfile.mkdtemp(prefix="zelk-release-test-")
    stamps = None
    ok = False
    try:
        tool = build_release_tool(work)
        key = os.path.join(work, "throw-away.key")
        public_key = run(tool, "keygen", key).stdout.strip()
        check(len(public_key) == 64, f"keygen printed {public_key!r}")

        # The programs as configured by default carry the release key's public half, not this one.
        refused_out = os.path.join(work, "refused")
        refused = run("bash", MAKE_RELEASE, key, "--out", refused_out)
        check(refused.returncode != 0 and "is not the ZELK_UPDATE_PUBLIC_KEY" in refused.stderr,
              f"a release with a foreign key was not refused: {refused.stdout[-1000:]} {refused.stderr[-1000:]}")
        check(not os.path.exists(refused_out), "a refused release left a folder")

        pki = signing.Pki(os.path.join(work, "pki"))
        stamps = signing.TimestampServer(pki, TIMESTAMP_PORT)
        release = os.path.join(work, "release")
        made = make_release(key, release, public_key, "--sign-pkcs12", pki.path("codesign.p12"),
                            "--sign-ca", pki.path("ca.pem"), "--timestamp", stamps.url,
                            "--timestamp-ca", pki.path("ca.pem"), env={"ZELK_SIGN_PASSWORD": signing.PASSWORD})
        check(made.returncode == 0, f"make-release failed: {made.stdout[-2000:]} {made.stderr[-2000:]}")
        print(made.stdout.strip())
        check(signing.PASSWORD not in made.stdout + made.stderr, "make-release printed the password")
        check(stamps.stamps == 2, f"the time-stamp server gave {stamps.stamps} stamps, not one a program")
        windows_build = os.path.join(RELEASE_BUILD, "windows")
        check_release_folder(release, windows_build, pki, pki.path("ca.pem"))
        check_tampering_is_refused(work, release, public_key, tool, pki)

        # Signed with a certificate file and its key, checked against the certificate's own chain,
        # without a time stamp: the script says that such a signature ends with the certificate.
        chain = pki.path("codesign-chain.pem")
        with open(chain, "wb") as out:
            out.write(read(pki.path("codesign.pem")) + read(pki.path("ca.pem")))
        unstamped_release = os.path.join(work, "unstamped")
        made = make_release(key, unstamped_release, public_key, "--sign-cert", chain,
                            "--sign-key", pki.path("codesign.key"))
        check(made.returncode == 0, f"make-release without a time stamp failed: {made.stderr[-2000:]}")
        check("no --timestamp: the signatures carry no time stamp and expire with the certificate" in made.stdout and
              "checked against the certificate's own chain" in made.stdout, f"make-release said {made.stdout}")
        print("without a time stamp: " + "; ".join(line for line in made.stdout.splitlines() if "bytes built" in line))
        check_signature_lifetimes(os.path.join(release, "ZelkVoice-app.exe"),
                                  os.path.join(unstamped_release, "ZelkVoice-app.exe"), pki)

        # Without a certificate the release is made unsigned, as before signing existed, and it
        # replaces the earlier release in its folder.
        made = make_release(key, unstamped_release, public_key)
        check(made.returncode == 0, f"an unsigned make-release failed: {made.stderr[-2000:]}")
        check("the programs are not Authenticode-signed" in made.stdout, f"make-release said {made.stdout}")
        check_unsigned_release(unstamped_release, windows_build)

        # A CA that signed nothing of this: the signatures do not verify and the earlier release
        # in the folder stays as it was.
        before = folder_digest(release)
        refused = make_release(key, release, public_key, "--sign-pkcs12", pki.path("codesign.p12"),
                               "--sign-ca", pki.path("foreign-ca.pem"), env={"ZELK_SIGN_PASSWORD": signing.PASSWORD})
        check_refused(refused, "the release is not written", "a foreign CA")
        check(folder_digest(release) == before, "a refused release changed the folder")

        install_signed_release(build, release)
        update_to_signed_release(build, release, build_old_app(work, public_key))
        ok = True
    except Exception:
        import traceback
        traceback.print_exc()
    finally:
        if stamps:
            stamps.close()
        if ok:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"kept for a look: {work}")
    print("ok   release end to end" if ok else "FAIL release end to end", flush=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
