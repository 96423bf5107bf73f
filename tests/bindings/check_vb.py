#!/usr/bin/env python3
"""Checks the Visual Basic module, for which there is no compiler here, against the export
table and the C compiler's layouts.

    check_vb.py MODULE LAYOUT_FILE

- every export is declared once, under its key, with its decorated name as the Alias, as a
  Sub exactly when it returns nothing, with as many arguments as it takes, each passed as VB
  must pass it (ByVal Long for a 32-bit place, ByVal Double, ByRef for what the library
  writes through), and the result type of its width;
- every Type laid out by VB's rules (members at multiples of their size, up to 4) puts each
  named field of the header's struct at the C offset with the C width, and has the C size.
"""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import export_table  # noqa: E402

# What each table type must be in VB; the role decides for the untyped addresses.
BYVAL = {"i16": "Long", "i32": "Long", "f64": "Double", "ptr": "Long", "cptr": "Long"}
BYREF = {"i16*": "Integer", "i32*": "Long", "f64*": "Double", "f64**": "Long", "ptr*": "Long"}
RESULT = {"i16": "Integer", "i32": "Long", "f64": "Double", "ptr": "Long", "cptr": "Long"}
SIZES = {"Byte": 1, "Integer": 2, "Long": 4, "Double": 8}
TYPE_NAMES = {"D5813EventEntry": "d5813_event_entry", "D5813MixEntry": "d5813_mix_entry",
              "D5813TraceRecord": "d5813_trace_record", "D5813CapaTable": "d5813_capa_table"}

DECLARE = re.compile(r'^Public Declare (Function|Sub) (\w+) Lib "DATA5813\.dll" '
                     r'Alias "([^"]+)" \(([^)]*)\)(?: As (\w+))?$')
PARAMETER = re.compile(r"^(ByVal|ByRef) (\w+) As (\w+)$")


def expected_parameter(a):
    if a.role == "buffer" or (a.role == "array" and a.detail.startswith("entry*")):
        return "ByRef", "Any"
    if a.type in BYREF:
        return "ByRef", BYREF[a.type]
    return "ByVal", BYVAL[a.type]


def check_declares(lines, errors):
    declared = {}
    for number, line in enumerate(lines, 1):
        if line.startswith("Public Declare"):
            m = DECLARE.match(line)
            if not m:
                errors.append(f"line {number}: not a Declare of DATA5813.dll: {line}")
                continue
            declared.setdefault(m.group(3), []).append((number, m.groups()))
    rows = export_table.read()
    for r in rows:
        found = declared.pop(r.decorated, [])
        if len(found) != 1:
            errors.append(f"{r.decorated} is declared {len(found)} times")
            continue
        number, (kind, name, _, parameters, result) = found[0]
        where = f"line {number} ({r.decorated})"
        if name != r.key:
            errors.append(f"{where}: declared as {name}, not {r.key}")
        if (kind == "Sub") != (r.result == "void"):
            errors.append(f"{where}: a {kind} for a {r.result} result")
        elif r.result != "void" and result != RESULT[r.result]:
            errors.append(f"{where}: returns {result}, not {RESULT[r.result]}")
        given = [p.strip() for p in parameters.split(",")] if parameters.strip() else []
        if len(given) != len(r.arguments):
            errors.append(f"{where}: {len(given)} arguments, not {len(r.arguments)}")
            continue
        for text, a in zip(given, r.arguments):
            m = PARAMETER.match(text)
            if not m:
                errors.append(f"{where}: cannot read argument {text!r}")
            elif (m.group(1), m.group(3)) != expected_parameter(a):
                errors.append(f"{where}: {a.name} is {m.group(1)} {m.group(3)}, not "
                              "%s %s" % expected_parameter(a))
    for decorated in declared:
        errors.append(f"{decorated} is declared but not in the table")
    return len(rows)


def vb_layouts(lines, errors):
    """Offsets of the Types' members under VB's rules: {type: ({member: offset}, size)}."""
    layouts, current = {}, None
    for line in lines:
        m = re.match(r"^Public Type (\w+)$", line)
        if m:
            current, members, offset, align = m.group(1), {}, 0, 1
            continue
        if current is None:
            continue
        if line == "End Type":
            size = -(-offset // align) * align
            layouts[current] = (members, size, align)
            current = None
            continue
        m = re.match(r"^\s+(\w+)(?:\(0 To (\d+)\))? As (\w+)$", line)
        if not m:
            continue
        name, last, vtype = m.groups()
        if vtype in SIZES:
            size, a = SIZES[vtype], min(SIZES[vtype], 4)
        elif vtype in layouts:
            _, size, a = layouts[vtype]
        else:
            errors.append(f"{current}.{name}: unknown type {vtype}")
            continue
        offset = -(-offset // a) * a
        whole = size * (int(last) + 1 if last else 1)
        members[name.rstrip("_")] = (offset, whole)
        offset += whole
        align = max(align, a)
    return layouts


def check_layouts(lines, layout_file, errors):
    layouts = vb_layouts(lines, errors)
    by_c = {TYPE_NAMES[t]: v for t, v in layouts.items() if t in TYPE_NAMES}
    checked = 0
    with open(layout_file) as f:
        for line in f:
            parts = line.split()
            if parts[1] not in by_c:
                continue  # a Type VB cannot hold (the mix table) is not declared
            members, size, _ = by_c[parts[1]]
            if parts[0] == "size" and size != int(parts[2]):
                errors.append(f"{parts[1]}: VB size {size}, C size {parts[2]}")
            elif parts[0] == "field" and members.get(parts[2]) != (int(parts[3]), int(parts[4])):
                errors.append(f"{parts[1]}.{parts[2]}: VB offset and bytes "
                              f"{members.get(parts[2])}, C {parts[3]} {parts[4]}")
            checked += 1
    for t in TYPE_NAMES:
        if t not in layouts:
            errors.append(f"the module lacks Type {t}")
    return checked


def main(argv):
    with open(argv[1], encoding="ascii", newline="") as f:
        text = f.read()
    errors = []
    if "\n" in text.replace("\r\n", ""):
        errors.append("the module's lines do not all end in CRLF")
    lines = text.replace("\r\n", "\n").split("\n")
    if lines[0] != 'Attribute VB_Name = "DATA5813"':
        errors.append("the module does not start with its VB_Name")
    exports = check_declares(lines, errors)
    fields = check_layouts(lines, argv[2], errors)
    for e in errors:
        print("check_vb: " + e, file=sys.stderr)
    print(f"VB module: {exports} exports and {fields} layout lines checked, "
          f"{len(errors)} faults")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
