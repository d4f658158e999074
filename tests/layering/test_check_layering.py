#!/usr/bin/env python3
"""scripts/check-layering.py over small trees: each break and loop is reported, a sound tree is not."""
import importlib.util
import pathlib
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layering.py"
found = importlib.util.spec_from_file_location("check_layering", SCRIPT)
check_layering = importlib.util.module_from_spec(found)
found.loader.exec_module(check_layering)

# A tree shaped like ours: core at the bottom, keys and webview on it, start on top, and program,
# the composition root, above app/.
SOUND = {
    "app/core/text.cpp": '#include "app/core/text.h"\n#include "platform/path.h"\n#include <string>\n',
    "app/core/text.h": "#pragma once\n",
    "app/keys/key_list.cpp": '#include "app/core/text.h"\n#include "platform/keyboard.h"\n',
    "app/webview/page_commands.h": '#include "app/keys/key_list.h"\n#include "app/core/text.h"\n',
    "app/start/startup.cpp": '#include "app/webview/page_commands.h"\n#include "app/core/text.h"\n',
    "app/keys/CMakeLists.txt": "target_link_libraries(zelk_keys PUBLIC zelk_core zelk_platform_keyboard)\n",
    "app/webview/CMakeLists.txt": "# on keys\ntarget_link_libraries(zelk_webview PUBLIC\n  zelk_keys zelk_core)\n",
    "app/start/CMakeLists.txt": "if(WIN32)\n  target_link_libraries(zelk_start PUBLIC zelk_core)\nelse()\n"
                                "  target_link_libraries(zelk_start PUBLIC zelk_webview zelk_core)\nendif()\n",
    "platform/linux/files.cpp": '#include "platform/files.h"\n#include <unistd.h>\n',
    "platform/CMakeLists.txt": "add_library(zelk_platform_files STATIC linux/files.cpp)\n",
    "program/program.cpp": '#include "app/start/startup.h"\n#include "platform/linux/web_view.h"\n',
    "setup/installer.cpp": '#include "product/data_folder.h"\n',
    "product/data_folder.h": '#include "platform/path.h"\n',
    "app/core/folders.h": '#include "product/data_folder.h"\n',
}


def problems_with(changes):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, text in {**SOUND, **changes}.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        return check_layering.check(root)


class CheckLayering(unittest.TestCase):
    def test_a_sound_tree_has_no_problem(self):
        self.assertEqual(problems_with({}), [])

    def test_each_break_is_named(self):
        cases = [
            ("an OS folder's header in app", {"app/core/x.cpp": '#include "platform/linux/atomic_file.h"\n'},
             "app/core/x.cpp: #include \"platform/linux/atomic_file.h\": app/ includes only"),
            ("an OS header in app", {"app/keys/x.cpp": "#include <windows.h>\n"}, "an OS header in app/"),
            ("platform including app", {"platform/net.cpp": '#include "app/core/text.h"\n'},
             "platform/net.cpp: #include \"app/core/text.h\": platform/ includes nothing from app/"),
            ("setup including app", {"setup/installer.cpp": '#include "app/core/folders.h"\n'},
             "setup/installer.cpp: #include \"app/core/folders.h\": setup/ includes nothing from app/"),
            ("platform linking app", {"platform/CMakeLists.txt": "target_link_libraries(x PUBLIC zelk_core)\n"},
             "platform/CMakeLists.txt:1: platform/ links nothing of app/"),
            ("platform including product", {"platform/files.h": '#include "product/build_facts.h"\n'},
             "platform/files.h: #include \"product/build_facts.h\": platform/ includes nothing from product/"),
            ("platform linking product", {"platform/CMakeLists.txt": "target_link_libraries(x PUBLIC zelk_product)\n"},
             "platform/CMakeLists.txt:1: platform/ links nothing of app/ or product/"),
            ("product including app", {"product/names.h": '#include "app/core/text.h"\n'},
             "product/names.h: #include \"app/core/text.h\": product/ includes nothing from app/"),
            ("product including setup", {"product/names.h": '#include "setup/installer.h"\n'},
             "product/names.h: #include \"setup/installer.h\": product/ includes nothing from setup/"),
            ("two folders including each other", {"app/core/y.h": '#include "app/webview/page_commands.h"\n'},
             "folder loop: app/core -> app/webview -> app/core"),
            ("a loop through three folders", {"app/core/y.h": '#include "app/start/startup.h"\n'},
             "folder loop: app/core -> app/start -> app/webview -> app/core"),
            ("a folder's header used but its library not linked",
             {"app/keys/key_watcher.cpp": '#include "app/webview/page_commands.h"\n'},
             "app/keys/CMakeLists.txt: zelk_keys does not link zelk_webview, whose headers app/keys/ includes"),
            ("a library linked only in a comment",
             {"app/webview/CMakeLists.txt": "# zelk_keys\ntarget_link_libraries(zelk_webview PUBLIC zelk_core)\n"},
             "app/webview/CMakeLists.txt: zelk_webview does not link zelk_keys"),
            ("another library's links do not count",
             {"app/start/CMakeLists.txt": "target_link_libraries(zelk_program PUBLIC zelk_webview zelk_core)\n"
                                          "target_link_libraries(zelk_start PUBLIC zelk_core)\n"},
             "app/start/CMakeLists.txt: zelk_start does not link zelk_webview"),
        ]
        for label, changes, expected in cases:
            with self.subTest(label):
                problems = problems_with(changes)
                self.assertTrue(any(expected in problem for problem in problems), problems)

    def test_comments_and_includes_inside_one_folder_are_no_break(self):
        self.assertEqual(problems_with({
            "platform/CMakeLists.txt": "# nothing here links zelk_core\nadd_library(zelk_platform_net STATIC net.cpp)\n",
            "app/keys/key_watcher.cpp": '#include "app/keys/key_list.h"\n#include "app/core/text.h"\n',
        }), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:])
