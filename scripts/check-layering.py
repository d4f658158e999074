#!/usr/bin/env python3
"""Checks the folder layering from the sources' own #include lines and the CMake links.

- app/ includes only the OS-neutral platform/*.h headers (never platform/linux/ or
  platform/windows/) and no OS header;
- platform/ (its sources and its CMake files) and setup/ include and link nothing of app/;
- product/, what both programs are, includes nothing of app/ or setup/, and platform/ includes and
  links nothing of it: platform/ stands only for the OS;
- the folders, app/'s each counted on its own, include each other without a loop;
- each app/ folder's library (zelk_<folder>, in app/<folder>/CMakeLists.txt) links the library of
  every other app/ folder its files include.

Prints every break and every loop and exits 1; prints nothing and exits 0 when all hold.
Usage: check-layering.py [SOURCE_ROOT]
"""
import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".cpp", ".c", ".in", ".S"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
# Headers of the operating system or its toolkits, which only platform/ (and the entry points in
# program/ and setup/windows/) may include.
OS_HEADER = re.compile(r"^(windows\.h|winsock2\.h|ws2tcpip\.h|shlobj\.h|gtk/|gdk/|webkit2/|glib\.h|gio/|X11/|"
                       r"unistd\.h|fcntl\.h|sys/|arpa/|netinet/|curl/)")
APP_LIBRARY = re.compile(r"\bzelk_(core|keys|webview|bridge|update|system|start|program|product)\b")
LINK_CALL = re.compile(r"target_link_libraries\(\s*(zelk_\w+)([^)]*)\)", re.S)
TOP_FOLDERS = ("app", "platform", "product", "program", "setup", "tools", "assets")


def folder_of(relative: pathlib.PurePosixPath) -> str:
    """app/<folder> for app's folders, else the top folder; '' outside the layered folders."""
    parts = relative.parts
    if not parts or parts[0] not in TOP_FOLDERS:
        return ""
    if parts[0] == "app" and len(parts) > 2:
        return "app/" + parts[1]
    return parts[0]


def sources(root: pathlib.Path):
    for top in TOP_FOLDERS:
        for path in sorted((root / top).rglob("*")):
            if path.is_file() and path.suffix in SOURCE_SUFFIXES:
                yield path


def find_cycles(edges):
    """Every folder loop, each once, as a list of folders from its first folder back to it."""
    cycles = []
    seen = set()
    state = {}

    def visit(node, trail):
        state[node] = "open"
        trail.append(node)
        for target in sorted(edges.get(node, ())):
            if state.get(target) == "open":
                cycle = trail[trail.index(target):] + [target]
                key = frozenset(cycle)
                if key not in seen:
                    seen.add(key)
                    cycles.append(cycle)
            elif target not in state:
                visit(target, trail)
        trail.pop()
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node, [])
    return cycles


def app_links(root: pathlib.Path, folder: str):
    """The app/ folders whose libraries the folder's library links, on any OS."""
    cmake = root / folder / "CMakeLists.txt"
    if not cmake.is_file():
        return set()
    text = "\n".join(line.split("#", 1)[0] for line in cmake.read_text().splitlines())
    library = "zelk_" + folder.split("/", 1)[1]
    linked = set()
    for target, arguments in LINK_CALL.findall(text):
        if target == library:
            linked.update("app/" + name for name in re.findall(r"\bzelk_(\w+)", arguments))
    return linked


def check(root: pathlib.Path):
    problems = []
    edges = {}
    for path in sources(root):
        relative = pathlib.PurePosixPath(path.relative_to(root).as_posix())
        here = folder_of(relative)
        text = path.read_text(errors="replace")
        for kind, name in INCLUDE.findall(text):
            closing = ">" if kind == "<" else '"'
            where = f"{relative}: #include {kind}{name}{closing}"
            if kind == "<":
                if here.startswith("app") and OS_HEADER.match(name):
                    problems.append(f"{where}: an OS header in app/")
                continue
            target = folder_of(pathlib.PurePosixPath(name))
            if not target:
                continue
            if here.startswith("app") and re.match(r"platform/(linux|windows)/", name):
                problems.append(f"{where}: app/ includes only the OS-neutral platform/*.h headers")
            if here in ("platform", "setup", "product") and target.startswith("app"):
                problems.append(f"{where}: {here}/ includes nothing from app/")
            if here == "platform" and target == "product":
                problems.append(f"{where}: platform/ includes nothing from product/")
            if here == "product" and target == "setup":
                problems.append(f"{where}: product/ includes nothing from setup/")
            if target != here:
                edges.setdefault(here, set()).add(target)
    for cmake in sorted((root / "platform").rglob("CMakeLists.txt")):
        for number, line in enumerate(cmake.read_text().splitlines(), 1):
            if APP_LIBRARY.search(line) and not line.lstrip().startswith("#"):
                problems.append(f"{cmake.relative_to(root)}:{number}: platform/ links nothing of app/ or product/")
    for folder in sorted(edges):
        if not folder.startswith("app/"):
            continue
        linked = app_links(root, folder)
        for target in sorted(edges[folder]):
            if target.startswith("app/") and target not in linked:
                library = "zelk_" + folder.split("/", 1)[1]
                problems.append(f"{folder}/CMakeLists.txt: {library} does not link zelk_{target.split('/', 1)[1]}, "
                                f"whose headers {folder}/ includes")
    for cycle in find_cycles(edges):
        problems.append("folder loop: " + " -> ".join(cycle))
    return problems


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    problems = check(root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
