#!/usr/bin/env python3
"""Writes the seed corpus of the call fuzzer into fuzz/corpus/.

Each seed is a short host session in the fuzzer's input format (see the head
of fuzz/fuzz_calls.cpp). Opcodes and argument layouts come from the export
table (tools/export_table.py): opcode k is the export of ordinal k + 1, and a call's
arguments are packed in the table's order by their roles: 4 bytes per 32-bit
place, 8 bytes per real, 1 byte per caller-array, cell or host-object choice
(0 = null), followed by the array's bytes when the call reads it (an array of
a call with a set flag). The host's own writes take the six highest opcodes.

Run from anywhere:
    python3 fuzz/make_corpus.py          write the seeds
    python3 fuzz/make_corpus.py --check  regenerate in memory; exit 1 naming
                                         each seed file that is out of date
The output is deterministic and committed with this script.
"""

import math
import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tools"))
import export_table  # noqa: E402
import generated  # noqa: E402


ROWS = export_table.read()
EXPORTS = len(ROWS)
# The host's own writes take the six highest opcodes (kFirstHostWrite in
# fuzz/host_writes.h), the exports the lowest by ordinal: a new export moves
# no opcode.
HOST_WRITES = 6
FIRST_HOST_WRITE = 256 - HOST_WRITES
FILL_EVENTS, FILL_MIX, SET_FIELD, FILL_CAPA, FILL_AREA, FILL_GRAPH = range(FIRST_HOST_WRITE, 256)
assert EXPORTS <= FIRST_HOST_WRITE
# Named fields of SET_FIELD, in the fuzzer's order.
FIELDS = ["linked_cond", "ior", "mn_smpres", "mcond_wavelen", "sa_span", "sa_loss",
          "aut_eventsel", "logdata", "lindata", "wdmMark"]
GENERIC_FIELD = 255

INT32_MIN, INT32_MAX = -(2 ** 31), 2 ** 31 - 1
NAN, INF = float("nan"), float("inf")

POINTER_ROLES = {"record", "address", "capa", "cell"}
ELEMENT_BYTES = {"i16": 2, "i32": 4, "f64": 8}


def find_row(name):
    """A row by its key, or by its decorated export name without the '_'."""
    hits = [r for r in ROWS if name in (r.key, r.decorated[1:])]
    if len(hits) != 1:
        raise SystemExit(f"export {name!r}: {len(hits)} matches in the export table")
    return hits[0]


def i32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def i16(v):
    return struct.pack("<H", v & 0xFFFF)


def u8(v):
    return bytes([v & 0xFF])


def f64(x):
    return struct.pack("<d", x)


class Bits:
    """A real given by its raw bits (NaN payloads)."""

    def __init__(self, u):
        self.u = u


def contents(selector, data):
    """A caller array the call reads: its selector and its elements (bytes,
    a real, or a list of reals)."""
    return (selector, data)


NULL = 0


def pack_real(v):
    return struct.pack("<Q", v.u) if isinstance(v, Bits) else f64(v)


def pack_array(row, arg, value):
    reads = any(a.role in ("set", "gset") for a in row.arguments)
    selector, data = value if isinstance(value, tuple) else (value, None)
    out = u8(selector)
    if not reads or selector == 0:
        if data is not None:
            raise SystemExit(f"{row.key}: {arg.name} is not read, it takes no contents")
        return out
    if arg.role == "buffer":
        size = int(arg.detail)
    else:
        element, _, n = arg.detail.partition("*")
        if element not in ELEMENT_BYTES or not n.isdigit():
            raise SystemExit(f"{row.key}: {arg.name}: no contents for array={arg.detail}")
        size = ELEMENT_BYTES[element] * int(n)
    if isinstance(data, (int, float)):
        data = [data]
    if isinstance(data, list):
        data = b"".join(pack_real(x) for x in data)
    if data is None or len(data) != size:
        raise SystemExit(f"{row.key}: {arg.name} needs {size} bytes of contents")
    return out + data


def pack(row, values):
    if len(values) != len(row.arguments):
        raise SystemExit(f"{row.key}: {len(values)} arguments, the table has "
                         f"{len(row.arguments)}")
    out = bytearray(u8(row.ordinal - 1))
    for arg, v in zip(row.arguments, values):
        if arg.role in ("array", "buffer"):
            out += pack_array(row, arg, v)
        elif arg.role in POINTER_ROLES:
            out += u8(v)
        elif arg.type == "f64":
            out += pack_real(v)
        else:
            out += i32(v)
    return bytes(out)


class Session:
    def __init__(self):
        self.out = bytearray()

    def call(self, name, *args):
        self.out += pack(find_row(name), args)
        return self

    def host(self, op, *args):
        self.out += u8(op) + b"".join(args)
        return self

    # Conveniences for the host writes.
    def field(self, record, name, value):
        return self.host(SET_FIELD, u8(record), u8(FIELDS.index(name)), i32(value))

    def generic_field(self, record, offset, value):
        return self.host(SET_FIELD, u8(record), u8(GENERIC_FIELD), i16(offset), i32(value))

    def events(self, record, first, numbers, filler=0x5A):
        body = b"".join(i16(n) + u8(filler + k) for k, n in enumerate(numbers))
        return self.host(FILL_EVENTS, u8(record), u8(first - 1), u8(len(numbers)), body)

    def mix(self, count, entries, first=0):
        body = b"".join(i16(t) + i16(e) + i16(m) for t, e, m in entries)
        return self.host(FILL_MIX, i16(count), i16(first), u8(len(entries)), body)

    def capa(self, ranges, pulses, range_count=None, pulse_count=None):
        rc = len(ranges) if range_count is None else range_count
        pc = len(pulses) if pulse_count is None else pulse_count
        return self.host(FILL_CAPA, u8(rc), u8(pc), u8(len(ranges)),
                         b"".join(i32(r) for r in ranges), u8(len(pulses)),
                         b"".join(i32(p) for p in pulses))

    def rw(self, name, slot, value, set_flag=1):
        """A (slot, value, set) accessor: write, then read back."""
        self.call(name, slot, value, set_flag)
        return self.call(name, slot, 0, 0)

    def extract(self, mode, start, count, arrays=(1, 1, 1), copies=False):
        name = "dg_GetEventTable2" if copies else "dg_GetEventTable"
        return self.call(name, mode, start, count, *arrays)

    def bytes(self):
        return bytes(self.out)


def roles(row):
    return tuple(a.role for a in row.arguments)


# The accessors of one record field, by width, and the linked ones; the
# functions that hand out a record block or data array by slot.
FIELDS32 = [r.key for r in ROWS if roles(r) == ("slot", "v32", "set")
            and not (r.field and r.field[2])]
LINKED = [r.key for r in ROWS if r.field and r.field[2]]
FIELDS16 = [r.key for r in ROWS if r.family == "accessors" and roles(r) == ("slot", "v16", "set")]
BLOCKS = [r.key for r in ROWS if r.family == "frame" and r.result == "ptr"
          and roles(r) == ("slot",)]
ODD_SLOTS = [-1, 4, 65536, 65538, -65536, INT32_MIN, INT32_MAX]
RANGES = [100000, 250000, 500000, 1000000, 2500000, 5000000, 10000000, 20000000, 25000000,
          40000000]
SMALL_MIX = [(0, 1, 1), (1, 1, 1), (1, 3, 2), (1, 3, 5)]


def seeds():
    s = {}

    x = Session()
    for slot in range(4):
        for k, name in enumerate(FIELDS32):
            x.rw(name, slot, 1000 * slot + k)
    s["fields32"] = x

    x = Session()
    for name in FIELDS16:
        for slot in [0, 3, 65538]:
            x.rw(name, slot, 0x12345 + slot)
        x.rw(name, 1, -1)
        x.rw(name, 2, 32767, set_flag=0x10000)
    s["fields16"] = x

    x = Session()
    for name in FIELDS32 + FIELDS16:
        for slot in ODD_SLOTS:
            x.rw(name, slot, 7)
    s["fields_odd_slots"] = x

    for linked in (0, 1):
        x = Session().field(0, "linked_cond", linked).field(2, "linked_cond", 2)
        for k, name in enumerate(LINKED):
            x.rw(name, 0, 500 + k)
            x.call(name, 2, 0, 0)
            x.rw(name, 2, -k)
            x.call(name, 0, 0, 0)
        s[f"linked_{linked}"] = x

    x = Session().field(1, "linked_cond", 1)
    x.call("d_SetAddr5813", 3, 0, 0, 0)
    for name in LINKED:
        x.rw(name, 1, 12345)
    s["linked_empty_slot"] = x

    x = Session()
    for slot in [0, 1, 4, 65539]:
        x.call("d2_autodata", slot, contents(1, bytes(range(64))), 1)
        x.call("d2_autodata", slot, contents(7, bytes(64)), 0)
        x.call("d2_autodata", slot, NULL, 1)
    s["autodata"] = x

    x = Session()
    for mode in [0, 1, 2, 3, 65538]:
        x.call("d2_view_mode", mode, 1)
        x.call("d2_tunit", mode + 40, 1)
        x.call("d2_tunit", 0, 0)
        x.call("d2_view_mode", 0, 0)
    for cur in [0, 3, 4, -1, 65537]:
        x.call("d2_dw_current", cur, 1).call("d2_dw_current", 0, 0)
    s["common_accessors"] = x

    x = Session()
    for name in BLOCKS:
        for slot in [0, 1, 2, 3] + ODD_SLOTS:
            x.call(name, slot)
    s["addresses"] = x

    x = Session()
    x.call("d_SetAddr5813", 2, 0, 0, 0)
    x.call("d_SetAddr5813", 3, 1, 0, 8)
    x.call("d_SetAddr5813", 65536, 4, 3, 2)
    x.call("d_SetAddr5813", 4, 2, 1, 1)
    x.call("d_SetAddr5813", -1, 2, 1, 1)
    for name in BLOCKS:
        for slot in range(5):
            x.call(name, slot)
    for name in FIELDS32[:3] + LINKED[:2]:
        x.rw(name, 2, 99)
    x.call("d_disior", 2, 1000)
    s["registration"] = x

    x = Session()
    for slot in range(4):
        x.call("d_SetAddr5813", slot, 0, 0, 0)
    for name in BLOCKS:
        x.call(name, 1)
    x.rw("d2_mn_smpres", 0, 10).rw("d2_mcond_wavelen", 3, 1550)
    x.call("d2_distbun", 5000000, 50000, 1)
    x.extract(0, 0, 3).extract(1, 0, 4).extract(2, 0, 3, copies=True)
    x.call("dg_saGetSpectralAtt", 1)
    s["all_empty"] = x

    x = Session()
    x.call("d_SetAddr5813", 1, 1, 1, 2)
    x.call("d_SetAddr5813", 2, 1, 1, 2)
    x.call("d_SetAddr5813", 3, 1, 1, 2)
    x.field(0, "linked_cond", 1).rw("d2_mn_smpres", 2, 25)
    x.events(0, 1, [1, 2, 3]).mix(3, [(0, 1, 4), (3, 2, 5), (2, 3, 6)])
    x.call("d2_dw_current", 3, 1)
    x.extract(0, 0, 3).extract(1, 0, 3).extract(2, 0, 3, copies=True)
    s["shared_record"] = x

    x = Session()
    for k, ior in enumerate([1467000, 1468200, 1469000, 1467500]):
        x.field(k, "ior", ior)
    for slot in range(4):
        for t in [0, 1, 1573948, -1, INT32_MAX, INT32_MIN]:
            x.call("d_disior", slot, t)
            for unit in [0, 1, 2, 3, 4, 5, -1, 65536]:
                x.call("d_distiorap", slot, t, unit)
    s["distance"] = x

    x = Session()
    for k, ior in enumerate([0, -1467000, 1, INT32_MIN]):
        x.field(k, "ior", ior)
    for slot in list(range(4)) + [9]:
        for t in [0, 1, -1, INT32_MIN]:
            x.call("d_distiorap", slot, t, slot)
    s["distance_edges"] = x

    x = Session()
    for r in RANGES + [0, 1, -1, 100001, 40000001, INT32_MIN, INT32_MAX]:
        x.call("d2_distrange", r, 1)
    x.call("d2_distrange", 500000, NULL)
    s["ranges"] = x

    x = Session().rw("d2_mn_smpres", 0, 8)
    for r, sc in [(5000000, 50000), (100000, 100), (40000000, 4000000), (40000000, 100),
                  (1000000, 250), (250000, 25000)]:
        x.call("d2_distbun", r, sc, 1)
    for res in [0, 1, -1, INT32_MAX, INT32_MIN, 1999, 2000, 2001]:
        x.rw("d2_mn_smpres", 0, res)
        x.call("d2_distbun", 40000000, 4000000, 1)
        x.call("d2_distbun", 100000, 100, 1)
    s["sampling"] = x

    x = Session()
    x.call("d2_distbun", 5000000, 12345, 1)
    x.call("d2_distbun", 50000000, 100, 1)
    x.call("d2_distbun", 5000000, 50000, NULL)
    for cur in [3, 4, -1]:
        x.call("d2_dw_current", cur, 1)
        x.call("d2_distbun", 5000000, 50000, 1)
    s["sampling_edges"] = x

    x = Session().capa([100000, 250000, 500000, 5000000], [30, 100, 1000, 20000, 0xFFFFFFFF])
    for key in [100000, 5000000, 3, 0, -1, 10, 2000, 429496729]:
        x.call("d_dis_no", key).call("d_pul_no", key)
    x.call("d_SetCapaAddr5813", 0).call("d_dis_no", 100000)
    x.call("d_SetCapaAddr5813", 1).call("d_pul_no", 10)
    s["capability"] = x

    x = Session().capa([7] * 255, [70] * 255, 255, 255)
    x.call("d_dis_no", 8).call("d_pul_no", 8).call("d_dis_no", 7)
    s["capability_full"] = x

    x = Session().events(1, 1, [1, 2, 3]).rw("d2_mcond_wavelen", 1, 1383)
    x.rw("d2_mcond_wavelen", 0, 1310).mix(4, SMALL_MIX)
    x.call("d2_dw_current", 1, 1)
    for copies in (False, True):
        x.extract(0, 1, 2, copies=copies).extract(1, 0, 3, copies=copies)
        x.extract(2, 0, 3, copies=copies)
    s["events_three_modes"] = x

    x = Session().events(2, 1, list(range(1, 167))).mix(4, SMALL_MIX)
    x.call("d2_dw_current", 2, 1)
    for mode in [2, -1, 65536, INT32_MIN]:
        x.extract(mode, 0, 166).extract(mode, 160, 6, copies=True)
    s["events_tracemix"] = x

    x = Session().events(0, 160, [1, 2, 3, 4, 5, 6, 7])
    for mode in [0, 1, 2]:
        for start, count in [(0, 0), (0, -5), (-1, 3), (165, 5), (166, 1), (-10, 20),
                             (INT32_MIN, 5), (INT32_MAX, 5), (0, 167), (0, 40000),
                             (0, INT32_MAX), (32760, 100), (0, INT32_MIN)]:
            x.extract(mode, start, count, copies=(start & 1) == 1)
    s["events_bounds"] = x

    # Non-null arrays whose first elements lie 2^29, 2^30 or almost 2^31
    # elements in: byte offsets a 32-bit size_t wraps.
    x = Session().events(0, 1, list(range(1, 167))).rw("d2_mcond_wavelen", 0, 1550)
    x.mix(166, [(0, n, 1000 + n) for n in range(1, 167)])
    for mode in [0, 1, 2]:
        tail = 3 if mode == 1 else 166
        for start in [-(1 << 29), -(1 << 30), -(INT32_MAX - tail + 1)]:
            count = INT32_MAX if start == -(INT32_MAX - tail + 1) else -start + tail
            x.extract(mode, start, count).extract(mode, start, count, copies=True)
            x.extract(mode, start, count, arrays=(0, 0, 1))
    s["events_far_arrays"] = x

    x = Session().events(3, 1, [1, 2]).mix(2, [(3, 1, 1), (3, 2, 2)])
    x.call("d2_dw_current", 3, 1)
    for arrays in [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)]:
        for mode in [0, 1, 2]:
            x.extract(mode, 0, 2, arrays=arrays).extract(mode, 0, 2, arrays=arrays, copies=True)
    s["events_null_arrays"] = x

    x = Session().events(0, 1, [1, 0, -1, 166, 167])
    x.mix(9, [(0, 1, 1), (0, 0, 2), (0, -1, 3), (0, 166, 4), (0, 167, 5), (4, 1, 6), (-1, 1, 7),
              (2, 1, 8), (0, 32767, 9)])
    x.call("d_SetAddr5813", 2, 0, 0, 0)
    x.extract(1, 0, 9).extract(1, 0, 9, copies=True).extract(2, 0, 5)
    s["events_mixed_edges"] = x

    x = Session().events(0, 1, [1, 2, 3]).mix(-3, SMALL_MIX)
    x.extract(2, 0, 3).mix(32767, [(0, 3, 1)], first=32767).extract(2, 0, 3)
    x.extract(1, 32765, 5)
    s["events_mix_count"] = x

    x = Session().mix(6, [(2, 7, 4)] * 6)
    for index in [0, 5, 32767, -1, 65541, 32768, INT32_MIN]:
        for name in ["d_Deventtbl", "d_mixtracenum", "d_mixeventnum@4", "d_mixmixno"]:
            x.call(name, index)
    x.call("d2_Mixeventnum").call("d_mixeventnum@0")
    s["mix_accessors"] = x

    x = Session()
    for area in [0, 5, 9, 203]:
        x.host(FILL_AREA, u8(area), i32(area * 1000), i32(3))
    for dst, src in [(5, 9), (4, 4), (203, 0), (204, 5), (5, 204), (-1, 0), (65541, 9),
                     (0, -32768), (INT32_MIN, INT32_MAX)]:
        x.call("d_SearworkCopy5813", dst, src)
    for area in [0, 203, 204, -1, 65541, INT32_MAX]:
        x.call("d_autowork", area)
    s["search_work"] = x

    x = Session()
    for name in ["dg_cdSelectGraph", "dg_saSelectGraph", "dg_cdSelectAprox",
                 "dg_cdSelectWavelenNo"]:
        for sel, flag in [(3, 1), (9, 0), (9, 2), (-7, 65537), (65536 + 4, 1)]:
            x.call(name, sel, flag)
    s["graph_select"] = x

    x = Session()
    for name in ["dg_cdCursolPositionW", "dg_saCursolPositionW"]:
        for w in [1300.0, 1550.0, 1660.0, NAN, INF, -INF, 1e300, -0.0, 5e-324]:
            x.call(name, w, 1).call("dg_cdCursolPositionP", 0, 0)
    for name in ["dg_cdCursolPositionP", "dg_saCursolPositionP"]:
        for p in [0, 312, 450, 451, -1, 32767, -32768, 65536 + 12]:
            x.call(name, p, 1).call(name, 0, 0)
            x.call("dg_cdCursolPositionW", 0.0, 0)
    s["cursor"] = x

    x = Session()
    for w in [1300.0, 1300.8, 1660.0, 1299.2, 0.0, -0.0, NAN, INF, -INF, 1e300, -1e300,
              2.6e9, -2.6e9, 5e-324, math.nextafter(1300.0, 0.0)]:
        x.call("dg_WavelenToPosition", w)
    for p in [0, 1, 449, 450, 451, -1, 32767, -32768, 65536, INT32_MIN]:
        x.call("dg_PositionToWavelen", p)
    x.call("dg_WavelenToPosition", Bits(0x7FF8DEADBEEF0001))
    x.call("dg_WavelenToPosition", Bits(0xFFF0000000000001))
    s["wavelength_axis"] = x

    pairs = [(25.0, 3.0), (0.7, 0.5), (7.0, 7.0), (40.0, 10.0), (9.7, 4.9), (3.0, 25.0),
             (-1.0, -20.0), (0.0, 0.0), (NAN, 1.0), (1.0, NAN), (INF, 0.0), (-INF, INF),
             (1e308, -1e308), (1.7976931348623157e308, 0.0), (5e-324, 0.0), (1e-300, -1e-300),
             (3e9, -3e9), (1e12, 1e12 - 1), (2.5e-10, 1e-10), (-0.0, 0.0)]
    for half in (0, 1):
        x = Session()
        for mx, mn in pairs[half::2]:
            x.call("dg_cdMaxMin", contents(1, mx), contents(1, mn), 1)
            x.call("dg_cdCalcGraphScale", 1, 1)
            x.call("dg_saCalcGraphScale", 1, NULL)
            x.call("dg_saMaxMin", contents(1, 0.0), contents(2, 1.0), 0)
        s[f"graph_scale_{half}"] = x

    x = Session()
    x.call("dg_cdMaxMin", contents(1, 10.0), NULL, 1)
    x.call("dg_saMaxMin", NULL, contents(1, -10.0), 1)
    x.call("dg_cdMaxMin", contents(1, 99.0), contents(1, 1.0), 2)
    x.call("dg_cdCalcGraphScale", NULL, 1).call("dg_cdCalcGraphScale", NULL, NULL)
    s["graph_scale_null"] = x

    x = Session()
    x.call("dg_cdGetDelay", contents(1, [1.5, NAN, -INF, 2.0]), 1)
    x.call("dg_cdGetDelay", contents(3, bytes(32)), 0).call("dg_cdGetDelay", NULL, 1)
    for name in ["dg_cdWdmZeroBun", "dg_cdWdmSouBun"]:
        for v, flag in [(1.25, 1), (NAN, 1), (3.0, 0), (7.0, 65537), (-INF, 1)]:
            x.call(name, v, flag)
    s["delay_wdm"] = x

    x = Session()
    x.host(FILL_GRAPH, i16(0), u8(5), f64(1.0), f64(NAN), f64(INF), f64(-0.0), f64(5e-324))
    x.host(FILL_GRAPH, i16(448), u8(10), f64(2.0), f64(3.0), f64(4.0))
    for sel in [0, 2]:
        x.call("dg_cdSelectGraph", sel, 1).call("dg_saSelectGraph", sel + 1, 1)
        x.call("dg_cdGraphData", 1).call("dg_saGraphData", 1)
        x.call("dg_cdGetGraphData", 1).call("dg_cdGetGraphData", NULL)
    x.call("dg_cdGraphData", NULL).call("dg_saMatrixData")
    s["graph_data"] = x

    x = Session()
    for k, (ior, span, loss) in enumerate([(1467000, 100000, 300), (1468200, 0, 5),
                                           (0, 100000, 300), (1469000, 2147483647, 9)]):
        x.field(k, "ior", ior).field(k, "sa_span", span).field(k, "sa_loss", loss)
    x.call("dg_saGetSpectralAtt", 1).call("dg_saGetSpectralAtt", NULL)
    x.field(1, "sa_span", -1).field(1, "sa_loss", INT32_MIN).field(2, "ior", -1)
    x.field(2, "sa_span", INT32_MIN).call("dg_saGetSpectralAtt", 1)
    x.call("d_SetAddr5813", 3, 0, 0, 0).call("dg_saGetSpectralAtt", 1)
    s["spectral_att"] = x

    x = Session()
    x.generic_field(0, 30682, -1).generic_field(2, 0, 0x01020304)
    x.field(0, "wdmMark", 77).field(2, "logdata", 0x1234).field(2, "lindata", -1)
    x.rw("dg_wdmMark", 0, 5).call("d_logdata", 2).call("d_lindata", 2)
    x.field(1, "aut_eventsel", 0).call("d2_aut_eventsel", 1, 0, 0)
    x.field(1, "aut_eventsel", -32768).call("d2_aut_eventsel", 1, 0, 0)
    x.rw("d2_aut_eventsel", 3, 32767).rw("d2_aut_eventsel", 3, -1)
    s["record_fields"] = x

    x = Session().call("d_ini_commem")
    x.call("d2_dw_current", 2, 1).call("d_ini_commem")
    x.call("d2_dw_current", 0, 0).call("d2_Mixeventnum")
    s["ini_commem"] = x

    # A whole host session, as the instrument host drives the library.
    x = Session().call("d_ini_commem")
    for slot, (wl, ior) in enumerate([(1310, 1467000), (1383, 1467700), (1550, 1468200),
                                      (1625, 1469000)]):
        x.call("d_SetAddr5813", slot, slot + 1, 2 * slot + 1, 2 * slot + 2)
        x.rw("d2_mcond_wavelen", slot, wl).field(slot, "ior", ior)
        x.field(slot, "linked_cond", 1 if slot == 0 else 0)
        x.events(slot, 1, [1, 2, 3, 4], filler=slot * 16)
        x.field(slot, "sa_span", 500000 + slot).field(slot, "sa_loss", 1000 + slot)
    x.rw("d2_mcond_distance", 0, 5000000).rw("d2_mn_smpres", 0, 20).rw("d2_mcond_pulse", 0, 100)
    x.capa(RANGES, [30, 100, 300, 1000, 3000, 10000, 20000])
    x.call("d_dis_no", 5000000).call("d_pul_no", 100)
    x.call("d2_distrange", 5000000, 1).call("d2_distbun", 5000000, 50000,
                                                       1)
    x.mix(8, [(s_, e, 2 * e + s_) for e in (1, 2) for s_ in range(4)])
    for cur in range(4):
        x.call("d2_dw_current", cur, 1)
        x.extract(0, 0, 4).extract(1, 0, 8, copies=True).extract(2, 0, 4)
        x.call("d_distiorap", cur, 123456, 0)
        x.call("d_distiorap", cur, 123456, 2)
    x.call("dg_saGetSpectralAtt", 1)
    x.call("dg_cdMaxMin", contents(1, 18.5), contents(1, -3.2), 1)
    x.call("dg_cdCalcGraphScale", 1, 1)
    x.call("dg_cdCursolPositionP", 312, 1).call("dg_cdCursolPositionW", 0, 0)
    x.host(FILL_AREA, u8(1), i32(1), i32(1)).call("d_SearworkCopy5813", 2, 1)
    s["host_session"] = x

    return s


def build_files():
    return {f"fuzz/corpus/{name}": session.bytes() for name, session in sorted(seeds().items())}


def main(argv):
    return generated.main("make_corpus", build_files, argv, owned_dirs=["fuzz/corpus"],
                          description=__doc__.splitlines()[0])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
