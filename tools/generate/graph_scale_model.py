"""The graph scale worked out independently of the library, for the vector
generators: the step and lower bound of a data range with the exact decimal
exponent and the nearest binary64 power of ten, the outcomes a rounded
logarithm or power function could give instead, and (`gen_graph_scale`) the
ranges and rows of behaviour/vectors/graph_scale.inc that
tools/generate/vectors.py writes."""

import decimal
import math
from fractions import Fraction

from vector_helpers import HEADER, bits, in_int32, is_finite, same_real, trunc_int

# ---------------------------------------------------------------------------
# graph scale

ONE_FIFTH = 0.2

# Extended-precision safety margin for the logarithm, in units in the last
# place of a 64-bit significand at the magnitude of the result.
LOG_MARGIN_ULPS = 16
# 10**n whose exact value lies within this fraction of an ulp from the midpoint
# of two binary64 neighbours might be rounded either way by a power function.
POW_MIDPOINT_SLACK = Fraction(1, 256)


def floor_log10_exact(fr):
    """Largest integer k with 10**k <= fr, for a positive Fraction fr."""
    assert fr > 0
    k = len(str(fr.numerator)) - len(str(fr.denominator))
    while Fraction(10) ** k > fr:
        k -= 1
    while Fraction(10) ** (k + 1) <= fr:
        k += 1
    return k


def exponent_exact(d):
    """Integer part, cut toward zero, of the exact log10(d), d > 0."""
    fd = Fraction(d)
    k = floor_log10_exact(fd)
    if d >= 1.0 or fd == Fraction(10) ** k:
        return k
    return k + 1


def exponent_candidates(d):
    """Exponents an extended-precision log10 could produce for d.

    Normally just the exact one.  When log10(d) lies within a few
    64-bit-significand ulps of a nonzero integer k0, a rounded logarithm may
    come out on either side of (or on) k0, so both truncations are possible."""
    n = exponent_exact(d)
    with decimal.localcontext() as ctx:
        ctx.prec = 60
        r = decimal.Decimal(d).log10()
        k0 = int(r.to_integral_value(rounding=decimal.ROUND_HALF_EVEN))
        dist = abs(r - k0)
    if k0 == 0:
        return {n}
    j = abs(k0).bit_length() - 1          # 2**j <= |k0| < 2**(j+1)
    margin = decimal.Decimal(LOG_MARGIN_ULPS) * decimal.Decimal(2) ** (j - 63)
    if dist >= margin:
        return {n}
    if k0 > 0:
        alt = {k0 - 1, k0}                 # trunc of k0 - tiny, of k0 (+ tiny)
    else:
        alt = {k0, k0 + 1}                 # trunc of k0 (- tiny), of k0 + tiny
    assert n in alt
    return alt


def pow10_nearest(n):
    return float(Fraction(10) ** n)


def pow10_candidates(n):
    """Binary64 values a power function could give for 10**n.

    The correctly rounded one, plus its other neighbour when 10**n lies within
    a hair of a rounding midpoint (10**23 is exactly on one)."""
    x = Fraction(10) ** n
    f = float(x)
    if math.isinf(f) or f == 0.0:
        return {f}
    ff = Fraction(f)
    other = math.nextafter(f, math.inf if ff <= x else -math.inf)
    if math.isinf(other):
        return {f}
    gap = abs(Fraction(other) - ff)
    r = abs(x - ff) / gap
    if Fraction(1, 2) - r < POW_MIDPOINT_SLACK:
        return {f, other}
    return {f}


def step_from_exponent(d, e):
    if d <= e:
        return e
    e2 = 2.0 * e
    if d <= e2:
        return e2
    e5 = 5.0 * e
    if d <= e5:
        return e5
    return 10.0 * e


def step_exact(d):
    """Step selection with the exact exponent and the nearest 10**n."""
    return step_from_exponent(d, pow10_nearest(exponent_exact(d)))


def step_options(d):
    opts = set()
    for n in exponent_candidates(d):
        for e in pow10_candidates(n):
            opts.add(step_from_exponent(d, e))
    return opts


class Excluded(Exception):
    """The case leaves the domain in which the library's result is defined."""


def scale_outcomes(M, m, options):
    """All graph-scale results of (M, m) when the step selection of a positive
    d may give any of options(d).

    Each result is (step, lower, second_pass).  Raises Excluded where a
    quotient leaves the signed 32-bit range, where an infinity or NaN appears,
    or where d (or d2) is zero, on any branch."""
    if not is_finite(M, m):
        raise Excluded("non-finite input")
    if not (M < m) and not (M > m):
        lower = M - 2.5
        if not is_finite(lower):
            raise Excluded("non-finite lower")
        return [(1.0, lower, False)]
    d = abs(M - m) * ONE_FIFTH
    if not is_finite(d) or d == 0.0:
        raise Excluded("d")
    out = []
    for s in options(d):
        if not is_finite(s):
            raise Excluded("s")
        qr = m / s
        if not is_finite(qr) or not in_int32(qr):
            raise Excluded("q")
        L = float(trunc_int(qr)) * s
        five_s = 5.0 * s
        top = L + five_s
        if not is_finite(L, five_s, top):
            raise Excluded("top")
        if not (top < M):
            out.append((s, L, False))
            continue
        # second pass: from the first lower bound, final
        d2 = abs(M - L) * ONE_FIFTH
        if not is_finite(d2) or d2 == 0.0:
            raise Excluded("d2")
        for s2 in options(d2):
            if not is_finite(s2):
                raise Excluded("s2")
            q2r = L / s2
            if not is_finite(q2r) or not in_int32(q2r):
                raise Excluded("q2")
            L2 = float(trunc_int(q2r)) * s2
            if not is_finite(L2):
                raise Excluded("L2")
            out.append((s2, L2, True))
    return out


def graph_scale_exact(M, m):
    """Scale with the exact exponent and the nearest binary64 power of ten."""
    (res,) = scale_outcomes(M, m, lambda d: [step_exact(d)])
    return res


def graph_scale_robust(M, m):
    """The exact result, provided every plausible evaluation of the logarithm
    and of the power of ten agrees with it; otherwise raises Excluded."""
    exact = graph_scale_exact(M, m)
    key = (bits(exact[0]), bits(exact[1]), exact[2])
    for res in scale_outcomes(M, m, step_options):
        if (bits(res[0]), bits(res[1]), res[2]) != key:
            raise Excluded("logarithm or power of ten too close to call")
    return exact


def self_check_graph_scale():
    # Worked examples: (M, m) -> (step, lower, takes the second pass)
    worked = [
        (25.0, 3.0, 5.0, 0.0, False),
        (0.7, 0.5, 0.1, 0.5, False),
        (7.0, 7.0, 1.0, 4.5, False),
        (40.0, 10.0, 10.0, 10.0, False),
        (64.0, 6.0, 20.0, 0.0, False),
        (5000.0, 200.0, 1000.0, 0.0, False),
        (-1.0, -20.0, 5.0, -20.0, False),
        (9.7, 4.9, 2.0, 4.0, True),
        (21.0, -3.5, 5.0, 0.0, False),
        (3.0, 25.0, 5.0, 25.0, False),
        (1.0, 0.5, 1.0, 0.0, False),
        (0.0, 0.0, 1.0, -2.5, False),
    ]
    for M, m, s, L, second in worked:
        got = graph_scale_robust(M, m)
        assert same_real(got[0], s) and same_real(got[1], L) and got[2] == second, \
            (M, m, got)
    # Intermediate values quoted with the examples.
    assert exponent_exact(abs(0.7 - 0.5) * 0.2) == -1
    assert exponent_exact(abs(64.0 - 6.0) * 0.2) == 1
    assert exponent_exact(abs(5000.0 - 200.0) * 0.2) == 2
    assert exponent_exact(abs(9.7 - 4.9) * 0.2) == 0
    assert same_real(abs(9.7 - 4.0) * 0.2, 1.14)
    # d = binary64 nearest 0.1 lies above 0.1: exponent 0, not -1.
    d = abs(1.0 - 0.5) * 0.2
    assert same_real(d, 0.1) and Fraction(d) > Fraction(1, 10)
    assert exponent_exact(d) == 0 and step_exact(d) == 1.0
    # Below 1, the step is always the power of ten at or above d.
    assert step_exact(0.03) == 0.1
    # Ties of the three tests go to the smaller step.
    assert step_exact(2.0) == 2.0 and step_exact(5.0) == 5.0
    assert step_exact(1.0) == 1.0 and step_exact(10.0) == 10.0
    # Exact exponent helper on exact powers and neighbours.
    for k in range(-5, 23):
        assert floor_log10_exact(Fraction(10) ** k) == k
        assert floor_log10_exact(Fraction(10) ** k - Fraction(1, 10**30)) == k - 1
    # Exclusions: quotient outside int32, infinite input, zero d.
    for M, m in ((1e10 + 1.0, 1e10), (math.inf, 0.0), (5e-324, 0.0)):
        try:
            graph_scale_robust(M, m)
        except Excluded:
            pass
        else:
            raise AssertionError((M, m))


def near_power_cases(rng):
    """Ranges whose d sits on or next to c * 10**k for c in 1, 2, 5."""
    cases = []

    def d_of(M, m):
        return abs(M - m) * ONE_FIFTH

    def find_span(target):
        """Spans D (with m = 0, M = D) giving d == target exactly, if any."""
        x = float(Fraction(target) * 5)
        found = []
        for _ in range(8):
            x = math.nextafter(x, -math.inf)
        for _ in range(17):
            if x * ONE_FIFTH == target:
                found.append(x)
            x = math.nextafter(x, math.inf)
        return found

    dense = range(-15, 16)
    sparse = list(range(-300, -15, 29)) + list(range(16, 301, 29))
    for k in list(dense) + sparse:
        e = pow10_nearest(k)
        if e == 0.0 or math.isinf(e):
            continue
        targets = [e, math.nextafter(e, -math.inf), math.nextafter(e, math.inf)]
        if -6 <= k <= 6:
            # the admitting ties of the 2x and 5x tests, and just past them
            targets += [2.0 * e, 5.0 * e,
                        math.nextafter(2.0 * e, math.inf),
                        math.nextafter(5.0 * e, math.inf)]
        for i, target in enumerate(targets):
            spans = find_span(target)
            if not spans:
                # no span gives exactly this d: take the nearest one
                cases.append((float(Fraction(target) * 5), 0.0))
                continue
            D = spans[0]
            cases.append((D, 0.0))
            if k in dense and i < 3:
                # the same span moved off zero, if the subtraction stays exact
                base = rng.randint(1, 9) * e
                M = base + D
                if is_finite(M) and d_of(M, base) == target:
                    cases.append((M, base))
    return cases


def random_decade_cases(rng, count):
    cases = []
    for _ in range(count):
        E = rng.randint(-300, 299)
        mant = 1.0 + 9.0 * rng.random()
        m = mant * 10.0 ** E
        if rng.random() < 0.5:
            m = -m
        # width from a millionth of |m| up to a hundred times |m|
        width = abs(m) * 10.0 ** (rng.random() * 8.0 - 6.0)
        cases.append((m + width, m))
    return cases


def straddle_cases(rng, count):
    cases = []
    for _ in range(count):
        E = rng.randint(-300, 299)
        a = (1.0 + 9.0 * rng.random()) * 10.0 ** E
        b = (1.0 + 9.0 * rng.random()) * 10.0 ** (E + rng.randint(-3, 3))
        cases.append((b, -a))
    return cases


def second_pass_cases(rng, count):
    """Ranges drawn near multiples of a step; roughly a third take the
    second pass.  Keeps drawing until `count` of them do."""
    cases = []
    got = 0
    tries = 0
    while got < count and tries < 100000:
        tries += 1
        E = rng.randint(-30, 30)
        unit = 10.0 ** E
        m = rng.randint(-200, 200) * 0.1 * unit + rng.random() * unit
        M = m + (0.5 + 9.5 * rng.random()) * unit
        try:
            res = graph_scale_robust(M, m)
        except Excluded:
            continue
        if res[2]:
            cases.append((M, m))
            got += 1
        elif rng.random() < 0.05:
            cases.append((M, m))
    return cases


def gen_graph_scale(rng):
    cases = [
        (25.0, 3.0), (0.7, 0.5), (7.0, 7.0), (40.0, 10.0), (64.0, 6.0),
        (5000.0, 200.0), (-1.0, -20.0), (9.7, 4.9), (21.0, -3.5), (3.0, 25.0),
        (1.0, 0.5), (0.0, 0.0),
    ]
    # equal inputs (the equal case), including signed zeros and extremes
    equal_vals = [0.0, -0.0, 7.0, -7.0, 2.5, 1e300, -1e300, 1e-300, 5e-324,
                  -5e-324, 1.7976931348623157e308 / 2, 1300.8]
    for v in equal_vals:
        cases.append((v, v))
    cases += [(0.0, -0.0), (-0.0, 0.0)]
    for _ in range(12):
        v = (rng.random() - 0.5) * 10.0 ** rng.randint(-300, 300)
        cases.append((v, v))

    decades = random_decade_cases(rng, 120)
    cases += decades
    straddle = straddle_cases(rng, 50)
    cases += straddle
    # reversed inputs: max below min
    for M, m in decades[:40] + straddle[:15]:
        cases.append((m, M))
    cases += [(10.0, 40.0), (4.9, 9.7), (-20.0, -1.0), (0.5, 1.0)]
    cases += near_power_cases(rng)
    cases += second_pass_cases(rng, 70)

    rows = []
    seen = set()
    n_second = 0
    n_excluded = 0
    for M, m in cases:
        key = (bits(M), bits(m))
        if key in seen:
            continue
        seen.add(key)
        try:
            s, L, second = graph_scale_robust(M, m)
        except Excluded:
            n_excluded += 1
            continue
        row = "{%s, %s, %s, %s}," % (bits(M), bits(m), bits(s), bits(L))
        if second:
            row += " // second pass"
            n_second += 1
        rows.append(row)
    assert n_second >= 50, n_second
    gen_graph_scale.stats = (n_second, n_excluded)

    header = HEADER + [
        "// Graph scale: {graph_max, graph_min, step, lower}, all binary64 bits.",
        "//   graph_max/graph_min as written through dg_cdMaxMin; step and lower",
        "//   as dg_cdCalcGraphScale (and dg_saCalcGraphScale) write them.",
        "//   Rows marked `second pass` are those where the first lower bound plus",
        "//   five steps stays below graph_max.",
        "// Only ranges with finite intermediates, nonzero d, quotients inside the",
        "// int32 range, and an exponent that extended precision decides",
        "// unambiguously are listed.",
    ]
    return header, rows
