#include "differential/generate.h"

#include <climits>
#include <cstring>
#include <iterator>

#include "catalogue/catalogue.h"
#include "data5813.h"
#include "differential/generate_host.h"
#include "differential/generate_scale.h"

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

// The ten distance ranges in cm, and every scale one of them admits: a
// range's list is the scales up to its tenth.
const int32_t kRanges[] = {100000,  250000,   500000,   1000000,  2500000,
                           5000000, 10000000, 20000000, 25000000, 40000000};
const int32_t kScales[] = {100,   250,    500,    1000,   2500,    5000,    10000,   25000,
                           50000, 100000, 250000, 500000, 1000000, 2000000, 2500000, 4000000};

// The functions whose two one-real arrays, on a write, are the data range
// the graph scale is taken from (graph_max, then graph_min): where the
// library reads them cannot be said by a role.
const char* const kDataRangeFunctions[] = {"dg_cdMaxMin"};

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
    switch (g.below(8)) {
        case 0: return from_bits(g.next());
        case 1: return 1200.0 + static_cast<double>(g.below(500000)) / 1000.0;
        case 2: return g.below(2) ? from_bits(0x7ff8000000000000ull) : 1.0 / 0.0;
        case 3:
        case 4: return gen_edge_real(g);
        default: return g.pick(kReals);
    }
}

int16_t low16(uint64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
int32_t value32(const Arg& a) { return static_cast<int32_t>(static_cast<uint32_t>(a.v)); }

// The value of the call's earlier argument of a role, if it has one.
bool earlier(const Export& e, const Step& step, std::size_t before, Role role, int32_t& value) {
    for (std::size_t i = 0; i < before && i < e.params.size(); ++i) {
        if (e.params[i].role == role && !e.params[i].pointer()) {
            value = value32(step.args[i]);
            return true;
        }
    }
    return false;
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

// Counts within the event table, at its end and one past, up to the most
// the caller arrays hold, the ones that reach a table's end from the call's
// start, and the ones that write nothing.
int32_t gen_count(Rng& g, const Export& e, const Step& step, std::size_t index) {
    const int32_t room = room_for_count(e, index);
    const int32_t counts[] = {0,   -1,  1,   2,   3,    10,        165,      166,
                              167, 168, 290, 323, 6143, INT32_MIN, INT32_MAX};
    int64_t c = 0;
    int32_t start = 0;
    switch (g.below(10)) {
        case 0:
            c = g.below(2) ? room : g.below(static_cast<uint32_t>(room) + 1);
            if (g.below(2)) c = room - static_cast<int64_t>(g.below(2));
            break;
        case 1:
            if (earlier(e, step, index, Role::start, start)) {
                const int64_t ends[] = {D5813_MAX_EVENTS, D5813_MAX_EVENTS + 1, D5813_MIX_CAPACITY,
                                        D5813_MIX_CAPACITY + 1};
                c = g.pick(ends) - start + static_cast<int64_t>(g.below(3)) - 1;
                break;
            }
            [[fallthrough]];
        case 2:
        case 3:
        case 4: c = g.pick(counts); break;
        default: c = g.below(D5813_MAX_EVENTS + 2); break;
    }
    if (c < INT32_MIN) c = INT32_MIN;
    return static_cast<int32_t>(c <= room ? c : room);
}

// A scale for the call's range: one of its list, the one next above its
// list, a list entry one off, or none at all.
int32_t gen_scale(Rng& g, const Export& e, const Step& step, std::size_t index) {
    int32_t range = 0;
    if (!earlier(e, step, index, Role::range, range) || g.below(5) == 0) {
        const int32_t odd[] = {0, -1, 99, 101, 1, INT32_MAX, INT32_MIN, 3000000};
        return g.below(2) ? g.pick(kScales) : g.pick(odd);
    }
    std::size_t r = 0;
    while (r < std::size(kRanges) && kRanges[r] < range) ++r;
    if (r == std::size(kRanges)) return g.pick(kScales);
    std::size_t n = 0;  // the range's list is kScales[0..n)
    while (n < std::size(kScales) && kScales[n] <= kRanges[r] / 10) ++n;
    switch (g.below(6)) {
        case 0: return n < std::size(kScales) ? kScales[n] : -1;  // just above the list
        case 1: return kScales[g.below(static_cast<uint32_t>(n))] + (g.below(2) ? 1 : -1);
        case 2: return kScales[n - 1];  // the range's tenth, first in its list
        default: return kScales[g.below(static_cast<uint32_t>(n))];
    }
}

// The values typical of a role, with its edges; a quarter of the time any
// integer at all (never for a count: arrays must hold what it asks for).
int32_t gen_by_role(Rng& g, const Export& e, const Step& step, std::size_t index) {
    const Role role = e.params[index].role;
    if (role == Role::count) return gen_count(g, e, step, index);
    if (g.below(4) == 0) return gen_int(g);
    switch (role) {
        case Role::slot: {
            const int32_t odd[] = {4,     5,     -1,    65535,  65536,  65537,     65538,
                                   65539, 65540, 32767, -32768, -32765, 0x7fff0003};
            return g.below(5) ? static_cast<int32_t>(g.below(4)) : g.pick(odd);
        }
        case Role::set: {
            const int32_t flags[] = {0, 1, 2, -1, 65536, 65537, -65536};
            return g.pick(flags);
        }
        case Role::gset: {
            const int32_t flags[] = {0, 1, 1, 2, -1, 65536, 65537, -65535, 0x10000001};
            return g.pick(flags);
        }
        case Role::unit: {
            const int32_t odd[] = {6, 7, -1, -2, 32767, -32768, 65535, 65536, 65541, 65542};
            return g.below(3) ? static_cast<int32_t>(g.below(6)) : g.pick(odd);
        }
        case Role::axis: {
            const int32_t edges[] = {0,  1,     449,    450,         451,         452,
                                     -1, 32767, -32768, 65536 + 225, 65536 + 451, 65535};
            return g.below(2) ? static_cast<int32_t>(g.below(452)) : g.pick(edges);
        }
        case Role::tof: {
            const int32_t tofs[] = {0,
                                    1,
                                    -1,
                                    2,
                                    1467000,
                                    24819787,
                                    -24819787,
                                    1000000,
                                    40000000,
                                    1 << 30,
                                    -(1 << 30),
                                    INT32_MAX,
                                    INT32_MAX - 1,
                                    INT32_MIN,
                                    INT32_MIN + 1};
            return g.below(2) ? static_cast<int32_t>(g.below(30000000)) : g.pick(tofs);
        }
        case Role::range: {  // each side of every range's upper end
            if (g.below(5) == 0) {
                const int32_t odd[] = {0, -1, 1, INT32_MAX, INT32_MIN};
                return g.pick(odd);
            }
            return g.pick(kRanges) + static_cast<int32_t>(g.below(3)) - 1;
        }
        case Role::scale: return gen_scale(g, e, step, index);
        case Role::key: {
            const int32_t keys[] = {0,         1,         2,         3,        10, 11,
                                    100,       105,       255,       1000000,  -1, 100000,
                                    429496729, 429496730, INT32_MIN, INT32_MAX};
            return g.pick(keys);
        }
        case Role::mix_index: {
            const int32_t edges[] = {-1,    0,     32766, 32767,  32768,
                                     65535, 65536, 65539, -32768, 65536 + 32767};
            switch (g.below(6)) {
                case 0:
                case 1:
                case 2: return static_cast<int32_t>(g.below(24));
                case 3: return static_cast<int32_t>(g.below(D5813_MIX_CAPACITY));
                default: return g.pick(edges);
            }
        }
        case Role::area: {
            const int32_t edges[] = {0,     1,     202,         203,         204,   205,   -1,
                                     65535, 65536, 65536 + 203, 65536 + 204, 32767, -32768};
            return g.below(2) ? static_cast<int32_t>(g.below(D5813_SEARCH_AREAS)) : g.pick(edges);
        }
        case Role::mode: {
            const int32_t modes[] = {0, 1, 2, 3, -1, 65536, 65537, INT32_MIN, INT32_MAX};
            return g.pick(modes);
        }
        case Role::start: {
            const int32_t edges[] = {-1,        -2,           0,     1,     165,   166,
                                     167,       32760,        32766, 32767, 32768, INT32_MAX,
                                     INT32_MIN, INT32_MAX - 5};
            return g.below(2) ? static_cast<int32_t>(g.below(170)) - 2 : g.pick(edges);
        }
        case Role::v16: {
            const int32_t edges[] = {-32768, 32767, 65535, 65536, -1};
            return g.below(4) ? gen_int(g) : g.pick(edges);
        }
        default: return gen_int(g);
    }
}

bool flag_writes(Role role, uint64_t v) {
    return (role == Role::set && low16(v) != 0) || (role == Role::gset && low16(v) == 1);
}

// Arrays the library reads or writes as plain data: they may lie anywhere in
// the host's memory. Arrays of addresses stay in buffers of their own, where
// the runner translates what the library wrote.
bool data_array(const Param& p) {
    return (p.role == Role::array || p.role == Role::buffer) && !p.element_is_address;
}

std::size_t array_bytes(const Step& step, const Param& p) {
    std::size_t n = p.elements;
    if (p.count_arg >= 0) {
        const int32_t count = value32(step.args[static_cast<std::size_t>(p.count_arg)]);
        n = count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    return n * p.element_bytes;
}

bool area_callable(int region, const std::vector<int>& callable) {
    const int fn = find_export_index(kAreas[region - kArea0].key);
    for (int c : callable) {
        if (c == fn) return true;
    }
    return false;
}

// An array inside the host memory the library knows (a record, graph_data or
// the mixed event table), where copies are made as by memmove: often in the
// record of the call's slot, over or just before the blocks the library
// copies. False when the region cannot hold the array.
bool inside_host_memory(Rng& g, const Export& e, const Step& step, std::size_t index,
                        const std::vector<int>& callable, std::size_t bytes, Arg& a) {
    int32_t slot = 0;
    int region = kRecord0 + static_cast<int>(g.below(4));
    if (earlier(e, step, index, Role::slot, slot) && static_cast<uint16_t>(slot) < 4 &&
        g.below(2) && g.registered[static_cast<uint16_t>(slot)] >= 0) {
        region = g.registered[static_cast<uint16_t>(slot)];
    }
    int64_t at = 0;
    switch (g.below(6)) {
        case 0:
        case 1:
        case 2: {  // the event table and the autodata block, at, over or before them
            const int64_t places[] = {1176, 1176 + 152, 1024 + 152 * 166, 27692, 27692, 668};
            const int64_t shifts[] = {0, 0, 1, 2, 8, 63, -1, -2, -8, -63, -152};
            at = g.pick(places) + g.pick(shifts);
            break;
        }
        case 3:
            region = kArea0 + static_cast<int>(g.below(2));  // mixed event table, graph_data
            if (!area_callable(region, callable)) return false;
            at = g.below(2) ? g.below(16) : g.below(static_cast<uint32_t>(region_bytes(region)));
            break;
        default: at = g.below(static_cast<uint32_t>(region_bytes(region))); break;
    }
    const std::size_t room = region_bytes(region);
    if (bytes > room) return false;
    if (at < 0) at = 0;
    if (static_cast<std::size_t>(at) + bytes > room) at = static_cast<int64_t>(room - bytes);
    a.region = region;
    a.v = static_cast<uint64_t>(at);
    return true;
}

// An array over an earlier data array of the call: the same place, or a few
// bytes on, within that region.
bool over_earlier(Rng& g, const Export& e, const Step& step, std::size_t index, std::size_t bytes,
                  Arg& a) {
    std::size_t candidates[kMaxParams];
    std::size_t n = 0;
    for (std::size_t i = 0; i < index; ++i) {
        if (data_array(e.params[i]) && step.args[i].region >= 0) candidates[n++] = i;
    }
    if (n == 0) return false;
    const Arg& other = step.args[candidates[g.below(static_cast<uint32_t>(n))]];
    const int64_t shifts[] = {0, 0, 1, 2, 4, 8, -2, -4, -8, 152};
    const int64_t at = static_cast<int64_t>(other.v) + g.pick(shifts);
    if (at < 0 || static_cast<std::size_t>(at) + bytes > region_bytes(other.region)) return false;
    a.region = other.region;
    a.v = static_cast<uint64_t>(at);
    return true;
}

// The address a registration keeps for its arrays and never reads. On
// 64-bit builds half of them lie above 4 GiB, so the record's 4-byte fields
// hold only their low halves; the high halves stay below 1 TiB, clear of
// the runner's own memory.
uint64_t gen_kept_address(Rng& g) {
    const uint64_t low = 0x10000u * g.below(9);
    if (sizeof(void*) > 4 && g.below(2)) return (uint64_t{1 + g.below(0xff)} << 32) | low;
    return low ? low : 0x10000u;
}

// A record for a registration: the one another slot holds (one record in two
// slots), the one this slot holds already, its own, none, or any.
int gen_record(Rng& g, const Export& e, const Step& step, std::size_t index) {
    int32_t slot = 0;
    const bool has_slot = earlier(e, step, index, Role::slot, slot);
    const uint16_t s = static_cast<uint16_t>(slot);
    switch (g.below(10)) {
        case 0:
        case 1:
        case 2: return g.registered[g.below(4)];
        case 3:
        case 4: return has_slot && s < 4 ? g.registered[s] : kRecord0;
        case 5:
        case 6: return has_slot && s < 4 ? kRecord0 + s : kRecord0;
        case 7: return kNull;
        default: return kRecord0 + static_cast<int>(g.below(4));
    }
}

Arg gen_pointer(Rng& g, const Export& e, const Step& step, std::size_t index,
                const std::vector<int>& callable) {
    const Param& p = e.params[index];
    Arg a;
    switch (p.role) {
        case Role::record: a.region = gen_record(g, e, step, index); return a;
        case Role::address: a.v = gen_kept_address(g); return a;
        case Role::capa: a.region = g.below(4) == 0 ? kNull : kCapa; return a;
        default: break;
    }
    if (g.below(20) == 0) {
        a.region = kNull;
        return a;
    }
    if (data_array(p)) {
        const std::size_t bytes = array_bytes(step, p);
        const uint32_t where = g.below(10);
        if (where < 2 && over_earlier(g, e, step, index, bytes, a)) return a;
        if (where >= 2 && where < 4 && inside_host_memory(g, e, step, index, callable, bytes, a)) {
            return a;
        }
    }
    a.region = kBuffer0 + static_cast<int>(index);
    a.v = g.below(4) == 0 ? g.below(8) : 0;  // arrays as unaligned as a host's may be
    return a;
}

bool data_range_function(const Export& e) {
    for (const char* f : kDataRangeFunctions) {
        if (std::strcmp(e.function, f) == 0) return true;
    }
    return false;
}

void queue_real(Rng& g, const Arg& a, std::size_t element, double value) {
    uint64_t bits = bits_of(value);
    const uint32_t at = static_cast<uint32_t>(a.v + 8 * element);
    g.queued.push_back(host_write(a.region, at, 4, static_cast<uint32_t>(bits)));
    g.queued.push_back(host_write(a.region, at + 4, 4, static_cast<uint32_t>(bits >> 32)));
}

// Before a call that writes, the host fills the small real arrays it hands
// over: the data range of the graph scale at its decision points, other
// arrays with reals at their edges.
void queue_fills(Rng& g, const Export& e, const Step& step) {
    bool writes = false;
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        if (flag_writes(e.params[i].role, step.args[i].v)) writes = true;
    }
    if (!writes) return;
    const bool data_range = data_range_function(e);
    const DataRange range = data_range ? gen_data_range(g) : DataRange{};
    int reals = 0;
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        const Param& p = e.params[i];
        const Arg& a = step.args[i];
        if (!data_array(p) || a.region < 0 || p.type != "f64*" || p.count_arg >= 0 ||
            p.elements > 4) {
            continue;
        }
        for (std::size_t k = 0; k < p.elements; ++k) {
            const double v = !data_range || p.elements != 1 ? gen_real(g)
                             : reals == 0                   ? range.max
                                                            : range.min;
            queue_real(g, a, k, v);
        }
        ++reals;
    }
}

void gen_call(Rng& g, const Export& e, Step& step, const std::vector<int>& callable) {
    // Values first, so that arrays can be placed by the counts that size them.
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        const Param& p = e.params[i];
        if (p.pointer()) continue;
        Arg& a = step.args[i];
        if (p.is_real()) {
            a.v = bits_of(p.name == "wavelength" ? gen_wavelength(g, step.fn) : gen_real(g));
        } else {
            a.v = static_cast<uint64_t>(static_cast<int64_t>(gen_by_role(g, e, step, i)));
        }
        // Half the data-range writes are forced, for the graph scale to see.
        if (p.role == Role::gset && data_range_function(e) && g.below(2)) a.v = 1;
    }
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        if (e.params[i].pointer()) step.args[i] = gen_pointer(g, e, step, i, callable);
    }
    // What the registration leaves in the slot table.
    int32_t slot = 0;
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        if (e.params[i].role == Role::record && earlier(e, step, i, Role::slot, slot) &&
            static_cast<uint16_t>(slot) < 4) {
            g.registered[static_cast<uint16_t>(slot)] = step.args[i].region;
        }
    }
    queue_fills(g, e, step);
}

}  // namespace

Step gen_step(Rng& g, const std::vector<int>& callable) {
    if (g.queued.empty()) {
        if (g.below(5) == 0 || callable.empty()) {
            gen_host_write(g);
        } else {
            Step step;
            step.fn = callable[g.below(static_cast<uint32_t>(callable.size()))];
            gen_call(g, exports()[static_cast<std::size_t>(step.fn)], step, callable);
            g.queued.push_back(step);
        }
    }
    const Step step = g.queued.front();
    g.queued.pop_front();
    return step;
}

}  // namespace d5813_conform
