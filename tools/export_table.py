#!/usr/bin/env python3
"""Reads src/exports.table, the one export table of DATA5813, and writes every
file made from it.

    import export_table
    rows = export_table.read()            # the rows, in ordinal order
    rows = export_table.read(extra=True)  # with the test-only extra export

Each row has: ordinal, key, export (the bare name), decorated (_name@N),
c_name, function, family, result, arguments (a list of Argument), field
(None, or (name, offset, linked)), bytes, addition, and the derived
c_result, c_params, x64_name (None: by ordinal alone on x64) and
x64_function. The format is described at the top of the table itself.

    python3 tools/export_table.py generate --out DIR [--extra]

writes, at configure time (CMake runs it), into DIR:
    DATA5813.def                 the 32-bit DLL's link: _export@N = function@N @ordinal
    DATA5813-import.def          dlltool's input of the 32-bit import library
    DATA5813-msvc.def            the 32-bit table for Microsoft's lib /def:
    x64/DATA5813.def             the x64 DLL's link: name = function @ordinal
    x64/DATA5813-import.def      the x64 import libraries' input
    x64/DATA5813-msvc.def        the same, under the name it installs as
    DATA5813-capture.def         the capture library's 32-bit link
    x64/DATA5813-capture.def     the capture library's x64 link
    before-additions/...         the tables of the library before ordinal 80
    d5813/export_table.h         the table as X-macros for C and C++ code
    d5813/export_rows.h          the table as a C++ array
    d5813/export_arguments.h     every row's arguments as C++ data
    d5813/capture_elf_names.h    the capture library's ELF symbols
    seh_cases.h                  the calls of tests/consumer/msvc/seh_host.c
    exports.cmake                the lists CMake itself needs
A file whose content is unchanged is not written again.

    python3 tools/export_table.py mutant --out FILE --form def|def64|map
                                         [--drop _name@N] [--swap A B]

writes the table of a mutant library for the mutation tests.
"""

import argparse
import copy
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "src", "exports.table")
TYPES = {"i16", "i32", "f64", "ptr", "cptr", "i16*", "i32*", "f64*", "f64**", "ptr*"}
TYPE_ORDER = ["i16", "i32", "f64", "ptr", "cptr", "i16*", "i32*", "f64*", "f64**", "ptr*"]
RESULTS = {"void", "i16", "i32", "f64", "ptr", "cptr"}
C_TYPES = {"i16": "d5813_arg16", "i32": "int32_t", "f64": "double", "ptr": "void*",
           "cptr": "const void*", "i16*": "int16_t*", "i32*": "int32_t*", "f64*": "double*",
           "f64**": "double**", "ptr*": "void**", "void": "void"}
ROLES = ["slot", "set", "gset", "v16", "v32", "real", "unit", "axis", "tof", "range", "scale",
         "key", "mix_index", "area", "mode", "start", "count", "record", "address", "capa", "cell",
         "array", "buffer"]
POINTER_ROLES = {"record", "address", "capa", "cell", "array", "buffer"}
ELEMENTS = ["i16", "i32", "f64", "ptr", "entry"]
# The largest fixed count of an array or buffer.
MAX_FIXED = 999999
# Ordinals 1-79 are the host's names; this library's additions follow.
FIRST_ADDITION = 80
# The ordinal column of a test-only row: the next free ordinal of the build.
NEXT_FREE = "+"


class Argument:
    def __init__(self, text, where):
        parts = text.split(":")
        if len(parts) != 3:
            raise ValueError(f"{where}: argument {text!r} is not name:type:role")
        self.name, self.type, role = parts
        if self.type not in TYPES:
            raise ValueError(f"{where}: unknown type {self.type!r}")
        self.role, _, self.detail = role.partition("=")
        self.role_text = role
        if self.role not in ROLES:
            raise ValueError(f"{where}: argument {text!r} has an unknown role")
        # array=T*N and buffer=N: N a fixed number, or (array) the name of
        # the argument that counts the elements, resolved by the row.
        self.element, self.fixed, self.counted_by = None, 0, None
        if self.role == "array":
            t, star, n = self.detail.partition("*")
            if not star or t not in ELEMENTS:
                raise ValueError(f"{where}: argument {text!r} is not array=T*N")
            self.element = t
            if n.isdigit():
                self.fixed = int(n)
            else:
                self.counted_by = n
        elif self.role == "buffer":
            if not self.detail.isdigit():
                raise ValueError(f"{where}: argument {text!r} is not buffer=N")
            self.fixed = int(self.detail)
        elif self.detail:
            raise ValueError(f"{where}: argument {text!r} has a detail its role does not take")
        if self.role in ("array", "buffer") and self.counted_by is None and not 0 < self.fixed <= MAX_FIXED:
            raise ValueError(f"{where}: argument {text!r}: a fixed count runs from 1 to {MAX_FIXED}")
        if self.pointer != (self.role in POINTER_ROLES):
            raise ValueError(f"{where}: argument {text!r}: its role does not fit its type")
        if self.role == "real" and self.type != "f64":
            raise ValueError(f"{where}: argument {text!r}: a real that is not f64")
        self.count_index = -1
        self.bytes = 8 if self.type == "f64" else 4
        self.c_type = C_TYPES[self.type]
        self.text = text

    @property
    def pointer(self):
        return self.type in ("ptr", "cptr") or self.type.endswith("*")

    def __repr__(self):
        return f"{self.name}:{self.type}:{self.role}" + (f"={self.detail}" if self.detail else "")


class Row:
    pass


def _parse(path, extra):
    rows, pending = [], []
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            if not re.match(r"^\s*(\d+|\+)\s*\|", line):
                continue
            cols = [c.strip() for c in line.rstrip("\n").split("|")]
            where = f"{path}:{number}"
            if len(cols) != 9:
                raise ValueError(f"{where}: {len(cols)} columns, not 9")
            r = Row()
            r.where = where
            r.ordinal = None if cols[0] == NEXT_FREE else int(cols[0])
            r.key = cols[1]
            r.export = r.key if cols[2] == "=" else cols[2]
            r.c_name = r.key if cols[3] == "=" else cols[3]
            r.function = r.c_name if cols[4] == "=" else cols[4]
            r.family = cols[5]
            r.result = cols[6]
            if r.result not in RESULTS:
                raise ValueError(f"{where}: unknown result {r.result!r}")
            r.argument_text = cols[7]
            r.arguments = [] if cols[7] == "-" else [Argument(a, where) for a in cols[7].split()]
            names = [a.name for a in r.arguments]
            if len(set(names)) != len(names):
                raise ValueError(f"{where}: two arguments of the export share a name")
            for i, a in enumerate(r.arguments):
                if a.counted_by is None:
                    continue
                earlier = [k for k in range(i) if r.arguments[k].name == a.counted_by
                           and r.arguments[k].role == "count"]
                if not earlier:
                    raise ValueError(f"{where}: argument {a.text!r} is counted by {a.counted_by!r}, "
                                     "not an earlier count argument of the export")
                a.count_index = earlier[-1]
            r.field = None
            if cols[8] != "-":
                m = re.match(r"^(\w+)@(\d+)( linked)?$", cols[8])
                if not m:
                    raise ValueError(f"{where}: field {cols[8]!r} is not field@offset [linked]")
                r.field = (m.group(1), int(m.group(2)), bool(m.group(3)))
            # stdcall: every argument takes 4 bytes of stack, a double 8.
            r.bytes = sum(a.bytes for a in r.arguments)
            r.decorated = f"_{r.export}@{r.bytes}"
            r.c_result = "int16_t" if r.result == "i16" else C_TYPES[r.result]
            r.c_params = [a.c_type for a in r.arguments]
            if r.family == "extra":
                if extra:
                    pending.append(r)
                continue
            if r.ordinal is None:
                raise ValueError(f"{where}: only a test-only row (family extra) takes '+' for its ordinal")
            rows.append(r)
    for r in pending:
        if r.ordinal is None:
            r.ordinal = max((x.ordinal for x in rows), default=0) + 1
        rows.append(r)
    return rows


def _derive(rows):
    """What every target makes of the table: x64 names, capture names."""
    by_export = {}
    for r in rows:
        r.addition = r.ordinal >= FIRST_ADDITION
        by_export.setdefault(r.export, []).append(r)
    declared = {r.c_name for r in rows}
    for r in rows:
        # x64 has no decoration: a name several rows share (d_mixeventnum)
        # stays with the row whose C name it is, the others go by ordinal.
        shared = len(by_export[r.export]) > 1 and r.c_name != r.export
        r.x64_name = None if shared else r.export
        if shared and r.c_name not in declared:
            raise ValueError(f"{r.where}: ordinal {r.ordinal} would have neither its name "
                             f"{r.export} nor an export of its C name {r.c_name} on x64")
        # The capture's x64 forwarder of such a row is that of the row
        # exported under its C name, the function a host finds by that name.
        named = [o for o in rows if o.export == r.c_name]
        r.x64_capture_key = named[-1].key if named else r.key


def check(rows):
    """Problems of the table itself, one line each."""
    problems = []
    seen = {}
    for r in rows:
        if r.ordinal in seen:
            problems.append(f"{r.where}: ordinal {r.ordinal} of {r.key} is taken by {seen[r.ordinal].key}")
        seen.setdefault(r.ordinal, r)
    for expected, r in enumerate(sorted(rows, key=lambda r: r.ordinal), 1):
        if r.ordinal != expected and r.ordinal not in (x.ordinal for x in rows if x is not r):
            problems.append(f"{r.where}: {r.key} has ordinal {r.ordinal}, the next free ordinal is "
                            f"{expected}: ordinals run from 1 without gaps")
            break
    names = {}
    for r in rows:
        if r.decorated in names:
            problems.append(f"{r.where}: export {r.decorated} of {r.key} is also {names[r.decorated].key}'s")
        names.setdefault(r.decorated, r)
    keys = {}
    for r in rows:
        if r.key in keys:
            problems.append(f"{r.where}: key {r.key} is used twice")
        keys[r.key] = r
    return problems


def read(path=TABLE, extra=False):
    rows = _parse(path, extra)
    rows.sort(key=lambda r: r.ordinal)
    problems = check(rows)
    if problems:
        raise ValueError("\n".join(problems))
    _derive(rows)
    return rows


# --- the files made from the table --------------------------------------------

GEN = "Generated from src/exports.table by {}: do not edit."
# The module-definition files that ship (lib/DATA5813.def, DATA5813-msvc.def)
# keep the first line they have always had, byte for byte: the 32-bit ones
# name cmake/ExportTable.cmake, which runs this reader, the x64 ones the file
# that once wrote them.
SHIPPED_GEN = GEN.format("cmake/ExportTable.cmake")
SHIPPED_GEN_X64 = GEN.format("cmake/ExportTableX64.cmake")
OWN_GEN = GEN.format("tools/export_table.py")


def def_file(rows):
    out = f"; {SHIPPED_GEN}\n; Decorated export name = function @ordinal.\nLIBRARY DATA5813\nEXPORTS\n"
    for r in rows:
        out += f"    {r.decorated} = {r.function}@{r.bytes} @{r.ordinal}\n"
    return out


def x64_def_file(rows):
    out = f"; {SHIPPED_GEN_X64}\n; x64: export name = function @ordinal; NONAME: by ordinal only.\nLIBRARY DATA5813\nEXPORTS\n"
    for r in rows:
        if r.x64_name is None:
            # ld wants a name of its own for every line; NONAME keeps it out
            # of the DLL's name table.
            out += f"    {r.export}_{r.ordinal} = {r.function} @{r.ordinal} NONAME\n"
        else:
            out += f"    {r.export} = {r.function} @{r.ordinal}\n"
    return out


def x64_import_def(rows):
    out = f"; {SHIPPED_GEN_X64}\nLIBRARY DATA5813.dll\nEXPORTS\n"
    return out + "".join(f"    {r.export} @{r.ordinal}\n" for r in rows if r.x64_name is not None)


def import_def(rows):
    # Each export's C symbol (name@N, which the compiler decorates to
    # _name@N) imports the decorated export name itself.
    out = "LIBRARY DATA5813.dll\nEXPORTS\n"
    return out + "".join(f"    {r.decorated[1:]} == {r.decorated}\n" for r in rows)


def msvc_def(rows):
    # lib /def: takes a name with an at-sign as fully decorated: each export
    # by its decorated name alone.
    out = "; DATA5813 export table for Microsoft's lib /def: and link /def:.\nLIBRARY DATA5813\nEXPORTS\n"
    return out + "".join(f"    {r.decorated} @{r.ordinal}\n" for r in rows)


def capture_def(rows):
    out = (f"; {OWN_GEN}\n; The capture library: every export bound to its recording forwarder.\n"
           "LIBRARY DATA5813\nEXPORTS\n")
    return out + "".join(f"    {r.decorated} = d5813cap_{r.key}@{r.bytes} @{r.ordinal}\n" for r in rows)


def capture_x64_def(rows):
    out = (f"; {OWN_GEN}\n; The x64 capture library: export = forwarder @ordinal; NONAME: by ordinal only.\n"
           "LIBRARY DATA5813\nEXPORTS\n")
    for r in rows:
        if r.x64_name is None:
            out += f"    {r.export}_{r.ordinal} = d5813cap_{r.x64_capture_key} @{r.ordinal} NONAME\n"
        else:
            out += f"    {r.export} = d5813cap_{r.key} @{r.ordinal}\n"
    return out


def elf_owners(rows):
    """Each C name once, with the row whose ELF symbol it is: where two rows
    share a C name, the row whose export name it is."""
    owners = {}
    for r in rows:
        if r.c_name not in owners or r.export == r.c_name:
            owners[r.c_name] = r
    return owners


def capture_elf_names(rows):
    out = (f"/* {OWN_GEN} */\n#ifndef D5813_CAPTURE_ELF_NAMES_H\n#define D5813_CAPTURE_ELF_NAMES_H\n\n"
           "#define D5813_CAPTURE_ELF_NAMES(X) \\\n")
    out += "".join(f"    X({r.key}, {name}) \\\n" for name, r in elf_owners(rows).items())
    return out + "\n\n#endif\n"


def export_table_h(rows):
    out = (f"/* {OWN_GEN}\n *\n * D5813_EXPORTS(X) calls, for every export in ordinal order,\n"
           " *   X(ordinal, key, \"_export@N\", c_name, function, family, result, (parameters),\n"
           " *     (named parameters a0, a1, ...), (a0, a1, ...), \"arguments\", argument bytes)\n"
           " * with C types for result and parameters and the table's argument text, which\n"
           " * the table's fingerprints hash; code reads the arguments of\n"
           " * d5813/export_arguments.h.\n"
           " * D5813_PARAM_TYPES_<key> is the row's parameter types as a list of strings.\n"
           " * D5813_FIELD_ACCESSORS(X) calls X(key, field, offset, bytes, linked) for every\n"
           " * accessor of a single trace-record field. */\n"
           "#ifndef D5813_EXPORT_TABLE_H\n#define D5813_EXPORT_TABLE_H\n\n")
    out += f"#define D5813_EXPORT_COUNT {len(rows)}\n\n#define D5813_EXPORTS(X) \\\n"
    for r in rows:
        params = ", ".join(r.c_params) or "void"
        named = ", ".join(f"{t} a{i}" for i, t in enumerate(r.c_params)) or "void"
        forward = ", ".join(f"a{i}" for i in range(len(r.c_params)))
        out += (f"    X({r.ordinal}, {r.key}, \"{r.decorated}\", {r.c_name}, {r.function}, {r.family}, "
                f"{r.c_result}, ({params}), ({named}), ({forward}), \"{r.argument_text}\", {r.bytes}) \\\n")
    out += "\n\n"
    for r in rows:
        types = ", ".join(f'"{t}"' for t in r.c_params)
        out += f"#define D5813_PARAM_TYPES_{r.key} {{{types}}}\n"
    out += "\n#define D5813_FIELD_ACCESSORS(X) \\\n"
    for r in rows:
        if r.field:
            width = 2 if r.result == "i16" else 4
            out += f"    X({r.key}, {r.field[0]}, {r.field[1]}, {width}, {int(r.field[2])}) \\\n"
    return out + "\n\n#endif\n"


def _ident(text):
    return {"i16*": "i16_ptr", "i32*": "i32_ptr", "f64*": "f64_ptr", "f64**": "f64_ptr_ptr",
            "ptr*": "ptr_ptr"}.get(text, text)


def export_arguments_h(rows):
    """The arguments of every row as data: C++ code reads these, never the
    argument text. The texts are apart, so that code that needs none (the
    capture library) links no pointer per argument."""
    types = ", ".join(_ident(t) for t in TYPE_ORDER)
    out = (f"// {OWN_GEN}\n"
           "// The arguments of every export as data: d5813_args::of_<key> is the row's\n"
           "// arguments in order, d5813_args::texts_of_<key> their texts as the table\n"
           "// writes them, for display only.\n"
           "#pragma once\n\n#include <cstdint>\n\nnamespace d5813_args {\n\n"
           f"enum class Type : uint8_t {{ {types} }};\n"
           f"enum class Role : uint8_t {{ {', '.join(ROLES)} }};\n"
           f"// The elements of an array (none: not an array).\n"
           f"enum class Element : uint8_t {{ none, {', '.join(ELEMENTS)} }};\n\n"
           "struct Argument {\n"
           "    Type type;\n"
           "    Role role;\n"
           "    bool pointer;\n"
           "    Element element;\n"
           "    // array: the elements, fixed or (0) counted by the argument count_argument;\n"
           "    // buffer: the bytes.\n"
           "    int32_t fixed;\n"
           "    int8_t count_argument;  // -1: none\n"
           "};\n\n"
           "struct Text {\n"
           "    const char* name;\n"
           "    const char* type;  // i16 i32 f64 ptr cptr i16* ...\n"
           "    const char* role;  // slot ... array=T*N buffer=N\n"
           "};\n\n"
           "template <typename T>\n"
           "struct List {\n"
           "    const T* first;\n"
           "    int size;\n"
           "    constexpr const T* begin() const { return first; }\n"
           "    constexpr const T* end() const { return first + size; }\n"
           "    constexpr const T& operator[](int i) const { return first[i]; }\n"
           "};\n"
           "using Arguments = List<Argument>;\n"
           "using Texts = List<Text>;\n\n")
    for r in rows:
        if not r.arguments:
            out += (f"inline constexpr Arguments of_{r.key} = {{nullptr, 0}};\n"
                    f"inline constexpr Texts texts_of_{r.key} = {{nullptr, 0}};\n")
            continue
        out += f"inline constexpr Argument arguments_of_{r.key}[] = {{\n"
        for a in r.arguments:
            element = a.element or "none"
            out += (f"    {{Type::{_ident(a.type)}, Role::{a.role}, {str(a.pointer).lower()}, "
                    f"Element::{element}, {a.fixed}, {a.count_index}}},  // {a.name}\n")
        out += f"}};\ninline constexpr Text argument_texts_of_{r.key}[] = {{\n"
        out += "".join(f"    {{\"{a.name}\", \"{a.type}\", \"{a.role_text}\"}},\n" for a in r.arguments)
        out += (f"}};\ninline constexpr Arguments of_{r.key} = {{arguments_of_{r.key}, {len(r.arguments)}}};\n"
                f"inline constexpr Texts texts_of_{r.key} = {{argument_texts_of_{r.key}, "
                f"{len(r.arguments)}}};\n")
    return out + "\n}  // namespace d5813_args\n"


EXPORT_ROWS_H = """// {gen}
// The export table as an array, for C++ programs that bind or list exports.
#pragma once

#include "d5813/export_table.h"

namespace d5813_table {{

struct Row {{
    const char* export_name;  // decorated, as the DLL exports it
    const char* c_name;       // as the header declares it, and the ELF symbol
    int argument_bytes;
    int ordinal;
    const char* key;        // unique name of the row
    const char* family;
    const char* result;     // C type of the result
    const char* arguments;  // name:type:role ..., or "-"
    bool addition() const {{ return ordinal >= {first}; }}
}};

#define D5813_TABLE_ROW(ordinal, key, export_name, c_name, function, family, result, params, \\
                        named, forward, arguments, bytes)                                   \\
    {{export_name, #c_name, bytes, ordinal, #key, #family, #result, arguments}},
inline constexpr Row kRows[] = {{D5813_EXPORTS(D5813_TABLE_ROW)}};
#undef D5813_TABLE_ROW
inline constexpr int kRowCount = static_cast<int>(sizeof kRows / sizeof kRows[0]);

}}  // namespace d5813_table
"""


def seh_cases(rows):
    """The calls of seh_host.c, one per export that takes a pointer: every
    pointer argument is the faulting address; the others take a value with
    which the call reaches its pointers (a range the list has, one element,
    and 0). A capability table is kept, not read, when it is made known: its
    call is followed by a lookup, which reads it."""
    calls, cases = "", ""
    for r in rows:
        if not any(a.pointer for a in r.arguments):
            continue
        values = ["D5813_BAD" if a.pointer else "1000" if a.role == "range" else "1" if a.role == "count"
                  else "0" for a in r.arguments]
        after = " d5813_sink = d_dis_no(0);" if any(a.role == "capa" for a in r.arguments) else ""
        values = ", ".join(values)
        if r.result == "void":
            call = f"{r.c_name}({values}); d5813_sink = 0;"
        else:
            call = f"d5813_sink = (intptr_t){r.c_name}({values});"
        calls += f"static __declspec(noinline) void seh_case_{r.key}(void) {{ {call}{after} }}\n"
        cases += f"    {{\"{r.c_name}\", seh_case_{r.key}}},\n"
    return (f"/* {OWN_GEN} */\n{calls}\n"
            f"static const struct seh_case seh_cases[] = {{\n{cases}}};\n")


def before_additions(rows):
    """The library before this library's additions: its tables stop at
    ordinal 79; on ELF, where there are no ordinals, the C names only the
    additions have are made local. Also the names a lookup in it misses."""
    old = [r for r in rows if not r.addition]
    old_names = {r.c_name for r in old}
    missing_win = [r.decorated for r in rows if r.addition]
    missing_elf = [r.c_name for r in rows if r.addition and r.c_name not in old_names]
    files = {
        "before-additions/DATA5813.def": def_file(old),
        "before-additions/x64/DATA5813.def": x64_def_file(old),
        "before-additions/DATA5813.map": "{ global: *; local: " + "; ".join(missing_elf) + "; };\n",
    }
    return files, missing_win, missing_elf


def cmake_list(items):
    return ";".join(items)


def generate(rows):
    """Every file made from the table, by its path under the output directory."""
    files = {
        "DATA5813.def": def_file(rows),
        "DATA5813-import.def": import_def(rows),
        "DATA5813-msvc.def": msvc_def(rows),
        "x64/DATA5813.def": x64_def_file(rows),
        "x64/DATA5813-import.def": x64_import_def(rows),
        "x64/DATA5813-msvc.def": x64_import_def(rows),
        "DATA5813-capture.def": capture_def(rows),
        "x64/DATA5813-capture.def": capture_x64_def(rows),
        "d5813/export_table.h": export_table_h(rows),
        "d5813/export_rows.h": EXPORT_ROWS_H.format(gen=OWN_GEN,
                                                    first=FIRST_ADDITION),
        "d5813/capture_elf_names.h": capture_elf_names(rows),
        "d5813/export_arguments.h": export_arguments_h(rows),
        "seh_cases.h": seh_cases(rows),
    }
    before, missing_win, missing_elf = before_additions(rows)
    files.update(before)
    files["exports.cmake"] = (
        f"# {OWN_GEN}\n"
        f"set(D5813_EXPORT_KEYS \"{cmake_list(r.key for r in rows)}\")\n"
        f"set(D5813_BEFORE_ADDITIONS_MISSING_WIN32 \"{cmake_list(missing_win)}\")\n"
        f"set(D5813_BEFORE_ADDITIONS_MISSING_ELF \"{cmake_list(missing_elf)}\")\n")
    return files


def mutant_table(rows, form, drop=None, swap=None):
    """A table with a planted change, for the mutation tests: the export
    drop left out, the ordinals of swap traded (the lines stay in place).
    form: def (32-bit), def64 (x64) or map (ELF version script)."""
    planted = []
    for r in rows:
        if r.decorated == drop:
            continue
        r = copy.copy(r)
        if swap and r.ordinal in swap:
            r.ordinal = swap[1] if r.ordinal == swap[0] else swap[0]
        planted.append(r)
    if form == "map":
        gone = [r.c_name for r in rows if r.decorated == drop]
        return "{ global: *; local: " + "".join(f"{n}; " for n in gone) + "};\n"
    return def_file(planted) if form == "def" else x64_def_file(planted)


def write_if_changed(path, text):
    try:
        with open(path, encoding="ascii", newline="") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="ascii", newline="") as f:
        f.write(text)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = ap.add_subparsers(dest="command", required=True)
    g = sub.add_parser("generate", help="write every file made from the table")
    g.add_argument("--out", required=True)
    g.add_argument("--extra", action="store_true", help="with the test-only extra export")
    g.add_argument("--table", default=TABLE)
    m = sub.add_parser("mutant", help="write a table with a planted change (mutation tests)")
    m.add_argument("--out", required=True)
    m.add_argument("--form", choices=["def", "def64", "map"], required=True)
    m.add_argument("--drop", help="the decorated export left out")
    m.add_argument("--swap", type=int, nargs=2, help="two ordinals whose exports trade places")
    m.add_argument("--table", default=TABLE)
    m.add_argument("--extra", action="store_true")
    args = ap.parse_args(argv)
    try:
        rows = read(args.table, extra=args.extra)
    except ValueError as e:
        for line in str(e).splitlines():
            print(f"export table: {line}", file=sys.stderr)
        return 1
    if args.command == "mutant":
        write_if_changed(args.out, mutant_table(rows, args.form, args.drop, args.swap))
        return 0
    for name, text in generate(rows).items():
        write_if_changed(os.path.join(args.out, name), text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
