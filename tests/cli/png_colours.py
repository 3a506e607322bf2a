#!/usr/bin/env python3
"""Whether a PNG screenshot shows a page, not a blank: its size, and at least
COUNT pixels of each colour given (within a small tolerance, for the
browser's smoothing of edges).

usage: png_colours.py FILE WIDTH HEIGHT '#rrggbb:COUNT'...
"""
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("only 8-bit RGB or RGBA without interlace is read")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    w, h, bpp, rows = read_png(path)
    if (w, h) != (width, height):
        print(f"png_colours: {path} is {w}x{h}, not {width}x{height}")
        return 1
    counts = {}
    for row in rows:
        for x in range(0, len(row), bpp):
            key = row[x:x + 3]
            counts[key] = counts.get(key, 0) + 1
    failed = False
    for wanted in sys.argv[4:]:
        colour, count = wanted.split(":")
        r, g, b = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
        seen = sum(n for (pr, pg, pb), n in counts.items()
                   if abs(pr - r) <= 6 and abs(pg - g) <= 6 and abs(pb - b) <= 6)
        if seen < int(count):
            print(f"png_colours: {seen} pixels of {colour}, fewer than {count}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
