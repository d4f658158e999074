"""make-release.sh's --out folder: it writes only into a folder that is missing, empty or holds an
earlier release of its own, and refuses every other folder in one line before it builds anything,
leaving the secret key and every other file as they were.

The refusals run the script itself (they come before the first build, so they are quick); the
folders it accepts are asked of its folder check directly, as accepting one means a whole build.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

import wine_app
from wine_app import check

SOURCE = wine_app.SOURCE
MAKE_RELEASE = os.path.join(SOURCE, "scripts", "make-release.sh")
OUT_FOLDER = os.path.join(SOURCE, "scripts", "release", "out-folder.sh")
DEFAULT_OUT = os.path.join(SOURCE, "build", "release")
WINGET_FILES = ("ZelkVoice.ZelkVoice.yaml", "ZelkVoice.ZelkVoice.installer.yaml",
                "ZelkVoice.ZelkVoice.locale.de-DE.yaml")


def write(path, text="x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)


def earlier_release(folder, version="1.0.8"):
    """A folder as an earlier run of the script left it."""
    write(os.path.join(folder, ".zelk-release"), "made by scripts/make-release.sh\n")
    for name in ("ZelkVoiceSetup.exe", "ZelkVoice-app.exe", "app.json", "SHA256SUMS"):
        write(os.path.join(folder, name), f"{name} {version}")
    for name in WINGET_FILES:
        write(os.path.join(folder, "winget", name), f"{name} {version}")
    return folder


def snapshot(root):
    """Every entry below `root` (links as their targets' names) with its content's SHA-256."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                found[path] = "-> " + os.readlink(path)
            elif os.path.isfile(path):
                with open(path, "rb") as source:
                    found[path] = hashlib.sha256(source.read()).hexdigest()
            else:
                found[path] = "folder"
    return found


# Each row: a name, what to lay out in the work folder (returns the --out value), and the words of
# the one line the script must refuse with. `work/keys/secret.key` is the release key of every row.
def out_is_the_key_folder(work):
    return os.path.join(work, "keys")


def out_is_above_the_key_folder(work):
    return work


def out_is_a_link_to_the_key_folder(work):
    os.symlink(os.path.join(work, "keys"), os.path.join(work, "link"))
    return os.path.join(work, "link")


def out_holds_unrelated_files(work):
    write(os.path.join(work, "notes", "todo.txt"))
    return os.path.join(work, "notes")


def out_holds_an_earlier_release_and_more(work):
    write(os.path.join(earlier_release(os.path.join(work, "release")), "notes.txt"))
    return os.path.join(work, "release")


def out_holds_a_release_with_a_link_to_the_key(work):
    release = earlier_release(os.path.join(work, "release"))
    os.remove(os.path.join(release, "app.json"))
    os.symlink(os.path.join(work, "keys", "secret.key"), os.path.join(release, "app.json"))
    return release


def out_holds_a_release_with_more_in_its_winget_folder(work):
    write(os.path.join(earlier_release(os.path.join(work, "release")), "winget", "other.yaml"))
    return os.path.join(work, "release")


def out_holds_a_release_with_a_folder_for_a_file(work):
    release = earlier_release(os.path.join(work, "release"))
    os.remove(os.path.join(release, "app.json"))
    write(os.path.join(release, "app.json", "kept.txt"))
    return release


def out_is_a_file(work):
    write(os.path.join(work, "file"))
    return os.path.join(work, "file")


def out_is_the_source_tree(work):
    return SOURCE


def out_is_above_the_source_tree(work):
    return os.path.dirname(SOURCE)


def out_is_the_root_folder(work):
    return "/"


def out_is_a_source_folder(work):
    return os.path.join(SOURCE, "docs")


def out_is_the_release_builds(work):
    return os.path.join(SOURCE, "build", "release-build")


def out_is_the_default_spelled_with_dots(work):
    return os.path.join(SOURCE, "build", "release", "..", "linux")


REFUSALS = [
    (out_is_the_key_folder, "holds the secret key"),
    (out_is_above_the_key_folder, "holds the secret key"),
    (out_is_a_link_to_the_key_folder, "holds the secret key"),
    (out_holds_unrelated_files, "is not empty and holds no earlier release"),
    (out_holds_an_earlier_release_and_more, "notes.txt is not a release file"),
    (out_holds_a_release_with_a_link_to_the_key, "app.json is a link"),
    (out_holds_a_release_with_more_in_its_winget_folder, "other.yaml is not a release file"),
    (out_holds_a_release_with_a_folder_for_a_file, "app.json is not a release file"),
    (out_is_a_file, "is not a folder"),
    (out_is_the_source_tree, "holds the source tree"),
    (out_is_above_the_source_tree, "holds the source tree"),
    (out_is_the_root_folder, "holds the source tree"),
    (out_is_a_source_folder, "lies inside the source tree"),
    (out_is_the_release_builds, "lies inside the source tree"),
    (out_is_the_default_spelled_with_dots, "lies inside the source tree"),
]


def refusals_leave_everything_in_place(work):
    failures = []
    for layout, words in REFUSALS:
        case = os.path.join(work, layout.__name__)
        write(os.path.join(case, "keys", "secret.key"), "the release key\n")
        out = layout(case)
        before = snapshot(case)
        result = subprocess.run(["bash", MAKE_RELEASE, os.path.join(case, "keys", "secret.key"), "--out", out],
                                capture_output=True, text=True, timeout=60)
        lines = result.stderr.splitlines()
        if not (result.returncode == 1 and len(lines) == 1 and words in lines[0] and not result.stdout):
            failures.append(f"{layout.__name__}: exit {result.returncode}, said {result.stdout!r} {result.stderr!r}")
        elif snapshot(case) != before:
            failures.append(f"{layout.__name__}: the refusal changed the folder")
        else:
            print(f"ok   {layout.__name__}: {lines[0]}")
    check(not failures, "\n".join(failures))


def a_signing_key_inside_out_is_refused_too(work):
    """The PKCS#12 file is a secret as well: an --out that holds it is refused."""
    write(os.path.join(work, "keys", "secret.key"), "the release key\n")
    write(os.path.join(work, "signing", "codesign.p12"), "the signing key\n")
    before = snapshot(work)
    result = subprocess.run(["bash", MAKE_RELEASE, os.path.join(work, "keys", "secret.key"), "--out",
                             os.path.join(work, "signing"), "--sign-pkcs12", os.path.join(work, "signing", "codesign.p12")],
                            capture_output=True, text=True, timeout=60, env={**os.environ, "ZELK_SIGN_PASSWORD": "x"})
    check(result.returncode == 1 and "holds the secret key" in result.stderr and "codesign.p12" in result.stderr,
          f"exit {result.returncode}: {result.stderr!r}")
    check(snapshot(work) == before, "the refusal changed the folder")


def folder_problem(out, key):
    result = subprocess.run(["bash", "-c", '. "$1"; release_out_problem "$2" "$3" "$4" "$5"', "check", OUT_FOLDER,
                             out, SOURCE, DEFAULT_OUT, key], capture_output=True, text=True, check=True)
    return result.stdout.strip()


def missing_empty_earlier_and_default_folders_are_taken(work):
    key = os.path.join(work, "keys", "secret.key")
    write(key)
    os.makedirs(os.path.join(work, "empty"))
    cases = {
        "missing": os.path.join(work, "missing", "release"),
        "empty": os.path.join(work, "empty"),
        "earlier release": earlier_release(os.path.join(work, "earlier")),
        "the default build/release": DEFAULT_OUT,
    }
    problems = {name: folder_problem(out, key) for name, out in cases.items()}
    check(all(problem == "" for problem in problems.values()), f"refused: {problems}")


def a_new_release_replaces_the_earlier_one_whole(work):
    out = earlier_release(os.path.join(work, "out"), "1.0.8")
    stage = earlier_release(os.path.join(work, "stage"), "1.0.9")
    subprocess.run(["bash", "-c", '. "$1"; release_out_replace "$2" "$3"', "replace", OUT_FOLDER, stage, out],
                   check=True)
    relative = lambda found, root: {os.path.relpath(path, root): value for path, value in found.items()}  # noqa: E731
    check(relative(snapshot(out), out) == relative(snapshot(stage), stage), "the folder is not the new release")


TESTS = [refusals_leave_everything_in_place, a_signing_key_inside_out_is_refused_too,
         missing_empty_earlier_and_default_folders_are_taken, a_new_release_replaces_the_earlier_one_whole]


def main():
    names = [argument for argument in sys.argv[1:] if not argument.startswith("--")]
    failed = 0
    for test in TESTS:
        if names and test.__name__ not in names:
            continue
        work = tempfile.mkdtemp(prefix="zelk-release-out-")
        try:
            test(work)
            print(f"ok   {test.__name__}", flush=True)
        except Exception as error:  # noqa: BLE001  (reported, then the next test runs)
            failed += 1
            print(f"FAIL {test.__name__}: {error}", flush=True)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
