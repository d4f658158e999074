"""The release command end to end, with a throw-away key instead of the release key.

scripts/make-release.sh refuses a key whose public half the programs are not built with; with a
build that carries the throw-away key's public half and a local service origin it makes the
release folder. That folder is then served on the origin, and an older build of the app (a test
build that claims version 1.0.8) running under Wine with the WebView2 test double takes the new
version: its program file is swapped for ZelkVoice-app.exe and the page's zelkUpdated hook is
called. Slow: it builds zelk-release and the Windows programs twice.
"""
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

import wine_app
from test_installer import app_version
from wine_app import check

SOURCE = wine_app.SOURCE
MAKE_RELEASE = os.path.join(SOURCE, "scripts", "make-release.sh")
PORT = 8791
JOBS = os.environ.get("ZELK_JOBS", str(len(os.sched_getaffinity(0))))  # as make-release.sh takes it (nproc)
ORIGIN = f"http://127.0.0.1:{PORT}"
OLD_VERSION = "1.0.8"
SLACK = 64 * 1024  # the installer's own share beside its payloads


def run(*command, cwd=None):
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True)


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


def check_release_folder(release, windows_build):
    names = sorted(os.listdir(release))
    check(names == ["SHA256SUMS", "ZelkVoice-app.exe", "ZelkVoiceSetup.exe", "app.json"], f"release holds {names}")
    result = run("sha256sum", "-c", "SHA256SUMS", cwd=release)
    check(result.returncode == 0 and result.stdout.count(": OK") == 3, f"SHA256SUMS: {result.stdout}")
    manifest = json.loads(read(os.path.join(release, "app.json")))
    check(manifest["version"] == app_version() and len(manifest["sig"]) == 128, f"app.json {manifest}")
    program = read(os.path.join(release, "ZelkVoice-app.exe"))
    check(program == read(os.path.join(windows_build, "ZelkVoice.exe")), "ZelkVoice-app.exe is not the built program")
    setup = os.path.getsize(os.path.join(release, "ZelkVoiceSetup.exe"))
    loader = os.path.getsize(os.path.join(windows_build, "WebView2Loader.dll"))
    print(f"sizes: ZelkVoiceSetup.exe {setup}, ZelkVoice.exe {len(program)}, WebView2Loader.dll {loader}, "
          f"installer's own share {setup - len(program) - loader}")
    check(setup <= len(program) + loader + SLACK, "the installer is more than its payloads and 64 KiB")


def main():
    build = os.path.abspath(sys.argv[sys.argv.index("--build") + 1])
    work = tempfile.mkdtemp(prefix="zelk-release-test-")
    session = None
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

        release = os.path.join(work, "release")
        made = run("bash", MAKE_RELEASE, key, "--out", release, "--players-run", OLD_VERSION, "--",
                   f"-DZELK_UPDATE_PUBLIC_KEY={public_key}", f"-DZELK_SERVICE_ORIGIN={ORIGIN}")
        check(made.returncode == 0, f"make-release failed: {made.stdout[-2000:]} {made.stderr[-2000:]}")
        check_release_folder(release, os.path.join(SOURCE, "build", "release-build", "windows"))

        old_program = build_old_app(work, public_key)
        server = serve(release)
        session = wine_app.WineSession("release", build)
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
        server.shutdown()
        ok = True
    except Exception:
        import traceback
        traceback.print_exc()
    finally:
        if session:
            session.close(keep=not ok)
        if ok:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"kept for a look: {work}")
    print("ok   release end to end" if ok else "FAIL release end to end", flush=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
