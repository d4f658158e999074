#!/usr/bin/env python3
"""The self-updater end to end: a signed newer version served on the service origin is swapped in."""
import json
import os
import subprocess
import tempfile

import harness
from harness import check

NEW_VERSION = "1.0.10"


def sign(key, data):
    with tempfile.NamedTemporaryFile() as message:
        message.write(data)
        message.flush()
        return subprocess.run(["openssl", "pkeyutl", "-sign", "-inkey", key, "-rawin", "-in", message.name],
                              check=True, capture_output=True).stdout


def a_signed_newer_version_is_installed_and_announced(s):
    new_program = b"MZ" + os.urandom(150000)
    signature = sign(os.path.join(s.build_dir, "test-update-key.pem"), new_program + NEW_VERSION.encode())
    with open(os.path.join(s.site, "ZelkVoice-app.exe"), "wb") as out:
        out.write(new_program)
    with open(os.path.join(s.site, "app.json"), "w") as out:
        json.dump({"version": NEW_VERSION, "sig": signature.hex()}, out)
    s.write_page("<p>running</p>")
    with open(s.program, "rb") as source:
        old_program = source.read()
    s.start_server()
    s.start_app()
    s.wait_report("loaded ")
    # The updater waits 20 s after start before its first look.
    s.wait_report("zelkUpdated " + NEW_VERSION, timeout=45)
    with open(s.program, "rb") as source:
        check(source.read() == new_program, "the program file was not swapped")
    with open(os.path.join(s.program_dir, "ZelkVoice.old"), "rb") as source:
        check(source.read() == old_program, "the old program was not kept as ZelkVoice.old")
    # Only the program is swapped; its window library and web process extension stay beside it.
    check(sorted(os.listdir(s.program_dir)) == ["ZelkVoice.old", "web-extension", harness.WINDOW_FOLDER, "zelkvoice"],
          os.listdir(s.program_dir))


if __name__ == "__main__":
    harness.run([a_signed_newer_version_is_installed_and_announced])
