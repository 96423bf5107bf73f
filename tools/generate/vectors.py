#!/usr/bin/env python3
"""Generate the expected-result vectors for the real-valued arithmetic of DATA5813.

The expectations are computed here, in Python, independently of the C++ code:
nothing in this script reads, links or imitates the library's sources.  Python
floats are IEEE 754 binary64 and every +, -, *, / below is rounded to binary64
on its own, in the order the library performs it, with no fused operations and
no reordering.  The one place where the library works in extended precision,
the base-10 logarithm of the graph scale, is evaluated here exactly with
rational arithmetic (fractions.Fraction); cases whose logarithm lies so close
to an integer that an extended-precision evaluation could land on the other
side are detected (with decimal at 60 digits) and left out unless every
plausible outcome gives the same result.

Output: four C/C++ initializer fragments under behaviour/vectors/, one row per
line, meant to be #included inside an array initializer.  Reals appear only as
their binary64 bit patterns in hex, never as decimal text.

Usage, from the repository root:
    python3 tools/generate/vectors.py          write all four files
    python3 tools/generate/vectors.py --check  regenerate in memory; exit 1 if the
                                          files on disk differ

The generator is deterministic: each vector family draws its random cases
from its own random.Random with a fixed seed, and only methods whose output
is stable across Python 3 releases are used (random, randint, choice).
"""

import math
import os
import random
import sys
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from vector_helpers import (HEADER, INT16_MAX, INT16_MIN, INT32_MAX, INT32_MIN,  # noqa: E402
                            SEED, bits, in_int32, same_real, trunc_int)
from graph_scale_model import gen_graph_scale, self_check_graph_scale  # noqa: E402
import generated  # noqa: E402


# ---------------------------------------------------------------------------
# distance conversion

CM_PER_STEP = 1.5
IOR_SCALE = 0.000001
KM_PER_CM = 0.00001
M_PER_CM = 0.01
FEET_PER_METRE = 3.2808399
MILE_PRE = 0.000001
MILE_FACTOR = 6.213711922


def base_distance_cm(ior, t):
    """Base distance in cm: (t * 1.5) / (ior * 0.000001).

    An ior of 0 gives an infinite distance with the sign of t (IEEE division
    by +0.0); Python raises there, so that case is spelled out."""
    a = float(t) * CM_PER_STEP
    b = float(ior) * IOR_SCALE
    if b == 0.0:
        if a == 0.0:
            return math.nan
        return math.copysign(math.inf, a)
    return a / b


def distance_in_unit(ior, t, unit):
    cm = base_distance_cm(ior, t)
    if unit == 0:
        return cm * KM_PER_CM
    if unit == 1:
        return cm * M_PER_CM
    if unit == 2:
        return (cm * FEET_PER_METRE) * KM_PER_CM
    if unit == 3:
        return (cm * FEET_PER_METRE) * M_PER_CM
    if unit == 4:
        return (cm * MILE_PRE) * MILE_FACTOR
    return cm


def self_check_distance():
    # An index of exactly 1 and one step: exactly 1.5 cm.
    assert same_real(base_distance_cm(1000000, 1), 1.5)
    assert same_real(distance_in_unit(1000000, 1, 5), 1.5)
    # In km that is 1.5 * 0.00001 rounded once, one ulp above the binary64
    # nearest to fifteen millionths.
    km = distance_in_unit(1000000, 1, 0)
    nearest = float(Fraction(15, 1000000))
    assert same_real(km, math.nextafter(nearest, math.inf)), km
    # t of 0 gives +0 in every unit for a positive ior.
    for unit in range(6):
        assert same_real(distance_in_unit(1467000, 0, unit), 0.0)
    # Unit codes outside 0..4 give the base distance.
    for unit in (5, 100, -1, INT16_MIN, INT16_MAX):
        assert same_real(distance_in_unit(1467000, 12345, unit),
                         base_distance_cm(1467000, 12345))
    # Factor order matters for the two-factor units: make sure the order used
    # here is the documented one (feet first; 0.000001 before the mile factor).
    cm = base_distance_cm(1468200, 987654)
    assert same_real(distance_in_unit(1468200, 987654, 2),
                     (cm * 3.2808399) * 0.00001)
    assert same_real(distance_in_unit(1468200, 987654, 4),
                     (cm * 0.000001) * 6.213711922)


def gen_distance(rng):
    core_units = [0, 1, 2, 3, 4, 5]
    extra_units = [INT16_MIN, -1, 100, INT16_MAX]

    iors = [1467000, 1468200, 1469000, 1300000, 1700000, 1000000,
            1465000, 1470000, 1500000, 1460000,
            1, 2147483647, -1, -1467000, -1000000, -2147483648]
    iors += [rng.randint(1300000, 1700000) for _ in range(4)]

    small_t = [2, 3, 7, 10, 100, 1000, 65535]

    pairs = []

    def add(ior, t):
        if (ior, t) not in pairs:
            pairs.append((ior, t))

    for ior in iors:
        add(ior, 1)
        add(ior, rng.randint(1, 2000000))
    for ior in iors[:8] + [1, 2147483647, -1467000]:
        add(ior, -1)
    for ior in (1467000, 1000000, -1467000, 1, 2147483647):
        add(ior, 0)
    for ior in (1467000, 1000000, 1, 2147483647, -2147483648, -1):
        add(ior, INT32_MAX)
        add(ior, INT32_MIN)
    for ior in (1467000, 1468200, 1000000):
        add(ior, 100000)
        add(ior, -100000)
    for t in small_t:
        add(rng.choice(iors[:10]), t)
    # a few pairs of t and -t, to pin the sign symmetry away from t = 1
    for _ in range(4):
        ior = rng.randint(1300000, 1700000)
        t = rng.randint(1, INT32_MAX)
        add(ior, t)
        add(ior, -t)

    rows = []
    results = {}
    for idx, (ior, t) in enumerate(pairs):
        assert ior != 0
        units = list(core_units)
        if idx % 5 == 0:
            units += extra_units
        for unit in units:
            v = distance_in_unit(ior, t, unit)
            assert math.isfinite(v)
            results[(ior, t, unit)] = v
            rows.append("{%d, %d, %d, %s}," % (ior, t, unit, bits(v)))

    # Sign symmetry: a negative t gives the negated result of |t|.
    for (ior, t, unit), v in results.items():
        if t < 0 and (ior, -t, unit) in results:
            assert same_real(v, -results[(ior, -t, unit)]), (ior, t, unit)

    header = HEADER + [
        "// Distance conversion: {ior, t, unit, expected}.",
        "//   ior: int32 group index times 1e6 stored in the trace record;",
        "//   t: int32 time-of-flight count; unit: int16 unit code of d_distiorap;",
        "//   expected: bits of d_distiorap(slot, t, unit).",
        "// Rows with unit 5 also give the base distance in cm, i.e. d_disior(slot, t).",
    ]
    return header, rows


# ---------------------------------------------------------------------------
# spectral attenuation

def spectral_element(ior, span, loss):
    cm = base_distance_cm(ior, span)
    return (float(loss) * 100.0) / cm


def self_check_spectral():
    assert same_real(base_distance_cm(1000000, 100000), 150000.0)   # 1.5 km
    assert same_real(spectral_element(1000000, 100000, 300), 0.2)
    assert same_real(spectral_element(1000000, -100000, 300), -0.2)
    assert same_real(spectral_element(1000000, 100000, 0), 0.0)
    # ior 0: infinite distance, element zero
    assert same_real(spectral_element(0, 100000, 300), 0.0)


def gen_spectral(rng):
    cases = [
        (1000000, 100000, 300), (1000000, -100000, 300),
        (1000000, 100000, -300), (1000000, -100000, -300),
        (1000000, 100000, 0), (1000000, -100000, 0),
        (1467000, 100000, 300), (1468200, 200000, 1000), (1469000, 1, 1),
        (1467000, -1, 1), (1467000, 1, 0), (1467000, -1, 0),
        (1, 100000, 300), (-1467000, 100000, 300), (-1467000, -100000, 300),
        (2147483647, 100000, 300), (-2147483648, 100000, 300),
        # ior 0: the distance is infinite and the element is a signed zero
        (0, 100000, 300), (0, -100000, 300), (0, 100000, -300),
        (0, 1, 0), (0, -2147483648, 2147483647),
    ]
    extreme_spans = [-2147483648, -2147483647, 2147483646, 1, -1]
    extreme_losses = [2147483647, -2147483647, -2147483648, 1, 0]
    extreme_iors = [1467000, 1000000, 1, 2147483647, -2147483648]
    for span in extreme_spans:
        for loss in extreme_losses:
            cases.append((rng.choice(extreme_iors), span, loss))
    for _ in range(130):
        ior = rng.randint(1460000, 1470000)
        span = rng.randint(1, 2000000)
        if rng.random() < 0.2:
            span = -span
        loss = rng.randint(0, 50000)
        if rng.random() < 0.15:
            loss = -loss
        cases.append((ior, span, loss))
    for _ in range(25):
        ior = rng.randint(1300000, 1700000)
        span = rng.randint(INT32_MIN, INT32_MAX - 1)
        loss = rng.randint(INT32_MIN, INT32_MAX)
        cases.append((ior, span, loss))

    rows = []
    seen = set()
    for ior, span, loss in cases:
        if span in (0, INT32_MAX) or (ior, span, loss) in seen:
            continue
        seen.add((ior, span, loss))
        v = spectral_element(ior, span, loss)
        assert math.isfinite(v), (ior, span, loss)
        rows.append("{%d, %d, %d, %s}," % (ior, span, loss, bits(v)))

    header = HEADER + [
        "// Spectral attenuation: {ior, sa_span, sa_loss, expected}.",
        "//   ior, sa_span, sa_loss: int32 fields of one trace record;",
        "//   expected: bits of that slot's element from dg_saGetSpectralAtt,",
        "//   (sa_loss * 100) / d_disior(slot, sa_span), in dB/km.",
        "// sa_span 0 and 2147483647 (no span set) are not listed here.",
    ]
    return header, rows


# ---------------------------------------------------------------------------
# wavelength axis

AXIS_ORIGIN = 1300.0
AXIS_STEP = 0.8
POS_PER_NM = 1.25


def position_to_wavelength(p):
    return float(p) * AXIS_STEP + AXIS_ORIGIN


def wavelength_to_y(w):
    x = w - AXIS_ORIGIN
    return x * POS_PER_NM


def wavelength_to_position(w):
    return trunc_int(wavelength_to_y(w))


def self_check_wavelength():
    expect = {1300.0: 0, 1310.0: 12, 1550.0: 312, 1625.0: 406, 1660.0: 450,
              1661.0: 451, 1299.0: -1, 1260.0: -50, 1299.5: 0, 0.0: -1625}
    for w, p in expect.items():
        assert wavelength_to_position(w) == p, (w, wavelength_to_position(w))
    # less than one axis step below 1300 cuts toward zero
    assert wavelength_to_position(math.nextafter(1300.0, 0.0)) == 0
    assert wavelength_to_position(1300.0 - 0.79) == 0
    assert position_to_wavelength(0) == 1300.0
    assert position_to_wavelength(450) == 1660.0
    w1 = position_to_wavelength(1)
    exact = Fraction(13008, 10)
    assert Fraction(w1) < exact < Fraction(math.nextafter(w1, math.inf))
    # Round trip by position: multiples of 5 come back, 180 of the other 360
    # positions come back one lower (1, 2, 6 and 7 among them).
    low = []
    for p in range(451):
        back = wavelength_to_position(position_to_wavelength(p))
        if p % 5 == 0:
            assert back == p, p
        else:
            assert back in (p, p - 1), p
            if back == p - 1:
                low.append(p)
    assert len(low) == 180, len(low)
    assert {1, 2, 6, 7} <= set(low)


def gen_wavelength(rng):
    to_pos = []   # input wavelengths
    fixed = [1300.0, 1310.0, 1550.0, 1625.0, 1660.0, 1661.0, 1299.0, 1260.0,
             1299.5, 1300.4, 1300.8, 1301.6, 1659.2, 1660.8, 1200.0, 1700.0,
             0.0, -0.0, 1.0, -1.0, 1300.0 - 0.79, 1300.0 - 0.8, 1300.0 - 0.81]
    to_pos += fixed
    # every axis point from -5 to 455, computed as the library computes it
    for p in range(-5, 456):
        to_pos.append(position_to_wavelength(p))
    # neighbours of axis points, and the decimal wavelength as a host writes it
    for p in list(range(-5, 21)) + list(range(440, 456)) + \
            [rng.randint(21, 439) for _ in range(25)]:
        w = position_to_wavelength(p)
        to_pos.append(math.nextafter(w, -math.inf))
        to_pos.append(math.nextafter(w, math.inf))
        to_pos.append(float(Fraction(13000 + 8 * p, 10)))
    for _ in range(80):
        to_pos.append(1250.0 + 450.0 * rng.random())
    for _ in range(25):
        to_pos.append((rng.random() - 0.5) * 2.0e6)
    # large values up to the edge of the int32 range
    edge_hi = float(Fraction(INT32_MAX) / Fraction(POS_PER_NM)) + AXIS_ORIGIN
    edge_lo = float(Fraction(INT32_MIN) / Fraction(POS_PER_NM)) + AXIS_ORIGIN
    for w in (edge_hi, edge_lo):
        x = w
        for _ in range(3):
            x = math.nextafter(x, -math.inf)
        for _ in range(7):
            to_pos.append(x)
            x = math.nextafter(x, math.inf)
    to_pos += [1e6, -1e6, 1e9, -1e9, 1.7e9, -1.7e9, 1717986918.0, 3e9, -3e9]
    for _ in range(10):
        to_pos.append((rng.random() - 0.5) * 3.4e9)
    # every whole nanometre of the axis and one beyond each end, and the
    # wavelengths the header and the host name, with the doubles beside them
    for n in range(1299, 1662):
        to_pos.append(float(n))
    for w in (1299.0, 1300.0, 1310.0, 1383.0, 1550.0, 1625.0, 1650.0, 1660.0, 1661.0):
        to_pos.append(math.nextafter(w, -math.inf))
        to_pos.append(math.nextafter(w, math.inf))

    rows = []
    seen = set()
    for w in to_pos:
        if bits(w) in seen:
            continue
        seen.add(bits(w))
        y = wavelength_to_y(w)
        if not math.isfinite(y) or not in_int32(y):
            continue
        rows.append("{0, %s, %d}," % (bits(w), trunc_int(y)))

    positions = [INT16_MIN, INT16_MIN + 1, -1000, -5, -1] + list(range(0, 452)) + \
        [1000, INT16_MAX - 1, INT16_MAX] + \
        [rng.randint(INT16_MIN, INT16_MAX) for _ in range(10)]
    seen_p = set()
    for p in positions:
        if p in seen_p:
            continue
        seen_p.add(p)
        rows.append("{1, %s, %d}," % (bits(position_to_wavelength(p)), p))

    header = HEADER + [
        "// Wavelength axis: {kind, wavelength, position}.",
        "//   kind 0: dg_WavelenToPosition(wavelength) must return position (int32).",
        "//   kind 1: dg_PositionToWavelen(position) must return wavelength (bits);",
        "//           position is an int16 axis position.",
    ]
    return header, rows


# ---------------------------------------------------------------------------

def render(header, rows):
    return "\n".join(header + rows) + "\n"


def build_all():
    self_check_distance()
    self_check_graph_scale()
    self_check_spectral()
    self_check_wavelength()
    # Each family draws from its own stream so that changing one family does
    # not shift the random cases of the others.
    files = {}
    for name, gen, sub in (("distance.inc", gen_distance, 1),
                           ("graph_scale.inc", gen_graph_scale, 2),
                           ("spectral_att.inc", gen_spectral, 3),
                           ("wavelength.inc", gen_wavelength, 4)):
        header, rows = gen(random.Random(SEED * 10 + sub))
        files[name] = (render(header, rows), len(rows))
    return files


def build_files():
    return {f"behaviour/vectors/{name}": text for name, (text, _) in build_all().items()}


def main(argv):
    return generated.main("gen_vectors", build_files, argv, description=__doc__.splitlines()[0])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
