#include "diff_generate.h"

#include <climits>
#include <iterator>

#include "catalogue/catalogue.h"
#include "data5813.h"

namespace d5813_conform {
namespace {

// Any integer a host may pass: small ones, the table's and the layout's
// limits, and random 32-bit values.
const int32_t kInts[] = {
    0,       1,       2,        3,         4,         -1,         5,     65536,  65538,
    0x10001, -32768,  32767,    100,       250,       10000,      25000, 100000, 100001,
    1000000, 4000000, 40000000, 40000001,  1467000,   1310,       1550,  166,    165,
    7,       299,     300,      INT32_MAX, INT32_MIN, 2147483647, 204,   203,    451};
const double kReals[] = {1300.0, 1310.0, 1550.0, 1625.0, 1660.0, 1661.0, 1299.0, 1260.0, 0.0, -0.0,
                         7.0,    25.0,   3.0,    9.7,    4.9,    1e300,  -1e300, 5e-324, 1.0, 0.5};

int32_t gen_int(Rng& g) {
    switch (g.below(8)) {
        case 0:
        case 1:
        case 2: return static_cast<int32_t>(g.below(4));
        case 3: return static_cast<int32_t>(g.below(1000)) - 100;
        case 4: return static_cast<int32_t>(g.next());
        default: return g.pick(kInts);
    }
}

double gen_real(Rng& g) {
    switch (g.below(6)) {
        case 0: return from_bits(g.next());
        case 1: return 1200.0 + static_cast<double>(g.below(500000)) / 1000.0;
        case 2: return g.below(2) ? from_bits(0x7ff8000000000000ull) : 1.0 / 0.0;
        default: return g.pick(kReals);
    }
}

// The elements the arrays counted by argument `count` can hold.
int32_t room_for_count(const Export& e, std::size_t count) {
    std::size_t room = kBufferBytes;
    for (const Param& p : e.params) {
        if (p.count_arg == static_cast<int>(count) && p.element_bytes > 0) {
            const std::size_t n = (kBufferBytes - 8) / p.element_bytes;  // 8: the most unaligned
            if (n < room) room = n;
        }
    }
    return static_cast<int32_t>(room);
}

// The values typical of a role, with its edges; a quarter of the time any
// integer at all (never for a count: arrays must hold what it asks for).
int32_t gen_by_role(Rng& g, const Export& e, std::size_t index) {
    const Role role = e.params[index].role;
    if (role == Role::count) {
        // Counts within the event table, past it up to the most the caller
        // arrays hold, and the ones that write nothing.
        const int32_t room = room_for_count(e, index);
        const int32_t counts[] = {0, -1, 1, 2, 3, 10, 166, 167, 290, INT32_MIN};
        int32_t c = 0;
        switch (g.below(8)) {
            case 0:
                c = g.below(2) ? room
                               : static_cast<int32_t>(g.below(static_cast<uint32_t>(room) + 1));
                break;
            case 1:
            case 2:
            case 3: c = g.pick(counts); break;
            default: c = static_cast<int32_t>(g.below(D5813_MAX_EVENTS + 1)); break;
        }
        return c <= room ? c : room;
    }
    if (g.below(4) == 0) return gen_int(g);
    switch (role) {
        case Role::slot: {
            const int32_t odd[] = {4, -1, 65538, 65536, 0x10001, -32768, 32767};
            return g.below(5) ? static_cast<int32_t>(g.below(4)) : g.pick(odd);
        }
        case Role::set: {
            const int32_t flags[] = {0, 1, 2, -1, 65536};
            return g.pick(flags);
        }
        case Role::gset: {
            const int32_t flags[] = {0, 1, 1, 2, -1, 65536, 65537};
            return g.pick(flags);
        }
        case Role::unit: return static_cast<int32_t>(g.below(9)) - 2;
        case Role::axis: {
            const int32_t edges[] = {0, 1, 449, 450, 451, -1, 32767, -32768, 65536 + 225};
            return g.below(2) ? static_cast<int32_t>(g.below(452)) : g.pick(edges);
        }
        case Role::tof: {
            const int32_t tofs[] = {0,       1,        -1,        2,         1467000,  24819787,
                                    1000000, 40000000, INT32_MAX, INT32_MIN, -24819787};
            return g.below(2) ? static_cast<int32_t>(g.below(30000000)) : g.pick(tofs);
        }
        case Role::range: {
            const int32_t ranges[] = {0,        -1,       1,        99999,    100000,    100001,
                                      250000,   500000,   1000000,  2500000,  5000000,   10000000,
                                      20000000, 25000000, 40000000, 40000001, INT32_MAX, INT32_MIN};
            return g.pick(ranges);
        }
        case Role::scale: {
            const int32_t scales[] = {100,     250,     500,    1000,   2500,   5000,    10000,
                                      25000,   50000,   100000, 250000, 500000, 1000000, 2000000,
                                      2500000, 4000000, 0,      -1,     99,     101};
            return g.pick(scales);
        }
        case Role::key: {
            const int32_t keys[] = {0, 1, 2, 3, 10, 100, 105, 255, 1000000, -1, 100000};
            return g.pick(keys);
        }
        case Role::mix_index: {
            const int32_t edges[] = {-1, 32767, 32768, 65535, -32768, 65536 + 3};
            return g.below(3) ? static_cast<int32_t>(g.below(24)) : g.pick(edges);
        }
        case Role::area: {
            const int32_t edges[] = {203, 204, -1, 65536, 32767, -32768};
            return g.below(2) ? static_cast<int32_t>(g.below(204)) : g.pick(edges);
        }
        case Role::mode: {
            const int32_t modes[] = {0, 1, 2, 3, -1, 65536, INT32_MIN};
            return g.pick(modes);
        }
        case Role::start: {
            const int32_t edges[] = {-1, -2, 166, 167, 32767, INT32_MAX, INT32_MIN};
            return g.below(2) ? static_cast<int32_t>(g.below(170)) - 2 : g.pick(edges);
        }
        case Role::v16: {
            const int32_t edges[] = {-32768, 32767, 65535, 65536, -1};
            return g.below(4) ? gen_int(g) : g.pick(edges);
        }
        default: return gen_int(g);
    }
}

Arg gen_pointer(Rng& g, const Param& p, std::size_t position) {
    Arg a;
    switch (p.role) {
        case Role::record:
            a.region = g.below(10) == 0 ? kNull : kRecord0 + static_cast<int>(g.below(4));
            return a;
        case Role::address:  // kept, never read: any number will do
            a.v = 0x10000u * (1 + g.below(8));
            return a;
        case Role::capa: a.region = g.below(4) == 0 ? kNull : kCapa; return a;
        default: break;
    }
    if (g.below(20) == 0) {
        a.region = kNull;
        return a;
    }
    a.region = kBuffer0 + static_cast<int>(position);
    a.v = g.below(4) == 0 ? g.below(8) : 0;  // arrays as unaligned as a host's may be
    return a;
}

void gen_call(Rng& g, const Export& e, Step& step) {
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        const Param& p = e.params[i];
        Arg& a = step.args[i];
        if (p.pointer()) {
            a = gen_pointer(g, p, i);
        } else if (p.is_real()) {
            a.v = bits_of(gen_real(g));
        } else {
            a.v = static_cast<uint64_t>(static_cast<int64_t>(gen_by_role(g, e, i)));
        }
    }
}

// Record fields whose values steer the library.
const uint32_t kRecordFields[] = {26714, 26714, 26720, 27544, 27548, 1000, 668, 26862};

void gen_host_write(Rng& g, Step& step) {
    step.fn = -1;
    switch (g.below(6)) {
        case 0:
        case 1: {  // a record field, or an event_no
            step.region = kRecord0 + static_cast<int>(g.below(4));
            const uint32_t which = g.below(12);
            if (which < std::size(kRecordFields)) {
                step.offset = kRecordFields[which];
                step.bytes = step.offset == 26714 || step.offset == 26862 ? 2 : 4;
            } else {
                step.offset = 1024 + 152 * (1 + g.below(167));
                step.bytes = 2;
            }
            const uint32_t small[] = {0, 1, 2, 3, 5, 100000, 1000000, 1467000, 2147483647u};
            step.value = g.below(3) ? small[g.below(9)] : static_cast<uint32_t>(g.next());
            if (step.offset == 26714 && g.below(2)) step.value = 1;
            break;
        }
        case 2:
        case 3: {  // the mixed event table (the first area): the count or an entry's field
            step.region = kArea0;
            step.bytes = 2;
            if (g.below(4) == 0) {
                step.offset = 0;
                step.value = g.below(20);
            } else {
                const uint32_t field = g.below(3);
                step.offset = 2 + 6 * g.below(24) + 2 * field;
                step.value = field == 0 ? g.below(5) : field == 1 ? g.below(170) : g.below(99);
            }
            break;
        }
        case 4: {  // another area the library hands out
            step.region = kArea0 + 1 + static_cast<int>(g.below(kRegions - kArea0 - 1));
            step.bytes = 4;
            step.offset = g.below(static_cast<uint32_t>(region_bytes(step.region) / 4)) * 4;
            step.value = static_cast<uint32_t>(g.next());
            break;
        }
        default: {  // the capability table
            step.region = kCapa;
            const uint32_t places[] = {168, 1732, 172, 176, 1736, 1740};
            step.offset = places[g.below(6)];
            step.bytes = step.offset == 168 || step.offset == 1732 ? 1 : 4;
            const uint32_t values[] = {0, 1, 2, 3, 100, 105, 1000000, 255};
            step.value = values[g.below(8)];
            break;
        }
    }
}

}  // namespace

Step gen_step(Rng& g, const std::vector<int>& callable) {
    Step step;
    if (g.below(5) == 0 || callable.empty()) {
        gen_host_write(g, step);
        return step;
    }
    step.fn = callable[g.below(static_cast<uint32_t>(callable.size()))];
    gen_call(g, exports()[static_cast<std::size_t>(step.fn)], step);
    return step;
}

}  // namespace d5813_conform
