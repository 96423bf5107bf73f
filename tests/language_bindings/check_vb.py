#!/usr/bin/env python3
"""Checks the Visual Basic module, for which there is no compiler here, against the export
table and the C compiler's layouts.

    check_vb.py MODULE [LAYOUT_FILE]

- every line is one VB understands: a comment, a constant, a Type and its members, a
  conditional directive or a Declare of DATA5813.dll, each in its strict form, no line
  longer than VB takes, no name a VB keyword;
- the Declares stand in three blocks, #If VBA7 / #If Win64 (64-bit VBA7 and the x64 DLL),
  its #Else (32-bit VBA7) and the outer #Else (VB6, VBA6), and nothing is declared outside
  them;
- in each block every export is declared once, under its key, with the name that block's
  DLL exports it by as the Alias (the undecorated x64 name, the decorated 32-bit one), PtrSafe
  exactly in the VBA7 blocks, as a Sub exactly when it returns nothing, with as many
  arguments as it takes, each passed as VB must pass it (ByVal Long for a 32-bit place, ByVal
  Double, ByVal for an address with the block's address type, LongPtr in VBA7 and Long in
  VB6, ByRef for what the library writes through), and the result type of its width;
- the two event extracts have a second declaration, <key>ByAddress, that takes each of their
  arrays as an address by value, so that a host can pass 0 for an array it does not want;
- every Type laid out by VB's rules (members at multiples of their size, up to 4) puts each
  named field of the header's struct at the C offset with the C width, and has the C size.
"""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import export_table  # noqa: E402

SIZES = {"Byte": 1, "Integer": 2, "Long": 4, "Double": 8}
TYPE_NAMES = {"D5813EventEntry": "d5813_event_entry", "D5813MixEntry": "d5813_mix_entry",
              "D5813TraceRecord": "d5813_trace_record", "D5813CapaTable": "d5813_capa_table"}
VB_LINE_LIMIT = 1023  # characters of a physical line
VB_NAME_LIMIT = 255
# The words a name may not be (those a Declare, a Type member or a parameter could collide
# with; VB's reserved words).
KEYWORDS = {
    "addressof", "alias", "and", "any", "as", "boolean", "byref", "byte", "byval", "call",
    "case", "cbool", "cbyte", "ccur", "cdate", "cdbl", "cdec", "cint", "clng", "clnglng",
    "clngptr", "const", "csng", "cstr", "currency", "cvar", "date", "declare", "dim", "do",
    "double", "each", "else", "elseif", "empty", "end", "enum", "eqv", "erase", "error",
    "event", "exit", "false", "for", "friend", "function", "get", "global", "gosub", "goto",
    "if", "imp", "implements", "in", "integer", "is", "let", "lib", "like", "long", "longlong",
    "longptr", "loop", "lset", "me", "mod", "new", "next", "not", "nothing", "null", "object",
    "on", "optional", "or", "paramarray", "preserve", "private", "property", "ptrsafe",
    "public", "raiseevent", "redim", "rem", "resume", "return", "rset", "select", "set",
    "single", "static", "step", "stop", "string", "sub", "then", "to", "true", "type",
    "typeof", "until", "variant", "wend", "while", "with", "withevents", "xor",
}

NAME = r"[A-Za-z][A-Za-z0-9_]*"
DECLARE = re.compile(rf'^Public Declare (PtrSafe )?(Function|Sub) ({NAME}) Lib "DATA5813\.dll" '
                     rf'Alias "([^"]+)" \(([^()]*)\)(?: As ({NAME}))?$')
PARAMETER = re.compile(rf"^(ByVal|ByRef) ({NAME}) As (Long|Integer|Double|LongPtr|Any)$")
CONST = re.compile(rf"^Public Const ({NAME}) As (Long|Double) = (-?\d+(?:\.\d+)?)$")
TYPE_MEMBER = re.compile(rf"^    ({NAME})(?:\(0 To (\d+)\))? As ({NAME})$")
DIRECTIVE = re.compile(rf"^#(?:If (Not )?({NAME}) Then|Else|End If)$")

# The blocks: the conditions that lead to each, whether its Declares are PtrSafe, the type of
# an address there, and the name its DLL exports a row under.
BLOCKS = {
    ("VBA7", "Win64"): (True, "LongPtr", "x64"),
    ("VBA7", "Not Win64"): (True, "LongPtr", "decorated"),
    ("Not VBA7",): (False, "Long", "decorated"),
}
# The exports whose count-long arrays the header lets a host leave null each on its own.
BY_ADDRESS = ("dg_GetEventTable", "dg_GetEventTable2")
SUFFIX = "ByAddress"


def x64_names(rows):
    """The name the x64 DLL exports each row under: its plain name, but where two rows'
    names differ only in their decoration, the one that is not its C name goes by its C
    name, another row's export of the same function."""
    users = {}
    for r in rows:
        users.setdefault(r.export, []).append(r)
    return {r.key: r.export if len(users[r.export]) == 1 or r.c_name == r.export else r.c_name
            for r in rows}


def expected_parameter(a, address, by_address):
    if by_address and a.role in ("array", "buffer", "cell"):
        return "ByVal", address
    if a.role == "buffer" or (a.role == "array" and a.detail.startswith("entry*")):
        return "ByRef", "Any"
    byref = {"i16*": "Integer", "i32*": "Long", "f64*": "Double", "f64**": address,
             "ptr*": address}
    if a.type in byref:
        return "ByRef", byref[a.type]
    return "ByVal", {"i16": "Long", "i32": "Long", "f64": "Double", "ptr": address,
                     "cptr": address}[a.type]


def expected_result(r, address):
    return {"i16": "Integer", "i32": "Long", "f64": "Double", "ptr": address,
            "cptr": address}.get(r.result)


def check_name(name, where, errors):
    if name.lower() in KEYWORDS:
        errors.append(f"{where}: {name} is a VB keyword")
    if len(name) > VB_NAME_LIMIT:
        errors.append(f"{where}: {name} is longer than VB's {VB_NAME_LIMIT} characters")


def parse(lines, errors):
    """The module line by line: the Declares with their block, and the lines of the Types."""
    declares, stack, in_type = [], [], False
    for number, line in enumerate(lines, 1):
        where = f"line {number}"
        if len(line) > VB_LINE_LIMIT:
            errors.append(f"{where}: {len(line)} characters, VB takes {VB_LINE_LIMIT}")
        if not line.isascii() or "\t" in line:
            errors.append(f"{where}: not plain ASCII without tabs")
        if line == "" or line.lstrip().startswith("'"):
            continue
        if number == 1 and line == 'Attribute VB_Name = "DATA5813"':
            continue
        if in_type:
            m = TYPE_MEMBER.match(line)
            if line == "End Type":
                in_type = False
            elif m:
                check_name(m.group(1), where, errors)
            else:
                errors.append(f"{where}: not a member of the Type: {line}")
            continue
        m = DIRECTIVE.match(line)
        if m:
            if line.startswith("#If"):
                stack.append([("Not " if m.group(1) else "") + m.group(2), False])
            elif not stack:
                errors.append(f"{where}: {line} without its #If")
            elif line == "#Else":
                if stack[-1][1]:
                    errors.append(f"{where}: a second #Else")
                stack[-1][1] = True
            else:
                stack.pop()
            continue
        path = tuple((c[5:] if c.startswith("Not ") else "Not " + c) if in_else else c
                     for c, in_else in stack)
        if line == "Option Explicit" or CONST.match(line) or re.match(rf"^Public Type {NAME}$", line):
            if stack:
                errors.append(f"{where}: {line.split()[0:2]} inside a conditional block")
            if line.startswith("Public Type"):
                in_type = True
            continue
        m = DECLARE.match(line)
        if m:
            if path not in BLOCKS:
                errors.append(f"{where}: a Declare outside the three blocks ({path})")
            else:
                check_name(m.group(3), where, errors)
                declares.append((path, number, m.groups()))
            continue
        errors.append(f"{where}: not a line of the module's grammar: {line}")
    if stack:
        errors.append(f"{len(stack)} #If without #End If")
    if in_type:
        errors.append("a Type without End Type")
    return declares


def check_declare(r, found, ptr_safe, address, alias, by_address, errors):
    number, (safe, kind, name, given_alias, parameters, result) = found
    where = f"line {number} ({name})"
    if bool(safe) != ptr_safe:
        errors.append(f"{where}: {'not ' if ptr_safe else ''}PtrSafe in a block that "
                      f"{'needs' if ptr_safe else 'does not know'} it")
    if given_alias != alias:
        errors.append(f"{where}: Alias {given_alias}, its DLL exports it as {alias}")
    if (kind == "Sub") != (r.result == "void"):
        errors.append(f"{where}: a {kind} for a {r.result} result")
    elif r.result != "void" and result != expected_result(r, address):
        errors.append(f"{where}: returns {result}, not {expected_result(r, address)}")
    given = [p.strip() for p in parameters.split(",")] if parameters.strip() else []
    if len(given) != len(r.arguments):
        errors.append(f"{where}: {len(given)} arguments, not {len(r.arguments)}")
        return
    for text, a in zip(given, r.arguments):
        m = PARAMETER.match(text)
        want = expected_parameter(a, address, by_address)
        if not m:
            errors.append(f"{where}: cannot read argument {text!r}")
            continue
        check_name(m.group(2), where, errors)
        if (m.group(1), m.group(3)) != want:
            errors.append(f"{where}: {a.name} is {m.group(1)} {m.group(3)}, not %s %s" % want)


def check_declares(lines, errors):
    declares = parse(lines, errors)
    rows = export_table.read()
    x64 = x64_names(rows)
    for path, (ptr_safe, address, naming) in BLOCKS.items():
        block = {}
        for p, number, groups in declares:
            if p == path:
                block.setdefault(groups[2].lower(), []).append((number, groups))
        for r in rows:
            alias = x64[r.key] if naming == "x64" else r.decorated
            names = [(r.key, False)] + ([(r.key + SUFFIX, True)] if r.key in BY_ADDRESS else [])
            for name, by_address in names:
                found = block.pop(name.lower(), [])
                if len(found) != 1:
                    errors.append(f"{' '.join(path)}: {name} is declared {len(found)} times")
                    continue
                if found[0][1][2] != name:
                    errors.append(f"line {found[0][0]}: declared as {found[0][1][2]}, not {name}")
                check_declare(r, found[0], ptr_safe, address, alias, by_address, errors)
        for name, found in block.items():
            errors.append(f"line {found[0][0]}: {found[0][1][2]} is not an export of the table")
    return len(rows), declares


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


def read_module(path, errors):
    with open(path, encoding="ascii", newline="") as f:
        text = f.read()
    if "\n" in text.replace("\r\n", ""):
        errors.append("the module's lines do not all end in CRLF")
    lines = text.replace("\r\n", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if not lines or lines[0] != 'Attribute VB_Name = "DATA5813"':
        errors.append("the module does not start with its VB_Name")
    return lines


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    errors = []
    lines = read_module(argv[1], errors)
    exports, declares = check_declares(lines, errors)
    fields = check_layouts(lines, argv[2], errors) if len(argv) == 3 else 0
    for e in errors:
        print("check_vb: " + e, file=sys.stderr)
    print(f"VB module: {exports} exports in {len(BLOCKS)} blocks ({len(declares)} Declares) and "
          f"{fields} layout lines checked, {len(errors)} faults")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
