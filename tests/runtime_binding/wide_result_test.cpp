// A host that declares 16-bit results as 32-bit integers (Visual Basic Long,
// Delphi Integer, P/Invoke int) reads the whole return register. Every export
// with a 16-bit result, taken from the catalogue's export list, is bound by
// name as returning int32_t: the 32 bits must be the 16-bit result with its
// sign, both for negative results and for writes whose argument has high
// bits set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "catalogue/api.h"
#include "data5813.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using namespace d5813_conform;  // the list's type names

void* open_library() {
#if defined(_WIN32)
    return reinterpret_cast<void*>(LoadLibraryA("DATA5813.dll"));
#else
    return dlopen(D5813_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
#endif
}

void* bind(void* library, const char* c_name, const char* export_name) {
#if defined(_WIN32) && !defined(_WIN64)  // x64 exports the C names
    (void)c_name;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), export_name));
#elif defined(_WIN32)
    (void)export_name;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), c_name));
#else
    (void)export_name;
    return dlsym(library, c_name);
#endif
}

// The caller's memory behind every pointer argument: big enough for
// graph_data's 451 doubles, and aligned for all of them.
alignas(16) unsigned char g_scratch[451 * 8];

template <typename P>
P argument(int32_t value) {
    if constexpr (std::is_pointer_v<P>) {
        return reinterpret_cast<P>(g_scratch);
    } else {
        return value;
    }
}

// A call with the given 32-bit argument places, through a pointer whose
// result is declared int32_t: the whole register.
template <typename Signature>
struct Caller;
template <typename... P>
struct Caller<void(P...)> {
    static constexpr std::size_t kArity = sizeof...(P);
    static constexpr bool kIntegersOnly = (std::is_same_v<P, i32> && ...);

    static int32_t call(void* fn, const int32_t* args) {
        return call(fn, args, std::index_sequence_for<P...>{});
    }
    template <std::size_t... I>
    static int32_t call(void* fn, [[maybe_unused]] const int32_t* args, std::index_sequence<I...>) {
        using Wide = int32_t(D5813_CONFORM_CALL*)(P...);
        return reinterpret_cast<Wide>(fn)(argument<P>(args[I])...);
    }
};

struct Export16 {
    const char* name;
    void* fn;
    std::size_t arity;
    bool integers_only;
    int32_t (*call)(void*, const int32_t*);
};

// The 16-bit exports of the list, bound in the library.
std::vector<Export16> bind_16bit_exports(void* library) {
    std::vector<Export16> found;
#define D5813_WIDE_ROW(ordinal, key, export_name, c_name, function, family, result, params, named, \
                       forward, arguments, bytes)                                                  \
    if constexpr (std::is_same_v<result, int16_t>) {                                               \
        using C = Caller<void params>;                                                             \
        found.push_back(                                                                           \
            {#key, bind(library, #c_name, export_name), C::kArity, C::kIntegersOnly, &C::call});   \
    }
    D5813_EXPORTS(D5813_WIDE_ROW)
#undef D5813_WIDE_ROW
    return found;
}

class WideResult : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = open_library();
        ASSERT_NE(library_, nullptr);
        exports_ = bind_16bit_exports(library_);
        for (const Export16& e : exports_) ASSERT_NE(e.fn, nullptr) << e.name;
        set_addr_ = reinterpret_cast<SetAddr>(bind(library_, "d_SetAddr5813", "_d_SetAddr5813@16"));
        mix_table_ =
            reinterpret_cast<MixTable>(bind(library_, "d_mixeventtable", "_d_mixeventnum@0"));
        ASSERT_TRUE(set_addr_ && mix_table_);
    }
    void TearDown() override {
        for (int s = 0; s < 4; ++s) set_addr_(s, nullptr, nullptr, nullptr);
        std::memset(mix_table_(), 0, sizeof(d5813_mix_table));
        // Whatever the writes left in the common block: back to load-time values.
        for (const char* name :
             {"d2_tunit", "d2_dw_current", "d2_view_mode", "dg_cdSelectGraph", "dg_saSelectGraph",
              "dg_cdSelectAprox", "dg_cdSelectWavelenNo", "dg_cdCursolPositionP"}) {
            const int32_t zero_write[2] = {0, 1};
            if (const Export16* e = find(name)) e->call(e->fn, zero_write);
        }
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(library_));
#else
        dlclose(library_);
#endif
    }
    const Export16* find(const char* name) const {
        for (const Export16& e : exports_) {
            if (std::strcmp(e.name, name) == 0) return &e;
        }
        return nullptr;
    }

    using SetAddr = void*(D5813_CONFORM_CALL*)(int32_t, void*, void*, void*);
    using MixTable = void*(D5813_CONFORM_CALL*)();
    void* library_ = nullptr;
    std::vector<Export16> exports_;
    SetAddr set_addr_ = nullptr;
    MixTable mix_table_ = nullptr;
};

bool sign_extended(int32_t full) { return full == static_cast<int16_t>(full); }

TEST_F(WideResult, EveryExportWithA16BitResultIsSignExtended) {
    EXPECT_GE(exports_.size(), 30u);

    // Every 16-bit field reads negative: records of 0xfd bytes (-515), mix
    // entry 0 and the count -3, the common block's fields written -3 (and a
    // cursor at 1290 nm, axis position -12).
    static unsigned char records[2][D5813_RECORD_MIN_SIZE + 2];
    std::memset(records, 0xfd, sizeof records);
    for (int s = 0; s < 2; ++s) set_addr_(s, records[s], nullptr, nullptr);
    auto* mix = static_cast<d5813_mix_table*>(mix_table_());
    mix->mix_count = -3;
    mix->entry[0] = {-3, -3, -3};
    for (const char* name : {"d2_tunit", "d2_dw_current", "d2_view_mode", "dg_cdSelectGraph",
                             "dg_saSelectGraph", "dg_cdSelectAprox", "dg_cdSelectWavelenNo"}) {
        const int32_t write[2] = {-3, 1};
        const Export16* e = find(name);
        ASSERT_NE(e, nullptr) << name;
        e->call(e->fn, write);
    }
    const int32_t cursor[2] = {-12, 1};
    find("dg_cdCursolPositionP")->call(find("dg_cdCursolPositionP")->fn, cursor);

    // Reads: slot 0, index 0 and read flags in their low 16 bits, with high
    // bits set; a range above every table entry, so the lookups give -1.
    const int32_t reads[3] = {0x7fff0000, 0x7fff0000, 0x7fff0000};
    std::size_t negative = 0;
    std::string zero;
    for (const Export16& e : exports_) {
        const int32_t full = e.call(e.fn, reads);
        EXPECT_TRUE(sign_extended(full)) << e.name << " read: 0x" << std::hex << full;
        EXPECT_LE(full, 0) << e.name << " read";
        if (full == 0) zero += std::string(" ") + e.name;
        if (full < 0) ++negative;
    }
    // All but d_ini_commem and d2_autodata, which always return 0.
    EXPECT_EQ(negative, exports_.size() - 2) << "reading 0:" << zero;

    // Writes, where the result is an argument's low 16 bits: (slot, value,
    // set) returns the slot's, 1 from 0x7fff0001; (value, set) the set
    // flag's (1 from 0x70000001), or the selection or position written
    // (-32765 from 0x7fff8003).
    const int32_t writes3[3] = {0x7fff0001, 0x7ffffffd, 0x70000001};
    const int32_t writes2[2] = {0x7fff8003, 0x70000001};
    for (const Export16& e : exports_) {
        if (!e.integers_only || e.arity < 2) continue;
        const int32_t full = e.call(e.fn, e.arity == 3 ? writes3 : writes2);
        EXPECT_TRUE(sign_extended(full)) << e.name << " write: 0x" << std::hex << full;
        EXPECT_TRUE(full == 1 || full == -32765) << e.name << " write: " << full;
    }
}

}  // namespace
