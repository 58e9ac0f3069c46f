#!/usr/bin/env python3
"""The folders that a PDB file names, and their removal.

GNU ld's --pdb records each input object by its real, absolute path, and each archive member by
the archive's, so a PDB names the folder that it was built in, which no option of the linker
changes; the linker's own record gives the folder it ran in and the PDB's own path too.
`relative` rewrites each such folder, in every stream of the file, into "." followed by as many
slashes as make up the rest of the folder's length ("/home/me/build/x.obj" becomes
"./////////////x.obj"): the same path relative to the build, of the same length, so that no
record, stream or block of the file moves. `names` prints the streams that name a folder, and
exits with 1 if any does.

    pdb-paths.py relative PDB FOLDER...
    pdb-paths.py names PDB FOLDER...

A PDB is an MSF file: a superblock, then blocks of a fixed size; a directory, itself in blocks,
lists each stream's size and blocks. A stream is read and written back block by block, since its
blocks need not follow each other, and a path may straddle two of them.
"""
import struct
import sys

MAGIC = b"Microsoft C/C++ MSF 7.00\r\n\x1aDS\0\0\0"
NIL_STREAM = 0xFFFFFFFF


def blocks_of(data, block_size, blocks, size):
    return b"".join(data[b * block_size:(b + 1) * block_size] for b in blocks)[:size]


def streams(data):
    """Each stream's number and blocks, and the block size."""
    if data[:len(MAGIC)] != MAGIC:
        raise ValueError("not an MSF 7.00 file")
    block_size, _, block_count, directory_size, _, block_map = struct.unpack_from(
        "<6I", data, len(MAGIC))
    if block_size * block_count != len(data):
        raise ValueError("the file's length is not its blocks'")
    directory_blocks = struct.unpack_from(
        "<%dI" % -(-directory_size // block_size), data, block_map * block_size)
    directory = blocks_of(data, block_size, directory_blocks, directory_size)
    (count,) = struct.unpack_from("<I", directory)
    sizes = struct.unpack_from("<%dI" % count, directory, 4)
    offset = 4 + 4 * count
    found = []
    for number, size in enumerate(sizes):
        if size == NIL_STREAM:
            continue
        used = -(-size // block_size)
        found.append((number, size, struct.unpack_from("<%dI" % used, directory, offset)))
        offset += 4 * used
    return block_size, found


def main(arguments):
    if len(arguments) < 3 or arguments[0] not in ("relative", "names"):
        print(__doc__.split("\n\n")[2], file=sys.stderr)
        return 2
    command, path, folders = arguments[0], arguments[1], arguments[2:]
    # The longer folder first: the build folder may lie inside the source folder.
    folders = sorted({folder.rstrip("/").encode() for folder in folders}, key=len, reverse=True)
    data = bytearray(open(path, "rb").read())
    block_size, found = streams(data)
    named = []
    for number, size, blocks in found:
        stream = blocks_of(data, block_size, blocks, size)
        if any(folder in stream for folder in folders):
            named.append(number)
        if command == "names":
            continue
        rewritten = stream
        for folder in folders:
            rewritten = rewritten.replace(folder, b"." + b"/" * (len(folder) - 1))
        for index, block in enumerate(blocks):
            part = rewritten[index * block_size:(index + 1) * block_size]
            data[block * block_size:block * block_size + len(part)] = part
    if command == "names":
        for number in named:
            print("stream %d" % number)
        return 1 if named else 0
    open(path, "wb").write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
