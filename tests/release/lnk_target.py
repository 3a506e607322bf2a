#!/usr/bin/python3
"""Prints where a Windows shortcut (.lnk) points: its target path, then its
working folder, one a line (MS-SHLLINK: the link info's local base path and
common path suffix; the string data's working folder)."""

import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, IS_UNICODE = 1, 2, 4, 8, 0x10, 0x80


def c_string(data, at):
    return data[at:data.index(b"\0", at)].decode("mbcs" if sys.platform == "win32" else "latin-1")


def main():
    data = open(sys.argv[1], "rb").read()
    if len(data) < 76 or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        sys.exit("lnk_target: %s is not a shell link" % sys.argv[1])
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = ""
    if flags & HAS_LINK_INFO:
        size, _, info_flags, _, base_offset, _, suffix_offset = struct.unpack_from("<7I", data, at)
        if info_flags & 1:
            target = c_string(data, at + base_offset) + c_string(data, at + suffix_offset)
        at += size
    working_dir = ""
    for flag in (HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR):
        if not flags & flag:
            continue
        count = struct.unpack_from("<H", data, at)[0]
        at += 2
        width = 2 if flags & IS_UNICODE else 1
        text = data[at:at + count * width].decode("utf-16-le" if width == 2 else "latin-1")
        at += count * width
        if flag == HAS_WORKING_DIR:
            working_dir = text
    if not target:
        sys.exit("lnk_target: %s names no local target" % sys.argv[1])
    print(target)
    print(working_dir)


if __name__ == "__main__":
    main()
