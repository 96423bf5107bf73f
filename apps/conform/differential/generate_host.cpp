#include "differential/generate_host.h"

#include <cstddef>
#include <iterator>

#include "data5813.h"

namespace d5813_conform {
namespace {

// Record fields whose values steer the library, with values at their edges.
struct Field {
    uint32_t offset;
    int bytes;
    const uint32_t* values;
    std::size_t count;
};

const uint32_t kLinked[] = {1, 1, 1, 0, 2, 0xffff, 0x10001};
// ior: 0 (an infinite distance), 1, the usual ones, negative, the largest.
const uint32_t kIor[] = {0, 1, 1468200, 1467000, 1000000, 0xffffffffu, 0x80000000u, 0x7fffffffu};
// sa_span and sa_loss: no span (0 and the marker), negative, the ends of int32.
const uint32_t kSpan[] = {0, 2147483647u, 2147483646u, 1, 0xffffffffu, 0x80000000u, 1000000};
// mn_smpres: each side of the halves between multiples of the smallest
// sampling steps, and resolutions near 2^31.
const uint32_t kResolution[] = {0,    1,    2,           3,           4,           5,
                                7,    15,   25,          75,          125,         1000,
                                1500, 2500, 2147483647u, 2147483600u, 0xffffffffu, 0x80000000u};
const uint32_t kWavelength[] = {1310, 1550, 1625, 1300, 1660,        1299,
                                1661, 1383, 1650, 0,    0xffffffffu, 0x80000000u};
const uint32_t kEventSel[] = {0, 1, 2, 0xffff, 0x8000, 0x7fff};
// logdata and lindata: the low halves the registrations draw from, and others.
const uint32_t kArrayField[] = {0, 0x10000, 0x20000, 0x30000, 0x80000, 0xffffffffu, 7};

#define D5813_FIELD(name, values)                                                               \
    {                                                                                           \
        offsetof(d5813_trace_record, name), static_cast<int>(sizeof(d5813_trace_record::name)), \
            values, std::size(values)                                                           \
    }
const Field kFields[] = {
    D5813_FIELD(linked_cond, kLinked),
    D5813_FIELD(linked_cond, kLinked),
    D5813_FIELD(ior, kIor),
    D5813_FIELD(sa_span, kSpan),
    D5813_FIELD(sa_loss, kSpan),
    D5813_FIELD(mn_smpres, kResolution),
    D5813_FIELD(mcond_wavelen, kWavelength),
    D5813_FIELD(aut_eventsel, kEventSel),
    D5813_FIELD(logdata, kArrayField),
    D5813_FIELD(lindata, kArrayField),
};
#undef D5813_FIELD

// Event entry k (from 1) of a record: its eventtbl holds entry 1 first.
constexpr uint32_t kEventBase = offsetof(d5813_trace_record, eventtbl) - D5813_EVENT_ENTRY_SIZE;

constexpr int kMixTable = kArea0;  // the first area (see kAreas)

uint32_t mix_entry_offset(uint32_t index, uint32_t field) { return 2 + 6 * index + 2 * field; }

// A mix entry index: the first few, which the counts reach most, or the
// last ones of the table.
uint32_t gen_mix_entry(Rng& g) {
    return g.below(6) ? g.below(24) : D5813_MIX_CAPACITY - 1 - g.below(8);
}

void record_write(Rng& g) {
    const int region = kRecord0 + static_cast<int>(g.below(4));
    const uint32_t which = g.below(14);
    if (which >= std::size(kFields)) {  // an event entry's event_no, entries 1..167
        const uint32_t small[] = {0, 1, 2, 3, 5, 0xffff, 0x8000};
        g.queued.push_back(host_write(
            region, kEventBase + D5813_EVENT_ENTRY_SIZE * (1 + g.below(D5813_MAX_EVENTS + 1)), 2,
            g.below(3) ? g.pick(small) : g.below(170)));
        return;
    }
    const Field& f = kFields[which];
    uint32_t value = g.below(4) ? f.values[g.below(static_cast<uint32_t>(f.count))]
                                : static_cast<uint32_t>(g.next());
    // A wavelength: often any whole nanometre of the axis, and one beyond.
    if (f.values == kWavelength && g.below(2)) value = 1299 + g.below(363);
    g.queued.push_back(host_write(region, f.offset, f.bytes, value));
}

// A mixed table of any size to the capacity and beyond (mix_count as the
// int16 it is), at the counts where a table's size changes type or a lookup
// might stop (100, 256, ...), with entries throughout: anywhere below the
// count, the last ones below it, at and past it, and beside the edges. Their
// events are mostly 0, the event_no of every entry the host left alone, so
// that a match is likely wherever the entry lies.
void mix_fill(Rng& g) {
    const uint32_t edges[] = {99,  100,  101,  102,  255,   256,   257,   258,   511,   512,
                              513, 1000, 1024, 4096, 16384, 32766, 32767, 32768, 32769, 65535};
    const uint32_t n = g.below(2) ? g.pick(edges) : g.below(D5813_MIX_CAPACITY + 2);
    g.queued.push_back(host_write(kMixTable, 0, 2, n));
    const uint32_t below_n = n < D5813_MIX_CAPACITY ? n : D5813_MIX_CAPACITY;
    const uint32_t entries = 4 + g.below(5);
    for (uint32_t k = 0; k < entries; ++k) {
        uint32_t index = 0;
        switch (g.below(4)) {
            case 0: index = below_n ? g.below(below_n) : 0; break;
            case 1: index = n - 1 - g.below(3); break;
            case 2: index = n + g.below(2); break;
            default: {
                const uint32_t near[] = {98, 99, 100, 101, 254, 255, 256, 257};
                index = g.pick(near);
                break;
            }
        }
        if (index >= D5813_MIX_CAPACITY) continue;
        const uint32_t values[] = {g.below(8) ? g.below(4) : 0xffffu,
                                   g.below(2)   ? 0
                                   : g.below(2) ? g.below(8)
                                                : g.below(170),
                                   g.below(32768)};
        for (uint32_t field = 0; field < 3; ++field) {
            g.queued.push_back(
                host_write(kMixTable, mix_entry_offset(index, field), 2, values[field]));
        }
    }
}

void mix_write(Rng& g) {
    if (g.below(8) == 0) {
        mix_fill(g);
        return;
    }
    switch (g.below(6)) {
        case 0: {  // mix_count: empty, one, a few, the capacity and beyond as int16
            const uint32_t counts[] = {
                0, 1, 1, 2, 3, 24, D5813_MIX_CAPACITY - 1, D5813_MIX_CAPACITY, 0xffff, 0x10001};
            const uint32_t c = g.below(2) ? g.below(20) : g.pick(counts);
            // The largest counts make every trace-mix element scan the whole
            // table: rarely, so the run keeps its pace.
            if (c == D5813_MIX_CAPACITY - 1 && g.below(8)) {
                g.queued.push_back(host_write(kMixTable, 0, 2, g.below(20)));
            } else {
                g.queued.push_back(host_write(kMixTable, 0, 2, c));
            }
            return;
        }
        case 1: {  // one event under two mix numbers, in two entries
            const uint32_t trace = g.below(5), event = g.below(4) ? g.below(8) : g.below(170);
            const uint32_t first = gen_mix_entry(g);
            const uint32_t second = g.below(2) ? first + 1 + g.below(4) : gen_mix_entry(g);
            const uint32_t mix = g.below(99);
            for (uint32_t index : {first, second}) {
                if (index >= D5813_MIX_CAPACITY) continue;
                const uint32_t values[] = {trace, event,
                                           index == first ? mix : mix + 1 + g.below(9)};
                for (uint32_t field = 0; field < 3; ++field) {
                    g.queued.push_back(
                        host_write(kMixTable, mix_entry_offset(index, field), 2, values[field]));
                }
            }
            return;
        }
        default: {  // one field of an entry
            const uint32_t field = g.below(3);
            const uint32_t value = field == 0   ? (g.below(8) ? g.below(5) : 0xffffu - g.below(2))
                                   : field == 1 ? g.below(170)
                                                : g.below(99);
            g.queued.push_back(
                host_write(kMixTable, mix_entry_offset(gen_mix_entry(g), field), 2, value));
            return;
        }
    }
}

void capability_write(Rng& g) {
    // The counts, the first entries and the last ones (index 254).
    const uint32_t places[] = {168, 1732, 172, 176, 1188, 1736, 1740, 2752};
    const uint32_t offset = g.pick(places);
    const bool count = offset == 168 || offset == 1732;
    const uint32_t counts[] = {0, 1, 2, 3, 255, 254};
    const uint32_t values[] = {0,   1,   2,       3,      100,         105,        109,
                               110, 255, 1000000, 100000, 0xffffffffu, 0x80000000u};
    g.queued.push_back(
        host_write(kCapa, offset, count ? 1 : 4, count ? g.pick(counts) : g.pick(values)));
}

}  // namespace

Step host_write(int region, uint32_t offset, int bytes, uint32_t value) {
    Step step;
    step.fn = -1;
    step.region = region;
    step.offset = offset;
    step.bytes = bytes;
    step.value = value;
    return step;
}

void gen_host_write(Rng& g) {
    switch (g.below(6)) {
        case 0:
        case 1: record_write(g); return;
        case 2:
        case 3: mix_write(g); return;
        case 4: {  // another area the library hands out
            const int region = kArea0 + 1 + static_cast<int>(g.below(kRegions - kArea0 - 1));
            const uint32_t offset = g.below(static_cast<uint32_t>(region_bytes(region) / 4)) * 4;
            g.queued.push_back(host_write(region, offset, 4, static_cast<uint32_t>(g.next())));
            return;
        }
        default: capability_write(g); return;
    }
}

}  // namespace d5813_conform
