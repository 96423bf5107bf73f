"""The arithmetic through the package against the independent model of tools/, bit for bit."""

import ctypes
import struct

from hypothesis import HealthCheck, assume, given, settings
from hypothesis import strategies as st

import data5813
import vectors as gen_vectors
from graph_scale_model import Excluded, graph_scale_robust
from vector_helpers import INT16_MAX, INT16_MIN, INT32_MAX, INT32_MIN

int32 = st.integers(INT32_MIN, INT32_MAX)
iors = st.one_of(st.integers(1300000, 1700000), int32, st.just(0))
# Every unit code: the five units, the base distance, and codes outside them.
units = st.one_of(st.integers(0, 5), st.integers(INT16_MIN, INT16_MAX))
reals = st.floats(allow_nan=False, allow_infinity=False)
# The records fixture registers the records once per test; each example sets what it reads.
fast = settings(max_examples=150, deadline=None,
                suppress_health_check=[HealthCheck.function_scoped_fixture])


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


@fast
@given(slot=st.integers(0, 3), ior=iors, t=int32, unit=units)
def test_distance_in_every_unit(lib, records, slot, ior, t, unit):
    records[slot].ior = ior
    cases = ((lib.d_distiorap(slot, t, unit), gen_vectors.distance_in_unit(ior, t, unit)),
             (lib.d_disior(slot, t), gen_vectors.base_distance_cm(ior, t)))
    for got, want in cases:
        if want != want:  # t 0 and ior 0: a NaN, of no one bit pattern in the model
            assert got != got
        else:
            assert bits(got) == bits(want), (ior, t, unit)


@fast
@given(cases=st.lists(st.tuples(iors, int32, int32), min_size=4, max_size=4))
def test_spectral_attenuation_of_every_slot(lib, records, cases):
    for record, (ior, span, loss) in zip(records, cases):
        record.ior, record.sa_span, record.sa_loss = ior, span, loss
    att = (ctypes.c_double * 4)()
    lib.dg_saGetSpectralAtt(att)
    for i, (ior, span, loss) in enumerate(cases):
        if span in (0, data5813.D5813_NO_SPAN):
            assert att[i] == data5813.D5813_SA_MARKER
        else:
            assert bits(att[i]) == bits(gen_vectors.spectral_element(ior, span, loss)), (
                ior, span, loss)


@settings(max_examples=300, deadline=None)
@given(top=reals, bottom=reals)
def test_graph_scale_of_both_graphs(lib, top, bottom):
    try:
        step, lower, _ = graph_scale_robust(top, bottom)
    except Excluded:
        assume(False)
    high, low = ctypes.c_double(top), ctypes.c_double(bottom)
    lib.dg_cdMaxMin(ctypes.byref(high), ctypes.byref(low), data5813.D5813_WRITE)
    for calc in (lib.dg_cdCalcGraphScale, lib.dg_saCalcGraphScale):
        got_step, got_lower = ctypes.c_double(0), ctypes.c_double(0)
        calc(ctypes.byref(got_step), ctypes.byref(got_lower))
        assert (bits(got_step.value), bits(got_lower.value)) == (bits(step), bits(lower))


@fast
@given(position=st.integers(INT16_MIN, INT16_MAX),
       wavelength=st.one_of(st.integers(1250, 1700).map(float), st.floats(1250.0, 1700.0),
                            reals))
def test_wavelength_axis(lib, position, wavelength):
    assert bits(lib.dg_PositionToWavelen(position)) == bits(
        gen_vectors.position_to_wavelength(position))
    y = gen_vectors.wavelength_to_y(wavelength)
    assume(INT32_MIN <= y <= INT32_MAX)
    assert lib.dg_WavelenToPosition(wavelength) == gen_vectors.wavelength_to_position(wavelength)


# Ranges, scales and sampling are whole numbers: the instrument's ranges, each listing the
# scales up to a tenth of it, largest first; a scale's sampling step is the multiple of
# c = scale / 50 nearest the record's mn_smpres (halves up, at least c), and its points
# the steps in ten scales, plus one.
RANGES = (100000, 250000, 500000, 1000000, 2500000, 5000000, 10000000, 20000000, 25000000,
          40000000)
SCALES = (4000000, 2500000, 2000000, 1000000, 500000, 250000, 100000, 50000, 25000, 10000,
          5000, 2500, 1000, 500, 250, 100)


def scale_list(range_):
    for top in RANGES:
        if range_ <= top:
            listed = [s for s in SCALES if s * 10 <= top]
            return listed + [-1] * (17 - len(listed))
    return None


@fast
@given(range_=st.one_of(int32, st.sampled_from(RANGES), st.integers(0, 45000000)))
def test_ranges_give_their_scales(lib, range_):
    got = (ctypes.c_int32 * 17)(*([0x5A5A5A5A] * 17))
    rc = lib.d2_distrange(range_, got)
    want = scale_list(range_)
    if want is None:
        assert rc == -1 and list(got) == [0x5A5A5A5A] * 17
    else:
        assert rc == 0 and list(got) == want


@fast
@given(range_=st.sampled_from(RANGES), scale=st.sampled_from(SCALES),
       smpres=st.integers(INT32_MIN, 1 << 30))
def test_sampling_of_every_scale(lib, records, range_, scale, smpres):
    records[0].mn_smpres = smpres
    got = (ctypes.c_int32 * 3)(0x5A5A5A5A, 0x5A5A5A5A, 0x5A5A5A5A)
    rc = lib.d2_distbun(range_, scale, got)
    assert got[0] == scale
    if scale not in scale_list(range_):
        assert rc == -1 and list(got[1:]) == [0x5A5A5A5A] * 2
        return
    c = scale // 50
    step = max(c, (smpres + c // 2) // c * c)
    assert rc == 0 and list(got[1:]) == [step, scale * 10 // step + 1]


def test_wavelength_axis_at_every_point_and_whole_nanometre(lib):
    for position in range(-1, data5813.D5813_GRAPH_POINTS + 1):
        assert bits(lib.dg_PositionToWavelen(position)) == bits(
            gen_vectors.position_to_wavelength(position)), position
    for nm in range(1250, 1700):
        for w in (float(nm), nm + 0.5):
            assert lib.dg_WavelenToPosition(w) == gen_vectors.wavelength_to_position(w), w
