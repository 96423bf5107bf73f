// Binds the library the way a host does: loads it at run time and resolves
// every export of the module-definition file by name (and on Windows by
// ordinal too), then calls a few through plain function pointers whose
// argument places are all 32 bits wide, as an instrument host declares them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "d5813/export_rows.h"
#include "data5813.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using ExportRow = d5813_table::Row;
constexpr const auto& kExports = d5813_table::kRows;

class Library {
public:
    Library() {
#if defined(_WIN32)
        handle_ = LoadLibraryA("DATA5813.dll");
#else
        handle_ = dlopen(D5813_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
#endif
    }
    ~Library() {
#if defined(_WIN32)
        if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
#else
        if (handle_) dlclose(handle_);
#endif
    }
    bool loaded() const { return handle_ != nullptr; }

    // The address a host binds to the row's name: decorated on 32-bit
    // Windows, the C name on x64 and ELF.
    void* by_name(const ExportRow& row) const {
#if defined(_WIN64)
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), row.c_name));
#elif defined(_WIN32)
        return reinterpret_cast<void*>(
            GetProcAddress(static_cast<HMODULE>(handle_), row.export_name));
#else
        return dlsym(handle_, row.c_name);
#endif
    }

    void* by_ordinal(const ExportRow& row) const {
#if defined(_WIN32)
        return reinterpret_cast<void*>(
            GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(row.ordinal)));
#else
        return by_name(row);  // ELF has no ordinals
#endif
    }

    template <typename Fn>
    Fn get(const char* export_name) const {
        for (const ExportRow& row : kExports) {
            if (std::strcmp(row.export_name, export_name) == 0)
                return reinterpret_cast<Fn>(by_name(row));
        }
        return nullptr;
    }

private:
    void* handle_ = nullptr;
};

const ExportRow& row_of(const char* export_name) {
    for (const ExportRow& row : kExports) {
        if (std::strcmp(row.export_name, export_name) == 0) return row;
    }
    static const ExportRow none{"", "", 0, 0, "", "", "", ""};
    return none;
}

TEST(Binding, EveryExportResolvesByNameAndByOrdinal) {
    Library lib;
    ASSERT_TRUE(lib.loaded());
    EXPECT_EQ(std::size(kExports), static_cast<std::size_t>(D5813_EXPORT_COUNT));
    for (const ExportRow& row : kExports) {
        void* named = lib.by_name(row);
        EXPECT_NE(named, nullptr) << row.export_name;
        EXPECT_EQ(lib.by_ordinal(row), named) << row.export_name << " @" << row.ordinal;
    }
}

TEST(Binding, SecondNamesAreTheSameFunction) {
    Library lib;
    ASSERT_TRUE(lib.loaded());
    const char* twins[][2] = {{"_dg_saCursolPositionW@12", "_dg_cdCursolPositionW@12"},
                              {"_dg_saCursolPositionP@8", "_dg_cdCursolPositionP@8"},
                              {"_dg_saMaxMin@12", "_dg_cdMaxMin@12"}};
    for (const auto& twin : twins) {
        EXPECT_NE(lib.by_name(row_of(twin[0])), nullptr) << twin[0];
        EXPECT_EQ(lib.by_name(row_of(twin[0])), lib.by_name(row_of(twin[1]))) << twin[0];
    }
    // The two d_mixeventnum are different functions; the argument-less one
    // is exported under its C name too.
    EXPECT_NE(lib.by_name(row_of("_d_mixeventnum@0")), lib.by_name(row_of("_d_mixeventnum@4")));
    EXPECT_NE(lib.by_name(row_of("_d_mixeventtable@0")), nullptr);
    EXPECT_EQ(lib.by_name(row_of("_d_mixeventtable@0")), lib.by_name(row_of("_d_mixeventnum@0")));
}

TEST(Binding, VersionOfTheLoadedLibraryIsTheHeaders) {
    Library lib;
    ASSERT_TRUE(lib.loaded());
    using Version = int32_t(D5813_CALL*)();
    auto version = lib.get<Version>("_d5813_version@0");
    ASSERT_TRUE(version);
    EXPECT_EQ(version(), DATA5813_VERSION);
    EXPECT_EQ(version(), DATA5813_VERSION_MAJOR * 10000 + DATA5813_VERSION_MINOR * 100 +
                             DATA5813_VERSION_PATCH);
}

// Every argument in a 32-bit place, as the host pushes it.
using SetAddr = void*(D5813_CALL*)(int32_t, void*, void*, void*);
using Access32 = int32_t(D5813_CALL*)(int32_t, int32_t, int32_t);
using Access16 = int16_t(D5813_CALL*)(int32_t, int32_t, int32_t);
using SlotAddress = void*(D5813_CALL*)(int32_t);
using Distance = double(D5813_CALL*)(int32_t, int32_t);
using ToPosition = int32_t(D5813_CALL*)(double);
using Cursor = double(D5813_CALL*)(double, int32_t);

TEST(Binding, CallsThroughHostFunctionPointers) {
    Library lib;
    ASSERT_TRUE(lib.loaded());
    auto set_addr = lib.get<SetAddr>("_d_SetAddr5813@16");
    auto smpres = lib.get<Access32>("_d2_mn_smpres@12");
    auto recall = lib.get<Access16>("_d2_recall@12");
    auto comdata = lib.get<SlotAddress>("_d_comdata@4");
    auto autowork = lib.get<SlotAddress>("_d_autowork@4");
    auto disior = lib.get<Distance>("_d_disior@8");
    auto to_position = lib.get<ToPosition>("_dg_WavelenToPosition@8");
    auto cursor_sa = lib.get<Cursor>("_dg_saCursolPositionW@12");
    auto cursor_cd = lib.get<Cursor>("_dg_cdCursolPositionW@12");
    ASSERT_TRUE(set_addr && smpres && recall && comdata && autowork && disior && to_position &&
                cursor_sa && cursor_cd);

    auto records = std::make_unique<d5813_trace_record[]>(4);
    for (int32_t s = 0; s < 4; ++s) {
        EXPECT_EQ(set_addr(s, &records[s], nullptr, nullptr), &records[s]);
    }
    EXPECT_EQ(comdata(65538), &records[2]);

    // A read, and a write whose result is the whole slot place.
    records[1].mn_smpres = 250;
    EXPECT_EQ(smpres(1, 0, 0), 250);
    EXPECT_EQ(smpres(65537, 300, 1), 65537);
    EXPECT_EQ(records[1].mn_smpres, 300);
    EXPECT_EQ(recall(3, 0x12345, 0x10001), 3);
    EXPECT_EQ(records[3].recall, 0x2345);

    // A broadcast through a linked record.
    records[2].linked_cond = 1;
    EXPECT_EQ(smpres(2, 500, 1), 2);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(records[s].mn_smpres, 500) << s;

    // Reals by value in 8-byte places, and back.
    records[0].ior = 1000000;
    EXPECT_EQ(disior(0, 1), 1.5);
    EXPECT_EQ(to_position(1550.0), 312);
    EXPECT_EQ(cursor_sa(1383.2, 1), 1383.2);
    EXPECT_EQ(cursor_cd(0.0, 0), 1383.2);
    cursor_cd(0.0, 1);

    auto* area0 = static_cast<unsigned char*>(autowork(0));
    EXPECT_EQ(static_cast<unsigned char*>(autowork(5)) - area0, 5 * 1032);
    EXPECT_EQ(autowork(204), nullptr);

    for (int32_t s = 0; s < 4; ++s) set_addr(s, nullptr, nullptr, nullptr);
}

}  // namespace
