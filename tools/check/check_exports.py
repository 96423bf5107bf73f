#!/usr/bin/env python3
"""Checks the library's exports against the export table (src/exports.table,
read by tools/export_table.py); --extra for a build with its test-only row.

  check_exports.py table
      the table itself:
      ordinals 1-79 are the byte-wise ASCII order of the 79 host names,
      ordinals 1-83 are the ones hosts bind to (pinned by a digest), later
      additions follow without gaps, each line maps to the stdcall symbol
      with the same argument bytes.
  check_exports.py dll  --dll DATA5813.dll --objdump OBJDUMP
      the built DLL's export table (objdump -p): exactly the table's names at
      its ordinals, second names at their twin's address, nothing else, and no
      imports at all (the DLL depends on no other DLL, not even the system's).
  check_exports.py dll64 --dll DATA5813.dll --objdump OBJDUMP
      the x64 DLL, which has one calling convention: exactly the table's
      names without decoration at its ordinals; where two names differ only
      in their decoration (_d_mixeventnum@0, _d_mixeventnum@4) the one whose
      C name it is keeps it and the other is exported by ordinal alone, at
      the address of its C name's export; second names at their twin's
      address, nothing else, and no imports.
  check_exports.py so   --so libDATA5813.so --nm NM
      the Linux library's dynamic symbols (nm -D --defined-only): exactly the
      table's C names, second names at their twin's address.

Exits 1 with one line per problem.
"""

import argparse
import hashlib
import re
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import export_table  # noqa: E402

# The exports that hosts and earlier releases bind to never change: the
# lines "ordinal export function" of ordinals 1-83 (the 79 host names and the
# first four additions), joined by newlines, have this SHA-256. The table
# itself (src/exports.table) is the one list of the names; this pins it.
PINNED_LAST = 83
PINNED_SHA256 = "39a7a49c1bf5c7a6faa93a951b8e4d348b082dde24e3f26fcfecd276a7547a32"


def pinned_text(rows):
    return "\n".join(f"{r.ordinal} {r.export} {r.internal_name}" for r in rows if r.ordinal <= PINNED_LAST)


class Row:
    """A row of the table as these checks see it: the decorated export, the
    stdcall symbol it maps to (function@N), the function and the C name."""

    def __init__(self, row):
        self.export = row.decorated
        self.internal = f"{row.function}@{row.bytes}"
        self.internal_name = row.function
        self.ordinal = row.ordinal
        self.c_name = row.c_name
        self.key = row.key
        self.x64_name = row.x64_name


def read_table(extra):
    return [Row(r) for r in export_table.read(extra=extra)]


def check_table(rows, problems):
    by_ordinal = {}
    for r in rows:
        if r.ordinal in by_ordinal:
            problems.append(f"ordinal {r.ordinal} used twice")
        by_ordinal[r.ordinal] = r.export
    if len({r.export for r in rows}) != len(rows):
        problems.append("an export name appears twice")
    for expected, ordinal in enumerate(sorted(by_ordinal), 1):
        if ordinal != expected:
            problems.append(f"{by_ordinal[ordinal]} has ordinal {ordinal}, the next free ordinal is {expected}")
            break
    host = [by_ordinal[o] for o in range(1, 80) if o in by_ordinal]
    if len(host) != 79 or host != sorted(host, key=lambda n: n.encode("ascii")):
        problems.append("ordinals 1-79 are not the 79 host names in ASCII order")
    digest = hashlib.sha256(pinned_text(sorted(rows, key=lambda r: r.ordinal)).encode("ascii")).hexdigest()
    if digest != PINNED_SHA256:
        problems.append(f"ordinals 1-{PINNED_LAST} differ from the exports hosts bind to "
                        "(a name, ordinal or function changed; new exports go after the last)")


def groups(rows):
    """Exports of one function: each group must be one address."""
    by_function = {}
    for r in rows:
        by_function.setdefault(r.internal, []).append(r)
    return [g for g in by_function.values() if len(g) > 1]


def run(command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def export_directory(dll, objdump):
    """The DLL's export directory: objdump's text, the address of each
    ordinal and the ordinal of each name."""
    dump = run([objdump, "-p", dll])
    base = int(re.search(r"Ordinal Base\s+(\d+)", dump).group(1))
    addresses = {}
    for m in re.finditer(r"^\s*\[\s*\d+\]\s*\+base\[\s*(\d+)\]\s+([0-9a-fA-F]+)\s+Export RVA", dump, re.M):
        addresses[int(m.group(1))] = int(m.group(2), 16)
    table = dump.split("[Ordinal/Name Pointer] Table", 1)[1]
    names = {}
    for m in re.finditer(r"^\s*\[\s*(\d+)\]\s+(\S+)\s*$", table, re.M):
        names[m.group(2)] = int(m.group(1)) + base
    return dump, addresses, names


def compare_names(names, expected, problems):
    """Names the DLL exports against the names and ordinals expected."""
    for name in sorted(set(names) - set(expected)):
        problems.append(f"DLL exports {name}, which is not in the table")
    for name in sorted(set(expected) - set(names)):
        problems.append(f"DLL does not export {name}")
    for name in sorted(set(names) & set(expected)):
        if names[name] != expected[name]:
            problems.append(f"DLL exports {name} at ordinal {names[name]}, table says {expected[name]}")


def check_dll(rows, dll, objdump, problems):
    dump, addresses, names = export_directory(dll, objdump)
    expected = {r.export: r.ordinal for r in rows}
    compare_names(names, expected, problems)
    unnamed = {o for o, rva in addresses.items() if rva} - set(names.values())
    for ordinal in sorted(unnamed):
        problems.append(f"DLL exports ordinal {ordinal} without a name")
    for group in groups(rows):
        first = group[0].export
        for r in group[1:]:
            a, b = addresses.get(names.get(r.export)), addresses.get(names.get(first))
            if a is None or a != b:
                problems.append(f"{r.export} is not at the address of {first}")
    internal_of = {r.export: r.internal for r in rows}
    seen = {}
    for r in rows:
        rva = addresses.get(names.get(r.export))
        if rva in seen and internal_of[seen[rva]] != r.internal:
            problems.append(f"{r.export} shares its address with {seen[rva]}")
        seen.setdefault(rva, r.export)
    for dll_name in re.findall(r"DLL Name:\s*(\S+)", dump):
        problems.append(f"DLL imports from {dll_name}")


def check_dll64(rows, dll, objdump, problems):
    dump, addresses, names = export_directory(dll, objdump)

    # The table's x64 names (tools/export_table.py): a row without one is
    # exported by ordinal alone.
    expected = {r.x64_name: r.ordinal for r in rows if r.x64_name is not None}
    by_ordinal_only = [r for r in rows if r.x64_name is None]
    compare_names(names, expected, problems)
    unnamed = {o for o, rva in addresses.items() if rva} - set(names.values())
    for r in by_ordinal_only:
        if r.ordinal not in unnamed:
            problems.append(f"ordinal {r.ordinal} ({r.export}) is not exported by ordinal alone")
        elif r.c_name not in names or addresses[r.ordinal] != addresses.get(names[r.c_name]):
            problems.append(f"ordinal {r.ordinal} ({r.export}) is not at the address of {r.c_name}")
        unnamed.discard(r.ordinal)
    for ordinal in sorted(unnamed):
        problems.append(f"DLL exports ordinal {ordinal} without a name")
    for group in groups(rows):
        named = [r for r in group if r not in by_ordinal_only]
        for r in named[1:]:
            a, b = addresses.get(names.get(r.x64_name)), addresses.get(names.get(named[0].x64_name))
            if a is None or a != b:
                problems.append(f"{r.x64_name} is not at the address of {named[0].x64_name}")
    seen = {}
    for r in rows:
        rva = addresses.get(r.ordinal)
        if rva in seen and seen[rva].internal != r.internal:
            problems.append(f"ordinal {r.ordinal} ({r.export}) shares its address with {seen[rva].export}")
        seen.setdefault(rva, r)
    for dll_name in re.findall(r"DLL Name:\s*(\S+)", dump):
        problems.append(f"DLL imports from {dll_name}")


def check_so(rows, so, nm, problems):
    listing = run([nm, "-D", "--defined-only", so])
    symbols = {}
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) == 3:
            symbols[parts[2]] = (parts[1], int(parts[0], 16))
    expected = {r.c_name for r in rows}
    for name in sorted(set(symbols) - expected):
        problems.append(f"library exports {name}, which is not in the table")
    for name in sorted(expected - set(symbols)):
        problems.append(f"library does not export {name}")
    for name, (kind, _) in symbols.items():
        if name in expected and kind != "T":
            problems.append(f"{name} is exported as {kind}, not as a function")
    for group in groups(rows):
        first = group[0]
        for r in group[1:]:
            a, b = symbols.get(r.c_name), symbols.get(first.c_name)
            if not a or not b or a[1] != b[1]:
                problems.append(f"{r.export} is not at the address of {first.export}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=["table", "dll", "dll64", "so"])
    parser.add_argument("--extra", action="store_true", help="the build has the test-only extra export")
    parser.add_argument("--dll")
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--so")
    parser.add_argument("--nm", default="nm")
    args = parser.parse_args()

    problems = []
    try:
        rows = read_table(args.extra)
    except ValueError as e:
        for line in str(e).splitlines():
            print(f"check_exports: {line}")
        return 1
    check_table(rows, problems)
    if args.what == "dll":
        check_dll(rows, args.dll, args.objdump, problems)
    elif args.what == "dll64":
        check_dll64(rows, args.dll, args.objdump, problems)
    elif args.what == "so":
        check_so(rows, args.so, args.nm, problems)
    for p in problems:
        print(f"check_exports: {p}")
    if not problems:
        print(f"check_exports: {args.what}: {len(rows)} exports as the table gives them")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
