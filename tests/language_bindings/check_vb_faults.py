#!/usr/bin/env python3
"""The Visual Basic check against modules with one fault each: with no VB compiler here,
check_vb.py is all that stands between a wrong Declare and a host that crashes or does not
compile, so each fault a generator could make must fail it, with its reason.

    check_vb_faults.py MODULE
"""

import os
import re
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_vb.py")


def first(pattern, replacement, after=None):
    """A fault: the first match of pattern (after the first line matching after) replaced."""
    def apply(text):
        start = 0
        if after:
            start = re.search(after, text, re.M).end()
        head, tail = text[:start], text[start:]
        new, n = re.subn(pattern, replacement, tail, count=1, flags=re.M)
        if n != 1:
            raise ValueError(f"fixture: {pattern!r} not found")
        return head + new
    return apply


# The faults are made on the module's text with LF line ends; BARE_LF stays a bare LF when
# the CRLF are put back.
BARE_LF = "\x01"
WIN64 = r"^#If Win64 Then$"
VBA7_32 = r"^#If Win64 Then$(?:.|\n)*?^#Else$"
VB6 = r"^#End If\n#Else$"

# (what is wrong, how the module is changed, what the check must say)
FAULTS = [
    ("a 64-bit Declare without PtrSafe", first(r"Declare PtrSafe ", "Declare ", WIN64),
     "not PtrSafe in a block that needs it"),
    ("PtrSafe in the VB6 block", first(r"Declare Function", "Declare PtrSafe Function", VB6),
     "PtrSafe in a block that does not know it"),
    ("a 64-bit address result as Long",
     first(r'(d_comdata Lib "DATA5813\.dll" Alias "d_comdata" \(ByVal slot As Long\)) As LongPtr',
           r"\1 As Long", WIN64), "returns Long, not LongPtr"),
    ("a 64-bit address argument as Long",
     first(r"ByVal record As LongPtr", "ByVal record As Long", WIN64),
     "record is ByVal Long, not ByVal LongPtr"),
    ("the 64-bit cell as a 4-byte Long",
     first(r"ByRef data As LongPtr", "ByRef data As Long", WIN64),
     "data is ByRef Long, not ByRef LongPtr"),
    ("LongPtr in the VB6 block", first(r"ByVal record As Long\b", "ByVal record As LongPtr", VB6),
     "record is ByVal LongPtr, not ByVal Long"),
    ("a decorated name in the 64-bit block",
     first(r'Alias "d2_mark_ast"', 'Alias "_d2_mark_ast@12"', WIN64),
     "its DLL exports it as d2_mark_ast"),
    ("the x64 name of the export the x64 DLL has by ordinal only",
     first(r'(Function d_mixeventtable Lib "DATA5813\.dll") Alias "d_mixeventtable"',
           r'\1 Alias "d_mixeventnum"', WIN64), "its DLL exports it as d_mixeventtable"),
    ("an undecorated name in the 32-bit VBA7 block",
     first(r'Alias "_d2_mark_ast@12"', 'Alias "d2_mark_ast"', VBA7_32),
     "its DLL exports it as _d2_mark_ast@12"),
    ("wrong argument bytes in a decorated name",
     first(r'Alias "_d2_mark_ast@12"', 'Alias "_d2_mark_ast@16"', VB6),
     "its DLL exports it as _d2_mark_ast@12"),
    ("an export missing from one block",
     first(r"^Public Declare PtrSafe Function d2_mark_ast .*\n", "", VBA7_32),
     "d2_mark_ast is declared 0 times"),
    ("an export declared twice in one block",
     first(r"^(Public Declare Function d2_mark_ast .*\n)", r"\1\1", VB6),
     "d2_mark_ast is declared 2 times"),
    ("the null-passing declaration missing",
     first(r"^Public Declare PtrSafe Function dg_GetEventTableByAddress .*\n", "", WIN64),
     "dg_GetEventTableByAddress is declared 0 times"),
    ("an array of the null-passing declaration still ByRef",
     first(r"(dg_GetEventTable2ByAddress .*)ByVal numbers As LongPtr", r"\1ByRef numbers As Integer",
           WIN64), "numbers is ByRef Integer, not ByVal LongPtr"),
    ("a ByRef array given ByVal", first(r"ByRef values As Double", "ByVal values As Double", VB6),
     "values is ByVal Double, not ByRef Double"),
    ("a Sub for a function", first(r"Function d2_mark_ast", "Sub d2_mark_ast", WIN64),
     "a Sub for a i32 result"),
    ("an argument too few", first(r"\(ByVal slot As Long, ByVal value As Long, ByVal set_ As Long\) As Long",
                                  "(ByVal slot As Long, ByVal value As Long) As Long", WIN64),
     "2 arguments, not 3"),
    ("a keyword as a parameter name", first(r"ByVal set_ As Long", "ByVal set As Long", WIN64),
     "set is a VB keyword"),
    ("an unbalanced parenthesis",
     first(r"(Public Declare PtrSafe Function d2_mark_ast .*)\) As Long", r"\1 As Long", WIN64),
     "not a line of the module's grammar"),
    ("a Declare outside the blocks", first(r"^(#If VBA7 Then)", r"Public Declare Function "
                                           r'd5813_version Lib "DATA5813.dll" Alias '
                                           r'"_d5813_version@0" () As Long\n\1'),
     "a Declare outside the three blocks"),
    ("a missing #End If", first(r"^#End If\n(?=#Else)", ""), "a second #Else"),
    ("an #End If too many", first(r"^(#End If\n)(?=#Else)", r"\1\1"),
     "#End If without its #If"),
    ("a line past VB's limit", first(r"^(' --- Event tables and mixed events)", r"\1" + "x" * 1024),
     "VB takes 1023"),
    ("a line ending in LF alone", first(r"^(Option Explicit)\n", "\\1" + BARE_LF),
     "do not all end in CRLF"),
    ("a Type member at another offset", first(r"^(    trace_no As Integer)", r"\1\n    pad As Byte"),
     "d5813_mix_entry.event_no: VB offset"),
]


def main(argv):
    with open(argv[1], encoding="ascii", newline="") as f:
        module = f.read().replace("\r\n", "\n")
    layout = argv[2] if len(argv) > 2 else None
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "DATA5813.bas")
        # The module as it is passes: each refusal below is its fault's.
        for what, fault, expected in [("the module itself", lambda text: text, None)] + FAULTS:
            with open(path, "w", encoding="ascii", newline="") as f:
                f.write(fault(module).replace("\n", "\r\n").replace(BARE_LF, "\n"))
            run = subprocess.run([sys.executable, CHECK, path] + ([layout] if layout else []),
                                 capture_output=True, text=True)
            if expected is None:
                if run.returncode != 0:
                    print(f"check_vb_faults: the module itself fails:\n{run.stderr}",
                          file=sys.stderr)
                    return 1
            elif run.returncode == 0 or expected not in run.stderr:
                failures += 1
                print(f"check_vb_faults: {what}: exit {run.returncode}, expected a fault "
                      f"with {expected!r}; it said:\n{run.stderr}", file=sys.stderr)
    print(f"check_vb_faults: {len(FAULTS) - failures} of {len(FAULTS)} faulty modules refused")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
