// Distance conversion and the ranges, scales, sampling steps and capability
// lookups.
#include <cmath>
#include <vector>

#include "catalogue/families.h"
#include "support/vectors.h"

namespace d5813_conform {
namespace {

// --- distance -----------------------------------------------------------------

void distance_vectors(Ctx& c) {
    D5813_NEED(c, d_distiorap);
    D5813_NEED(c, d_disior);
    // Each vector sets ior afresh before its calls, and the first mismatch ends the case.
    for (const auto& v : d5813_test::kDistanceVectors) {
        // Slot 1 through 65537: only the low 16 bits name the slot.
        c.host.set<int32_t>(1, off::ior, v.ior);
        const std::string ior = " with ior " + std::to_string(v.ior);
        if (!c.same_bits(call("d_distiorap", 65537, v.t, v.unit) + ior,
                         c.api.d_distiorap(65537, v.t, v.unit), from_bits(v.bits)))
            return;
        // Unit 5 must give the same bits as d_disior, so those vectors check both functions. The
        // slot is passed here as a plain 1.
        if (v.unit == 5 &&
            !c.same_bits(call("d_disior", 1, v.t) + ior, c.api.d_disior(1, v.t), from_bits(v.bits)))
            return;
    }
}

void distance_edges(Ctx& c) {
    const Api& a = c.api;
    D5813_NEED(c, d_distiorap);
    D5813_NEED(c, d_disior);
    c.host.set<int32_t>(0, off::ior, 1000000);
    // 1.5 has an exact binary form, so this result leaves no room for a rounding difference.
    c.same_bits(call("d_disior", 0, 1) + " with ior 1000000", a.d_disior(0, 1), 1.5);
    // 1.5 x 0.00001 rounded once: one unit in the last place above 1.5e-5.
    c.same_bits(call("d_distiorap", 0, 1, 0), a.d_distiorap(0, 1, 0), 1.5 * 0.00001);
    // Taking one from the bits of a positive double gives the next smaller double. The literal
    // 1.5e-5 must be that neighbour, so a result worked out as a single rounded constant would
    // fail.
    c.same_bits(call("d_distiorap", 0, 1, 0) + " against 1.5e-5",
                from_bits(bits_of(a.d_distiorap(0, 1, 0)) - 1), 1.5e-5);
    c.host.set<int32_t>(2, off::ior, 1467000);
    for (int unit = 0; unit <= 5; ++unit) {
        c.same_bits(call("d_distiorap", 2, 0, unit), a.d_distiorap(2, 0, unit), 0.0);
        // A negative t must give the same magnitude as its positive twin in each unit, so rounding
        // may not depend on the sign.
        c.same_bits(call("d_distiorap", 2, -1573948, unit), a.d_distiorap(2, -1573948, unit),
                    -a.d_distiorap(2, 1573948, unit));
    }
    // Any unit code other than 0 to 4 must act as unit 5. 65541 is 65536 + 5, so its low 16 bits
    // are 5 itself.
    for (int unit : {5, 6, 100, -1, -32768, 65541}) {
        c.same_bits(call("d_distiorap", 2, 1573948, unit), a.d_distiorap(2, 1573948, unit),
                    a.d_disior(2, 1573948));
    }
    // Unit 65536 is unit 0 (only the low 16 bits count).
    c.same_bits(call("d_distiorap", 2, 1573948, 65536), a.d_distiorap(2, 1573948, 65536),
                a.d_distiorap(2, 1573948, 0));
    // ior 0 is not guarded: IEEE infinity with the sign of t, NaN for t 0.
    c.host.set<int32_t>(3, off::ior, 0);
    c.same_bits(call("d_disior", 3, 5) + " with ior 0", a.d_disior(3, 5), INFINITY);
    c.same_bits(call("d_disior", 3, -5) + " with ior 0", a.d_disior(3, -5), -INFINITY);
    // A NaN compares unequal to everything, itself included, so it is tested with isnan instead of
    // against an expected value.
    const double nan = a.d_disior(3, 0);
    c.holds(call("d_disior", 3, 0) + " with ior 0", std::isnan(nan), "NaN", format_value(nan));
}

void distance_empty_slot(Ctx& c) {
    D5813_NEED(c, d_distiorap);
    D5813_NEED(c, d_disior);
    D5813_NEED(c, d_SetAddr5813);
    c.api.d_SetAddr5813(2, nullptr, nullptr, nullptr);
    const Ctx::LiteralFault literal(c, "ior read from an empty slot's null record");
    // Slot 2 was emptied above, and 4 and -1 lie outside the four slots. Both functions must
    // return 0 for them without reading an ior.
    for (int slot : {2, 4, -1}) {
        c.same_bits(call("d_disior", slot, 1000), c.api.d_disior(slot, 1000), 0.0);
        c.same_bits(call("d_distiorap", slot, 1000, 0), c.api.d_distiorap(slot, 1000, 0), 0.0);
    }
}

// --- ranges and scales ----------------------------------------------------------

const int32_t kRanges[10] = {100000,  250000,   500000,   1000000,  2500000,
                             5000000, 10000000, 20000000, 25000000, 40000000};
// The scales of all lists, largest first: list i is its range's tenth and
// every smaller value.
const int32_t kScales[16] = {4000000, 2500000, 2000000, 1000000, 500000, 250000, 100000, 50000,
                             25000,   10000,   5000,    2500,    1000,   500,    250,    100};

// Builds the expected 17 elements for a range index from 0 to 9. Index 0 has the range 100000, so
// it takes the seven scales from 10000 down to 100.
std::vector<int32_t> scale_list(int index) {
    std::vector<int32_t> list;
    for (int32_t s : kScales) {
        if (s <= kRanges[index] / 10) list.push_back(s);
    }
    // The rest is filled with -1. The longest list, index 9, has 16 scales, so at least one -1
    // closes every list.
    list.resize(17, -1);
    return list;
}

void distrange(Ctx& c) {
    D5813_NEED(c, d2_distrange);
    struct Probe {
        int32_t range;
        int index;
    };
    // Zero and negative ranges take the first list, just as 1 does.
    std::vector<Probe> probes = {{0, 0},      {-5, 0},     {INT32_MIN, 0}, {1, 0},
                                 {100001, 1}, {250001, 2}, {40000000, 9}};
    // Each range is tried at both ends of its interval: 1000000 and 500001 must both give list 3,
    // since a range takes the first entry that is not below it.
    for (int i = 0; i < 10; ++i) {
        probes.push_back({kRanges[i], i});
        if (i > 0) probes.push_back({kRanges[i - 1] + 1, i});
    }
    for (const Probe& p : probes) {
        auto* out = static_cast<int32_t*>(c.host.array(17 * 4));
        c.eq(call("d2_distrange", p.range, out), c.api.d2_distrange(p.range, out), 0);
        const std::vector<int32_t> want = scale_list(p.index);
        c.same_bytes(call("d2_distrange", p.range, out) + ": scale list", out, want.data(), 17 * 4);
    }
    // Above every range: -1 and the array untouched.
    for (int32_t range : {40000001, INT32_MAX}) {
        // The array is filled with a marker before each call, so that a refused range which still
        // wrote a list would be seen.
        int32_t out[17];
        for (int32_t& v : out) v = 12345;
        c.eq(call("d2_distrange", range, out), c.api.d2_distrange(range, out), -1);
        const std::vector<int32_t> fill(17, 12345);
        c.same_bytes(call("d2_distrange", range, out) + ": array", out, fill.data(), 17 * 4);
    }
}

// d2_distbun(range, scale) with mn_smpres r in the current slot.
// literal_step: where the case mends the step, the literal one.
bool distbun(Ctx& c, int32_t range, int32_t scale, int32_t r, int16_t want_result,
             int32_t want_step, int32_t want_points, int64_t literal_step = INT64_MIN) {
    // d2_distbun takes r from the current slot and not from an argument, so r goes into slot 2 and
    // slot 2 is made current before the call.
    c.host.set<int32_t>(2, off::mn_smpres, r);
    c.api.d2_dw_current(2, 1);
    auto* out = static_cast<int32_t*>(c.host.array(12));
    // Elements 1 and 2 start at 4444, which is what a refusal must leave there. Element 0 must
    // hold the scale either way.
    out[1] = out[2] = 4444;
    const std::string what =
        call("d2_distbun", range, scale, out) + " with mn_smpres " + std::to_string(r);
    bool ok = c.eq(what, c.api.d2_distbun(range, scale, out), want_result);
    // The check stands before ok in each of these lines, so it runs and reports even when an
    // earlier one has failed.
    ok = c.eq(what + ": element 0", out[0], scale) && ok;
    // INT64_MIN lies outside the 32-bit range of a step, so it can mark that no second value is
    // accepted.
    if (literal_step != INT64_MIN) {
        ok = c.eq_or_literal(what + ": element 1", out[1], want_step, literal_step) && ok;
    } else {
        ok = c.eq(what + ": element 1", out[1], want_step) && ok;
    }
    return c.eq(what + ": element 2", out[2], want_points) && ok;
}

void sampling_steps(Ctx& c) {
    D5813_NEED(c, d2_distbun);
    D5813_NEED(c, d2_dw_current);
    // Range 1000000, scale 10000: c = 200.
    const int32_t worked[][3] = {
        {150, 200, 501}, {200, 200, 501}, {250, 200, 501},   {300, 400, 251}, {299, 200, 501},
        {600, 600, 167}, {700, 800, 126}, {1000, 1000, 101}, {0, 200, 501},   {-40, 200, 501}};
    // The step is the multiple of c nearest to r, with halves going up and c itself as the least.
    // 300 is 1.5 times 200 and gives 400; 299 gives 200. The points are 10 x scale / step + 1 in
    // whole numbers: 100000 / 600 + 1 is 167.
    for (const auto& w : worked) distbun(c, 1000000, 10000, w[0], 0, w[1], w[2]);
    // Range 100000, scale 100: c = 2.
    distbun(c, 100000, 100, 1, 0, 2, 501);
    // 3 is 1.5 times c and gives 4; 5 is 2.5 times c and gives 6. The second one shows that halves
    // go up and not to the even multiple, which would be 4.
    distbun(c, 100000, 100, 3, 0, 4, 251);
    distbun(c, 100000, 100, 5, 0, 6, 167);
    // A range one above 250000 takes list 2 (500000), which holds 10000.
    distbun(c, 250001, 10000, 200, 0, 200, 501);
    // Every listed scale with r below c: step c = scale / 50, 501 points.
    for (int i = 0; i < 10; ++i) {
        for (int32_t scale : scale_list(i)) {
            // The scale list is padded with -1, so the first negative entry ends it.
            if (scale < 0) break;
            distbun(c, kRanges[i], scale, 1, 0, scale / 50, 501);
            // With r at exactly 2c the step must be r itself. For scale 2500, c is 50, the step is
            // 100 and the points are 25000 / 100 + 1 = 251.
            distbun(c, kRanges[i], scale, 2 * (scale / 50), 0, 2 * (scale / 50),
                    (10 * scale) / (2 * (scale / 50)) + 1);
        }
    }
}

void sampling_refusals(Ctx& c) {
    D5813_NEED(c, d2_distbun);
    D5813_NEED(c, d2_dw_current);
    // 25000 is a listed scale, but above a tenth of this range, so it is not in its list.
    distbun(c, 100000, 25000, 100, -1, 4444, 4444);
    // The -1 that pads the lists must not be found as if it were a scale.
    distbun(c, 100000, -1, 100, -1, 4444, 4444);
    distbun(c, 100000, 0, 100, -1, 4444, 4444);
    // The first of these two has a range just above the largest, the second a scale just above the
    // largest.
    distbun(c, 40000001, 100, 100, -1, 4444, 4444);
    distbun(c, 40000000, 4000001, 100, -1, 4444, 4444);
}

void sampling_uses_the_current_slot(Ctx& c) {
    D5813_NEED(c, d2_distbun);
    D5813_NEED(c, d2_dw_current);
    // All four records get their values before any call, 200, 400, 600 and 800. Each is a multiple
    // of c = 200, so the step equals the value and tells which slot was read.
    for (int s = 0; s < 4; ++s) c.host.set<int32_t>(s, off::mn_smpres, 200 * (s + 1));
    for (int s = 0; s < 4; ++s) {
        c.api.d2_dw_current(s, 1);
        int32_t out[3] = {};
        c.api.d2_distbun(1000000, 10000, out);
        c.eq(call("d2_distbun", 1000000, 10000, out) + ": step with slot " + std::to_string(s) +
                 " current",
             out[1], 200 * (s + 1));
    }
}

void sampling_near_int32_max(Ctx& c) {
    D5813_NEED(c, d2_distbun);
    D5813_NEED(c, d2_dw_current);
    // c = 80000; the nearest multiple of c to r lies above INT32_MAX, so the
    // step is the largest multiple of c that fits. Literally 80000 x 26844
    // wraps to -2147447296 (and 40000000 / that, plus 1, is 1 point too).
    const int32_t wrapped = static_cast<int32_t>(80000LL * 26844 - 4294967296LL);
    // INT32_MAX / 80000 is 26843, so the expected step is 2147440000. The next multiple,
    // 2147520000, is nearer to r but does not fit in 32 bits. One step is already longer than the
    // 40000000 of the range, which leaves 1 point.
    distbun(c, 40000000, 4000000, INT32_MAX, 0, INT32_MAX / 80000 * 80000, 1, wrapped);
}

void sampling_without_current_record(Ctx& c) {
    D5813_NEED(c, d2_distbun);
    D5813_NEED(c, d2_dw_current);
    D5813_NEED(c, d_SetAddr5813);
    c.api.d_SetAddr5813(1, nullptr, nullptr, nullptr);
    const Ctx::LiteralFault literal(c, "mn_smpres read from the current slot's null record");
    // Slot 1 is the emptied one; 4 and -1 make a current slot that is not in the table at all.
    for (int current : {1, 4, -1}) {
        c.api.d2_dw_current(current, 1);
        // Element 0 starts at 0, so finding 10000 there shows that the scale is stored even when
        // the call returns -1.
        int32_t out[3] = {0, 4444, 4444};
        const std::string what = call("d2_distbun", 1000000, 10000, out) + " with current slot " +
                                 std::to_string(current);
        c.eq(what, c.api.d2_distbun(1000000, 10000, out), -1);
        c.eq(what + ": element 0", out[0], 10000);
        c.eq(what + ": element 1", out[1], 4444);
    }
}

void null_result_arrays(Ctx& c) {
    D5813_NEED(c, d2_distbun);
    D5813_NEED(c, d2_distrange);
    const Ctx::LiteralFault literal(c, "results stored through the null array");
    // The result must be 0, the same as with a real array: a null array drops the output but is
    // not a refusal.
    c.eq(call("d2_distrange", 1, nullptr), c.api.d2_distrange(1, nullptr), 0);
    c.eq(call("d2_distbun", 1000000, 10000, nullptr), c.api.d2_distbun(1000000, 10000, nullptr), 0);
}

// --- capability table -------------------------------------------------------------

constexpr std::size_t kCapaBytes = 1736 + 255 * 4;

// Builds a capability table and makes it known to the library. It calls d_SetCapaAddr5813 without
// testing it, so the caller has to do that first. The counts are separate from the vectors, so a
// table can hold entries beyond its count.
unsigned char* capability(Ctx& c, int range_count, const std::vector<int32_t>& ranges,
                          int pulse_count, const std::vector<uint32_t>& pulses) {
    auto* t = static_cast<unsigned char*>(c.host.array(kCapaBytes));
    for (std::size_t i = 0; i < kCapaBytes; ++i) t[i] = static_cast<unsigned char>(0x5a ^ i);
    // Each count is one byte, so it must be 0 to 255. The ranges start at 172 and have to end
    // before 1732, or they would run over the pulse count.
    t[168] = static_cast<unsigned char>(range_count);
    t[1732] = static_cast<unsigned char>(pulse_count);
    std::memcpy(t + 172, ranges.data(), ranges.size() * 4);
    std::memcpy(t + 1736, pulses.data(), pulses.size() * 4);
    // The address is handed over last, when the table is complete.
    c.api.d_SetCapaAddr5813(t);
    return t;
}

void capability_lookups(Ctx& c) {
    if (!c.api.d_SetCapaAddr5813) {
        c.skip(
            "the capability table is made known through d_SetCapaAddr5813, an addition of "
            "DATA5813");
        return;
    }
    D5813_NEED(c, d_dis_no);
    D5813_NEED(c, d_pul_no);
    // Both lists hold five entries with a count of 4, so 77 and 30 are present in memory but must
    // not be found.
    capability(c, 4, {500000, 1000000, 2500000, 1000000, 77}, 4, {100, 109, 205, 4294967295u, 30});
    c.eq(call("d_dis_no", 500000), c.api.d_dis_no(500000), 0);
    c.eq(call("d_dis_no", 1000000) + " (lowest of equal entries)", c.api.d_dis_no(1000000), 1);
    c.eq(call("d_dis_no", 2500000), c.api.d_dis_no(2500000), 2);
    c.eq(call("d_dis_no", 77) + " (beyond range_count)", c.api.d_dis_no(77), -1);
    c.eq(call("d_dis_no", 0), c.api.d_dis_no(0), -1);
    // A pulse entry matches when its tenth, cut to a whole number, equals the argument: 100 and
    // 109 both give 10, and the lower index wins.
    c.eq(call("d_pul_no", 10) + " (entries 100 to 109 match)", c.api.d_pul_no(10), 0);
    c.eq(call("d_pul_no", 20), c.api.d_pul_no(20), 2);
    // 4294967295 / 10 is 429496729 when the entry is taken as unsigned. Taken as signed it would
    // be -1, whose tenth is 0.
    c.eq(call("d_pul_no", 429496729) + " (unsigned entry)", c.api.d_pul_no(429496729), 3);
    c.eq(call("d_pul_no", -1), c.api.d_pul_no(-1), -1);
    c.eq(call("d_pul_no", 3) + " (beyond pulse_count)", c.api.d_pul_no(3), -1);
    // The counts are unsigned bytes: 200 entries.
    std::vector<int32_t> ranges(200, 1);
    // The match sits in the last entry that counts. As a signed byte 200 would be -56, and nothing
    // would be found.
    ranges[199] = 999;
    std::vector<uint32_t> pulses(255, 10);
    // 990 / 10 is 99, in the last of 255 entries; the other entries give 1.
    pulses[254] = 990;
    capability(c, 200, ranges, 255, pulses);
    c.eq(call("d_dis_no", 999) + " with range_count 200", c.api.d_dis_no(999), 199);
    c.eq(call("d_pul_no", 99) + " with pulse_count 255", c.api.d_pul_no(99), 254);
    // The first entries would match, 999 as it stands and 990 as 99, but a count of 0 means that
    // none is looked at.
    capability(c, 0, {999}, 0, {990});
    c.eq(call("d_dis_no", 999) + " with range_count 0", c.api.d_dis_no(999), -1);
    c.eq(call("d_pul_no", 99) + " with pulse_count 0", c.api.d_pul_no(99), -1);
}

// No table is set here: the case relies on starting with none known. The result must be -1, since
// 0 would name the first entry.
void lookups_without_a_table(Ctx& c) {
    D5813_NEED(c, d_dis_no);
    D5813_NEED(c, d_pul_no);
    const Ctx::LiteralFault literal(c, "the capability table read at its null address");
    c.eq(call("d_dis_no", 0) + " with no table known", c.api.d_dis_no(0), -1);
    c.eq(call("d_pul_no", 0) + " with no table known", c.api.d_pul_no(0), -1);
}

}  // namespace

void add_distance_cases(std::vector<Case>& cases) {
    cases.push_back(
        {"distance", "independent vectors, bit for bit", nullptr, false, distance_vectors});
    cases.push_back(
        {"distance", "exact values, signs, unit codes and ior 0", nullptr, false, distance_edges});
    cases.push_back({"distance", "an empty slot gives 0",
                     "the null record of an empty slot is read", false, distance_empty_slot});
}

// The order of the calls here is the order in which the cases are appended. Cases with a text in
// the third member are those where the literal behaviour differs.
void add_range_cases(std::vector<Case>& cases) {
    const char* f = "ranges";
    cases.push_back({f, "d2_distrange: the scale list of each range", nullptr, false, distrange});
    cases.push_back(
        {f, "d2_distbun: sampling steps and point counts", nullptr, false, sampling_steps});
    cases.push_back(
        {f, "d2_distbun: unknown ranges and scales", nullptr, false, sampling_refusals});
    cases.push_back({f, "d2_distbun reads the current slot's mn_smpres", nullptr, false,
                     sampling_uses_the_current_slot});
    cases.push_back({f, "capability lookups", nullptr, false, capability_lookups});
    cases.push_back({f, "d2_distbun near INT32_MAX keeps the step in 32 bits",
                     "the step overflows 32 bits", false, sampling_near_int32_max});
    cases.push_back({f, "d2_distbun without a current record returns -1",
                     "the null record of an empty current slot is read", false,
                     sampling_without_current_record});
    cases.push_back({f, "null result arrays are not written", "results stored through null", false,
                     null_result_arrays});
    cases.push_back({f, "lookups with no capability table known return -1",
                     "lookups read through a null table address", false, lookups_without_a_table});
}

}  // namespace d5813_conform
