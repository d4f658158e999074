#!/usr/bin/env python3
"""The Debian package as dpkg and lintian see it: its files, their owners and modes, its control
fields, its launcher and icons, the papers Debian asks for, and a stripped program."""
import atexit
import glob
import gzip
import os
import re
import shutil
import struct
import subprocess
import tempfile

import package_files
from package_files import VERSION, check
import harness
from harness import Session, run

ICON_SIZES = (16, 32, 48, 64, 256)
PROGRAM = "usr/bin/zelkvoice"
WINDOW_LIBRARY = "usr/lib/zelkvoice/window/zelkvoice-window.so"
WEB_EXTENSION = "usr/lib/zelkvoice/web-extension/zelkvoice-web-extension.so"
LAUNCHER = "usr/share/applications/ZelkVoice.desktop"
CHANGELOG = "usr/share/doc/zelkvoice/changelog.gz"
COPYRIGHT = "usr/share/doc/zelkvoice/copyright"
MANUAL_PAGES = ("usr/share/man/man1/zelkvoice.1.gz", "usr/share/man/de/man1/zelkvoice.1.gz")
PORT_RESERVATION = "etc/sysctl.d/50-zelkvoice.conf"
# Every file of the package and its mode; folders are all drwxr-xr-x.
EXPECTED_FILES = {
    PROGRAM: "-rwxr-xr-x",
    WINDOW_LIBRARY: "-rw-r--r--",
    WEB_EXTENSION: "-rw-r--r--",
    LAUNCHER: "-rw-r--r--",
    PORT_RESERVATION: "-rw-r--r--",
    COPYRIGHT: "-rw-r--r--",
    CHANGELOG: "-rw-r--r--",
    **{page: "-rw-r--r--" for page in MANUAL_PAGES},
    **{f"usr/share/icons/hicolor/{size}x{size}/apps/zelkvoice.png": "-rw-r--r--" for size in ICON_SIZES},
}

unpacked = tempfile.mkdtemp(prefix="zelk-package-")
atexit.register(shutil.rmtree, unpacked, True)


def package(s):
    return package_files.package_path(s.build_dir)


def listing(s):
    """path -> (mode, owner) for every entry of the package's data archive."""
    text = subprocess.run(["dpkg-deb", "--contents", package(s)], capture_output=True, text=True, check=True).stdout
    entries = {}
    for line in text.splitlines():
        mode, owner, _size, _day, _time, path = line.split(None, 5)
        entries[path.removeprefix("./").rstrip("/")] = (mode, owner)
    return entries


def the_package_holds_the_listed_files_owned_by_root(s):
    entries = listing(s)
    files = {path: mode for path, (mode, _) in entries.items() if not mode.startswith("d")}
    check(files == EXPECTED_FILES, f"files and modes: {files!r}")
    folders = {path: mode for path, (mode, _) in entries.items() if mode.startswith("d")}
    check(set(folders.values()) == {"drwxr-xr-x"}, f"folder modes: {folders!r}")
    owners = {owner for _, owner in entries.values()}
    check(owners == {"root/root"}, f"owners: {owners!r}")


def control(s, field):
    return subprocess.run(["dpkg-deb", "--field", package(s), field], capture_output=True, text=True,
                          check=True).stdout.strip()


def the_control_fields_name_the_version_and_the_libraries_found(s):
    check(control(s, "Package") == "zelkvoice", control(s, "Package"))
    check(control(s, "Version") == VERSION, control(s, "Version"))
    check(control(s, "Architecture") == "amd64", control(s, "Architecture"))
    # dpkg-shlibdeps names the packages of the libraries the program links, each with a version.
    depends = {item.split(" ")[0]: item for item in control(s, "Depends").split(", ")}
    for library in ("libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libsodium23", "libcurl4", "libx11-6"):
        check(library in depends, f"{library} missing from Depends: {depends!r}")
    check("(>=" in depends["libc6"], depends["libc6"])
    description = control(s, "Description").splitlines()
    separators = [line for line in description[1:] if line.strip() == "."]
    check(len(description) > 2 and len(separators) == 1,
          f"a synopsis and two paragraphs (German, English) expected: {description!r}")


def png_size(path):
    with open(path, "rb") as source:
        head = source.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG file")
    return struct.unpack(">II", head[16:24])


def the_launcher_is_valid_opens_links_and_finds_its_icons(s):
    package_files.unpack(package(s), unpacked)
    launcher = os.path.join(unpacked, LAUNCHER)
    result = subprocess.run(["desktop-file-validate", launcher], capture_output=True, text=True)
    check(result.returncode == 0 and not result.stdout.strip(), result.stdout + result.stderr)
    entry = package_files.desktop_entry(launcher)
    check(entry["Exec"] == "/usr/bin/zelkvoice %u", entry["Exec"])
    check("x-scheme-handler/zelkvoice" in entry["MimeType"].split(";"), entry["MimeType"])
    for size in ICON_SIZES:
        icon = os.path.join(unpacked, f"usr/share/icons/hicolor/{size}x{size}/apps/{entry['Icon']}.png")
        check(png_size(icon) == (size, size), f"{icon} is {png_size(icon)}")


def gzip_without_name_or_time(path):
    """The text of a gzip file made by gzip -n: no file name and no time stamp in its header."""
    with open(path, "rb") as source:
        data = source.read()
    flags, mtime = data[3], struct.unpack("<I", data[4:8])[0]
    check(flags & 0x08 == 0 and mtime == 0, f"{path} keeps a file name or a time stamp")
    return gzip.decompress(data).decode("utf-8")


def the_papers_are_in_debian_form(s):
    package_files.unpack(package(s), unpacked)
    with open(os.path.join(unpacked, COPYRIGHT), encoding="utf-8") as source:
        first = source.readline().strip()
    check(first == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/", first)
    changelog = gzip_without_name_or_time(os.path.join(unpacked, CHANGELOG))
    check(changelog.startswith(f"zelkvoice ({VERSION}) "), changelog.splitlines()[0])
    for page in MANUAL_PAGES:
        text = gzip_without_name_or_time(os.path.join(unpacked, page))
        check(text.startswith(".TH ZELKVOICE 1 ") and f'"ZelkVoice {VERSION}"' in text.splitlines()[0],
              f"{page}: {text.splitlines()[0]}")


def the_program_is_stripped(s):
    package_files.unpack(package(s), unpacked)
    for binary in (PROGRAM, WINDOW_LIBRARY):
        sections = subprocess.run(["readelf", "--section-headers", "--wide", os.path.join(unpacked, binary)],
                                  capture_output=True, text=True, check=True).stdout
        check(".text" in sections, sections)
        for kept in (".symtab", ".debug_info", ".debug_line"):
            check(kept not in sections, f"{binary} keeps {kept}")


def readelf(*arguments):
    return subprocess.run(["readelf", "--wide", *arguments], capture_output=True, text=True, check=True).stdout


def the_program_and_its_web_extension_are_hardened(s):
    """What Debian's hardening flags leave in a binary: a read-only GOT resolved at load time
    (GNU_RELRO and BIND_NOW), stack canaries, and for the program PIE and, with its window
    library, fortified calls."""
    package_files.unpack(package(s), unpacked)
    for binary in (PROGRAM, WINDOW_LIBRARY, WEB_EXTENSION):
        path = os.path.join(unpacked, binary)
        dynamic = readelf("--dynamic", path)
        check("BIND_NOW" in dynamic, f"{binary} is not linked with -z now")
        segments = readelf("--segments", path)
        check("GNU_RELRO" in segments, f"{binary} has no RELRO segment")
    program = os.path.join(unpacked, PROGRAM)
    check("Position-Independent Executable" in readelf("--file-header", program), "the program is no PIE")
    for binary in (PROGRAM, WINDOW_LIBRARY):
        imports = set(re.findall(r"\b(__\w+_chk(?:_fail)?)@", readelf("--dyn-syms", os.path.join(unpacked, binary))))
        check("__stack_chk_fail" in imports, f"{binary} has no stack canaries")
        fortified = sorted(name for name in imports if name != "__stack_chk_fail")
        print(f"fortified calls of {binary}: {fortified}")
        check(fortified, f"{binary} calls no fortified (_FORTIFY_SOURCE) functions")


def lintian_shows_no_hardening_tag(s):
    result = subprocess.run(["lintian", "--pedantic", "--display-info", package(s)], capture_output=True, text=True)
    print("lintian --pedantic --display-info:\n" + result.stdout.strip())
    hardening = [line for line in result.stdout.splitlines() if ": hardening-" in line]
    check(not hardening, f"lintian reports {hardening!r}")


def control_file(s, name):
    return subprocess.run(f"dpkg-deb --ctrl-tarfile {package(s)} | tar -xOf - ./{name}", shell=True,
                          capture_output=True, text=True, check=True).stdout


def in_fresh_namespaces(script):
    """Runs `script` in a network namespace of its own, which has its own reserved ports, and a
    mount namespace with an empty /var/lib, where the maintainer scripts keep their record."""
    result = subprocess.run(["unshare", "-n", "-m", "sh", "-c", "mount -t tmpfs zelk-test /var/lib && " + script],
                            capture_output=True, text=True)
    if result.returncode != 0 and "unshare" in result.stderr:
        raise harness.Skip(f"no network or mount namespace: {result.stderr.strip()}")
    return result


def maintainer_scripts(s):
    for name in ("postinst", "postrm"):
        with open(os.path.join(s.root, name), "w", encoding="utf-8") as out:
            out.write(control_file(s, name))
    return os.path.join(s.root, "postinst"), os.path.join(s.root, "postrm")


def the_port_is_reserved_at_boot_and_at_installation(s):
    package_files.unpack(package(s), unpacked)
    with open(os.path.join(unpacked, PORT_RESERVATION), encoding="utf-8") as source:
        settings = [line.strip() for line in source if line.strip() and not line.startswith("#")]
    check(settings == ["net.ipv4.ip_local_reserved_ports = 47812"], settings)
    check(control_file(s, "conffiles").split() == ["/" + PORT_RESERVATION], control_file(s, "conffiles"))
    postinst, _ = maintainer_scripts(s)
    cases = [
        # (reserved before, maintainer script argument, reserved after)
        ("", "configure", "47812"),
        ("8080,9000-9100", "configure", "8080,9000-9100,47812"),
        ("47000-48000", "configure", "47000-48000"),
        ("47812", "configure", "47812"),
        ("", "abort-upgrade", ""),
    ]
    for before, argument, after in cases:
        result = in_fresh_namespaces(f"sysctl -q -w net.ipv4.ip_local_reserved_ports='{before}' && "
                                     f"sh {postinst} {argument} && sysctl -n net.ipv4.ip_local_reserved_ports")
        check(result.returncode == 0 and result.stdout.strip() == after,
              f"{before!r} {argument}: exit code {result.returncode}, now {result.stdout!r} {result.stderr!r}")


def removing_the_package_gives_back_only_the_reservation_it_made(s):
    postinst, postrm = maintainer_scripts(s)
    reserve = "sysctl -q -w net.ipv4.ip_local_reserved_ports="
    now = "$(sysctl -n net.ipv4.ip_local_reserved_ports)"
    cases = [
        # (what happens, in order; reserved at the end)
        ([f"{reserve}''", f"sh {postinst} configure", f"sh {postrm} remove"], ""),
        ([f"{reserve}''", f"sh {postinst} configure", f"sh {postrm} purge"], ""),
        ([f"{reserve}8080,9000-9100", f"sh {postinst} configure", f"sh {postrm} remove", f"sh {postrm} purge"],
         "8080,9000-9100"),
        # Reserved before the package came: the admin's, not the package's.
        ([f"{reserve}47812", f"sh {postinst} configure", f"sh {postrm} purge"], "47812"),
        ([f"{reserve}47000-48000", f"sh {postinst} configure", f"sh {postrm} remove"], "47000-48000"),
        # Reservations made after the installation stay, also the neighbours the kernel joined it with.
        ([f"{reserve}''", f"sh {postinst} configure", f'{reserve}"{now},47811,47813,50000"', f"sh {postrm} remove"],
         "47811,47813,50000"),
        ([f"{reserve}''", f"sh {postinst} configure", f'{reserve}"{now},47000-48000"', f"sh {postrm} purge"],
         "47000-47811,47813-48000"),
        # An upgrade keeps the reservation, and a second configure does not forget whose it is.
        ([f"{reserve}''", f"sh {postinst} configure", f"sh {postrm} upgrade", f"sh {postinst} configure"], "47812"),
        ([f"{reserve}''", f"sh {postinst} configure", f"sh {postinst} configure", f"sh {postrm} purge"], ""),
    ]
    for steps, after in cases:
        result = in_fresh_namespaces(" && ".join(steps) + " && sysctl -n net.ipv4.ip_local_reserved_ports && "
                                     "ls -A /var/lib")
        lines = result.stdout.splitlines()
        check(result.returncode == 0 and lines[:1] == [after],
              f"{steps}: exit code {result.returncode}, now {result.stdout!r} {result.stderr!r}")
        removed = any(step.endswith((" remove", " purge")) for step in steps)
        check(lines[1:] == ([] if removed else ["zelkvoice"]), f"{steps}: left in /var/lib {lines[1:]}")


def lintian_finds_no_error(s):
    result = subprocess.run(["lintian", "--fail-on", "error", package(s)], capture_output=True, text=True)
    print("lintian:\n" + (result.stdout + result.stderr).strip())
    errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
    check(result.returncode == 0 and not errors, f"lintian exit code {result.returncode}, errors {errors!r}")


def cpack_refuses_a_version_the_changelog_has_no_entry_for(s):
    out = os.path.join(s.root, "other-version")
    result = subprocess.run(["cpack", "--config", os.path.join(s.build_dir, "CPackConfig.cmake"), "-B", out,
                             "-D", "CPACK_PACKAGE_VERSION=0.0.1"], capture_output=True, text=True)
    check(result.returncode != 0 and "add an entry" in result.stdout + result.stderr, result.stdout + result.stderr)
    check(not glob.glob(os.path.join(out, "*.deb")), "a package was made for 0.0.1")


def make_session(name, build_dir):
    # Nothing here starts the program; the session only lends its folders and its checks.
    return Session(name, build_dir, program=os.path.join(unpacked, PROGRAM))


if __name__ == "__main__":
    run([the_package_holds_the_listed_files_owned_by_root, the_control_fields_name_the_version_and_the_libraries_found,
         the_launcher_is_valid_opens_links_and_finds_its_icons, the_papers_are_in_debian_form,
         the_program_is_stripped, the_program_and_its_web_extension_are_hardened,
         the_port_is_reserved_at_boot_and_at_installation, removing_the_package_gives_back_only_the_reservation_it_made,
         lintian_finds_no_error, lintian_shows_no_hardening_tag,
         cpack_refuses_a_version_the_changelog_has_no_entry_for],
        make_session=make_session)
