#!/usr/bin/env python3
"""Writes the seed corpus of the call fuzzer into fuzz/corpus/.

Each seed is a short host session in the fuzzer's input format (see the head
of fuzz/fuzz_calls.cpp): an opcode byte, then the call's arguments,
little-endian, 4 bytes per 32-bit argument place, 8 bytes per double, 1 byte
per caller-array or host-object choice (0 = null). Export opcodes are
ordinal - 1 from src/DATA5813.def, read from that file here, so that the
seeds follow the export table.

Run from anywhere: python3 fuzz/make_corpus.py
The output is deterministic and committed with this script.
"""

import math
import pathlib
import re
import struct

HERE = pathlib.Path(__file__).resolve().parent
DEF_FILE = HERE.parent / "src" / "DATA5813.def"
CORPUS = HERE / "corpus"

EXPORTS = 81
# The host's own writes, after the exports.
FILL_EVENTS, FILL_MIX, SET_FIELD, FILL_CAPA, FILL_AREA, FILL_GRAPH = range(EXPORTS, EXPORTS + 6)
# Named fields of SET_FIELD, in the fuzzer's order.
FIELDS = ["linked_cond", "ior", "mn_smpres", "mcond_wavelen", "sa_span", "sa_loss",
          "aut_eventsel", "logdata", "lindata", "wdmMark"]
GENERIC_FIELD = 255

INT32_MIN, INT32_MAX = -(2 ** 31), 2 ** 31 - 1
NAN, INF = float("nan"), float("inf")


def read_opcodes():
    opcodes = {}
    for line in DEF_FILE.read_text().splitlines():
        m = re.match(r"\s*_(\w+@\d+)\s*=\s*\S+\s*@(\d+)", line)
        if m:
            opcodes[m.group(1)] = int(m.group(2)) - 1
    if sorted(opcodes.values()) != list(range(EXPORTS)):
        raise SystemExit(f"{DEF_FILE}: expected ordinals 1..{EXPORTS}")
    return opcodes


OPCODES = read_opcodes()


def opcode(name):
    """Opcode of an export, by its name with or without the @N suffix."""
    if name in OPCODES:
        return OPCODES[name]
    hits = [v for k, v in OPCODES.items() if k.split("@")[0] == name]
    if len(hits) != 1:
        raise SystemExit(f"export {name!r}: {len(hits)} matches")
    return hits[0]


def i32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def i16(v):
    return struct.pack("<H", v & 0xFFFF)


def u8(v):
    return bytes([v & 0xFF])


def f64(x):
    return struct.pack("<d", x)


def bits(u):
    return struct.pack("<Q", u)


def array(selector=1, data=b""):
    """A caller-array choice; its contents follow only when it is not null."""
    return u8(selector) + (data if selector else b"")


NULL = array(0)


class Session:
    def __init__(self):
        self.out = bytearray()

    def call(self, name, *args):
        self.out += u8(opcode(name)) + b"".join(args)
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
        self.call(name, i32(slot), i32(value), i32(set_flag))
        return self.call(name, i32(slot), i32(0), i32(0))

    def extract(self, mode, start, count, arrays=(1, 1, 1), copies=False):
        name = "dg_GetEventTable2" if copies else "dg_GetEventTable"
        return self.call(name, i32(mode), i32(start), i32(count), *(u8(a) for a in arrays))

    def bytes(self):
        return bytes(self.out)


FIELDS32 = ["d2_Asrch_thfib", "d2_Asrch_thret", "d2_Asrch_thspl", "d2_mark_ast",
            "d2_mcond_bsl_bslcal", "d2_mcond_wavelen2", "d2_mcond_wavelen", "d2_sc_hscale",
            "d2_sc_hshift", "d2_sc_vscale", "d2_sc_vshift"]
LINKED = ["d2_zerocursor", "d2_mn_smpstr", "d2_mn_smpend", "d2_mn_smpres", "d2_mn_smppoint",
          "d2_mcond_distance", "d2_mcond_pulse"]
FIELDS16 = ["d2_mcond_evtprc", "d2_at_lossnum", "d2_att1_newtuna", "d2_att1_kukansu",
            "d2_recall", "d2_unittype", "dg_wdmMark", "d2_aut_eventsel"]
BLOCKS = ["d_comdata", "d_wlninfo", "d_com_waveari", "d_att1", "d_att2", "d_errinfo",
          "d_eventtbl", "d_autozoom", "d_logdata", "d_lindata"]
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
            x.call(name, i32(2), i32(0), i32(0))
            x.rw(name, 2, -k)
            x.call(name, i32(0), i32(0), i32(0))
        s[f"linked_{linked}"] = x

    x = Session().field(1, "linked_cond", 1)
    x.call("d_SetAddr5813", i32(3), u8(0), u8(0), u8(0))
    for name in LINKED:
        x.rw(name, 1, 12345)
    s["linked_empty_slot"] = x

    x = Session()
    for slot in [0, 1, 4, 65539]:
        x.call("d2_autodata", i32(slot), array(1, bytes(range(64))), i32(1))
        x.call("d2_autodata", i32(slot), array(7, bytes(64)), i32(0))
        x.call("d2_autodata", i32(slot), NULL, i32(1))
    s["autodata"] = x

    x = Session()
    for mode in [0, 1, 2, 3, 65538]:
        x.call("d2_view_mode", i32(mode), i32(1))
        x.call("d2_tunit", i32(mode + 40), i32(1))
        x.call("d2_tunit", i32(0), i32(0))
        x.call("d2_view_mode", i32(0), i32(0))
    for cur in [0, 3, 4, -1, 65537]:
        x.call("d2_dw_current", i32(cur), i32(1)).call("d2_dw_current", i32(0), i32(0))
    s["common_accessors"] = x

    x = Session()
    for name in BLOCKS:
        for slot in [0, 1, 2, 3] + ODD_SLOTS:
            x.call(name, i32(slot))
    s["addresses"] = x

    x = Session()
    x.call("d_SetAddr5813", i32(2), u8(0), u8(0), u8(0))
    x.call("d_SetAddr5813", i32(3), u8(1), u8(0), u8(8))
    x.call("d_SetAddr5813", i32(65536), u8(4), u8(3), u8(2))
    x.call("d_SetAddr5813", i32(4), u8(2), u8(1), u8(1))
    x.call("d_SetAddr5813", i32(-1), u8(2), u8(1), u8(1))
    for name in BLOCKS:
        for slot in range(5):
            x.call(name, i32(slot))
    for name in FIELDS32[:3] + LINKED[:2]:
        x.rw(name, 2, 99)
    x.call("d_disior", i32(2), i32(1000))
    s["registration"] = x

    x = Session()
    for slot in range(4):
        x.call("d_SetAddr5813", i32(slot), u8(0), u8(0), u8(0))
    for name in BLOCKS:
        x.call(name, i32(1))
    x.rw("d2_mn_smpres", 0, 10).rw("d2_mcond_wavelen", 3, 1550)
    x.call("d2_distbun", i32(5000000), i32(50000), array())
    x.extract(0, 0, 3).extract(1, 0, 4).extract(2, 0, 3, copies=True)
    x.call("dg_saGetSpectralAtt", array())
    s["all_empty"] = x

    x = Session()
    x.call("d_SetAddr5813", i32(1), u8(1), u8(1), u8(2))
    x.call("d_SetAddr5813", i32(2), u8(1), u8(1), u8(2))
    x.call("d_SetAddr5813", i32(3), u8(1), u8(1), u8(2))
    x.field(0, "linked_cond", 1).rw("d2_mn_smpres", 2, 25)
    x.events(0, 1, [1, 2, 3]).mix(3, [(0, 1, 4), (3, 2, 5), (2, 3, 6)])
    x.call("d2_dw_current", i32(3), i32(1))
    x.extract(0, 0, 3).extract(1, 0, 3).extract(2, 0, 3, copies=True)
    s["shared_record"] = x

    x = Session()
    for k, ior in enumerate([1467000, 1468200, 1469000, 1467500]):
        x.field(k, "ior", ior)
    for slot in range(4):
        for t in [0, 1, 1573948, -1, INT32_MAX, INT32_MIN]:
            x.call("d_disior", i32(slot), i32(t))
            for unit in [0, 1, 2, 3, 4, 5, -1, 65536]:
                x.call("d_distiorap", i32(slot), i32(t), i32(unit))
    s["distance"] = x

    x = Session()
    for k, ior in enumerate([0, -1467000, 1, INT32_MIN]):
        x.field(k, "ior", ior)
    for slot in list(range(4)) + [9]:
        for t in [0, 1, -1, INT32_MIN]:
            x.call("d_distiorap", i32(slot), i32(t), i32(slot))
    s["distance_edges"] = x

    x = Session()
    for r in RANGES + [0, 1, -1, 100001, 40000001, INT32_MIN, INT32_MAX]:
        x.call("d2_distrange", i32(r), array())
    x.call("d2_distrange", i32(500000), NULL)
    s["ranges"] = x

    x = Session().rw("d2_mn_smpres", 0, 8)
    for r, sc in [(5000000, 50000), (100000, 100), (40000000, 4000000), (40000000, 100),
                  (1000000, 250), (250000, 25000)]:
        x.call("d2_distbun", i32(r), i32(sc), array())
    for res in [0, 1, -1, INT32_MAX, INT32_MIN, 1999, 2000, 2001]:
        x.rw("d2_mn_smpres", 0, res)
        x.call("d2_distbun", i32(40000000), i32(4000000), array())
        x.call("d2_distbun", i32(100000), i32(100), array())
    s["sampling"] = x

    x = Session()
    x.call("d2_distbun", i32(5000000), i32(12345), array())
    x.call("d2_distbun", i32(50000000), i32(100), array())
    x.call("d2_distbun", i32(5000000), i32(50000), NULL)
    for cur in [3, 4, -1]:
        x.call("d2_dw_current", i32(cur), i32(1))
        x.call("d2_distbun", i32(5000000), i32(50000), array())
    s["sampling_edges"] = x

    x = Session().capa([100000, 250000, 500000, 5000000], [30, 100, 1000, 20000, 0xFFFFFFFF])
    for key in [100000, 5000000, 3, 0, -1, 10, 2000, 429496729]:
        x.call("d_dis_no", i32(key)).call("d_pul_no", i32(key))
    x.call("d_SetCapaAddr5813", u8(0)).call("d_dis_no", i32(100000))
    x.call("d_SetCapaAddr5813", u8(1)).call("d_pul_no", i32(10))
    s["capability"] = x

    x = Session().capa([7] * 255, [70] * 255, 255, 255)
    x.call("d_dis_no", i32(8)).call("d_pul_no", i32(8)).call("d_dis_no", i32(7))
    s["capability_full"] = x

    x = Session().events(1, 1, [1, 2, 3]).rw("d2_mcond_wavelen", 1, 1383)
    x.rw("d2_mcond_wavelen", 0, 1310).mix(4, SMALL_MIX)
    x.call("d2_dw_current", i32(1), i32(1))
    for copies in (False, True):
        x.extract(0, 1, 2, copies=copies).extract(1, 0, 3, copies=copies)
        x.extract(2, 0, 3, copies=copies)
    s["events_three_modes"] = x

    x = Session().events(2, 1, list(range(1, 167))).mix(4, SMALL_MIX)
    x.call("d2_dw_current", i32(2), i32(1))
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
    x.call("d2_dw_current", i32(3), i32(1))
    for arrays in [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)]:
        for mode in [0, 1, 2]:
            x.extract(mode, 0, 2, arrays=arrays).extract(mode, 0, 2, arrays=arrays, copies=True)
    s["events_null_arrays"] = x

    x = Session().events(0, 1, [1, 0, -1, 166, 167])
    x.mix(9, [(0, 1, 1), (0, 0, 2), (0, -1, 3), (0, 166, 4), (0, 167, 5), (4, 1, 6), (-1, 1, 7),
              (2, 1, 8), (0, 32767, 9)])
    x.call("d_SetAddr5813", i32(2), u8(0), u8(0), u8(0))
    x.extract(1, 0, 9).extract(1, 0, 9, copies=True).extract(2, 0, 5)
    s["events_mixed_edges"] = x

    x = Session().events(0, 1, [1, 2, 3]).mix(-3, SMALL_MIX)
    x.extract(2, 0, 3).mix(32767, [(0, 3, 1)], first=32767).extract(2, 0, 3)
    x.extract(1, 32765, 5)
    s["events_mix_count"] = x

    x = Session().mix(6, [(2, 7, 4)] * 6)
    for index in [0, 5, 32767, -1, 65541, 32768, INT32_MIN]:
        for name in ["d_Deventtbl", "d_mixtracenum", "d_mixeventnum@4", "d_mixmixno"]:
            x.call(name, i32(index))
    x.call("d2_Mixeventnum").call("d_mixeventnum@0")
    s["mix_accessors"] = x

    x = Session()
    for area in [0, 5, 9, 203]:
        x.host(FILL_AREA, u8(area), i32(area * 1000), i32(3))
    for dst, src in [(5, 9), (4, 4), (203, 0), (204, 5), (5, 204), (-1, 0), (65541, 9),
                     (0, -32768), (INT32_MIN, INT32_MAX)]:
        x.call("d_SearworkCopy5813", i32(dst), i32(src))
    for area in [0, 203, 204, -1, 65541, INT32_MAX]:
        x.call("d_autowork", i32(area))
    s["search_work"] = x

    x = Session()
    for name in ["dg_cdSelectGraph", "dg_saSelectGraph", "dg_cdSelectAprox",
                 "dg_cdSelectWavelenNo"]:
        for sel, flag in [(3, 1), (9, 0), (9, 2), (-7, 65537), (65536 + 4, 1)]:
            x.call(name, i32(sel), i32(flag))
    s["graph_select"] = x

    x = Session()
    for name in ["dg_cdCursolPositionW", "dg_saCursolPositionW"]:
        for w in [1300.0, 1550.0, 1660.0, NAN, INF, -INF, 1e300, -0.0, 5e-324]:
            x.call(name, f64(w), i32(1)).call("dg_cdCursolPositionP", i32(0), i32(0))
    for name in ["dg_cdCursolPositionP", "dg_saCursolPositionP"]:
        for p in [0, 312, 450, 451, -1, 32767, -32768, 65536 + 12]:
            x.call(name, i32(p), i32(1)).call(name, i32(0), i32(0))
            x.call("dg_cdCursolPositionW", f64(0.0), i32(0))
    s["cursor"] = x

    x = Session()
    for w in [1300.0, 1300.8, 1660.0, 1299.2, 0.0, -0.0, NAN, INF, -INF, 1e300, -1e300,
              2.6e9, -2.6e9, 5e-324, math.nextafter(1300.0, 0.0)]:
        x.call("dg_WavelenToPosition", f64(w))
    for p in [0, 1, 449, 450, 451, -1, 32767, -32768, 65536, INT32_MIN]:
        x.call("dg_PositionToWavelen", i32(p))
    x.out += u8(opcode("dg_WavelenToPosition")) + bits(0x7FF8DEADBEEF0001)
    x.out += u8(opcode("dg_WavelenToPosition")) + bits(0xFFF0000000000001)
    s["wavelength_axis"] = x

    pairs = [(25.0, 3.0), (0.7, 0.5), (7.0, 7.0), (40.0, 10.0), (9.7, 4.9), (3.0, 25.0),
             (-1.0, -20.0), (0.0, 0.0), (NAN, 1.0), (1.0, NAN), (INF, 0.0), (-INF, INF),
             (1e308, -1e308), (1.7976931348623157e308, 0.0), (5e-324, 0.0), (1e-300, -1e-300),
             (3e9, -3e9), (1e12, 1e12 - 1), (2.5e-10, 1e-10), (-0.0, 0.0)]
    for half in (0, 1):
        x = Session()
        for mx, mn in pairs[half::2]:
            x.call("dg_cdMaxMin", array(1, f64(mx)), array(1, f64(mn)), i32(1))
            x.call("dg_cdCalcGraphScale", array(), array())
            x.call("dg_saCalcGraphScale", array(), NULL)
            x.call("dg_saMaxMin", array(1, f64(0.0)), array(2, f64(1.0)), i32(0))
        s[f"graph_scale_{half}"] = x

    x = Session()
    x.call("dg_cdMaxMin", array(1, f64(10.0)), NULL, i32(1))
    x.call("dg_saMaxMin", NULL, array(1, f64(-10.0)), i32(1))
    x.call("dg_cdMaxMin", array(1, f64(99.0)), array(1, f64(1.0)), i32(2))
    x.call("dg_cdCalcGraphScale", NULL, array()).call("dg_cdCalcGraphScale", NULL, NULL)
    s["graph_scale_null"] = x

    x = Session()
    x.call("dg_cdGetDelay", array(1, f64(1.5) + f64(NAN) + f64(-INF) + f64(2.0)), i32(1))
    x.call("dg_cdGetDelay", array(3, bytes(32)), i32(0)).call("dg_cdGetDelay", NULL, i32(1))
    for name in ["dg_cdWdmZeroBun", "dg_cdWdmSouBun"]:
        for v, flag in [(1.25, 1), (NAN, 1), (3.0, 0), (7.0, 65537), (-INF, 1)]:
            x.call(name, f64(v), i32(flag))
    s["delay_wdm"] = x

    x = Session()
    x.host(FILL_GRAPH, i16(0), u8(5), f64(1.0), f64(NAN), f64(INF), f64(-0.0), f64(5e-324))
    x.host(FILL_GRAPH, i16(448), u8(10), f64(2.0), f64(3.0), f64(4.0))
    for sel in [0, 2]:
        x.call("dg_cdSelectGraph", i32(sel), i32(1)).call("dg_saSelectGraph", i32(sel + 1), i32(1))
        x.call("dg_cdGraphData", array()).call("dg_saGraphData", array())
        x.call("dg_cdGetGraphData", array()).call("dg_cdGetGraphData", NULL)
    x.call("dg_cdGraphData", NULL).call("dg_saMatrixData")
    s["graph_data"] = x

    x = Session()
    for k, (ior, span, loss) in enumerate([(1467000, 100000, 300), (1468200, 0, 5),
                                           (0, 100000, 300), (1469000, 2147483647, 9)]):
        x.field(k, "ior", ior).field(k, "sa_span", span).field(k, "sa_loss", loss)
    x.call("dg_saGetSpectralAtt", array()).call("dg_saGetSpectralAtt", NULL)
    x.field(1, "sa_span", -1).field(1, "sa_loss", INT32_MIN).field(2, "ior", -1)
    x.field(2, "sa_span", INT32_MIN).call("dg_saGetSpectralAtt", array())
    x.call("d_SetAddr5813", i32(3), u8(0), u8(0), u8(0)).call("dg_saGetSpectralAtt", array())
    s["spectral_att"] = x

    x = Session()
    x.generic_field(0, 30682, -1).generic_field(2, 0, 0x01020304)
    x.field(0, "wdmMark", 77).field(2, "logdata", 0x1234).field(2, "lindata", -1)
    x.rw("dg_wdmMark", 0, 5).call("d_logdata", i32(2)).call("d_lindata", i32(2))
    x.field(1, "aut_eventsel", 0).call("d2_aut_eventsel", i32(1), i32(0), i32(0))
    x.field(1, "aut_eventsel", -32768).call("d2_aut_eventsel", i32(1), i32(0), i32(0))
    x.rw("d2_aut_eventsel", 3, 32767).rw("d2_aut_eventsel", 3, -1)
    s["record_fields"] = x

    x = Session().call("d_ini_commem")
    x.call("d2_dw_current", i32(2), i32(1)).call("d_ini_commem")
    x.call("d2_dw_current", i32(0), i32(0)).call("d2_Mixeventnum")
    s["ini_commem"] = x

    # A whole host session, as the instrument host drives the library.
    x = Session().call("d_ini_commem")
    for slot, (wl, ior) in enumerate([(1310, 1467000), (1383, 1467700), (1550, 1468200),
                                      (1625, 1469000)]):
        x.call("d_SetAddr5813", i32(slot), u8(slot + 1), u8(2 * slot + 1), u8(2 * slot + 2))
        x.rw("d2_mcond_wavelen", slot, wl).field(slot, "ior", ior)
        x.field(slot, "linked_cond", 1 if slot == 0 else 0)
        x.events(slot, 1, [1, 2, 3, 4], filler=slot * 16)
        x.field(slot, "sa_span", 500000 + slot).field(slot, "sa_loss", 1000 + slot)
    x.rw("d2_mcond_distance", 0, 5000000).rw("d2_mn_smpres", 0, 20).rw("d2_mcond_pulse", 0, 100)
    x.capa(RANGES, [30, 100, 300, 1000, 3000, 10000, 20000])
    x.call("d_dis_no", i32(5000000)).call("d_pul_no", i32(100))
    x.call("d2_distrange", i32(5000000), array()).call("d2_distbun", i32(5000000), i32(50000),
                                                       array())
    x.mix(8, [(s_, e, 2 * e + s_) for e in (1, 2) for s_ in range(4)])
    for cur in range(4):
        x.call("d2_dw_current", i32(cur), i32(1))
        x.extract(0, 0, 4).extract(1, 0, 8, copies=True).extract(2, 0, 4)
        x.call("d_distiorap", i32(cur), i32(123456), i32(0))
        x.call("d_distiorap", i32(cur), i32(123456), i32(2))
    x.call("dg_saGetSpectralAtt", array())
    x.call("dg_cdMaxMin", array(1, f64(18.5)), array(1, f64(-3.2)), i32(1))
    x.call("dg_cdCalcGraphScale", array(), array())
    x.call("dg_cdCursolPositionP", i32(312), i32(1)).call("dg_cdCursolPositionW", f64(0), i32(0))
    x.host(FILL_AREA, u8(1), i32(1), i32(1)).call("d_SearworkCopy5813", i32(2), i32(1))
    s["host_session"] = x

    return s


def main():
    CORPUS.mkdir(exist_ok=True)
    for old in CORPUS.iterdir():
        if old.is_file():
            old.unlink()
    for name, session in sorted(seeds().items()):
        (CORPUS / name).write_bytes(session.bytes())


if __name__ == "__main__":
    main()
