"""The icons a Wine window shows, read from its X window, and the pictures they should be."""
import os
import re
import struct
import subprocess
import zlib

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ASSETS = os.path.join(SOURCE, "assets")


def x_window_icons(env, x_window):
    """{(width, height): [ARGB, ...]} from the window's _NET_WM_ICON, where Wine puts the window's
    big and small icon."""
    result = subprocess.run(["xprop", "-id", str(x_window), "-notype", "32c", "_NET_WM_ICON"], env=env,
                            capture_output=True, text=True)
    numbers = [int(n) for n in re.findall(r"\d+", result.stdout.partition("=")[2])]
    icons = {}
    while len(numbers) >= 2:
        width, height = numbers[0], numbers[1]
        icons[(width, height)] = numbers[2:2 + width * height]
        numbers = numbers[2 + width * height:]
    return icons


def argb(rgba):
    return [(a << 24) | (r << 16) | (g << 8) | b
            for r, g, b, a in (rgba[i:i + 4] for i in range(0, len(rgba), 4))]


def window_image():
    """The 64 x 64 window icon image the program carries, as ARGB."""
    with open(os.path.join(ASSETS, "window_icon_rgba.inc")) as source:
        values = [int(h, 16) for h in re.findall(r"0x([0-9a-fA-F]{2})", source.read())]
    return argb(values)


def png_image(name):
    """(width, height, ARGB) of one of the assets' 8-bit RGBA PNG images."""
    with open(os.path.join(ASSETS, name), "rb") as source:
        data = source.read()
    position, chunks, header = 8, b"", None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks += body
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour == 6 and interlace == 0, "only 8-bit RGBA, not interlaced"
    raw, stride, rows, previous = zlib.decompress(chunks), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up, up_left = previous[x], previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, argb(b"".join(rows))


def differing(a, b, slack=3):
    """How many pixels differ by more than `slack` in any channel."""
    def far(p, q):
        return any(abs(((p >> s) & 0xFF) - ((q >> s) & 0xFF)) > slack for s in (0, 8, 16, 24))
    return sum(far(p, q) for p, q in zip(a, b)) + abs(len(a) - len(b))
