#!/usr/bin/python3
"""Makes an MSI's summary information the same on every build: wixl writes
a random package code and the time of the build there.

    msi_summary.py FILE.msi PACKAGE_CODE EPOCH

sets the package code (the revision number) and the creation and last-saved
times (EPOCH, seconds since 1970) in place; the stream keeps its size."""

import struct
import sys
import uuid

import olefile

PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64
STREAM = "\x05SummaryInformation"


def main():
    path, code, epoch = sys.argv[1], uuid.UUID(sys.argv[2]), int(sys.argv[3])
    ole = olefile.OleFileIO(path, write_mode=True)
    data = bytearray(ole.openstream(STREAM).read())
    # Property set: a 28-byte header, then one section (FMTID, offset).
    section = struct.unpack_from("<I", data, 44)[0]
    count = struct.unpack_from("<I", data, section + 4)[0]
    filetime = (epoch + 11644473600) * 10_000_000  # 100 ns steps since 1601
    seen = set()
    for i in range(count):
        pid, offset = struct.unpack_from("<II", data, section + 8 + 8 * i)
        at = section + offset
        vt = struct.unpack_from("<I", data, at)[0]
        if pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM) and vt == VT_FILETIME:
            struct.pack_into("<Q", data, at + 4, filetime)
            seen.add(pid)
        elif pid == PID_REVNUMBER and vt == VT_LPSTR:
            length = struct.unpack_from("<I", data, at + 4)[0]
            text = ("{%s}" % str(code).upper()).encode("ascii") + b"\0"
            if len(text) > length:
                sys.exit("msi_summary: no room for the package code")
            data[at + 8:at + 8 + length] = text.ljust(length, b"\0")
            seen.add(pid)
    if seen != {PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM}:
        sys.exit("msi_summary: %s lacks a package code or a time" % path)
    ole.write_stream(STREAM, bytes(data))
    ole.close()


if __name__ == "__main__":
    main()
