"""Reads src/exports.table, the one export table of DATA5813.

    import export_table
    rows = export_table.read()            # the rows, in table order
    rows = export_table.read(extra=True)  # with the test-only extra export

Each row has: ordinal, key, export (the bare name), decorated (_name@N),
c_name, function, family, result, arguments (a list of Argument), field
(None, or (name, offset, linked)), bytes, addition. The format is described
at the top of the table itself; cmake/ExportTable.cmake reads the same file.
"""

import os
import re

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "exports.table")
TYPES = {"i16", "i32", "f64", "ptr", "cptr", "i16*", "i32*", "f64*", "f64**", "ptr*"}
RESULTS = {"void", "i16", "i32", "f64", "ptr", "cptr"}


class Argument:
    def __init__(self, text, where):
        parts = text.split(":")
        if len(parts) != 3:
            raise ValueError(f"{where}: argument {text!r} is not name:type:role")
        self.name, self.type, role = parts
        if self.type not in TYPES:
            raise ValueError(f"{where}: unknown type {self.type!r}")
        self.role, _, self.detail = role.partition("=")
        self.bytes = 8 if self.type == "f64" else 4

    def __repr__(self):
        return f"{self.name}:{self.type}:{self.role}" + (f"={self.detail}" if self.detail else "")


class Row:
    pass


def read(path=TABLE, extra=False):
    rows = []
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            if not re.match(r"^\s*\d+\s*\|", line):
                continue
            cols = [c.strip() for c in line.rstrip("\n").split("|")]
            where = f"{path}:{number}"
            if len(cols) != 9:
                raise ValueError(f"{where}: {len(cols)} columns, not 9")
            r = Row()
            r.ordinal = int(cols[0])
            r.key = cols[1]
            r.export = r.key if cols[2] == "=" else cols[2]
            r.c_name = r.key if cols[3] == "=" else cols[3]
            r.function = r.c_name if cols[4] == "=" else cols[4]
            r.family = cols[5]
            r.result = cols[6]
            if r.result not in RESULTS:
                raise ValueError(f"{where}: unknown result {r.result!r}")
            r.arguments = [] if cols[7] == "-" else [Argument(a, where) for a in cols[7].split()]
            r.field = None
            if cols[8] != "-":
                m = re.match(r"^(\w+)@(\d+)( linked)?$", cols[8])
                if not m:
                    raise ValueError(f"{where}: field {cols[8]!r} is not field@offset [linked]")
                r.field = (m.group(1), int(m.group(2)), bool(m.group(3)))
            r.bytes = sum(a.bytes for a in r.arguments)
            r.decorated = f"_{r.export}@{r.bytes}"
            r.addition = r.ordinal >= 80
            if r.family == "extra" and not extra:
                continue
            rows.append(r)
    return rows
