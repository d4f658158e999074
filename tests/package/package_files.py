"""The package the package tests check: found in the folder build-package.sh made, and unpacked."""
import glob
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))

from harness import check  # noqa: E402  (found through the path above)

# What project(VERSION) says; ctest hands it over so that no test writes it again.
VERSION = os.environ["ZELK_PACKAGE_VERSION"]
PACKAGE_NAME = f"zelkvoice_{VERSION}_amd64.deb"


def package_path(build_dir):
    made = sorted(os.path.basename(path) for path in glob.glob(os.path.join(build_dir, "zelkvoice_*.deb")))
    check(made == [PACKAGE_NAME], f"expected only {PACKAGE_NAME} in {build_dir}, found {made!r}")
    return os.path.join(build_dir, PACKAGE_NAME)


def unpack(package, root):
    """Unpacks the files of the package below `root`, as dpkg would below /."""
    subprocess.run(["dpkg-deb", "-x", package, root], check=True)


def desktop_entry(path):
    """The keys of the [Desktop Entry] group (the only group our entries have)."""
    keys = {}
    with open(path, encoding="utf-8") as source:
        for line in source:
            line = line.rstrip("\n")
            if "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                keys[key] = value
    return keys
