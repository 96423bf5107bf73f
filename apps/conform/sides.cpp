/*
 * Drives a library under test through a table of its exports, so that the same step can be run on
 * several sides and the results compared. built() expands the table once into rows, and a row's
 * call turns (region, offset) arguments into that side's pointers and the result back into an Obs.
 * open_side() must come first, since it binds the library and allocates host memory; reset() then
 * initialises the library, registers the records and finds the areas it hands out. After that
 * apply() runs steps, rewriting addresses left in caller arrays so that they match across sides.
 */
#include "sides.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

#include "catalogue/catalogue.h"
#include "catalogue/host.h"
#include "catalogue/stack_call.h"
#include "data5813.h"

namespace d5813_conform {

using d5813_test::Guard;
using d5813_test::GuardedBlock;

// What the table cannot say: the sizes of the areas the library hands out
// and the export that starts it.
const AreaHint kAreas[kRegions - kArea0] = {
    {"d_mixeventtable", "mixed event table", 2 + D5813_MIX_ENTRY_SIZE* D5813_MIX_CAPACITY},
    {"dg_cdGraphData", "graph_data", D5813_GRAPH_POINTS * 8},
    {"dg_saMatrixData", "sa_matrix", D5813_SA_MATRIX_SIZE},
    {"d_autowork", "search work table", D5813_SEARCH_AREAS* D5813_SEARCH_AREA_WORDS * 4},
};
const char* const kInitExport = "d_ini_commem";

namespace {

constexpr std::size_t kCapaBytes = 1736 + 255 * 4;
// Indexed by region number, so the order has to follow Region: four records, six caller arrays,
// then the capability table.
const char* const kFixedNames[kArea0] = {"record 0", "record 1", "record 2",        "record 3",
                                         "array 0",  "array 1",  "array 2",         "array 3",
                                         "array 4",  "array 5",  "capability table"};

// --- calling an export with a step's arguments ---------------------------------

template <typename T>
T argument(const Side& s, const Arg& a) {
    if constexpr (std::is_pointer_v<T>) {
        if (a.region == kNull) return nullptr;
        if (a.region == kRaw) return reinterpret_cast<T>(static_cast<uintptr_t>(a.v));
        // Each side has its own bases, so one step gives different pointers on two sides: region 6
        // with v 16 is 16 bytes into that side's third caller array.
        return reinterpret_cast<T>(s.base[a.region] + a.v);
    } else if constexpr (std::is_floating_point_v<T>) {
        return from_bits(a.v);
    } else {
        // Going through int64_t keeps the sign, so a v of all one bits arrives as -1 in an int16_t
        // parameter.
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
Obs invoke(const Side& s, const Checked<R, A...>& fn, const Arg* args, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
        fn(argument<A>(s, args[I])...);
        return Obs{};
    } else {
        return observe(s, fn(argument<A>(s, args[I])...));
    }
}

// Every call goes through the thunk that measures the stack around it.
template <typename R, typename... A>
Obs invoke(const Side& s, const Checked<R, A...>& fn, const Arg* args) {
    return invoke(s, fn, args, std::index_sequence_for<A...>{});
}

struct Built {
    std::vector<Export> rows;
    std::string error;
};

// Built on the first call and kept until the process ends, so references to the rows and indexes
// into them stay valid.
const Built& built() {
    static const Built b = [] {
        Built out;
#define D5813_DIFF_EXPORT(ordinal, member, export_name, c_name, function, family, result, types, \
                          named, forward, arguments, bytes)                                      \
    out.rows.push_back({#member, export_name, #c_name, #function, #family, #result,              \
                        D5813_PARAM_TYPES_##member,                                              \
                        params_of(d5813_args::of_##member, d5813_args::texts_of_##member),       \
                        [](const Api& a) { return a.member != nullptr; },                        \
                        [](const Side& s, const Arg* args) {                                     \
                            return invoke(s, checked(export_name, bytes, s.api.member), args);   \
                        }});
        D5813_EXPORTS(D5813_DIFF_EXPORT)
#undef D5813_DIFF_EXPORT
        for (const Export& e : out.rows) {
            // kMaxParams is 10 - 4 = 6, the length of Step::args and of the saved() array. A
            // seventh parameter would be indexed past both, so the table is refused here.
            if (e.params.size() > static_cast<std::size_t>(kMaxParams)) {
                out.error = std::string(e.key) + ": more arguments than the runner has arrays for";
                return out;
            }
        }
        return out;
    }();
    return b;
}

}  // namespace

// Calls an export with every argument zero or null, except cell arguments,
// which get a pointer variable of the host's; the address it hands out.
unsigned char* handed_out(Side& s, int fn) {
    const Export& e = exports()[static_cast<std::size_t>(fn)];
    if (!e.present(s.api)) return nullptr;
    std::array<Arg, kMaxParams> args{};
    void* cell = nullptr;
    int cell_arg = -1;
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        if (e.params[i].pointer()) args[i].region = kNull;
        if (e.params[i].role == Role::cell && cell_arg < 0) {
            cell_arg = static_cast<int>(i);
            // kRaw makes argument() pass the number through unchanged, which here is the address
            // of the local variable.
            args[i].region = kRaw;
            args[i].v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&cell));
        }
    }
    const Obs o = e.call(s, args.data());
    // A cell argument takes precedence over the return value, and gives null if the library left
    // the variable alone.
    if (cell_arg >= 0) return static_cast<unsigned char*>(cell);
    if (o.kind != 3 || o.region == kNull) return nullptr;
    if (o.region == kRaw) return reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(o.v));
    return s.base[o.region] + o.v;
}

// The tests rely on the numeric order of Region, and r must be 0 to kRegions - 1; the negative
// kNull and kRaw have no size and must be sorted out by the caller.
std::size_t region_bytes(int r) {
    if (r < kBuffer0) return kRecordBytes;
    if (r < kCapa) return kBufferBytes;
    if (r == kCapa) return kCapaBytes;
    return kAreas[r - kArea0].bytes;
}

const char* region_name(int r) { return r < kArea0 ? kFixedNames[r] : kAreas[r - kArea0].name; }

bool Export::returns_address() const { return std::strchr(result, '*') != nullptr; }
bool Export::twin() const { return std::strcmp(function, c_name) != 0; }

const std::vector<Export>* exports(std::string& error) {
    error = built().error;
    return error.empty() ? &built().rows : nullptr;
}
// Gives the rows without looking at the error, so the checking overload belongs before the first
// use.
const std::vector<Export>& exports() { return built().rows; }

int find_export_index(const char* key) {
    const std::vector<Export>& all = exports();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (std::strcmp(all[i].key, key) == 0) return static_cast<int>(i);
    }
    return -1;
}

Obs address_of(const Side& s, const void* p) {
    Obs o;
    o.kind = 3;
    if (!p) {
        o.region = kNull;
        return o;
    }
    const auto* b = static_cast<const unsigned char*>(p);
    o.raw = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
    for (int r = 0; r < kRegions; ++r) {
        // The extra 1 lets a pointer just past the end still belong to the region, so offset 49152
        // counts as inside a caller array. An area that has not been found has a null base and is
        // skipped.
        if (s.base[r] && b >= s.base[r] && b < s.base[r] + region_bytes(r) + 1) {
            o.region = r;
            o.v = static_cast<uint64_t>(b - s.base[r]);
            return o;
        }
    }
    o.region = kRaw;
    o.v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
    return o;
}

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
            std::snprintf(text, sizeof text, "%s + %" PRIu64, region_name(o.region), o.v);
            return text;
    }
}

std::string step_text(const Step& step) {
    char text[96];
    if (step.fn < 0) {
        std::snprintf(text, sizeof text, "%s + %u: host writes %d bytes of 0x%x",
                      region_name(step.region), step.offset, step.bytes, step.value);
        return text;
    }
    const Export& e = exports()[static_cast<std::size_t>(step.fn)];
    std::string out = std::string(e.key) + "(";
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        const Arg& a = step.args[i];
        if (i) out += ", ";
        // Reals are tested first because their bits sit in v, by default with the region kRaw, and
        // would otherwise be printed as an integer.
        if (e.params[i].is_real()) {
            out += format_real(from_bits(a.v));
        } else if (a.region == kNull) {
            out += "null";
        } else if (a.region >= 0) {
            std::snprintf(text, sizeof text, "%s + %" PRIu64, region_name(a.region), a.v);
            out += text;
        } else {
            std::snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(a.v));
            out += text;
        }
    }
    return out + ")";
}

bool open_side(Side& s, const std::string& path, std::string& error) {
    if (!s.library.open(path, true)) {
        error = s.library.error();
        return false;
    }
    bind(s.library, s.api);
    // Only regions up to kCapa are host memory; the bases of the areas stay null until reset()
    // asks the library for them.
    for (int r = 0; r <= kCapa; ++r) {
        const Guard guard = r < kBuffer0 && r % 2 == 1 ? Guard::before : Guard::after;
        s.owned[r] = std::make_unique<GuardedBlock>(region_bytes(r), guard);
        s.base[r] = static_cast<unsigned char*>(s.owned[r]->data());
    }
    return true;
}

bool registration_args(const Export& e, int region, std::array<Arg, kMaxParams>& args) {
    int record = -1, slot = -1;
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        if (e.params[i].role == Role::record) record = static_cast<int>(i);
        if (e.params[i].role == Role::slot) slot = static_cast<int>(i);
    }
    if (record < 0 || slot < 0) return false;
    args = {};
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        if (e.params[i].pointer()) args[i].region = kNull;
    }
    args[static_cast<std::size_t>(slot)].v = static_cast<uint64_t>(region - kRecord0);
    // Set after the loop above, which has just made this pointer null; v stays 0, the start of the
    // record.
    args[static_cast<std::size_t>(record)].region = region;
    return true;
}

// The settings the host puts back at each reset, as the catalogue's
// reset_settings() does: calls with the flag 1, every other integer and real
// 0, arrays in zeroed caller buffers, the capability table null. Steps, so
// that a reproducer makes exactly these calls.
const std::vector<Step>& settings_steps() {
    static const std::vector<Step> steps = [] {
        const char* const keys[] = {
            "d_SetCapaAddr5813",    "d2_view_mode",     "d2_dw_current",    "d2_tunit",
            "dg_cdSelectGraph",     "dg_saSelectGraph", "dg_cdSelectAprox", "dg_cdSelectWavelenNo",
            "dg_cdCursolPositionW", "dg_cdMaxMin",      "dg_cdGetDelay",    "dg_cdWdmZeroBun",
            "dg_cdWdmSouBun"};
        std::vector<Step> out;
        for (const char* key : keys) {
            const int fn = find_export_index(key);
            if (fn < 0) continue;
            const Export& e = exports()[static_cast<std::size_t>(fn)];
            Step step;
            step.fn = fn;
            for (std::size_t i = 0; i < e.params.size(); ++i) {
                const Param& p = e.params[i];
                Arg& a = step.args[i];
                if (p.role == Role::capa) {
                    a.region = kNull;
                } else if (p.pointer()) {
                    // Parameter i gets caller array i, so no two pointers share a buffer; i is
                    // below 6, which keeps the region under kCapa.
                    a.region = kBuffer0 + static_cast<int>(i);
                } else {
                    a.v = p.role == Role::set || p.role == Role::gset ? 1 : 0;
                }
            }
            out.push_back(step);
        }
        return out;
    }();
    return steps;
}

// Needs open_side() to have succeeded, because the memory cleared here is allocated there. The
// order counts: initialise, register the records, put the settings back, and only then find and
// clear the areas, so that what those calls wrote into them is gone too.
void reset(Side& s) {
    const std::vector<Export>& all = exports();
    for (int r = 0; r <= kCapa; ++r) std::memset(s.base[r], 0, region_bytes(r));
    // Addresses from an earlier pass are dropped first, so address_of() cannot match a result
    // against an area that may have moved.
    for (int r = kArea0; r < kRegions; ++r) s.base[r] = nullptr;
    const int init = find_export_index(kInitExport);
    if (init >= 0) handed_out(s, init);
    // The records registered through the export that takes a record.
    for (std::size_t fn = 0; fn < all.size(); ++fn) {
        const Export& e = all[fn];
        if (!e.present(s.api)) continue;
        for (int r = kRecord0; r < kBuffer0; ++r) {
            std::array<Arg, kMaxParams> args{};
            // A refusal depends on the export's roles and not on the region, so the other records
            // need not be tried.
            if (!registration_args(e, r, args)) break;
            e.call(s, args.data());
        }
    }
    for (const Step& step : settings_steps()) {
        if (exports()[static_cast<std::size_t>(step.fn)].present(s.api)) apply(s, step);
    }
    for (int r = kArea0; r < kRegions; ++r) {
        const int fn = find_export_index(kAreas[r - kArea0].key);
        if (fn >= 0) s.base[r] = handed_out(s, fn);
        if (s.base[r]) std::memset(s.base[r], 0, region_bytes(r));
    }
}

std::size_t written_elements(const Export& e, const Step& step, std::size_t param) {
    const Param& p = e.params[param];
    const Arg& a = step.args[param];
    // Only caller arrays count, and a zero element size is turned away before it can become a
    // divisor.
    if (a.region < kBuffer0 || a.region >= kCapa || p.element_bytes == 0) return 0;
    std::size_t n = p.elements;
    if (p.count_arg >= 0) {
        // The count is read as a signed 32-bit value, so a negative one means no elements rather
        // than a huge number.
        const auto count = static_cast<int32_t>(step.args[static_cast<std::size_t>(p.count_arg)].v);
        n = count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    // Whole elements left after the offset, which must not exceed the region size. With 8-byte
    // elements at offset 49136 there is room for (49152 - 49136) / 8 = 2, so a count of 5 gives 2.
    const std::size_t room = (region_bytes(a.region) - a.v) / p.element_bytes;
    return n < room ? n : room;
}

std::size_t address_elements(const Export& e, const Step& step, std::size_t param) {
    const Param& p = e.params[param];
    const Arg& a = step.args[param];
    if (a.region < kBuffer0 || a.region >= kCapa) return 0;
    if (p.role == Role::cell) return 1;
    if (p.role == Role::array && p.element_is_address) return written_elements(e, step, param);
    return 0;
}

namespace {

// The caller's address arrays as they were before the call.
std::array<std::vector<unsigned char>, kMaxParams>& saved() {
    // Shared by all sides and overwritten by later steps, so it is meaningful only between the
    // save and the rewrite inside one apply() call.
    static std::array<std::vector<unsigned char>, kMaxParams> s;
    return s;
}

void save_address_arrays(const Side& s, const Export& e, const Step& step) {
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        const std::size_t n = address_elements(e, step, i) * sizeof(void*);
        if (n == 0) continue;
        const unsigned char* at = s.base[step.args[i].region] + step.args[i].v;
        saved()[i].assign(at, at + n);
    }
}

// Addresses the library wrote into caller arrays (cell arguments and arrays
// of addresses), as (region, offset) in a value of the same width, so the
// sides compare and later calls read the same bytes on both. Elements the
// call left alone keep the caller's bytes: read as addresses, they could
// fall into one side's regions and not the other's.
void canonical_addresses(const Side& s, const Export& e, const Step& step) {
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        const std::size_t count = address_elements(e, step, i);
        if (count == 0) continue;
        unsigned char* at = s.base[step.args[i].region] + step.args[i].v;
        const unsigned char* before = saved()[i].data();
        for (std::size_t k = 0; k < count; ++k, at += sizeof(void*), before += sizeof(void*)) {
            if (std::memcmp(at, before, sizeof(void*)) == 0) continue;
            void* ptr;
            std::memcpy(&ptr, at, sizeof ptr);
            const Obs o = address_of(s, ptr);
            // Null and addresses outside the regions have negative region numbers and keep the
            // bytes the library wrote.
            if (o.region < 0) continue;
            // The top four bits are E, the region starts at bit 20 and the offset lies below it,
            // so offsets must stay under 1048576. With 64-bit pointers, region 12 at offset 0x18
            // becomes 0xE000000000C00018.
            const uintptr_t canonical = (uintptr_t{0xE} << (8 * sizeof(void*) - 4)) |
                                        (static_cast<uintptr_t>(o.region) << 20) |
                                        static_cast<uintptr_t>(o.v);
            std::memcpy(at, &canonical, sizeof canonical);
        }
    }
}

}  // namespace

// For a call, the address arrays are saved before it and rewritten after it, when old and new
// bytes can be compared. The returned Obs needs no rewriting, as the row's call has already
// reduced an address to region and offset.
Obs apply(Side& s, const Step& step) {
    if (step.fn >= 0) {
        const Export& e = exports()[static_cast<std::size_t>(step.fn)];
        save_address_arrays(s, e, step);
        const Obs o = e.call(s, step.args.data());
        canonical_addresses(s, e, step);
        return o;
    }
    // A host write into an area this side did not find is skipped. The step has to keep offset
    // plus bytes within the region, and bytes within the 4 that value holds.
    if (unsigned char* base = s.base[step.region]) {
        std::memcpy(base + step.offset, &step.value, static_cast<std::size_t>(step.bytes));
    }
    return Obs{};
}

}  // namespace d5813_conform
