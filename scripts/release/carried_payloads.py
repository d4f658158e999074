#!/usr/bin/env python3
"""The files an installer carries: every whole .xz stream in it, unpacked.

    carried_payloads.py INSTALLER             one line per stream: offset, packed and unpacked size, SHA-256
    carried_payloads.py INSTALLER FILE ...    exit 0 when each FILE is the unpacked bytes of exactly one stream

ZelkVoiceSetup.exe carries ZelkVoice.exe and WebView2Loader.dll as one .xz stream each
(setup/CMakeLists.txt); a signature added to it does not move them.
"""
import hashlib
import lzma
import sys

XZ_MAGIC = b"\xfd7zXZ\x00"


def carried_streams(data):
    """(offset, packed size, unpacked bytes) of each whole .xz stream in data, in order."""
    streams = []
    offset = data.find(XZ_MAGIC)
    while offset >= 0:
        decoder = lzma.LZMADecompressor(format=lzma.FORMAT_XZ)
        try:
            unpacked = decoder.decompress(data[offset:])
        except lzma.LZMAError:
            unpacked = None
        if unpacked is not None and decoder.eof:
            size = len(data) - offset - len(decoder.unused_data)
            streams.append((offset, size, unpacked))
            offset = data.find(XZ_MAGIC, offset + size)
        else:
            offset = data.find(XZ_MAGIC, offset + 1)
    return streams


def main(arguments):
    if not arguments or arguments[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if arguments else 2
    with open(arguments[0], "rb") as source:
        streams = carried_streams(source.read())
    if len(arguments) == 1:
        for offset, size, unpacked in streams:
            print(f"{offset} {size} {len(unpacked)} {hashlib.sha256(unpacked).hexdigest()}")
        return 0
    missing = []
    for name in arguments[1:]:
        with open(name, "rb") as source:
            wanted = source.read()
        if sum(1 for _, _, unpacked in streams if unpacked == wanted) != 1:
            missing.append(name)
    for name in missing:
        print(f"{arguments[0]} does not carry {name} exactly once", file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
