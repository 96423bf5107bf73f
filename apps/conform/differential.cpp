#include "differential.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "catalogue/api.h"
#include "catalogue/catalogue.h"
#include "catalogue/library.h"
#include "child_process.h"
#include "support/guarded_memory.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace d5813_conform {
namespace {

using d5813_test::Guard;
using d5813_test::GuardedBlock;

// Regions of one side's memory that an address may point into. Addresses
// are compared as (region, offset), so the two sides' own copies match.
enum Region : int {
    kRecord0 = 0,  // records 0..3
    kBuffer0 = 4,  // caller arrays, one per argument position
    kCapa = 10,
    kMix = 11,
    kGraph = 12,
    kMatrix = 13,
    kSearch = 14,
    kRegions = 15,
    kNull = -1,
    kRaw = -2,  // a plain number: the array addresses given to d_SetAddr5813
};
constexpr std::size_t kBufferBytes = 49152;
constexpr std::size_t kCapaBytes = 1736 + 255 * 4;
constexpr std::size_t kMixBytes = 2 + 6 * 32768;
constexpr std::size_t kSearchBytes = 204 * 1032;
const std::size_t kRegionBytes[kRegions] = {kRecordBytes, kRecordBytes, kRecordBytes, kRecordBytes,
                                            kBufferBytes, kBufferBytes, kBufferBytes, kBufferBytes,
                                            kBufferBytes, kBufferBytes, kCapaBytes,   kMixBytes,
                                            451 * 8,      3632,         kSearchBytes};
const char* const kRegionNames[kRegions] = {
    "record 0",         "record 1",          "record 2",   "record 3",  "array 0",
    "array 1",          "array 2",           "array 3",    "array 4",   "array 5",
    "capability table", "mixed event table", "graph_data", "sa_matrix", "search work table"};

struct Arg {
    int region = kRaw;  // kRaw: v is the value (an integer, or a real's bits)
    uint64_t v = 0;     // the value, or the offset in the region
};

struct Step {
    int fn = -1;  // export (index in kExports); -1: a host write
    std::array<Arg, 6> args{};
    // Host write: `bytes` bytes of `value` at `offset` in `region`.
    int region = 0;
    uint32_t offset = 0;
    int bytes = 0;
    uint32_t value = 0;
};

// The step being run and on which side, for the report of a fault inside a
// library, which ends the run.
const Step* g_step = nullptr;
const char* g_side = "the library";
std::size_t g_index = 0;
// Steps run so far, for the watchdog.
std::atomic<unsigned long long> g_progress{0};

struct Side {
    Library library;
    Api api;
    std::array<std::unique_ptr<GuardedBlock>, kRegions> owned;
    std::array<unsigned char*, kRegions> base{};
};

// What a call gave back.
struct Obs {
    int kind = 0;  // 0 none, 1 integer, 2 real bits, 3 address
    int region = kRaw;
    uint64_t v = 0;
    bool operator==(const Obs& o) const { return kind == o.kind && region == o.region && v == o.v; }
};

std::string describe(const Obs& o) {
    char text[96];
    switch (o.kind) {
        case 0: return "nothing";
        case 1:
            std::snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(o.v));
            return text;
        case 2: return format_real(from_bits(o.v));
        default:
            if (o.region == kNull) return "null";
            if (o.region == kRaw) {
                std::snprintf(text, sizeof text, "address 0x%" PRIx64, o.v);
                return text;
            }
            std::snprintf(text, sizeof text, "%s + %" PRIu64, kRegionNames[o.region], o.v);
            return text;
    }
}

Obs address_of(const Side& s, const void* p) {
    Obs o;
    o.kind = 3;
    if (!p) {
        o.region = kNull;
        return o;
    }
    const auto* b = static_cast<const unsigned char*>(p);
    for (int r = 0; r < kRegions; ++r) {
        if (s.base[r] && b >= s.base[r] && b < s.base[r] + kRegionBytes[r] + 1) {
            o.region = r;
            o.v = static_cast<uint64_t>(b - s.base[r]);
            return o;
        }
    }
    o.region = kRaw;
    o.v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
    return o;
}

// --- calling an export with generated arguments -------------------------------

template <typename T>
T argument(const Side& s, const Arg& a) {
    if constexpr (std::is_pointer_v<T>) {
        if (a.region == kNull) return nullptr;
        if (a.region == kRaw) return reinterpret_cast<T>(static_cast<uintptr_t>(a.v));
        return reinterpret_cast<T>(s.base[a.region] + a.v);
    } else if constexpr (std::is_floating_point_v<T>) {
        return from_bits(a.v);
    } else {
        return static_cast<T>(static_cast<int64_t>(a.v));
    }
}

template <typename R>
Obs observe(const Side& s, R r) {
    Obs o;
    if constexpr (std::is_pointer_v<R>) {
        return address_of(s, r);
    } else if constexpr (std::is_floating_point_v<R>) {
        o.kind = 2;
        o.v = bits_of(r);
    } else {
        o.kind = 1;
        o.v = static_cast<uint64_t>(static_cast<int64_t>(r));
    }
    return o;
}

template <typename R, typename... A, std::size_t... I>
Obs invoke(const Side& s, R(D5813_CONFORM_CALL* fn)(A...), const Arg* args,
           std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
        fn(argument<A>(s, args[I])...);
        return Obs{};
    } else {
        return observe(s, fn(argument<A>(s, args[I])...));
    }
}

template <typename R, typename... A>
Obs invoke(const Side& s, R(D5813_CONFORM_CALL* fn)(A...), const Arg* args) {
    return invoke(s, fn, args, std::index_sequence_for<A...>{});
}

// --- generating arguments -------------------------------------------------------

struct Rng {
    uint64_t x;
    uint64_t next() {
        uint64_t z = (x += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    template <typename T, std::size_t N>
    T pick(const T (&values)[N]) {
        return values[below(N)];
    }
};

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

template <typename T>
Arg gen_arg(Rng& g, const std::string& name, int position) {
    Arg a;
    if constexpr (std::is_pointer_v<T>) {
        if (name == "d_SetAddr5813") {
            if (position == 1) {
                a.region = g.below(10) == 0 ? kNull : static_cast<int>(g.below(4));
            } else {
                a.v = 0x10000u * (1 + g.below(8));  // the library keeps, never reads, these
            }
            return a;
        }
        if (name == "d_SetCapaAddr5813") {
            a.region = g.below(4) == 0 ? kNull : kCapa;
            return a;
        }
        if (g.below(20) == 0) {
            a.region = kNull;
            return a;
        }
        a.region = kBuffer0 + position;
        a.v = g.below(4) == 0 ? g.below(8) : 0;  // arrays as unaligned as a host's may be
        return a;
    } else if constexpr (std::is_floating_point_v<T>) {
        a.v = bits_of(gen_real(g));
        return a;
    } else {
        int32_t v = gen_int(g);
        if ((name == "dg_GetEventTable" || name == "dg_GetEventTable2") && position == 2) {
            // Counts the caller arrays can hold, and the ones that do nothing.
            const int32_t counts[] = {0, -1, 1, 2, 3, 10, 166, 167, 290, INT32_MIN};
            v = g.pick(counts);
        }
        if ((name == "dg_GetEventTable" || name == "dg_GetEventTable2") && position == 1 &&
            g.below(2)) {
            v = static_cast<int32_t>(g.below(170)) - 2;
        }
        a.v = static_cast<uint64_t>(static_cast<int64_t>(v));
        return a;
    }
}

template <typename R, typename... A>
void gen_args(Rng& g, const char* name, R(D5813_CONFORM_CALL*)(A...), Step& step) {
    (void)name;
    int i = 0;
    ((step.args[static_cast<std::size_t>(i)] = gen_arg<A>(g, name, i), ++i), ...);
}

template <typename R, typename... A>
constexpr int arity(R(D5813_CONFORM_CALL*)(A...)) {
    return static_cast<int>(sizeof...(A));
}

// Every export of the list: whether a library has it, a call with a step's
// arguments, and arguments for a step.
struct Export {
    const char* name;
    const char* export_name;
    const char* result;
    const char* param_types;
    int params;
    bool (*present)(const Api&);
    Obs (*call)(const Side&, const Step&);
    void (*gen)(Rng&, Step&);
};

#define D5813_DIFF_EXPORT(ordinal, member, export_name, c_name, function, family, result, params, \
                          named, forward, arguments, bytes)                                       \
    {#member,                                                                                     \
     export_name,                                                                                 \
     #result,                                                                                     \
     #params,                                                                                     \
     arity(decltype(Api::member){}),                                                              \
     [](const Api& a) { return a.member != nullptr; },                                            \
     [](const Side& s, const Step& st) { return invoke(s, s.api.member, st.args.data()); },       \
     [](Rng& g, Step& st) { gen_args(g, #member, decltype(Api::member){}, st); }},
const Export kExports[] = {D5813_EXPORTS(D5813_DIFF_EXPORT)};
#undef D5813_DIFF_EXPORT
constexpr int kExportCount = static_cast<int>(sizeof kExports / sizeof kExports[0]);

// --- the two sides ---------------------------------------------------------------

// Host memory of its own for each side, identical in content; the library's
// areas as it hands them out.
bool open_side(Side& s, const std::string& path, std::string& error) {
    if (!s.library.open(path, true)) {
        error = s.library.error();
        return false;
    }
    bind(s.library, s.api);
    for (int r = 0; r <= kCapa; ++r) {
        const Guard guard = r < kBuffer0 && r % 2 == 1 ? Guard::before : Guard::after;
        s.owned[r] = std::make_unique<GuardedBlock>(kRegionBytes[r], guard);
        s.base[r] = static_cast<unsigned char*>(s.owned[r]->data());
    }
    return true;
}

// Both libraries back to the state of a fresh load, through their exports,
// and the host's memory zeroed and registered.
void reset(Side& s) {
    const Api& a = s.api;
    for (int r = 0; r <= kCapa; ++r) std::memset(s.base[r], 0, kRegionBytes[r]);
    for (int r = kMix; r < kRegions; ++r) s.base[r] = nullptr;
    if (a.d_ini_commem) a.d_ini_commem();
    for (int slot = 0; slot < 4 && a.d_SetAddr5813; ++slot) {
        a.d_SetAddr5813(slot, s.base[slot], nullptr, nullptr);
    }
    reset_settings(a);
    double* graph = nullptr;
    if (a.dg_cdGraphData) a.dg_cdGraphData(&graph);
    s.base[kGraph] = reinterpret_cast<unsigned char*>(graph);
    if (a.dg_saMatrixData) s.base[kMatrix] = static_cast<unsigned char*>(a.dg_saMatrixData());
    if (a.d_mixeventtable) s.base[kMix] = static_cast<unsigned char*>(a.d_mixeventtable());
    if (a.d_autowork) s.base[kSearch] = static_cast<unsigned char*>(a.d_autowork(0));
    for (int r = kMix; r < kRegions; ++r) {
        if (s.base[r]) std::memset(s.base[r], 0, kRegionBytes[r]);
    }
}

// --- steps -----------------------------------------------------------------------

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
        case 3: {  // the mixed event table: the count or an entry's field
            step.region = kMix;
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
        case 4: {  // graph data, sa_matrix, a search area
            const int regions[] = {kGraph, kMatrix, kSearch};
            step.region = regions[g.below(3)];
            step.bytes = 4;
            step.offset = g.below(static_cast<uint32_t>(kRegionBytes[step.region] / 4)) * 4;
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

Step gen_step(Rng& g, const std::vector<int>& callable) {
    Step step;
    if (g.below(5) == 0) {
        gen_host_write(g, step);
        return step;
    }
    step.fn = callable[g.below(static_cast<uint32_t>(callable.size()))];
    kExports[step.fn].gen(g, step);
    return step;
}

// Addresses the library wrote into caller arrays, as (region, offset) in a
// value of the same width, so the sides compare and later calls read the
// same bytes on both.
void canonical_addresses(const Side& s, const Step& step) {
    const std::string name = kExports[step.fn].name;
    int arg = -1;
    std::size_t count = 0;
    if (name == "dg_cdGraphData" || name == "dg_saGraphData") {
        arg = 0;
        count = 1;
    } else if (name == "dg_GetEventTable") {
        arg = 3;
        count = 290;
    }
    if (arg < 0) return;
    const Arg& a = step.args[static_cast<std::size_t>(arg)];
    if (a.region < kBuffer0 || a.region >= kCapa) return;
    unsigned char* at = s.base[a.region] + a.v;
    for (std::size_t i = 0; i < count; ++i, at += sizeof(void*)) {
        void* p;
        std::memcpy(&p, at, sizeof p);
        const Obs o = address_of(s, p);
        if (o.region < 0) continue;
        const uintptr_t canonical = (uintptr_t{0xE} << (8 * sizeof(void*) - 4)) |
                                    (static_cast<uintptr_t>(o.region) << 20) |
                                    static_cast<uintptr_t>(o.v);
        std::memcpy(at, &canonical, sizeof canonical);
    }
}

Obs apply(Side& s, const Step& step) {
    if (step.fn >= 0) {
        const Obs o = kExports[step.fn].call(s, step);
        canonical_addresses(s, step);
        return o;
    }
    if (unsigned char* base = s.base[step.region]) {
        std::memcpy(base + step.offset, &step.value, static_cast<std::size_t>(step.bytes));
    }
    return Obs{};
}

// The parameter types of an export, from its declaration text "(a, b)".
std::vector<std::string> param_types(const Export& e) {
    std::vector<std::string> types;
    std::string t;
    for (const char* p = e.param_types; *p; ++p) {
        if (*p == '(' || *p == ' ') continue;
        if (*p == ',' || *p == ')') {
            if (!t.empty()) types.push_back(t);
            t.clear();
        } else {
            t += *p;
        }
    }
    return types;
}

std::string step_text(const Step& step) {
    char text[64];
    if (step.fn < 0) {
        std::snprintf(text, sizeof text, "%s + %u: host writes %d bytes of 0x%x",
                      kRegionNames[step.region], step.offset, step.bytes, step.value);
        return text;
    }
    const Export& e = kExports[step.fn];
    const std::vector<std::string> types = param_types(e);
    std::string out = std::string(e.name) + "(";
    for (int i = 0; i < e.params; ++i) {
        const Arg& a = step.args[static_cast<std::size_t>(i)];
        if (i) out += ", ";
        if (types[static_cast<std::size_t>(i)] == "double") {
            out += format_real(from_bits(a.v));
        } else if (a.region == kNull) {
            out += "null";
        } else if (a.region >= 0) {
            std::snprintf(text, sizeof text, "%s + %" PRIu64, kRegionNames[a.region], a.v);
            out += text;
        } else {
            std::snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(a.v));
            out += text;
        }
    }
    return out + ")";
}

// --- comparing the two sides --------------------------------------------------------

// The first difference between the sides, or an empty string. Cheap checks
// after every call: the records, the caller arrays the call was given, the
// graph areas; everything (tables and the common-block fields read back
// through the exports) when `full`.
std::string compare(Side& a, Side& b, const Step* step, bool full) {
    auto region = [&](int r) -> std::string {
        const unsigned char* x = a.base[r];
        const unsigned char* y = b.base[r];
        if (!x || !y)
            return x == y ? "" : std::string(kRegionNames[r]) + ": handed out by one only";
        if (std::memcmp(x, y, kRegionBytes[r]) == 0) return "";
        std::size_t i = 0;
        while (x[i] == y[i]) ++i;
        char text[160];
        std::snprintf(text, sizeof text, "%s byte %zu: 0x%02x in the library, 0x%02x in the other",
                      kRegionNames[r], i, x[i], y[i]);
        return text;
    };
    for (int r = kRecord0; r < kBuffer0; ++r) {
        std::string d = region(r);
        if (!d.empty()) return d;
    }
    for (int r : {static_cast<int>(kGraph), static_cast<int>(kMatrix)}) {
        std::string d = region(r);
        if (!d.empty()) return d;
    }
    if (step && step->fn >= 0) {
        for (int i = 0; i < kExports[step->fn].params; ++i) {
            const int r = step->args[static_cast<std::size_t>(i)].region;
            if (r >= kBuffer0 && r < kCapa) {
                std::string d = region(r);
                if (!d.empty()) return d;
            }
        }
    }
    if (!full) return "";
    for (int r = kBuffer0; r < kRegions; ++r) {
        std::string d = region(r);
        if (!d.empty()) return d;
    }
    // The common block's fields, read back.
    struct Read {
        const char* what;
        Obs (*read)(const Api&);
    };
    static const Read reads[] = {
        {"d2_dw_current(0, 0)",
         [](const Api& p) { return observe(Side{}, p.d2_dw_current(0, 0)); }},
        {"d2_tunit(0, 0)", [](const Api& p) { return observe(Side{}, p.d2_tunit(0, 0)); }},
        {"d2_Mixeventnum()", [](const Api& p) { return observe(Side{}, p.d2_Mixeventnum()); }},
        {"dg_cdSelectGraph(0, 0)",
         [](const Api& p) { return observe(Side{}, p.dg_cdSelectGraph(0, 0)); }},
        {"dg_saSelectGraph(0, 0)",
         [](const Api& p) { return observe(Side{}, p.dg_saSelectGraph(0, 0)); }},
        {"dg_cdSelectAprox(0, 0)",
         [](const Api& p) { return observe(Side{}, p.dg_cdSelectAprox(0, 0)); }},
        {"dg_cdSelectWavelenNo(0, 0)",
         [](const Api& p) { return observe(Side{}, p.dg_cdSelectWavelenNo(0, 0)); }},
        {"dg_cdCursolPositionW(0, 0)",
         [](const Api& p) { return observe(Side{}, p.dg_cdCursolPositionW(0.0, 0)); }},
        {"dg_cdWdmZeroBun(0, 0)",
         [](const Api& p) { return observe(Side{}, p.dg_cdWdmZeroBun(0.0, 0)); }},
        {"dg_cdWdmSouBun(0, 0)",
         [](const Api& p) { return observe(Side{}, p.dg_cdWdmSouBun(0.0, 0)); }},
    };
    for (const Read& r : reads) {
        const Obs x = r.read(a.api), y = r.read(b.api);
        if (!(x == y)) {
            return std::string(r.what) + " reads " + describe(x) + " in the library, " +
                   describe(y) + " in the other";
        }
    }
    double ma[4] = {}, mb[4] = {};
    a.api.dg_cdMaxMin(&ma[0], &ma[1], 0);
    b.api.dg_cdMaxMin(&mb[0], &mb[1], 0);
    if (std::memcmp(ma, mb, sizeof ma) != 0) return "dg_cdMaxMin reads differ";
    a.api.dg_cdGetDelay(ma, 0);
    b.api.dg_cdGetDelay(mb, 0);
    if (std::memcmp(ma, mb, sizeof ma) != 0) return "dg_cdGetDelay reads differ";
    return "";
}

// Runs the steps on both sides from a fresh state; returns the index of the
// first step after which the sides differ (steps.size() when none), with
// what differs.
std::size_t replay(Side& a, Side& b, const std::vector<Step>& steps, int full_every,
                   std::string& what) {
    reset(a);
    reset(b);
    what = compare(a, b, nullptr, true);
    if (!what.empty()) return 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        g_step = &steps[i];
        g_index = i;
        g_progress.fetch_add(1, std::memory_order_relaxed);
        g_side = "the library";
        const Obs x = apply(a, steps[i]);
        g_side = "the other";
        const Obs y = apply(b, steps[i]);
        if (!(x == y)) {
            what = "returns " + describe(x) + " in the library, " + describe(y) + " in the other";
            return i;
        }
        const bool full = full_every <= 1 || (i + 1) % static_cast<std::size_t>(full_every) == 0 ||
                          i + 1 == steps.size();
        what = compare(a, b, &steps[i], full);
        if (!what.empty()) return i;
    }
    return steps.size();
}

// Removes steps while the sides still differ, halving the chunks removed.
std::vector<Step> shrink(Side& a, Side& b, std::vector<Step> steps, std::string& what) {
    std::string w;
    for (std::size_t chunk = steps.size() / 2; chunk >= 1; chunk /= 2) {
        for (std::size_t i = 0; i + 1 < steps.size();) {
            std::vector<Step> candidate(steps.begin(), steps.begin() + static_cast<long>(i));
            const std::size_t end = std::min(i + chunk, steps.size() - 1);
            candidate.insert(candidate.end(), steps.begin() + static_cast<long>(end), steps.end());
            const std::size_t at = replay(a, b, candidate, 1, w);
            if (at < candidate.size()) {
                candidate.resize(at + 1);
                steps = std::move(candidate);
                what = w;
            } else {
                i += chunk;
            }
        }
    }
    return steps;
}

// --- the reproducer ------------------------------------------------------------------

std::string c_args(const Step& step) {
    const Export& e = kExports[step.fn];
    const std::vector<std::string> types = param_types(e);
    std::string out;
    char text[96];
    for (int i = 0; i < e.params; ++i) {
        const Arg& a = step.args[static_cast<std::size_t>(i)];
        const std::string& type = types[static_cast<std::size_t>(i)];
        if (i) out += ", ";
        if (type == "double") {
            std::snprintf(text, sizeof text, "dbl(0x%016" PRIx64 "ull)", a.v);
        } else if (type == "i32") {
            std::snprintf(text, sizeof text, "(i32)%" PRId64,
                          static_cast<int64_t>(static_cast<int32_t>(a.v)));
            if (static_cast<int32_t>(a.v) == INT32_MIN)
                std::snprintf(text, sizeof text, "(i32)(-2147483647 - 1)");
        } else if (a.region == kNull) {
            std::snprintf(text, sizeof text, "(%s)0", type.c_str());
        } else if (a.region >= 0) {
            std::snprintf(text, sizeof text, "(%s)(void*)(s->base[%d] + %" PRIu64 ")", type.c_str(),
                          a.region, a.v);
        } else {
            std::snprintf(text, sizeof text, "(%s)(uintptr_t)0x%" PRIx64, type.c_str(), a.v);
        }
        out += text;
    }
    return out;
}

std::string reproducer(const std::vector<Step>& steps, const std::string& library,
                       const std::string& other, const std::string& what) {
    std::string c;
    c +=
        "/* A call sequence on which two DATA5813 libraries differ, found by\n"
        " * d5813-conform --against:\n *   " +
        library + "\n *   " + other +
        "\n"
        " * After the last call: " +
        what +
        "\n"
        " *\n"
        " * Build: cc -o repro repro.c -ldl  (Windows: i686-w64-mingw32-gcc -o repro.exe repro.c)\n"
        " * Run:   repro LIBRARY OTHER; exit status 1 when they differ, 0 when they agree. */\n";
    c += R"(#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(_WIN32)
#include <windows.h>
#define CALL __stdcall
#else
#include <dlfcn.h>
#define CALL
#endif

enum { REGIONS = 15 };
static const size_t region_bytes[REGIONS] = {30686, 30686, 30686, 30686, 49152, 49152, 49152,
                                             49152, 49152, 49152, 2756, 196610, 3608, 3632,
                                             210528};
static const char* const region_names[REGIONS] = {
    "record 0", "record 1", "record 2", "record 3", "array 0", "array 1", "array 2",
    "array 3", "array 4", "array 5", "capability table", "mixed event table", "graph_data",
    "sa_matrix", "search work table"};

typedef struct Side {
    void* lib;
    unsigned char* base[REGIONS];
    unsigned long long results[4096];
    int count;
} Side;

/* Every argument in a 32-bit place, a real in 8 bytes; 64-bit places here. */
typedef uint64_t (*Raw)(void);

static void* fn(Side* s, const char* export_name, const char* c_name) {
    void* p;
#if defined(_WIN64) /* x64 exports the plain C names */
    (void)export_name;
    p = (void*)GetProcAddress((HMODULE)s->lib, c_name);
#elif defined(_WIN32)
    (void)c_name;
    p = (void*)GetProcAddress((HMODULE)s->lib, export_name);
#else
    (void)export_name;
    p = dlsym(s->lib, c_name);
#endif
    if (!p) {
        fprintf(stderr, "repro: %s is not exported\n", export_name);
        exit(2);
    }
    return p;
}

/* An address result as (region, offset), so the two sides compare. */
static inline unsigned long long address(Side* s, void* p) {
    int r;
    for (r = 0; r < REGIONS; ++r) {
        unsigned char* b = (unsigned char*)p;
        if (s->base[r] && b >= s->base[r] && b <= s->base[r] + region_bytes[r])
            return ((unsigned long long)(r + 1) << 32) | (unsigned long long)(b - s->base[r]);
    }
    return (unsigned long long)(uintptr_t)p;
}

static inline unsigned long long real(double x) {
    unsigned long long u;
    memcpy(&u, &x, 8);
    return u;
}

static inline double dbl(unsigned long long u) {
    double x;
    memcpy(&x, &u, 8);
    return x;
}

static void open_side(Side* s, const char* path) {
    int r;
    memset(s, 0, sizeof *s);
#if defined(_WIN32)
    s->lib = (void*)LoadLibraryA(path);
#else
    s->lib = dlmopen(LM_ID_NEWLM, path, RTLD_NOW | RTLD_LOCAL);
#endif
    if (!s->lib) {
        fprintf(stderr, "repro: cannot load %s\n", path);
        exit(2);
    }
    for (r = 0; r <= 10; ++r) s->base[r] = (unsigned char*)calloc(1, region_bytes[r] + 16);
}

static void set_up(Side* s) {
    int slot;
    double* graph = 0;
    ((int16_t(CALL*)(void))fn(s, "_d_ini_commem@0", "d_ini_commem"))();
    for (slot = 0; slot < 4; ++slot)
        ((void*(CALL*)(int32_t, void*, void*, void*))fn(s, "_d_SetAddr5813@16", "d_SetAddr5813"))(
            slot, s->base[slot], 0, 0);
    ((int16_t(CALL*)(double**))fn(s, "_dg_cdGraphData@4", "dg_cdGraphData"))(&graph);
    s->base[12] = (unsigned char*)graph;
    s->base[13] = (unsigned char*)((void*(CALL*)(void))fn(s, "_dg_saMatrixData@0", "dg_saMatrixData"))();
    s->base[11] = (unsigned char*)((void*(CALL*)(void))fn(s, "_d_mixeventnum@0", "d_mixeventtable"))();
    s->base[14] = (unsigned char*)((void*(CALL*)(int32_t))fn(s, "_d_autowork@4", "d_autowork"))(0);
}

static inline void host_write(Side* s, int region, size_t offset, uint32_t value, size_t bytes) {
    if (s->base[region]) memcpy(s->base[region] + offset, &value, bytes);
}

/* Addresses written into caller arrays, as (region, offset). */
static inline void canonical(Side* s, int region, size_t offset, int count) {
    int i;
    for (i = 0; i < count; ++i) {
        unsigned char* at = s->base[region] + offset + i * sizeof(void*);
        void* p;
        uintptr_t v;
        unsigned long long o;
        memcpy(&p, at, sizeof p);
        o = address(s, p);
        if (o >> 32 == 0) continue;
        v = ((uintptr_t)0xE << (8 * sizeof(void*) - 4)) | ((uintptr_t)((o >> 32) - 1) << 20) |
            (uintptr_t)(o & 0xffffffffu);
        memcpy(at, &v, sizeof v);
    }
}

/* The common block's fields, read back as results. */
static void read_back(Side* s) {
    double m[4] = {0, 0, 0, 0};
    s->results[s->count++] = (uint16_t)((int16_t(CALL*)(int32_t, int32_t))fn(s, "_d2_dw_current@8", "d2_dw_current"))(0, 0);
    s->results[s->count++] = (uint16_t)((int16_t(CALL*)(int32_t, int32_t))fn(s, "_d2_tunit@8", "d2_tunit"))(0, 0);
    s->results[s->count++] = (uint16_t)((int16_t(CALL*)(int32_t, int32_t))fn(s, "_dg_cdSelectGraph@8", "dg_cdSelectGraph"))(0, 0);
    s->results[s->count++] = (uint16_t)((int16_t(CALL*)(int32_t, int32_t))fn(s, "_dg_saSelectGraph@8", "dg_saSelectGraph"))(0, 0);
    s->results[s->count++] = (uint16_t)((int16_t(CALL*)(int32_t, int32_t))fn(s, "_dg_cdSelectAprox@8", "dg_cdSelectAprox"))(0, 0);
    s->results[s->count++] = (uint16_t)((int16_t(CALL*)(int32_t, int32_t))fn(s, "_dg_cdSelectWavelenNo@8", "dg_cdSelectWavelenNo"))(0, 0);
    s->results[s->count++] = real(((double(CALL*)(double, int32_t))fn(s, "_dg_cdCursolPositionW@12", "dg_cdCursolPositionW"))(0.0, 0));
    s->results[s->count++] = real(((double(CALL*)(double, int32_t))fn(s, "_dg_cdWdmZeroBun@12", "dg_cdWdmZeroBun"))(0.0, 0));
    s->results[s->count++] = real(((double(CALL*)(double, int32_t))fn(s, "_dg_cdWdmSouBun@12", "dg_cdWdmSouBun"))(0.0, 0));
    ((void(CALL*)(double*, double*, int32_t))fn(s, "_dg_cdMaxMin@12", "dg_cdMaxMin"))(&m[0], &m[1], 0);
    s->results[s->count++] = real(m[0]);
    s->results[s->count++] = real(m[1]);
    ((void(CALL*)(double*, int32_t))fn(s, "_dg_cdGetDelay@8", "dg_cdGetDelay"))(m, 0);
    for (int i = 0; i < 4; ++i) s->results[s->count++] = real(m[i]);
}

typedef int32_t d5813_arg16;
typedef int16_t i16;
typedef int32_t i32;
typedef void* ptr;
typedef const void* cptr;

static void run(Side* s) {
)";
    for (const Step& step : steps) {
        char line[200];
        if (step.fn < 0) {
            std::snprintf(line, sizeof line, "    host_write(s, %d, %u, 0x%xu, %d);\n", step.region,
                          step.offset, step.value, step.bytes);
            c += line;
            continue;
        }
        const Export& e = kExports[step.fn];
        const std::string result = e.result;
        std::string callee = std::string("((") + result + " (CALL*)" +
                             (e.params ? e.param_types : "(void)") + ")fn(s, \"" + e.export_name +
                             "\", \"" + e.name + "\"))(" + c_args(step) + ")";
        c += "    /* " + step_text(step) + " */\n";
        if (result == "void") {
            c += "    " + callee + ";\n    s->results[s->count++] = 0;\n";
        } else if (result == "double") {
            c += "    s->results[s->count++] = real(" + callee + ");\n";
        } else if (result == "ptr" || result == "cptr") {
            c += "    s->results[s->count++] = address(s, (void*)" + callee + ");\n";
        } else {
            c += "    s->results[s->count++] = (unsigned long long)(int64_t)" + callee + ";\n";
        }
        const std::string name = e.name;
        if (name == "dg_cdGraphData" || name == "dg_saGraphData" || name == "dg_GetEventTable") {
            const int arg = name == "dg_GetEventTable" ? 3 : 0;
            const Arg& a = step.args[static_cast<std::size_t>(arg)];
            if (a.region >= kBuffer0 && a.region < kCapa) {
                std::snprintf(line, sizeof line, "    canonical(s, %d, %" PRIu64 ", %d);\n",
                              a.region, a.v, arg == 3 ? 290 : 1);
                c += line;
            }
        }
    }
    c += R"(    read_back(s);
}

int main(int argc, char** argv) {
    static Side a, b;
    int i, r;
    if (argc != 3) {
        fprintf(stderr, "usage: repro LIBRARY OTHER\n");
        return 2;
    }
    open_side(&a, argv[1]);
    open_side(&b, argv[2]);
    set_up(&a);
    set_up(&b);
    printf("running the sequence on %s\n", argv[1]);
    fflush(stdout);
    run(&a);
    printf("running the sequence on %s\n", argv[2]);
    fflush(stdout);
    run(&b);
    for (i = 0; i < a.count; ++i) {
        if (a.results[i] != b.results[i]) {
            printf("result %d differs: 0x%016llx in %s, 0x%016llx in %s\n", i + 1, a.results[i],
                   argv[1], b.results[i], argv[2]);
            return 1;
        }
    }
    for (r = 0; r < REGIONS; ++r) {
        size_t k;
        if (!a.base[r] || !b.base[r]) continue;
        for (k = 0; k < region_bytes[r]; ++k) {
            if (a.base[r][k] != b.base[r][k]) {
                printf("%s byte %u differs: 0x%02x in %s, 0x%02x in %s\n", region_names[r],
                       (unsigned)k, a.base[r][k], argv[1], b.base[r][k], argv[2]);
                return 1;
            }
        }
    }
    printf("the libraries agree\n");
    return 0;
}
)";
    return c;
}

}  // namespace

namespace {

// The export tables: a name one library has and the other lacks, or (on
// Windows) an ordinal that names another function in one of them.
std::string compare_exports(const Side& a, const Side& b, std::string& c_check) {
    std::size_t n = 0;
    const ExportRow* rows = export_rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        const ExportRow& r = rows[i];
        const bool in_a = a.library.by_name(r) != nullptr, in_b = b.library.by_name(r) != nullptr;
        const bool ord_a = a.library.by_ordinal(r) == a.library.by_name(r);
        const bool ord_b = b.library.by_ordinal(r) == b.library.by_name(r);
        if (in_a != in_b || ord_a != ord_b) {
            char check[512];
            std::snprintf(
                check, sizeof check,
                "    report(\"%s\", bind(a, \"%s\", \"%s\", %d), bind(b, \"%s\", \"%s\", %d));\n",
                r.export_name, r.export_name, r.c_name, r.ordinal, r.export_name, r.c_name,
                r.ordinal);
            c_check = check;
            if (in_a != in_b) {
                return std::string(r.export_name) +
                       (in_a ? " is exported by the library, not by the other"
                             : " is exported by the other, not by the library");
            }
            return std::string("ordinal ") + std::to_string(r.ordinal) + " names " + r.export_name +
                   (ord_a ? " in the library, another function in the other"
                          : " in the other, another function in the library");
        }
    }
    return "";
}

std::string export_reproducer(const std::string& library, const std::string& other,
                              const std::string& what, const std::string& check) {
    return "/* Two DATA5813 libraries whose export tables differ, found by\n"
           " * d5813-conform --against:\n *   " +
           library + "\n *   " + other +
           "\n"
           " * " +
           what +
           "\n"
           " * Run: repro LIBRARY OTHER; exit status 1 when they differ. */\n" +
           R"(#define _GNU_SOURCE
#include <stdio.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

static int differ;

/* 0: not exported; 1: exported and its ordinal names it; 2: exported, its
 * ordinal names another function. */
static int bind(void* lib, const char* export_name, const char* c_name, int ordinal) {
#if defined(_WIN32)
#if defined(_WIN64) /* x64 exports the plain C names */
    FARPROC named = GetProcAddress((HMODULE)lib, c_name);
    (void)export_name;
#else
    FARPROC named = GetProcAddress((HMODULE)lib, export_name);
    (void)c_name;
#endif
    if (!named) return 0;
    return GetProcAddress((HMODULE)lib, MAKEINTRESOURCEA(ordinal)) == named ? 1 : 2;
#else
    (void)export_name;
    (void)ordinal;
    return dlsym(lib, c_name) ? 1 : 0;
#endif
}

static void report(const char* name, int a, int b) {
    static const char* const how[] = {"not exported", "exported at its ordinal",
                                      "exported, its ordinal names another function"};
    printf("%s: %s in the library, %s in the other\n", name, how[a], how[b]);
    differ = differ || a != b;
}

int main(int argc, char** argv) {
    void* a;
    void* b;
    if (argc != 3) return 2;
#if defined(_WIN32)
    a = (void*)LoadLibraryA(argv[1]);
    b = (void*)LoadLibraryA(argv[2]);
#else
    a = dlmopen(LM_ID_NEWLM, argv[1], RTLD_NOW | RTLD_LOCAL);
    b = dlmopen(LM_ID_NEWLM, argv[2], RTLD_NOW | RTLD_LOCAL);
#endif
    if (!a || !b) return 2;
)" + check +
           R"(    return differ;
}
)";
}

std::string g_library, g_other, g_reproducer;

// The faulting call alone, from a fresh state, is the reproducer; it shows
// the fault by faulting in its turn.
void report_fault(const char* what) {
    std::fprintf(stdout, "divergence: %s in %s during call %zu: %s\n", what, g_side, g_index + 1,
                 g_step ? step_text(*g_step).c_str() : "(setting up)");
    if (g_step && !g_reproducer.empty()) {
        if (std::FILE* f = std::fopen(g_reproducer.c_str(), "wb")) {
            std::fputs(
                reproducer({*g_step}, g_library, g_other, std::string(what) + " in " + g_side)
                    .c_str(),
                f);
            std::fclose(f);
            std::fprintf(stdout, "reproducer: %s\n", g_reproducer.c_str());
        }
    }
    std::fflush(stdout);
}

#if defined(_WIN32)
LONG WINAPI on_fault(EXCEPTION_POINTERS* info) {
    char what[64];
    std::snprintf(what, sizeof what, "exception 0x%08lx",
                  static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
    report_fault(what);
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}
void catch_faults() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(on_fault);
}
#else
void on_fault(int sig) {
    report_fault(sig == SIGSEGV ? "a segmentation fault" : "a fatal signal");
    std::_Exit(1);
}
void catch_faults() {
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) std::signal(sig, on_fault);
}
#endif

// A call that does not return within the time limit ends the run like a
// fault, with that call as the reproducer.
void start_watchdog(double seconds) {
    std::thread([seconds] {
        unsigned long long seen = g_progress.load();
        auto last = std::chrono::steady_clock::now();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const unsigned long long now = g_progress.load();
            if (now != seen) {
                seen = now;
                last = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - last >
                       std::chrono::duration<double>(seconds)) {
                report_fault("no return within the time limit");
                std::_Exit(1);
            }
        }
    }).detach();
}

}  // namespace

int run_differential(const std::string& library, const std::string& other, unsigned long long seed,
                     unsigned long long calls, unsigned full_every, double timeout,
                     const std::string& reproducer_path) {
    Side a, b;
    std::string error;
    if (!open_side(a, library, error) || !open_side(b, other, error)) {
        std::fprintf(stderr, "d5813-conform: cannot load: %s\n", error.c_str());
        return 1;
    }
    auto emit = [&](const std::string& program) {
        if (reproducer_path.empty()) {
            std::printf("\nreproducer:\n%s", program.c_str());
            return;
        }
        std::FILE* f = std::fopen(reproducer_path.c_str(), "wb");
        if (f) {
            std::fputs(program.c_str(), f);
            std::fclose(f);
            std::printf("reproducer: %s\n", reproducer_path.c_str());
        }
    };
    if (a.api.d_ini_commem == b.api.d_ini_commem) {
        std::fprintf(stderr,
                     "d5813-conform: %s and %s load as one module; give two different files\n",
                     library.c_str(), other.c_str());
        return 2;
    }
    std::printf("d5813-conform: %s against %s\n", library.c_str(), other.c_str());
    std::string check;
    const std::string exports = compare_exports(a, b, check);
    if (!exports.empty()) {
        std::printf("divergence in the export tables: %s\n", exports.c_str());
        emit(export_reproducer(library, other, exports, check));
        return 1;
    }
    g_library = library;
    g_other = other;
    g_reproducer = reproducer_path;
    catch_faults();
    start_watchdog(timeout);
    std::vector<int> callable;
    for (int i = 0; i < kExportCount; ++i) {
        if (kExports[i].present(a.api) && kExports[i].present(b.api)) callable.push_back(i);
    }
    Rng g{seed};
    std::vector<Step> steps;
    steps.reserve(static_cast<std::size_t>(calls));
    for (unsigned long long i = 0; i < calls; ++i) steps.push_back(gen_step(g, callable));
    std::string what;
    const auto t0 = std::chrono::steady_clock::now();
    const std::size_t at = replay(a, b, steps, static_cast<int>(full_every), what);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::size_t done = std::min(at + 1, steps.size());
    std::printf("seed %llu: %zu calls in %.3f s (%.0f calls/s)\n", seed, done, seconds,
                static_cast<double>(done) / seconds);
    if (at == steps.size()) {
        std::printf("result: the libraries agree on every call\n");
        return 0;
    }
    std::vector<Step> first(steps.begin(), steps.begin() + static_cast<long>(at) + 1);
    std::printf("divergence after call %zu: %s\n", at + 1, what.c_str());
    std::vector<Step> minimal = shrink(a, b, first, what);
    std::printf("minimal sequence, %zu steps:\n", minimal.size());
    for (const Step& s : minimal) std::printf("  %s\n", step_text(s).c_str());
    std::printf("after the last: %s\n", what.c_str());
    emit(reproducer(minimal, library, other, what));
    return 1;
}

}  // namespace d5813_conform
