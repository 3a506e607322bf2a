#!/usr/bin/env python3
"""Draws the application icon: one 128 x 128 image at 32 bits per pixel.

Usage: draw_icon.py OUT.ico
A chip with a downward arrow on a rounded blue square, drawn pixel by pixel
so the build needs nothing beyond Python.
"""
import struct
import sys

SIZE = 128


def inside_rounded(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def pixel(x, y):
    """BGRA of the pixel at x, y (y from the top)."""
    px, py = x + 0.5, y + 0.5
    if not inside_rounded(px, py, 4, 4, 124, 124, 22):
        return (0, 0, 0, 0)
    shade = int(40 * py / SIZE)
    colour = (200 - shade, 110 - shade // 2, 20, 255)  # blue, top lighter
    # The chip: a white square with pins on its left and right.
    if 34 <= px <= 94 and 22 <= py <= 70:
        colour = (245, 245, 245, 255) if inside_rounded(px, py, 34, 22, 94, 70, 6) else colour
    for pin in range(28, 68, 10):
        if pin <= py <= pin + 4 and (26 <= px < 34 or 94 < px <= 102):
            colour = (220, 220, 220, 255)
    # The arrow into the chip: a shaft and a head.
    if 58 <= px <= 70 and 74 <= py <= 96:
        colour = (80, 220, 255, 255)
    if 96 <= py <= 114 and abs(px - 64) <= (114 - py) * 1.1:
        colour = (80, 220, 255, 255)
    return colour


def main():
    rows = []
    for y in range(SIZE - 1, -1, -1):  # a DIB is stored bottom-up
        rows.append(b"".join(struct.pack("4B", *pixel(x, y)) for x in range(SIZE)))
    xor = b"".join(rows)
    mask = bytes(SIZE * SIZE // 8)  # alpha decides; the AND mask lets all through
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 128, 128, 0, 0, 1, 32, len(image), 6 + 16)
    with open(sys.argv[1], "wb") as out:
        out.write(directory + entry + image)


if __name__ == "__main__":
    main()
