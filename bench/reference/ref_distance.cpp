// Reference distance conversion, ranges, sampling and capability lookups.
#include <cstddef>

#include "reference.h"

namespace {

// The stored ior is scaled by 0.000001 before dividing: t = 1000 with ior = 1500000 gives 1500 /
// 1.5 = 1000 cm. The division is in doubles, so a zero ior yields an infinity or NaN, not an
// integer trap.
double base_cm(const uint8_t* r, int32_t t) {
    const int32_t ior = ref::load<int32_t>(r + offsetof(d5813_trace_record, ior));
    return (static_cast<double>(t) * 1.5) / (static_cast<double>(ior) * 0.000001);
}

constexpr int32_t kRanges[10] = {100000,  250000,   500000,   1000000,  2500000,
                                 5000000, 10000000, 20000000, 25000000, 40000000};

// List r: the range's tenth and every smaller scale of kScales, then -1.
constexpr int32_t kScales[16] = {4000000, 2500000, 2000000, 1000000, 500000, 250000, 100000, 50000,
                                 25000,   10000,   5000,    2500,    1000,   500,    250,    100};
// Range 100000 has the tenth 10000, which is kScales[9].
constexpr int kFirst[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};  // index of the tenth in kScales

// Seventeen columns because the largest range uses all 16 scales and still needs a closing -1; the
// smallest has 7 scales and ten -1s.
struct Lists {
    int32_t list[10][17];
};
constexpr Lists make_lists() {
    Lists l{};
    for (int r = 0; r < 10; ++r) {
        for (int i = 0; i < 17; ++i)
            l.list[r][i] = kFirst[r] + i < 16 ? kScales[kFirst[r] + i] : -1;
    }
    return l;
}
constexpr Lists kLists = make_lists();

// Rounds up to the next listed range: 300000 gives index 2 (500000). Zero and negative ranges give
// 0; anything above 40000000 gives -1.
int range_index(int32_t range) {
    for (int i = 0; i < 10; ++i) {
        if (range <= kRanges[i]) return i;
    }
    return -1;
}

const uint8_t* g_capa;

}  // namespace

REF_EXPORT double D5813_CALL ref_d_disior(int32_t slot, int32_t t) {
    const ref::DefaultCsr csr;
    ref::hold(t);
    const uint8_t* r = ref::record(slot);
    double cm = r ? base_cm(r, t) : 0.0;
    ref::hold(cm);
    return cm;
}

REF_EXPORT double D5813_CALL ref_d_distiorap(int32_t slot, int32_t t, int32_t unit) {
    const ref::DefaultCsr csr;
    ref::hold(t);
    const uint8_t* r = ref::record(slot);
    const double cm = r ? base_cm(r, t) : 0.0;
    double d;
    switch (ref::low16(unit)) {
        case 0: d = cm * 0.00001; break;
        case 1: d = cm * 0.01; break;
        case 2: d = (cm * 3.2808399) * 0.00001; break;
        case 3: d = (cm * 3.2808399) * 0.01; break;
        // Miles: 100000 cm becomes 0.1, then 0.6213711922.
        case 4: d = (cm * 0.000001) * 6.213711922; break;
        default: d = cm;
    }
    ref::hold(d);
    return d;
}

REF_EXPORT ref::Wide16 D5813_CALL ref_d2_distrange(int32_t range, int32_t* scales) {
    const int index = range_index(range);
    if (index < 0) return -1;
    // Copies the whole row, so scales needs room for 17 values whatever the range; a rejected
    // range leaves it untouched.
    if (scales) std::memcpy(scales, kLists.list[index], sizeof kLists.list[index]);
    return 0;
}

REF_EXPORT ref::Wide16 D5813_CALL ref_d2_distbun(int32_t range, int32_t scale, int32_t* result) {
    // Stored before any check, so the scale is echoed even when the call returns -1; the other two
    // elements are written only on success.
    if (result) ref::store(result, scale);
    const int index = range_index(range);
    if (index < 0) return -1;
    // Starting at the range's tenth rejects larger scales, even those listed for other ranges.
    int i = kFirst[index];
    while (i < 16 && kScales[i] != scale) ++i;
    if (i == 16) return -1;  // not in the range's list
    const uint8_t* r = ref::record(ref::g_dw_current);
    if (!r) return -1;

    const int32_t w = 10 * scale;
    // The smallest scale, 100, gives c = 2, so c is never a zero divisor below.
    const int32_t c = w / 500;
    const int32_t res = ref::load<int32_t>(r + offsetof(d5813_trace_record, mn_smpres));
    int32_t step = c;
    // The step becomes the multiple of c nearest to res, halves upward: scale 1000 gives w = 10000
    // and c = 20, so res = 50 gives q = 3.0, step 60 and 167 points.
    if (c <= res) {
        const ref::DefaultCsr csr;
        int32_t num = res, den = c;
        ref::hold(num);
        ref::hold(den);
        const double q = static_cast<double>(num) / static_cast<double>(den) + 0.5;
        const int64_t product = int64_t{c} * static_cast<int32_t>(q);  // q < 2^30
        // A product past INT32_MAX falls back to the largest multiple of c that fits.
        step = product <= INT32_MAX ? static_cast<int32_t>(product) : INT32_MAX / c * c;
        ref::hold(step);
    }
    const int32_t points = w / step + 1;
    if (result) {
        ref::store(result + 1, step);
        ref::store(result + 2, points < 500 ? points : 501);
    }
    return 0;
}

REF_EXPORT const void* D5813_CALL ref_d_SetCapaAddr5813(const void* table) {
    // Only the pointer is kept, so the table must outlive the lookups; null makes both return -1.
    g_capa = static_cast<const uint8_t*>(table);
    return table;
}

REF_EXPORT ref::Wide16 D5813_CALL ref_d_dis_no(int32_t key) {
    if (!g_capa) return -1;
    const unsigned count = g_capa[offsetof(d5813_capa_table, range_count)];
    const uint8_t* list = g_capa + offsetof(d5813_capa_table, range_list);
    for (unsigned i = 0; i < count; ++i) {
        // With duplicate values the lowest index wins.
        if (ref::load<int32_t>(list + 4 * i) == key) return static_cast<int16_t>(i);
    }
    return -1;
}

REF_EXPORT ref::Wide16 D5813_CALL ref_d_pul_no(int32_t key) {
    if (!g_capa) return -1;
    const unsigned count = g_capa[offsetof(d5813_capa_table, pulse_count)];
    const uint8_t* list = g_capa + offsetof(d5813_capa_table, pulse_list);
    for (unsigned i = 0; i < count; ++i) {
        // The unsigned division truncates, so a stored 105 matches key 10; a negative key matches
        // nothing.
        if (static_cast<int32_t>(ref::load<uint32_t>(list + 4 * i) / 10u) == key) {
            return static_cast<int16_t>(i);
        }
    }
    return -1;
}
