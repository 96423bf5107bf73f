#!/usr/bin/env python3
"""Checks the names the bindings bind on Windows against the built DLL's export directory.

    check_dll_names.py --bits 32|64 --dll DATA5813.dll --objdump OBJDUMP BINDINGS_DIR

Each declaration that a host of that word size compiles must name an export of this DLL,
and that export must be the function at the declaration's ordinal in the table:
- 32-bit: the Pascal unit's stdcall names, the C# Stdcall class's entry points, the Visual
  Basic module's two 32-bit blocks (VBA7 and VB6);
- 64-bit: the Pascal unit's names outside stdcall (the x64 DLL's one convention), the C#
  Cdecl class's entry points (DATA5813.Decorated is false in a 64-bit process), the Visual
  Basic module's Win64 block.
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "check"))
import check_exports  # noqa: E402
import check_vb  # noqa: E402
import export_table  # noqa: E402

PASCAL = re.compile(r"^(?:function|procedure) (\w+)\b[^{]*?"
                    r"\{\$IFDEF D5813_STDCALL\}stdcall; external DATA5813Library name '([^']+)';\n"
                    r"  \{\$ELSE\}cdecl; external DATA5813Library name '([^']+)';\{\$ENDIF\}$",
                    re.M | re.S)
# The unit takes stdcall and the decorated names on 32-bit Windows alone.
PASCAL_STDCALL = "{$IF DEFINED(MSWINDOWS) AND NOT DEFINED(WIN64)}\n  {$DEFINE D5813_STDCALL}\n{$IFEND}"
CSHARP_CLASS = re.compile(r"^        public static class (Stdcall|Cdecl)\n        \{\n(.*?)^        \}$",
                          re.M | re.S)
CSHARP = re.compile(r'\[DllImport\(Library, EntryPoint = "([^"]+)",\s*'
                    r"CallingConvention = CallingConvention\.(\w+)\)\]\s*"
                    r"public static extern \w+ (\w+)\(")


def read(path):
    with open(path, encoding="ascii", newline="") as f:
        return f.read().replace("\r\n", "\n")


def pascal(path, bits, problems):
    text = read(path)
    if PASCAL_STDCALL not in text:
        problems.append("DATA5813.pas: stdcall is not chosen for 32-bit Windows alone")
    return [(key, stdcall if bits == 32 else other) for key, stdcall, other in PASCAL.findall(text)]


def csharp(path, bits, problems):
    classes = dict(CSHARP_CLASS.findall(read(path)))
    wanted, convention = ("Stdcall", "StdCall") if bits == 32 else ("Cdecl", "Cdecl")
    bound = []
    for entry, given, key in CSHARP.findall(classes.get(wanted, "")):
        if given != convention:
            problems.append(f"DATA5813.cs: {wanted}.{key} is {given}")
        bound.append((key, entry))
    return bound


def visual_basic(path, bits, problems):
    errors = []
    declares = check_vb.parse(check_vb.read_module(path, errors), errors)
    problems += ["DATA5813.bas: " + e for e in errors]
    blocks = [p for p in check_vb.BLOCKS if (p[-1] == "Win64") == (bits == 64)]
    bound = []
    for path_of, _, groups in declares:
        if path_of in blocks:
            name = groups[2]
            key = name[: -len(check_vb.SUFFIX)] if name.endswith(check_vb.SUFFIX) else name
            bound.append((key, groups[3]))
    return bound


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bits", type=int, choices=(32, 64), required=True)
    ap.add_argument("--dll", required=True)
    ap.add_argument("--objdump", required=True)
    ap.add_argument("bindings")
    args = ap.parse_args()

    problems = []
    rows = {r.key: r for r in export_table.read()}
    _, addresses, names = check_exports.export_directory(args.dll, args.objdump)
    languages = [(file, read_bindings(os.path.join(args.bindings, file), args.bits, problems))
                 for file, read_bindings in (("DATA5813.pas", pascal), ("DATA5813.cs", csharp),
                                             ("DATA5813.bas", visual_basic))]
    checked = 0
    for file, bound in languages:
        keys = [key for key, _ in bound]
        for key in sorted(set(rows) - set(keys)):
            problems.append(f"{file}: {key} is not bound")
        for key, name in bound:
            checked += 1
            r = rows.get(key)
            if r is None:
                problems.append(f"{file}: {key} is not in the table")
            elif name not in names:
                problems.append(f"{file}: {key} binds {name}, which the DLL does not export")
            elif addresses.get(names[name]) != addresses.get(r.ordinal):
                problems.append(f"{file}: {key} binds {name}, not the function at ordinal "
                                f"{r.ordinal}")
    for p in problems:
        print("check_dll_names: " + p, file=sys.stderr)
    print(f"check_dll_names: {checked} declarations against the {args.bits}-bit DLL, "
          f"{len(problems)} faults")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
