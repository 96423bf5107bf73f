#!/usr/bin/env python3
"""Checks the Windows binaries as shipped, read as PE files.

    check_image.py --license LICENSE --version X.Y.Z [--dll DLL [--pdb PDB]]
                   [--program EXE ...]

The DLL: no .eh_frame (nothing registers it), declares that it has no SEH
handlers (or carries a SafeSEH table), ASLR and DEP on, and, with --pdb, a
CodeView debug entry that names the PDB by file name with the PDB's GUID and
age, and every export's address among the PDB's public functions. Every
file: a version resource with the version, the licence's copyright holder
and copyright line, the product name and its own file name.
"""
import argparse
import os
import re
import struct
import sys

DLL_DYNAMIC_BASE, DLL_NX_COMPAT, DLL_NO_SEH = 0x40, 0x100, 0x400
RT_VERSION = 16
DEBUG_CODEVIEW = 2
S_PUB32 = 0x110E


class Pe:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE header")
        _machine, sections, _, symbols_at, symbols, opt_size, _ = struct.unpack_from(
            "<HHIIIHH", d, pe + 4)
        strings_at = symbols_at + 18 * symbols
        opt = pe + 24
        magic = struct.unpack_from("<H", d, opt)[0]
        if magic not in (0x10B, 0x20B):
            raise ValueError("neither PE32 nor PE32+")
        # PE32+ (x64) has 8-byte image base and stack sizes: its directories
        # start 16 bytes later.
        self.pe32_plus = magic == 0x20B
        dirs = opt + (112 if self.pe32_plus else 96)
        self.dll_characteristics = struct.unpack_from("<H", d, opt + 70)[0]
        count = struct.unpack_from("<I", d, dirs - 4)[0]
        self.directories = [struct.unpack_from("<II", d, dirs + 8 * i) for i in range(count)]
        self.sections = []
        for i in range(sections):
            at = opt + opt_size + 40 * i
            name = d[at:at + 8].rstrip(b"\0").decode()
            if name.startswith("/") and symbols_at:  # a long name, in the string table
                name = self.cstring(strings_at + int(name[1:]))
            vsize, va, raw_size, raw = struct.unpack_from("<IIII", d, at + 8)
            self.sections.append((name, va, max(vsize, raw_size), raw, raw_size))

    def section_names(self):
        return [s[0] for s in self.sections]

    def offset(self, rva):
        for _name, va, size, raw, raw_size in self.sections:
            if va <= rva < va + size and rva - va < raw_size:
                return raw + rva - va
        raise ValueError("RVA %#x is in no section's file data" % rva)

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def exports(self):
        rva, _size = self.directory(0)
        at = self.offset(rva)
        _, _, _, _, _, base, n_functions, n_names, functions, names, ordinals = struct.unpack_from(
            "<IIHHIIIIIII", self.data, at)
        result = {}
        for i in range(n_names):
            name_rva = struct.unpack_from("<I", self.data, self.offset(names + 4 * i))[0]
            name = self.cstring(self.offset(name_rva))
            index = struct.unpack_from("<H", self.data, self.offset(ordinals + 2 * i))[0]
            result[name] = struct.unpack_from("<I", self.data, self.offset(functions + 4 * index))[0]
        return result

    def cstring(self, at):
        return self.data[at:self.data.index(b"\0", at)].decode()

    def safe_seh_table(self):
        rva, size = self.directory(10)
        if not rva:
            return False
        at = self.offset(rva)
        length = struct.unpack_from("<I", self.data, at)[0]
        # SEHandlerTable and SEHandlerCount sit at 64 and 68 of the 32-bit load configuration.
        return length >= 72 and struct.unpack_from("<I", self.data, at + 64)[0] != 0

    def codeview(self):
        rva, size = self.directory(6)
        for i in range(size // 28):
            entry = self.offset(rva + 28 * i)
            kind, data_size, _data_rva, pointer = struct.unpack_from("<IIII", self.data, entry + 12)
            if kind == DEBUG_CODEVIEW and self.data[pointer:pointer + 4] == b"RSDS":
                guid = self.data[pointer + 4:pointer + 20]
                age = struct.unpack_from("<I", self.data, pointer + 20)[0]
                return guid, age, self.cstring(pointer + 24)
        return None

    def version_resource(self):
        rva, _size = self.directory(2)
        if not rva:
            return None
        root = self.offset(rva)

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + ids):
                ident, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                yield ident, target

        for ident, target in entries(root):
            if ident != RT_VERSION:
                continue
            level = target
            while level & 0x80000000:  # name, then language, down to the data
                level = next(entries(root + (level & 0x7FFFFFFF)))[1]
            data_rva, size = struct.unpack_from("<II", self.data, root + level)
            at = self.offset(data_rva)
            return self.data[at:at + size]
        return None


def version_info(block):
    """VS_VERSIONINFO: the fixed file information and the strings of its
    StringFileInfo tables."""

    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        key_end = at + 6
        while block[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = block[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_bytes = value_length * 2 if kind == 1 else value_length
        children_at = (value_at + value_bytes + 3) & ~3
        return key, block[value_at:value_at + value_bytes], kind, children_at, at + length

    def children(start, end):
        at = start
        while at < end:
            item = node(at)
            yield item
            at = (item[4] + 3) & ~3

    key, fixed, _kind, start, end = node(0)
    if key != "VS_VERSION_INFO" or len(fixed) < 52 or fixed[:4] != b"\xbd\x04\xef\xfe":
        raise ValueError("no VS_VERSION_INFO with fixed file information")
    strings = {}
    for child_key, _v, _k, child_start, child_end in children(start, end):
        if child_key != "StringFileInfo":
            continue
        for _table, _tv, _tk, table_start, table_end in children(child_start, child_end):
            for name, value, _sk, _ss, _se in children(table_start, table_end):
                strings[name] = value.decode("utf-16-le").rstrip("\0")
    ms, ls = struct.unpack_from("<II", fixed, 8)
    file_type = struct.unpack_from("<I", fixed, 36)[0]
    return (ms >> 16, ms & 0xFFFF, ls >> 16), file_type, strings


def pdb_streams(path):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"Microsoft C/C++ MSF 7.00\r\n\x1aDS\0\0\0"):
        raise ValueError("not an MSF 7.00 file")
    size, _fpm, _count, dir_bytes, _unknown, map_block = struct.unpack_from("<6I", data, 32)
    read = lambda indices, n: b"".join(data[i * size:(i + 1) * size] for i in indices)[:n]
    dir_indices = struct.unpack_from("<%dI" % (-(-dir_bytes // size)), data, map_block * size)
    directory = read(dir_indices, dir_bytes)
    n = struct.unpack_from("<I", directory, 0)[0]
    sizes = struct.unpack_from("<%dI" % n, directory, 4)
    at, streams = 4 + 4 * n, []
    for length in sizes:
        length = 0 if length == 0xFFFFFFFF else length
        blocks = -(-length // size)
        streams.append(read(struct.unpack_from("<%dI" % blocks, directory, at), length))
        at += 4 * blocks
    return streams


def check_pdb(pe, pdb, problems):
    codeview = pe.codeview()
    if not codeview:
        problems.append("has no CodeView debug entry naming its PDB")
        return
    guid, age, name = codeview
    if name != os.path.basename(pdb):
        problems.append("names its PDB %r, not the file name %r alone" % (name, os.path.basename(pdb)))
    streams = pdb_streams(pdb)
    info, dbi = streams[1], streams[3]
    if info[12:28] != guid or struct.unpack_from("<I", info, 8)[0] != age:
        problems.append("GUID or age differs from its PDB's: the PDB is of another link")
    if struct.unpack_from("<I", dbi, 8)[0] != age:
        problems.append("PDB's DBI age differs")
    # Section headers of the image as linked (the optional debug header's
    # sixth stream), to place the public symbols at addresses.
    mod, contrib, smap, src, tsm, _mfc, opt, ec = struct.unpack_from("<8i", dbi, 24)
    opt_at = 64 + mod + contrib + smap + src + tsm + ec
    headers = streams[struct.unpack_from("<H", dbi, opt_at + 10)[0]]
    section_va = [struct.unpack_from("<I", headers, 40 * i + 12)[0] for i in range(len(headers) // 40)]
    records = streams[struct.unpack_from("<H", dbi, 20)[0]]
    publics, at = set(), 0
    while at + 4 <= len(records):
        length, kind = struct.unpack_from("<HH", records, at)
        if kind == S_PUB32:
            _flags, offset, segment = struct.unpack_from("<IIH", records, at + 4)
            if 1 <= segment <= len(section_va):
                publics.add(section_va[segment - 1] + offset)
        at += 2 + length
    missing = sorted(name for name, rva in pe.exports().items() if rva not in publics)
    if missing:
        problems.append("PDB has no public symbol at the address of %d exports, e.g. %s"
                        % (len(missing), missing[0]))


def check_resource(pe, path, version, license_path, want_type, problems):
    with open(license_path, encoding="utf-8") as f:
        copyright_line = next(l.strip() for l in f if l.startswith("Copyright "))
    holder = re.match(r"Copyright \(c\) [0-9, -]+ (.+)$", copyright_line).group(1)
    block = pe.version_resource()
    if block is None:
        problems.append("has no version resource")
        return
    numbers, file_type, strings = version_info(block)
    want = {
        "CompanyName": holder,
        "LegalCopyright": copyright_line,
        "ProductName": "DATA5813",
        "FileVersion": version,
        "ProductVersion": version,
        "OriginalFilename": os.path.basename(path),
    }
    for key, value in want.items():
        if strings.get(key) != value:
            problems.append("version resource %s is %r, expected %r" % (key, strings.get(key), value))
    if not strings.get("FileDescription"):
        problems.append("version resource has no FileDescription")
    if ".".join(map(str, numbers)) != version:
        problems.append("fixed file version %s, expected %s" % (numbers, version))
    if file_type != want_type:
        problems.append("file type %d, expected %d" % (file_type, want_type))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--license", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--dll")
    parser.add_argument("--pdb")
    parser.add_argument("--program", action="append", default=[])
    args = parser.parse_args()

    failed = False
    files = ([(args.dll, 2)] if args.dll else []) + [(p, 1) for p in args.program]
    for path, file_type in files:
        problems = []
        try:
            pe = Pe(path)
            if file_type == 2:
                if ".eh_frame" in pe.section_names():
                    problems.append("carries an .eh_frame section, which nothing uses")
                # x64 has one, table-based, form of exception handling: the
                # NO_SEH / SafeSEH question is a 32-bit one.
                if (not pe.pe32_plus and not pe.dll_characteristics & DLL_NO_SEH and
                        not pe.safe_seh_table()):
                    problems.append("neither declares NO_SEH nor carries a SafeSEH table")
                for bit, what in ((DLL_DYNAMIC_BASE, "DYNAMIC_BASE"), (DLL_NX_COMPAT, "NX_COMPAT")):
                    if not pe.dll_characteristics & bit:
                        problems.append("lacks " + what)
                if args.pdb:
                    check_pdb(pe, args.pdb, problems)
            check_resource(pe, path, args.version, args.license, file_type, problems)
        except (ValueError, struct.error, IndexError, OSError) as e:
            problems.append("cannot be read: %s" % e)
        if problems:
            failed = True
            print("%s:\n  %s" % (path, "\n  ".join(problems)))
        else:
            print("%s: as shipped" % path)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
