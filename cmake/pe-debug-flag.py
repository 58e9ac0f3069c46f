#!/usr/bin/env python3
"""Clears a PE image's IMAGE_FILE_DEBUG_STRIPPED flag, and sets its checksum again.

objcopy sets the flag when it strips an image that has a debug directory, as the linker's --pdb
gives it. The flag says that the image's debug information is in a .DBG file, and a debugger that
believes it looks for one instead of the PDB that the debug directory names.

    pe-debug-flag.py IMAGE
"""
import struct
import sys

IMAGE_FILE_DEBUG_STRIPPED = 0x0200


def checksum(data, field):
    """The image's checksum: its 16-bit words summed with end-around carry, the checksum field
    taken as zero, plus the image's length."""
    padded = bytes(data) + b"\0" * (len(data) % 2)
    total = 0
    for offset, (word,) in zip(range(0, len(padded), 2), struct.iter_unpack("<H", padded)):
        if field <= offset < field + 4:
            continue
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def main(arguments):
    if len(arguments) != 1:
        print(__doc__.split("\n\n")[2], file=sys.stderr)
        return 2
    data = bytearray(open(arguments[0], "rb").read())
    (header,) = struct.unpack_from("<I", data, 0x3C)
    if data[header:header + 4] != b"PE\0\0":
        print("%s is not a PE image" % arguments[0], file=sys.stderr)
        return 1
    characteristics = header + 4 + 18
    # The checksum field is at the same place in PE32 and PE32+ optional headers.
    checksum_field = header + 4 + 20 + 64
    (flags,) = struct.unpack_from("<H", data, characteristics)
    struct.pack_into("<H", data, characteristics, flags & ~IMAGE_FILE_DEBUG_STRIPPED)
    struct.pack_into("<I", data, checksum_field, checksum(data, checksum_field))
    open(arguments[0], "wb").write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
