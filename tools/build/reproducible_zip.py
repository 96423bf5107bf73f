#!/usr/bin/env python3
"""Rewrites zip archives so that equal content gives equal bytes.

An archive tool stores each entry's times (modification, and in the extra
fields access and change), the file's permissions as the umask left them, and
the entries in the order it met them. This writes every entry again in name
order, with one time (SOURCE_DATE_EPOCH when it is set, else 1980-01-01
00:00, the first time a zip can hold), permissions 0755 for directories and
for files that any execute bit marks, 0644 for the others, no extra fields
and no comment, each file deflated at level 9.

    reproducible_zip.py ZIP...
"""
import os
import sys
import time
import zipfile

EARLIEST = (1980, 1, 1, 0, 0, 0)


def fixed_time():
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch:
        return EARLIEST
    t = time.gmtime(int(epoch))
    return max(EARLIEST, (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec & ~1))


def rewrite(path, when):
    with zipfile.ZipFile(path) as source:
        entries = [(info.filename, info.external_attr >> 16, source.read(info))
                   for info in source.infolist()]
    names = [name for name, _mode, _data in entries]
    if len(set(names)) != len(names):
        sys.exit("reproducible_zip: %s holds an entry twice" % path)
    entries.sort(key=lambda e: e[0])
    temporary = path + ".tmp"
    with zipfile.ZipFile(temporary, "w") as target:
        for name, mode, data in entries:
            info = zipfile.ZipInfo(name, date_time=when)
            info.create_system = 3  # Unix, so that the permissions below are read
            if name.endswith("/"):
                info.external_attr = (0o40755 << 16) | 0x10
                target.writestr(info, b"")
            else:
                permissions = 0o755 if mode & 0o111 else 0o644
                info.external_attr = (0o100000 | permissions) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                target.writestr(info, data, compresslevel=9)
    os.replace(temporary, path)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    when = fixed_time()
    for path in sys.argv[1:]:
        rewrite(path, when)


if __name__ == "__main__":
    main()
