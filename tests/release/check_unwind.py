#!/usr/bin/env python3
"""Checks the unwind data of the Windows DLLs, read from the images.

x64: Windows unwinds through a frame only from the image's exception
directory (.pdata, each entry naming its function's .xdata), so that every
export must lie inside one of its entries; entries are sorted and disjoint
and name unwind data inside the image. 32-bit x86: the DLL registers no
unwind tables, so it carries no .eh_frame, and its header says it has no
SEH handler.

    check_unwind.py DLL...
"""
import struct
import sys

MACHINE_I386, MACHINE_AMD64 = 0x14C, 0x8664
DLLCHAR_NO_SEH = 0x0400
EXPORT_DIR, EXCEPTION_DIR = 0, 3


class Image:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        self.path = path
        d = self.data
        if d[:2] != b"MZ":
            self.fail("not an MZ image")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            self.fail("no PE signature")
        self.machine, sections, _, _, _, opt_size, _ = struct.unpack_from("<HHIIIHH", d, pe + 4)
        opt = pe + 24
        magic = struct.unpack_from("<H", d, opt)[0]
        plus = magic == 0x20B
        self.dll_characteristics = struct.unpack_from("<H", d, opt + 70)[0]
        dirs = opt + (112 if plus else 96)
        count = struct.unpack_from("<I", d, dirs - 4)[0]
        self.dirs = [struct.unpack_from("<II", d, dirs + 8 * i) for i in range(count)]
        self.sections = []
        table = opt + opt_size
        for i in range(sections):
            raw = d[table + 40 * i:table + 40 * i + 40]
            name = raw[:8].rstrip(b"\0").decode("ascii", "replace")
            vsize, va, rsize, rptr = struct.unpack_from("<IIII", raw, 8)
            self.sections.append((name, va, max(vsize, rsize), rptr, rsize))

    def fail(self, message):
        sys.exit("check_unwind: %s: %s" % (self.path, message))

    def offset(self, rva, size=1):
        for _name, va, vsize, rptr, rsize in self.sections:
            if va <= rva and rva + size <= va + min(vsize, rsize):
                return rptr + rva - va
        self.fail("RVA 0x%x (%d bytes) is not in the file" % (rva, size))

    def inside(self, rva):
        return any(va <= rva < va + vsize for _n, va, vsize, _r, _s in self.sections)

    def exports(self):
        rva, size = self.dirs[EXPORT_DIR]
        if size == 0:
            self.fail("no export directory")
        at = self.offset(rva, 40)
        base, functions, names, fn_rva, name_rva, ord_rva = struct.unpack_from("<6I", self.data,
                                                                                at + 16)
        labels = {}
        for i in range(names):
            n = struct.unpack_from("<I", self.data, self.offset(name_rva + 4 * i, 4))[0]
            o = struct.unpack_from("<H", self.data, self.offset(ord_rva + 2 * i, 2))[0]
            s = self.offset(n)
            labels[o] = self.data[s:self.data.index(b"\0", s)].decode("ascii")
        out = []
        for i in range(functions):
            f = struct.unpack_from("<I", self.data, self.offset(fn_rva + 4 * i, 4))[0]
            if f == 0:
                continue
            if rva <= f < rva + size:
                self.fail("export @%d is a forwarder" % (base + i))
            out.append((labels.get(i, "@%d (by ordinal)" % (base + i)), f))
        return out


def check_x64(image):
    rva, size = image.dirs[EXCEPTION_DIR] if len(image.dirs) > EXCEPTION_DIR else (0, 0)
    if size == 0 or size % 12:
        image.fail("exception directory of %d bytes: no unwind data" % size)
    at = image.offset(rva, size)
    entries = [struct.unpack_from("<III", image.data, at + 12 * i) for i in range(size // 12)]
    end = 0
    for begin, stop, unwind in entries:
        if not begin < stop or begin < end:
            image.fail("exception directory entry [0x%x, 0x%x) out of order" % (begin, stop))
        if not image.inside(unwind & ~1):
            image.fail("unwind data at 0x%x is outside the image" % unwind)
        end = stop
    missing = [name for name, f in image.exports()
               if not any(begin <= f < stop for begin, stop, _u in entries)]
    if missing:
        image.fail("exports without unwind data: " + ", ".join(missing))
    print("%s: %d functions with unwind data, every one of %d exports among them"
          % (image.path, len(entries), len(image.exports())))


def check_x86(image):
    names = [s[0] for s in image.sections]
    if ".eh_frame" in names:
        image.fail("has an .eh_frame section, which nothing registers")
    if not image.dll_characteristics & DLLCHAR_NO_SEH:
        image.fail("does not declare NO_SEH")
    print("%s: no .eh_frame, NO_SEH (%s)" % (image.path, " ".join(names)))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    for path in sys.argv[1:]:
        image = Image(path)
        if image.machine == MACHINE_AMD64:
            check_x64(image)
        elif image.machine == MACHINE_I386:
            check_x86(image)
        else:
            image.fail("machine 0x%x" % image.machine)


if __name__ == "__main__":
    main()
