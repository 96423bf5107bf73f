#!/usr/bin/env python3
"""Makes the PDB that GNU ld writes beside the DLL independent of the build.

ld stamps the PDB with the link's time and names the objects, the working
directory and the PDB by absolute path. This rewrites the PDB with the time
stamp replaced by the first word of the GUID (debuggers match a PDB to its
DLL by GUID and age, which stay) and with every path under the build
directory made relative to it (objects named relative to the link's working
directory too, and that directory as the build directory: the generator
chooses where the link runs), then lays the file out afresh so that equal
content gives equal bytes.

    normalise_pdb.py IN.pdb OUT.pdb BUILD_DIR
"""
import os
import struct
import sys

MAGIC = b"Microsoft C/C++ MSF 7.00\r\n\x1aDS\0\0\0"
NIL = 0xFFFFFFFF
INFO_STREAM, DBI_STREAM = 1, 3
S_ENVBLOCK = 0x113D


def fail(message):
    sys.exit("normalise_pdb: " + message)


def read_msf(data):
    if not data.startswith(MAGIC):
        fail("not an MSF 7.00 file")
    size, _fpm, count, dir_bytes, _unknown, map_block = struct.unpack_from("<6I", data, 32)
    if size not in (512, 1024, 2048, 4096) or len(data) < size * count:
        fail("bad MSF super block")

    def blocks(indices, length):
        chunks = []
        for index in indices:
            if index >= count:
                fail("block outside the file")
            chunks.append(data[index * size:(index + 1) * size])
        return b"".join(chunks)[:length]

    dir_blocks = -(-dir_bytes // size)
    directory = blocks(struct.unpack_from("<%dI" % dir_blocks, data, map_block * size), dir_bytes)
    (streams,) = struct.unpack_from("<I", directory, 0)
    sizes = struct.unpack_from("<%dI" % streams, directory, 4)
    at = 4 + 4 * streams
    result = []
    for length in sizes:
        if length == NIL:
            result.append(None)
            continue
        n = -(-length // size)
        indices = struct.unpack_from("<%dI" % n, directory, at)
        at += 4 * n
        result.append(blocks(indices, length))
    return size, result


def write_msf(streams, block_size):
    """Streams laid out in order after the super block and the two free
    block maps; then the directory and the block holding its block list."""
    # Blocks 1 and 2 of every interval of block_size blocks belong to the
    # free block maps; the first map's bits cover block_size * 8 blocks.
    next_block = [3]

    def take():
        while next_block[0] % block_size in (1, 2):
            next_block[0] += 1
        next_block[0] += 1
        return next_block[0] - 1

    placed = {}

    def place(payload):
        indices = [take() for _ in range(-(-len(payload) // block_size))]
        for i, index in enumerate(indices):
            placed[index] = payload[i * block_size:(i + 1) * block_size]
        return indices

    lists = [place(s) if s else [] for s in streams]
    directory = struct.pack("<I", len(streams))
    directory += b"".join(struct.pack("<I", NIL if s is None else len(s)) for s in streams)
    directory += b"".join(struct.pack("<%dI" % len(l), *l) for l in lists)
    dir_list = place(directory)
    if len(dir_list) * 4 > block_size:
        fail("stream directory too large")
    map_block = take()
    placed[map_block] = struct.pack("<%dI" % len(dir_list), *dir_list)
    count = next_block[0]
    if count > block_size * 8:
        fail("file too large for one free block map block")

    free_map = bytearray(b"\xff" * block_size)
    for index in range(count):
        free_map[index // 8] &= ~(1 << (index % 8)) & 0xFF
    placed[1] = bytes(free_map)
    placed[2] = b"\xff" * block_size
    placed[0] = MAGIC + struct.pack("<6I", block_size, 1, count, len(directory), 0, map_block)
    return b"".join(placed.get(i, b"").ljust(block_size, b"\0") for i in range(count))


class Paths:
    def __init__(self, build_dir):
        self.build = build_dir.rstrip("/").encode()
        self.cwd = None  # the link's working directory, from the linker's module

    def fix(self, text):
        if text == self.build:
            return b"."
        if text.startswith(self.build + b"/"):
            return text[len(self.build) + 1:]
        return text

    def fix_object(self, text):
        """An object named relative to the link's working directory (which
        the generator chooses: the target's directory or the top of the
        build tree) is named relative to the build directory."""
        if self.cwd and not text.startswith(b"/"):
            joined = os.path.normpath(os.path.join(self.cwd, text))
            if os.path.isfile(joined):
                return self.fix(joined)
        return self.fix(text)


def cstring(data, at):
    end = data.index(b"\0", at)
    return data[at:end], end + 1


def fix_info(info):
    # Version, signature (the time of the link), age, GUID.
    return info[:4] + info[12:16] + info[8:]


def env_blocks(module, sym_bytes):
    at = 4
    while at < sym_bytes:
        length, kind = struct.unpack_from("<HH", module, at)
        if kind == S_ENVBLOCK:
            texts = module[at + 5:at + 2 + length].split(b"\0")
            yield dict(zip(texts[0::2], texts[1::2]))
        at += 2 + length


def link_directory(dbi, streams):
    mod_size = struct.unpack_from("<i", dbi, 24)[0]
    at, end = 64, 64 + mod_size
    while at < end:
        fixed = dbi[at:at + 64]
        _name, at = cstring(dbi, at + 64)
        _obj, at = cstring(dbi, at)
        at = (at + 3) & ~3
        stream, sym_bytes = struct.unpack_from("<HI", fixed, 34)
        if stream != 0xFFFF and streams[stream] is not None:
            for env in env_blocks(streams[stream], sym_bytes):
                if b"cwd" in env:
                    return env[b"cwd"]
    return None


def fix_dbi(dbi, streams, paths):
    paths.cwd = link_directory(dbi, streams)
    mod_size = struct.unpack_from("<i", dbi, 24)[0]
    modules, at, end = [], 64, 64 + mod_size
    while at < end:
        fixed = bytearray(dbi[at:at + 64])
        name, at = cstring(dbi, at + 64)
        obj, at = cstring(dbi, at)
        at = (at + 3) & ~3
        stream, sym_bytes = struct.unpack_from("<HI", fixed, 34)
        if stream != 0xFFFF and streams[stream] is not None:
            module, sym_bytes = fix_module(streams[stream], sym_bytes, paths)
            streams[stream] = module
            struct.pack_into("<I", fixed, 36, sym_bytes)
        entry = bytes(fixed) + paths.fix_object(name) + b"\0" + paths.fix_object(obj) + b"\0"
        modules.append(entry.ljust((len(entry) + 3) & ~3, b"\0"))
    info = b"".join(modules)
    header = bytearray(dbi[:64])
    struct.pack_into("<i", header, 24, len(info))
    return bytes(header) + info + dbi[end:]


def fix_module(module, sym_bytes, paths):
    """The environment block of the linker's module names the working
    directory and the PDB; every other symbol record stays as it is."""
    out, at = [module[:4]], 4
    while at < sym_bytes:
        length, kind = struct.unpack_from("<HH", module, at)
        record = module[at:at + 2 + length]
        at += 2 + length
        if kind == S_ENVBLOCK:
            texts = record[5:].split(b"\0")
            while texts and texts[-1] == b"":
                texts.pop()
            # Every path is now relative to the build directory, which is
            # the working directory the PDB names.
            texts = [b"." if i % 2 and texts[i - 1] == b"cwd" else paths.fix(t)
                     for i, t in enumerate(texts)]
            body = record[4:5] + b"".join(t + b"\0" for t in texts) + b"\0"
            body = body.ljust((len(body) + 4 + 3 & ~3) - 4, b"\0")
            record = struct.pack("<HH", len(body) + 2, kind) + body
        out.append(record)
    symbols = b"".join(out)
    return symbols + module[sym_bytes:], len(symbols)


def main():
    if len(sys.argv) != 4:
        fail("usage: normalise_pdb.py IN.pdb OUT.pdb BUILD_DIR")
    source, target, build_dir = sys.argv[1:]
    with open(source, "rb") as f:
        block, streams = read_msf(f.read())
    paths = Paths(build_dir)
    streams[INFO_STREAM] = fix_info(streams[INFO_STREAM])
    streams[DBI_STREAM] = fix_dbi(streams[DBI_STREAM], streams, paths)
    for index, stream in enumerate(streams):
        if stream and paths.build in stream:
            fail("stream %d still names the build directory" % index)
    with open(target, "wb") as f:
        f.write(write_msf(streams, block))


if __name__ == "__main__":
    main()
