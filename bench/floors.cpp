// The floors. Each does the least its library call must do for the same
// inputs; none checks a slot, an index or a flag, and all assume the
// well-formed tables the benchmarks pass.
#include "floors.h"

#include <cmath>
#include <cstring>

#include "support/reference_trace_mix.h"

// Keeps each floor a real call even for callers in this same source file, so the cost of calling
// is part of the figure.
#define D5813_FLOOR __attribute__((noinline))

namespace d5813_bench {
namespace {

// Being size_t, it makes the offset kEntrySize * i a size_t product, so large counts do not
// overflow 32-bit arithmetic.
constexpr std::size_t kEntrySize = D5813_EVENT_ENTRY_SIZE;

// Event numbers start at 1 while the array starts at 0: event 1 is eventtbl[0]. An n of 0 would
// point before the table, so callers pass 1 or more.
const d5813_event_entry* entry_of(const d5813_trace_record* record, int32_t n) {
    return &record->eventtbl[n - 1];
}

// Cuts toward zero, so 312.5 gives 312 and -0.42 gives 0. NaN gives 0 and values beyond the range
// stop at its ends; these tests come before the cast because converting an out-of-range double is
// undefined in C++.
int32_t to_int32(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// ior holds the refractive index in millionths, so 1467000 means 1.467 and must not be 0. For t =
// 500000 that gives 750000 / 1.467, about 511247 cm.
double distance_cm(const d5813_trace_record* record, int32_t t) {
    return (static_cast<double>(t) * 1.5) / (static_cast<double>(record->ior) * 0.000001);
}

// 10^-20 .. 10^20: every step a graph of physical data needs.
constexpr int kPow10Min = -20;
// Entry k - kPow10Min holds 10^k, so index 20 is 1e0. The 41 entries must stay in step with
// kPow10Min, which also sets the upper end of the clamp in step_for.
constexpr double kPow10[] = {
    1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7,
    1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,  1e6,  1e7,
    1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19, 1e20};

// Rounds a positive d up to 1, 2, 5 or 10 times a power of ten. For 4.12 the logarithm 0.61 is cut
// to 0, e is 1, and the first bound that holds is 5. Below 1 the cut goes upward: 0.04 has
// logarithm -1.4, cut to -1, so e is 0.1 and is returned at once.
double step_for(double d) {
    int k = static_cast<int>(std::log10(d));  // cut toward zero
    // Keeps the table index within 0..40 for very small or very large d.
    k = k < kPow10Min ? kPow10Min : (k > -kPow10Min ? -kPow10Min : k);
    const double e = kPow10[k - kPow10Min];
    if (d <= e) return e;
    if (d <= 2.0 * e) return 2.0 * e;
    if (d <= 5.0 * e) return 5.0 * e;
    return 10.0 * e;
}

}  // namespace

// Loads the record pointer and adds the table's offset; the event table itself is not read.
D5813_FLOOR void* floor_address(d5813_trace_record* const* records, int32_t slot) {
    return records[slot]->eventtbl;
}

D5813_FLOOR void* floor_array_address(void* const* arrays, int32_t slot) { return arrays[slot]; }

D5813_FLOOR int32_t floor_load32(d5813_trace_record* const* records, int32_t slot) {
    return records[slot]->sc_hscale;
}

D5813_FLOOR void floor_store32(d5813_trace_record* const* records, int32_t slot, int32_t value) {
    records[slot]->sc_hscale = value;
}

// The records are named one by one, with no loop and no test of linked_cond, so the cost is four
// pointer loads and four stores.
D5813_FLOOR void floor_store32_x4(d5813_trace_record* const* records, int32_t value) {
    records[0]->mn_smpres = value;
    records[1]->mn_smpres = value;
    records[2]->mn_smpres = value;
    records[3]->mn_smpres = value;
}

D5813_FLOOR int16_t floor_load16(const int16_t* field) { return *field; }

D5813_FLOOR void floor_store16(int16_t* field, int32_t value) {
    *field = static_cast<int16_t>(value);
}

// The slot entry keeps whole pointers, while the record's own fields take only the low 32 bits of
// each address.
D5813_FLOOR void floor_register(void** slot_entry, d5813_trace_record* record, void* logdata,
                                void* lindata) {
    slot_entry[0] = record;
    slot_entry[1] = logdata;
    slot_entry[2] = lindata;
    record->logdata = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(logdata));
    record->lindata = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lindata));
}

// The constant sizes let the compiler expand these copies in place. As with any memcpy, source and
// destination must not overlap.
D5813_FLOOR void floor_copy64(void* dst, const void* src) { std::memcpy(dst, src, 64); }
D5813_FLOOR void floor_copy68(void* dst, const void* src) { std::memcpy(dst, src, 68); }
D5813_FLOOR void floor_copy1032(void* dst, const void* src) { std::memcpy(dst, src, 1032); }
D5813_FLOOR void floor_copy3608(void* dst, const void* src) { std::memcpy(dst, src, 3608); }

D5813_FLOOR double floor_distance_km(d5813_trace_record* const* records, int32_t slot, int32_t t) {
    return distance_cm(records[slot], t) * 0.00001;
}

// For scale 50000 and mn_smpres 2500: w is 500000, c is 1000, q is 2.5 + 0.5 = 3.0, step is 3000,
// and the count is 500000 / 3000 + 1 = 167. The scale must be at least 50 or c becomes 0, and
// mn_smpres at least half of c or step becomes 0 and the last division fails.
D5813_FLOOR void floor_sampling(d5813_trace_record* const* records, int32_t slot, int32_t scale,
                                int32_t* result) {
    const int32_t w = 10 * scale;
    const int32_t c = w / 500;
    const int32_t r = records[slot]->mn_smpres;
    // Adding 0.5 before the cast turns the cut into rounding to the nearest whole multiple of c.
    const double q = static_cast<double>(r) / static_cast<double>(c) + 0.5;
    const int32_t step = c * static_cast<int32_t>(q);
    result[0] = scale;
    result[1] = step;
    result[2] = w / step + 1;
}

// Returns the first match when a key occurs twice, and -1 when it is absent or count is 0.
D5813_FLOOR int16_t floor_find32(const int32_t* list, uint32_t count, int32_t key) {
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i] == key) return static_cast<int16_t>(i);
    }
    return -1;
}

// Range 18.5 to -2.1 spans 20.6; a fifth of that is 4.12, which step_for raises to 5. The lower
// end is -2.1 / 5 = -0.42 cut to 0, times 5, so 0. The limits come through pointers so that
// loading them is part of the cost, and they must differ because step_for needs a positive value.
D5813_FLOOR void floor_graph_scale(const double* max, const double* min, double* step,
                                   double* lower) {
    const double s = step_for(std::fabs(*max - *min) * 0.2);
    *step = s;
    *lower = static_cast<double>(to_int32(*min / s)) * s;
}

// Loss over distance for each slot. In slot 0 a loss of 1750 over a span of 500000 gives 175000 /
// 511247, about 0.342.
D5813_FLOOR void floor_spectral_att(d5813_trace_record* const* records, double* att) {
    for (int slot = 0; slot < 4; ++slot) {
        const d5813_trace_record* r = records[slot];
        att[slot] = (static_cast<double>(r->sa_loss) * 100.0) / distance_cm(r, r->sa_span);
    }
}

D5813_FLOOR int32_t floor_wavelen_to_position(double wavelength) {
    return to_int32((wavelength - 1300.0) * 1.25);
}

D5813_FLOOR double floor_position_to_wavelen(int32_t position) {
    // The position is narrowed to 16 bits first, so 65535 counts as -1. For 313 the result is 313
    // * 0.8 + 1300 = 1550.4.
    return static_cast<double>(static_cast<int16_t>(position)) * 0.8 + 1300.0;
}

D5813_FLOOR void floor_load2_store2(const double* from, double* a, double* b) {
    *a = from[0];
    *b = from[1];
}

D5813_FLOOR void floor_store_double(double* field, double value) { *field = value; }

D5813_FLOOR void* floor_indexed_address(void* base, int32_t index, int32_t stride) {
    // The index is widened before the multiplication so that the offset is computed at pointer
    // width. Index 1234 with stride 6 lies 7404 bytes past base.
    return static_cast<unsigned char*>(base) + static_cast<std::ptrdiff_t>(index) * stride;
}

D5813_FLOOR void floor_trace_addr(const d5813_trace_record* record, int32_t count, void** entries,
                                  int16_t* numbers, int32_t* wavelens) {
    // One record has one wavelength, so it is loaded once before the loop and stored for each
    // element.
    const int32_t wavelen = record->mcond_wavelen;
    for (int32_t i = 0; i < count; ++i) {
        const d5813_event_entry* e = entry_of(record, i + 1);
        entries[i] = const_cast<d5813_event_entry*>(e);
        numbers[i] = e->event_no;
        wavelens[i] = wavelen;
    }
}

D5813_FLOOR void floor_trace_copy(const d5813_trace_record* record, int32_t count, void* entries,
                                  int16_t* numbers, int32_t* wavelens) {
    const int32_t wavelen = record->mcond_wavelen;
    auto* out = static_cast<unsigned char*>(entries);
    for (int32_t i = 0; i < count; ++i) {
        const d5813_event_entry* e = entry_of(record, i + 1);
        // Entries are packed back to back without padding, so the output needs count * kEntrySize
        // bytes.
        std::memcpy(out + kEntrySize * i, e, kEntrySize);
        numbers[i] = e->event_no;
        wavelens[i] = wavelen;
    }
}

D5813_FLOOR void floor_mixed_addr(d5813_trace_record* const* records, const d5813_mix_table* mix,
                                  int32_t count, void** entries, int16_t* numbers,
                                  int32_t* wavelens) {
    for (int32_t i = 0; i < count; ++i) {
        const d5813_mix_entry& m = mix->entry[i];
        // The mask keeps the index within the four records without a branch. The record has to be
        // looked up for each element because neighbouring mix entries may belong to different
        // traces, which also rules out a single wavelength load.
        const d5813_trace_record* r = records[m.trace_no & 3];
        entries[i] = const_cast<d5813_event_entry*>(entry_of(r, m.event_no));
        numbers[i] = m.mix_no;
        wavelens[i] = r->mcond_wavelen;
    }
}

D5813_FLOOR void floor_mixed_copy(d5813_trace_record* const* records, const d5813_mix_table* mix,
                                  int32_t count, void* entries, int16_t* numbers,
                                  int32_t* wavelens) {
    auto* out = static_cast<unsigned char*>(entries);
    for (int32_t i = 0; i < count; ++i) {
        const d5813_mix_entry& m = mix->entry[i];
        const d5813_trace_record* r = records[m.trace_no & 3];
        // event_no is used unchecked as a 1-based position in that record's table, so the mix
        // table must hold numbers that exist there.
        std::memcpy(out + kEntrySize * i, entry_of(r, m.event_no), kEntrySize);
        numbers[i] = m.mix_no;
        wavelens[i] = r->mcond_wavelen;
    }
}

namespace {

// One read of every mix entry; what it folds in stands for the numbers found.
int16_t read_mix(int16_t current, const d5813_mix_table* mix) {
    // Folding the matching entries into a returned value keeps the compiler from removing the
    // loads. The result is not a real mixed event number.
    int32_t folded = 0;
    for (int32_t j = 0; j < mix->mix_count; ++j) {
        const d5813_mix_entry& m = mix->entry[j];
        if (m.trace_no == current) folded ^= m.event_no ^ m.mix_no;
    }
    return static_cast<int16_t>(folded);
}

}  // namespace

D5813_FLOOR void floor_trace_mix_addr(const d5813_trace_record* record, int16_t current,
                                      const d5813_mix_table* mix, int32_t count, void** entries,
                                      int16_t* numbers, int32_t* wavelens) {
    const int32_t wavelen = record->mcond_wavelen;
    // The scan runs once before the output loop, so the work grows with the mix entries plus the
    // events and not with their product.
    const int16_t folded = read_mix(current, mix);
    for (int32_t i = 0; i < count; ++i) {
        const d5813_event_entry* e = entry_of(record, i + 1);
        entries[i] = const_cast<d5813_event_entry*>(e);
        // The XOR ties each output to both the event number and the scan, so neither can be left
        // out.
        numbers[i] = static_cast<int16_t>(e->event_no ^ folded);
        wavelens[i] = wavelen;
    }
}

D5813_FLOOR void floor_trace_mix_copy(const d5813_trace_record* record, int16_t current,
                                      const d5813_mix_table* mix, int32_t count, void* entries,
                                      int16_t* numbers, int32_t* wavelens) {
    const int32_t wavelen = record->mcond_wavelen;
    const int16_t folded = read_mix(current, mix);
    auto* out = static_cast<unsigned char*>(entries);
    for (int32_t i = 0; i < count; ++i) {
        const d5813_event_entry* e = entry_of(record, i + 1);
        std::memcpy(out + kEntrySize * i, e, kEntrySize);
        numbers[i] = static_cast<int16_t>(e->event_no ^ folded);
        wavelens[i] = wavelen;
    }
}

D5813_FLOOR void nested_trace_mix(const d5813_mix_table* mix, int16_t current,
                                  const int16_t* event_nos, int32_t count, int16_t* numbers) {
    // The table is passed by reference after a dereference, so mix must not be null.
    d5813_test::reference_trace_mix(*mix, current, event_nos, count, numbers);
}

}  // namespace d5813_bench
