#!/usr/bin/env python3
"""Checks the library's exports against its module-definition file.

  check_exports.py def  --def DATA5813.def
      the table itself: ordinals 1-79 are the byte-wise ASCII order of the 79
      host names, additions keep their fixed ordinals, each line maps to the
      stdcall symbol with the same argument bytes.
  check_exports.py dll  --def DATA5813.def --dll DATA5813.dll --objdump OBJDUMP
      the built DLL's export table (objdump -p): exactly the table's names at
      its ordinals, second names at their twin's address, nothing else, and no
      imports at all (the DLL depends on no other DLL, not even the system's).
  check_exports.py dll64 --def DATA5813.def --dll DATA5813.dll --objdump OBJDUMP
      the x64 DLL, which has one calling convention: exactly the table's
      names without decoration at its ordinals; where two names differ only
      in their decoration (_d_mixeventnum@0, _d_mixeventnum@4) the one whose
      C name it is keeps it and the other is exported by ordinal alone, at
      the address of its C name's export; second names at their twin's
      address, nothing else, and no imports.
  check_exports.py so   --def DATA5813.def --so libDATA5813.so --nm NM
      the Linux library's dynamic symbols (nm -D --defined-only): exactly the
      table's C names, second names at their twin's address.

Exits 1 with one line per problem.
"""

import argparse
import re
import subprocess
import sys

# The names hosts bind to; the table must hold exactly these at 1-79.
HOST_NAMES = """
_d2_Asrch_thfib@12 _d2_Asrch_thret@12 _d2_Asrch_thspl@12 _d2_Mixeventnum@0
_d2_at_lossnum@12 _d2_att1_kukansu@12 _d2_att1_newtuna@12 _d2_aut_eventsel@12
_d2_autodata@12 _d2_distbun@12 _d2_distrange@8 _d2_dw_current@8 _d2_mark_ast@12
_d2_mcond_bsl_bslcal@12 _d2_mcond_distance@12 _d2_mcond_evtprc@12
_d2_mcond_pulse@12 _d2_mcond_wavelen2@12 _d2_mcond_wavelen@12 _d2_mn_smpend@12
_d2_mn_smppoint@12 _d2_mn_smpres@12 _d2_mn_smpstr@12 _d2_recall@12
_d2_sc_hscale@12 _d2_sc_hshift@12 _d2_sc_vscale@12 _d2_sc_vshift@12 _d2_tunit@8
_d2_unittype@12 _d2_zerocursor@12 _d_Deventtbl@4 _d_SearworkCopy5813@8
_d_SetAddr5813@16 _d_att1@4 _d_att2@4 _d_autowork@4 _d_autozoom@4
_d_com_waveari@4 _d_comdata@4 _d_dis_no@4 _d_disior@8 _d_distiorap@12
_d_errinfo@4 _d_eventtbl@4 _d_ini_commem@0 _d_lindata@4 _d_logdata@4
_d_mixeventnum@0 _d_mixeventnum@4 _d_mixmixno@4 _d_mixtracenum@4 _d_pul_no@4
_d_wlninfo@4 _dg_GetEventTable2@24 _dg_GetEventTable@24 _dg_PositionToWavelen@4
_dg_WavelenToPosition@8 _dg_cdCalcGraphScale@8 _dg_cdCursolPositionP@8
_dg_cdCursolPositionW@12 _dg_cdGetDelay@8 _dg_cdGetGraphData@4
_dg_cdGraphData@4 _dg_cdMaxMin@12 _dg_cdSelectAprox@8 _dg_cdSelectGraph@8
_dg_cdSelectWavelenNo@8 _dg_cdWdmSouBun@12 _dg_cdWdmZeroBun@12
_dg_saCalcGraphScale@8 _dg_saCursolPositionP@8 _dg_saCursolPositionW@12
_dg_saGetSpectralAtt@4 _dg_saGraphData@4 _dg_saMatrixData@0 _dg_saMaxMin@12
_dg_saSelectGraph@8 _dg_wdmMark@12
""".split()

# The library's own exports, at ordinals that never move.
ADDITIONS = {
    80: "_d_SetCapaAddr5813@4",
    81: "_d2_view_mode@8",
    82: "_d_mixeventtable@0",
    83: "_d5813_version@0",
}

# Second names of one function.
TWINS = {
    "_dg_saCursolPositionW@12": "_dg_cdCursolPositionW@12",
    "_dg_saCursolPositionP@8": "_dg_cdCursolPositionP@8",
    "_dg_saMaxMin@12": "_dg_cdMaxMin@12",
}

# Exports of one function under the host's name and its C name: one address
# in the DLL (on ELF only the C name exists).
SAME_FUNCTION = {"_d_mixeventtable@0": "_d_mixeventnum@0"}

LINE = re.compile(r"^\s*(_(\w+)@(\d+))\s*=\s*((\w+)@(\d+))\s+@(\d+)\s*$")


class Row:
    def __init__(self, export, internal, internal_name, ordinal):
        self.export = export
        self.internal = internal
        self.internal_name = internal_name
        self.ordinal = ordinal
        self.c_name = None


def read_def(path, problems):
    rows = []
    for number, text in enumerate(open(path, encoding="ascii"), 1):
        text = text.split(";", 1)[0].rstrip()
        if not text.strip() or text.strip() in ("EXPORTS", "LIBRARY DATA5813"):
            continue
        m = LINE.match(text)
        if not m:
            problems.append(f"{path}:{number}: not an export line: {text.strip()}")
            continue
        export, _, bytes_out, internal, internal_name, bytes_in, ordinal = m.groups()
        if bytes_out != bytes_in:
            problems.append(f"{export}: maps to {internal}, whose argument bytes differ")
        rows.append(Row(export, internal, internal_name, int(ordinal)))
    exports = {r.export[1:] for r in rows}
    plain = {r.export[1:].split("@")[0] for r in rows if r.internal == r.export[1:]}
    for r in rows:
        # A second name keeps its own C name unless a function of its own
        # already has it (_d_mixeventnum@0 beside _d_mixeventnum@4); every
        # other line exports the internal symbol's C name.
        own = r.export[1:].split("@")[0]
        twin = r.internal != r.export[1:] and r.internal in exports and own not in plain
        r.c_name = own if twin else r.internal_name
    return rows


def check_table(rows, problems):
    by_ordinal = {}
    for r in rows:
        if r.ordinal in by_ordinal:
            problems.append(f"ordinal {r.ordinal} used twice")
        by_ordinal[r.ordinal] = r.export
    if len({r.export for r in rows}) != len(rows):
        problems.append("an export name appears twice")
    expected = sorted(HOST_NAMES, key=lambda n: n.encode("ascii"))
    for ordinal, name in enumerate(expected, 1):
        if by_ordinal.get(ordinal) != name:
            problems.append(f"ordinal {ordinal}: expected {name}, table has {by_ordinal.get(ordinal)}")
    for ordinal, name in ADDITIONS.items():
        if by_ordinal.get(ordinal) != name:
            problems.append(f"ordinal {ordinal}: expected {name}, table has {by_ordinal.get(ordinal)}")
    extra = set(by_ordinal) - set(range(1, 80)) - set(ADDITIONS)
    for ordinal in sorted(extra):
        if ordinal < 80:
            problems.append(f"ordinal {ordinal} is not one of the host names")
    internals = {r.export: r.internal for r in rows}
    for second, first in {**TWINS, **SAME_FUNCTION}.items():
        if internals.get(second) != internals.get(first):
            problems.append(f"{second} must be a second export of {first}")


def run(command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def check_dll(rows, dll, objdump, problems):
    dump = run([objdump, "-p", dll])
    base = int(re.search(r"Ordinal Base\s+(\d+)", dump).group(1))
    addresses = {}
    for m in re.finditer(r"^\s*\[\s*\d+\]\s*\+base\[\s*(\d+)\]\s+([0-9a-fA-F]+)\s+Export RVA", dump, re.M):
        addresses[int(m.group(1))] = int(m.group(2), 16)
    table = dump.split("[Ordinal/Name Pointer] Table", 1)[1]
    names = {}
    for m in re.finditer(r"^\s*\[\s*(\d+)\]\s+(\S+)\s*$", table, re.M):
        names[m.group(2)] = int(m.group(1)) + base
    expected = {r.export: r.ordinal for r in rows}
    if names != expected:
        for name in sorted(set(names) - set(expected)):
            problems.append(f"DLL exports {name}, which is not in the table")
        for name in sorted(set(expected) - set(names)):
            problems.append(f"DLL does not export {name}")
        for name in sorted(set(names) & set(expected)):
            if names[name] != expected[name]:
                problems.append(f"DLL exports {name} at ordinal {names[name]}, table says {expected[name]}")
    unnamed = {o for o, rva in addresses.items() if rva} - set(names.values())
    for ordinal in sorted(unnamed):
        problems.append(f"DLL exports ordinal {ordinal} without a name")
    for second, first in {**TWINS, **SAME_FUNCTION}.items():
        a, b = addresses.get(names.get(second)), addresses.get(names.get(first))
        if a is None or a != b:
            problems.append(f"{second} is not at the address of {first}")
    internal_of = {r.export: r.internal for r in rows}
    seen = {}
    for r in rows:
        rva = addresses.get(names.get(r.export))
        if rva in seen and internal_of[seen[rva]] != r.internal:
            problems.append(f"{r.export} shares its address with {seen[rva]}")
        seen.setdefault(rva, r.export)
    for dll_name in re.findall(r"DLL Name:\s*(\S+)", dump):
        problems.append(f"DLL imports from {dll_name}")


def plain(export):
    return export[1:].split("@")[0]


def check_dll64(rows, dll, objdump, problems):
    dump = run([objdump, "-p", dll])
    base = int(re.search(r"Ordinal Base\s+(\d+)", dump).group(1))
    addresses = {}
    for m in re.finditer(r"^\s*\[\s*\d+\]\s*\+base\[\s*(\d+)\]\s+([0-9a-fA-F]+)\s+Export RVA", dump, re.M):
        addresses[int(m.group(1))] = int(m.group(2), 16)
    table = dump.split("[Ordinal/Name Pointer] Table", 1)[1]
    names = {}
    for m in re.finditer(r"^\s*\[\s*(\d+)\]\s+(\S+)\s*$", table, re.M):
        names[m.group(2)] = int(m.group(1)) + base

    # The plain name of each row; a name several rows would take belongs to
    # the row whose C name it is, and the others go by ordinal.
    users = {}
    for r in rows:
        users.setdefault(plain(r.export), []).append(r)
    expected, by_ordinal_only = {}, []
    for name, group in users.items():
        owners = [r for r in group if len(group) == 1 or r.c_name == name]
        if len(owners) != 1:
            problems.append(f"{name}: no one export of the table can take it on x64")
            continue
        expected[name] = owners[0].ordinal
        by_ordinal_only += [r for r in group if r is not owners[0]]

    if names != expected:
        for name in sorted(set(names) - set(expected)):
            problems.append(f"DLL exports {name}, which is not in the table")
        for name in sorted(set(expected) - set(names)):
            problems.append(f"DLL does not export {name}")
        for name in sorted(set(names) & set(expected)):
            if names[name] != expected[name]:
                problems.append(f"DLL exports {name} at ordinal {names[name]}, table says {expected[name]}")
    unnamed = {o for o, rva in addresses.items() if rva} - set(names.values())
    for r in by_ordinal_only:
        if r.ordinal not in unnamed:
            problems.append(f"ordinal {r.ordinal} ({r.export}) is not exported by ordinal alone")
        elif r.c_name not in names or addresses[r.ordinal] != addresses.get(names[r.c_name]):
            problems.append(f"ordinal {r.ordinal} ({r.export}) is not at the address of {r.c_name}")
        unnamed.discard(r.ordinal)
    for ordinal in sorted(unnamed):
        problems.append(f"DLL exports ordinal {ordinal} without a name")
    for second, first in TWINS.items():
        a, b = addresses.get(names.get(plain(second))), addresses.get(names.get(plain(first)))
        if a is None or a != b:
            problems.append(f"{plain(second)} is not at the address of {plain(first)}")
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
    for second, first in TWINS.items():
        a = symbols.get(second.lstrip("_").split("@")[0])
        b = symbols.get(first.lstrip("_").split("@")[0])
        if not a or not b or a[1] != b[1]:
            problems.append(f"{second} is not at the address of {first}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=["def", "dll", "dll64", "so"])
    parser.add_argument("--def", dest="def_file", required=True)
    parser.add_argument("--dll")
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--so")
    parser.add_argument("--nm", default="nm")
    args = parser.parse_args()

    problems = []
    rows = read_def(args.def_file, problems)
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
