// The capture library over the real one, bound at run time as a host binds
// it: every call gives the host what the real library gives, and the
// capture holds every call in order with exactly the bytes the host and the
// library wrote.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capture_file.h"
#include "d5813/export_rows.h"
#include "data5813.h"
#include "rows.h"
#include "session.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

using namespace d5813_capture;

[[maybe_unused]] std::string directory_of_program() {
#if defined(_WIN32)
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/") + 1);
#else
    return "";
#endif
}

std::string capture_library() {
#if defined(_WIN32)
    return directory_of_program() + "capture\\DATA5813.dll";
#else
    return D5813_CAPTURE_LIBRARY_FILE;
#endif
}

std::string real_library() {
#if defined(_WIN32)
    return directory_of_program() + "capture-test\\DATA5813.real.dll";
#else
    return D5813_REAL_LIBRARY_FILE;
#endif
}

void set_env(const char* name, const std::string& value) {
#if defined(_WIN32)
    SetEnvironmentVariableA(name, value.c_str());
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

void* open_library(const std::string& path) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
#else
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

template <typename Fn>
Fn bind(void* library, const char* key) {
    for (const auto& row : d5813_table::kRows) {
        if (std::strcmp(row.key, key) != 0) continue;
#if defined(_WIN64)
        // x64: plain names, one row by its ordinal alone; every row has its ordinal.
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(
            GetProcAddress(static_cast<HMODULE>(library),
                           reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(row.ordinal)))));
#elif defined(_WIN32)
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(
            GetProcAddress(static_cast<HMODULE>(library), row.export_name)));
#else
        return reinterpret_cast<Fn>(dlsym(library, row.c_name));
#endif
    }
    return nullptr;
}

// The functions of one library, by the header's types.
struct Api {
    explicit Api(void* lib)
        : ini(bind<decltype(&d_ini_commem)>(lib, "d_ini_commem")),
          set_addr(bind<decltype(&d_SetAddr5813)>(lib, "d_SetAddr5813")),
          pulse(bind<decltype(&d2_mcond_pulse)>(lib, "d2_mcond_pulse")),
          recall(bind<int32_t(D5813_CALL*)(int32_t, int32_t, int32_t)>(lib, "d2_recall")),
          comdata(bind<decltype(&d_comdata)>(lib, "d_comdata")),
          eventtbl(bind<decltype(&d_eventtbl)>(lib, "d_eventtbl")),
          cursor(bind<decltype(&dg_cdCursolPositionW)>(lib, "dg_cdCursolPositionW")),
          disior(bind<decltype(&d_disior)>(lib, "d_disior")),
          distbun(bind<decltype(&d2_distbun)>(lib, "d2_distbun")),
          autowork(bind<decltype(&d_autowork)>(lib, "d_autowork")),
          searcopy(bind<decltype(&d_SearworkCopy5813)>(lib, "d_SearworkCopy5813")),
          graph_data(bind<decltype(&dg_cdGraphData)>(lib, "dg_cdGraphData")),
          get_events(bind<decltype(&dg_GetEventTable)>(lib, "dg_GetEventTable")),
          dw_current(bind<decltype(&d2_dw_current)>(lib, "d2_dw_current")),
          spectral(bind<decltype(&dg_saGetSpectralAtt)>(lib, "dg_saGetSpectralAtt")),
          copies(bind<decltype(&dg_GetEventTable2)>(lib, "dg_GetEventTable2")),
          autodata(bind<decltype(&d2_autodata)>(lib, "d2_autodata")),
          mix(bind<decltype(&d_mixeventtable)>(lib, "d_mixeventtable")) {}
    decltype(&d_ini_commem) ini;
    decltype(&d_SetAddr5813) set_addr;
    decltype(&d2_mcond_pulse) pulse;
    int32_t(D5813_CALL* recall)(int32_t, int32_t, int32_t);  // the whole return register
    decltype(&d_comdata) comdata;
    decltype(&d_eventtbl) eventtbl;
    decltype(&dg_cdCursolPositionW) cursor;
    decltype(&d_disior) disior;
    decltype(&d2_distbun) distbun;
    decltype(&d_autowork) autowork;
    decltype(&d_SearworkCopy5813) searcopy;
    decltype(&dg_cdGraphData) graph_data;
    decltype(&dg_GetEventTable) get_events;
    decltype(&d2_dw_current) dw_current;
    decltype(&dg_saGetSpectralAtt) spectral;
    decltype(&dg_GetEventTable2) copies;
    decltype(&d2_autodata) autodata;
    decltype(&d_mixeventtable) mix;
};

uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

template <typename T>
void put(std::vector<uint8_t>& record, std::size_t offset, T v) {
    std::memcpy(record.data() + offset, &v, sizeof v);
}

const RowInfo& row(const char* key) {
    const RowInfo* r = row_named(key);
    EXPECT_NE(r, nullptr) << key;
    return *r;
}

// The calls of one export, in order.
std::vector<const Call*> calls_of(const Capture& cap, const char* key) {
    std::vector<const Call*> out;
    for (const Call& c : cap.calls) {
        if (c.ordinal == row(key).ordinal) out.push_back(&c);
    }
    return out;
}

struct Session {
    void* library = nullptr;  // the capture library
    std::string file;
    std::array<std::vector<uint8_t>, 4> records;
    std::vector<uint8_t> log = std::vector<uint8_t>(64), lin = std::vector<uint8_t>(64);
    Capture capture;
    // What the host got.
    int32_t recall_result = 0;
    void* eventtbl_result = nullptr;
    uint64_t cursor_bits = 0, disior_bits = 0, direct_cursor_bits = 0, direct_disior_bits = 0;
    std::array<int32_t, 3> distbun{}, direct_distbun{};
    std::array<void*, 2> entries{};
    std::array<int16_t, 2> numbers{};
    std::array<int32_t, 2> wavelens{};
    std::array<int16_t, 5> five{};
};

Session run_session() {
    Session s;
    const std::string file =
#if defined(_WIN32)
        directory_of_program() + "capture-test\\session.d5813cap";
#else
        std::string(D5813_CAPTURE_TEST_DIR) + "/session.d5813cap";
#endif
    std::remove(file.c_str());
    set_env("D5813_REAL", real_library());
    set_env("D5813_CAPTURE", file);
    void* capture = open_library(capture_library());
    void* real = open_library(real_library());
    EXPECT_NE(capture, nullptr);
    EXPECT_NE(real, nullptr);
    if (!capture || !real) return s;
    s.library = capture;
    s.file = file;
    const Api api(capture);
    const Api direct(real);

    api.ini();
    for (int i = 0; i < 4; ++i) {
        s.records[i].assign(D5813_RECORD_MIN_SIZE + 2, 0);
        put<int32_t>(s.records[i], 26720, 1468200 + i);  // ior, before registration: the image
        api.set_addr(i, s.records[i].data(), s.log.data(), s.lin.data());
    }
    // The host links record 0 and writes its first and last bytes.
    put<int16_t>(s.records[0], 26714, 1);
    s.records[0][0] = 0x5a;
    s.records[0][D5813_RECORD_MIN_SIZE - 1] = 0xa5;
    api.pulse(0, 77, D5813_WRITE);                     // broadcast into all four
    s.recall_result = api.recall(2, -3, D5813_WRITE);  // the slot
    s.recall_result = api.recall(2, 0, D5813_READ);    // -3 in the whole register
    s.eventtbl_result = api.eventtbl(1);
    // A subnormal cursor comes back bit for bit, through both libraries.
    const double tiny = std::bit_cast<double>(uint64_t{0x000000000000abcd});
    s.cursor_bits = bits(api.cursor(tiny, 1));
    s.direct_cursor_bits = bits(direct.cursor(tiny, 0));
    s.disior_bits = bits(api.disior(3, 123456789));
    s.direct_disior_bits = bits(direct.disior(3, 123456789));
    put<int32_t>(s.records[0], 1000, 250);  // mn_smpres of the current slot
    s.distbun.fill(-1);
    s.direct_distbun.fill(-1);
    api.distbun(1000000, 10000, s.distbun.data());
    direct.distbun(1000000, 10000, s.direct_distbun.data());
    // A search work area the host fills, copied by the library.
    auto* area = static_cast<int32_t*>(api.autowork(5));
    if (area) area[257] = 0x01020304;
    api.searcopy(6, 5);
    double* graph = nullptr;
    api.graph_data(&graph);
    if (graph) graph[450] = 2.5;
    // Event entries of the current trace, addresses and numbers.
    put<int16_t>(s.records[3], 1176, 1);
    put<int16_t>(s.records[3], 1328, 2);
    api.dw_current(3, D5813_WRITE);
    s.numbers = {-7, -7};
    api.get_events(D5813_EXTRACT_TRACE, 0, 2, s.entries.data(), s.numbers.data(),
                   s.wavelens.data());
    // Counts beyond the caller's arrays: only the elements the library can
    // reach are read (entries 165 and 166; entries 1 and 2 of start -3).
    std::vector<uint8_t> two(2 * D5813_EVENT_ENTRY_SIZE);
    std::array<int16_t, 5> five{};
    api.copies(D5813_EXTRACT_TRACE, 164, INT32_MAX, two.data(), nullptr, nullptr);
    api.copies(D5813_EXTRACT_TRACE, -3, 5, nullptr, five.data(), nullptr);
    s.five = five;
    // Calls from two more threads keep their order and their thread.
    std::thread a([&] {
        for (int i = 0; i < 20; ++i) api.comdata(1);
    });
    std::thread b([&] {
        for (int i = 0; i < 20; ++i) api.comdata(2);
    });
    a.join();
    b.join();
    // Unregistering slot 2 forgets its record; its memory may go.
    api.set_addr(2, nullptr, nullptr, nullptr);
    s.records[2].assign(16, 0xff);
    s.records[2].shrink_to_fit();
    // A slot without a record: the library leaves the buffer alone, so does the capture.
    api.autodata(2, reinterpret_cast<void*>(uintptr_t{16}), D5813_WRITE);
    api.comdata(0);
    s.capture = read_capture(file);
    return s;
}

const Session& session() {
    static const Session s = run_session();
    return s;
}

TEST(CaptureLibrary, GivesTheHostWhatTheRealLibraryGives) {
    const Session& s = session();
    EXPECT_EQ(s.recall_result, -3);
    EXPECT_EQ(s.eventtbl_result, s.records[1].data() + 1176);
    EXPECT_EQ(s.cursor_bits, s.direct_cursor_bits);
    EXPECT_EQ(s.cursor_bits, uint64_t{0x000000000000abcd});
    EXPECT_EQ(s.disior_bits, s.direct_disior_bits);
    EXPECT_EQ(s.distbun, s.direct_distbun);
    EXPECT_EQ(s.entries[0], s.records[3].data() + 1176);
    EXPECT_EQ(s.entries[1], s.records[3].data() + 1328);
    EXPECT_EQ(s.numbers[0], 1);
    EXPECT_EQ(s.numbers[1], 2);
}

TEST(CaptureLibrary, HeaderNamesTheRealLibraryAndTheTable) {
    const Header& h = session().capture.header;
    EXPECT_EQ(h.version, kFormatVersion);
    EXPECT_EQ(h.word_size, sizeof(void*));
    EXPECT_EQ(h.table_hash, this_table_hash());
    EXPECT_TRUE(h.real_loaded);
    EXPECT_EQ(h.real_path, real_library());
    EXPECT_GT(h.real_size, 0u);
    EXPECT_TRUE(h.has_version);
    EXPECT_EQ(h.real_version, DATA5813_VERSION);
    EXPECT_FALSE(session().capture.torn.has_value());
}

TEST(CaptureLibrary, SequenceIsTheOrderAndEveryCallKeepsItsThread) {
    const Capture& cap = session().capture;
    ASSERT_FALSE(cap.calls.empty());
    for (std::size_t i = 0; i < cap.calls.size(); ++i) EXPECT_EQ(cap.calls[i].sequence, i + 1);
    std::vector<uint32_t> threads;
    for (const Call* c : calls_of(cap, "d_comdata")) {
        if (std::find(threads.begin(), threads.end(), c->thread) == threads.end())
            threads.push_back(c->thread);
    }
    EXPECT_EQ(threads.size(), 3u);  // two threads and the main one
}

TEST(CaptureLibrary, RegistrationImagesTheRecordAndTheLibraryWritesAreExact) {
    const Capture& cap = session().capture;
    // The image of record 0 holds the ior the host stored before registering it.
    ASSERT_GE(cap.images.size(), 4u);
    const Image* first = nullptr;
    for (const Image& im : cap.images) {
        if (im.kind == kRegionRecord && im.index == 0) first = &im;
    }
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->bytes.size(), kRecordBytes);
    int32_t ior;
    std::memcpy(&ior, first->bytes.data() + 26720, 4);
    EXPECT_EQ(ior, 1468200);
    // The broadcast: the four records' mcond_pulse, nothing else.
    const auto pulses = calls_of(cap, "d2_mcond_pulse");
    ASSERT_EQ(pulses.size(), 1u);
    ASSERT_EQ(pulses[0]->library.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const d5813_capture::Run& r = pulses[0]->library[i];
        EXPECT_EQ(r.kind, kRegionRecord);
        EXPECT_EQ(r.index, i);
        EXPECT_EQ(r.offset, 1008u);
        EXPECT_EQ(r.bytes, Bytes{77});  // the bytes that changed, no more
    }
    // The host's writes before it, each byte found where it lies.
    const auto& host = pulses[0]->host;
    ASSERT_EQ(host.size(), 3u);
    EXPECT_EQ(host[0].offset, 0u);
    EXPECT_EQ(host[0].bytes, Bytes{0x5a});
    EXPECT_EQ(host[1].offset, 26714u);
    EXPECT_EQ(host[1].bytes, Bytes{1});
    EXPECT_EQ(host[2].offset, kRecordBytes - 1);
    EXPECT_EQ(host[2].bytes, Bytes{0xa5});
}

TEST(CaptureLibrary, AddressesAreRegionsAndOffsets) {
    const Capture& cap = session().capture;
    const auto tables = calls_of(cap, "d_eventtbl");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->result.ref, (Ref{kRegionRecord, 1, 1176, 0}));
    const auto extracts = calls_of(cap, "dg_GetEventTable");
    ASSERT_EQ(extracts.size(), 1u);
    const Call& x = *extracts[0];
    // The wavelengths the library wrote were those the host left: no entry.
    ASSERT_EQ(x.out.size(), 2u);
    EXPECT_EQ(x.out[0].kind, kArrayPointers);
    ASSERT_EQ(x.out[0].changed.size(), 2u);
    EXPECT_EQ(x.out[0].changed[0].second, (Ref{kRegionRecord, 3, 1176, 0}));
    EXPECT_EQ(x.out[0].changed[1].second, (Ref{kRegionRecord, 3, 1328, 0}));
    // The numbers went in as the host left them and came out as the library wrote them.
    ASSERT_EQ(x.in.size(), 3u);
    EXPECT_EQ(x.in[1].bytes, (Bytes{0xf9, 0xff, 0xf9, 0xff}));
    ASSERT_EQ(x.out[1].runs.size(), 1u);
    EXPECT_EQ(x.out[1].runs[0].second, (Bytes{1, 0, 2, 0}));
    // The graph data cell receives graph_data, the host's write there is seen.
    const auto cells = calls_of(cap, "dg_cdGraphData");
    ASSERT_EQ(cells.size(), 1u);
    ASSERT_EQ(cells[0]->out.size(), 1u);
    ASSERT_EQ(cells[0]->out[0].changed.size(), 1u);
    EXPECT_EQ(cells[0]->out[0].changed[0].second, (Ref{kRegionGraph, 0, 0, 0}));
}

TEST(CaptureLibrary, ArraysAreReadOnlyWhereTheLibraryReaches) {
    const Session& s = session();
    const auto copies = calls_of(s.capture, "dg_GetEventTable2");
    ASSERT_EQ(copies.size(), 2u);
    ASSERT_EQ(copies[0]->in.size(), 1u);
    EXPECT_EQ(copies[0]->in[0].first, 0u);
    EXPECT_EQ(copies[0]->in[0].elements, 2u);
    ASSERT_EQ(copies[1]->in.size(), 1u);
    EXPECT_EQ(copies[1]->in[0].first, 3u);
    EXPECT_EQ(copies[1]->in[0].elements, 2u);
    // Entries 1 and 2 of the current slot (3) have the numbers 1 and 2.
    EXPECT_EQ(s.five, (std::array<int16_t, 5>{0, 0, 0, 1, 2}));
    ASSERT_EQ(copies[1]->out.size(), 1u);
    // The bytes that changed, by their offset from element 0: 1 at 6, 2 at 8.
    ASSERT_EQ(copies[1]->out[0].runs.size(), 2u);
    EXPECT_EQ(copies[1]->out[0].runs[0], (std::pair<uint64_t, Bytes>{6, Bytes{1}}));
    EXPECT_EQ(copies[1]->out[0].runs[1], (std::pair<uint64_t, Bytes>{8, Bytes{2}}));
    const auto autodata = calls_of(s.capture, "d2_autodata");
    ASSERT_EQ(autodata.size(), 1u);
    EXPECT_TRUE(autodata[0]->in.empty());
    EXPECT_EQ(autodata[0]->arguments[1].ref, (Ref{kRegionHost, 0, 0, 16}));
}

TEST(CaptureLibrary, SearchAreasInUseAreFollowed) {
    const Capture& cap = session().capture;
    const auto copies = calls_of(cap, "d_SearworkCopy5813");
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_EQ(copies[0]->host.size(), 1u);  // the host's word in area 5
    EXPECT_EQ(copies[0]->host[0].kind, kRegionSearch);
    EXPECT_EQ(copies[0]->host[0].index, 5u);
    EXPECT_EQ(copies[0]->host[0].offset, 1028u);
    ASSERT_EQ(copies[0]->library.size(), 1u);  // copied into area 6
    EXPECT_EQ(copies[0]->library[0].index, 6u);
    EXPECT_EQ(copies[0]->library[0].bytes, (Bytes{4, 3, 2, 1}));
}

TEST(CaptureLibrary, MemoryOfTheCaptureIsTheMemoryOfTheHost) {
    const Session& s = session();
    const Memory m = memory_at(s.capture, std::nullopt);
    for (int i : {0, 1, 3}) {
        const Bytes* r = m.region(kRegionRecord, static_cast<uint32_t>(i));
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(*r, Bytes(s.records[i].begin(), s.records[i].begin() + kRecordBytes)) << i;
    }
    // Slot 2 was emptied: its record is forgotten, no slot names it.
    EXPECT_EQ(m.region(kRegionRecord, 2), nullptr);
    EXPECT_EQ(m.slot_record[2], -1);
    EXPECT_EQ(m.slot_record[3], 3);
}

// A page the host can use, then one it cannot touch.
class Fence {
public:
    Fence() {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        base_ = static_cast<unsigned char*>(
            VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
#else
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        base_ = static_cast<unsigned char*>(
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base_ + page_, page_, PROT_NONE);
#endif
    }
    ~Fence() {
#if defined(_WIN32)
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, 2 * page_);
#endif
    }
    // The inaccessible page, and the n bytes before it.
    unsigned char* none() const { return base_ + page_; }
    unsigned char* before(std::size_t n) const { return none() - n; }

private:
    std::size_t page_ = 0;
    unsigned char* base_ = nullptr;
};

// The last call of an export in the capture as it stands.
Call last_call(const Session& s, const char* key) {
    const Capture cap = read_capture(s.file);
    const auto calls = calls_of(cap, key);
    return calls.empty() ? Call{} : *calls.back();
}

// An extract whose arguments reach past the caller's memory where the
// library writes nothing: the capture reads no more than the library
// writes (before, it read the elements and the host died).
TEST(CaptureLibrary, ReadsNoElementTheLibrarySkips) {
    const Session& s = session();
    ASSERT_NE(s.library, nullptr);
    const Api api(s.library);
    std::vector<uint8_t> record(D5813_RECORD_MIN_SIZE + 2, 0);
    put<int16_t>(record, 1024 + 152 * 1, 1);  // entry 1: event 1, entry 2: event 2
    put<int16_t>(record, 1024 + 152 * 2, 2);
    api.set_addr(0, record.data(), nullptr, nullptr);
    api.dw_current(0, D5813_WRITE);
    auto* mix = static_cast<d5813_mix_table*>(api.mix());
    ASSERT_NE(mix, nullptr);
    std::memset(mix, 0, sizeof *mix);
    mix->mix_count = 1;
    mix->entry[0] = {0, 1, 7};  // slot 0, event 1, mix number 7
    const Fence fence, numbers_fence;
    const uint32_t i = (1u << 29) + 16;  // 4 * i lies beyond PTRDIFF_MAX on 32-bit builds
    struct Case {
        const char* what;
        bool copies;  // dg_GetEventTable2, else dg_GetEventTable
        int32_t mode, start, count;
        void* entries;
        int16_t* numbers;
        uint32_t elements;  // recorded of the one array: from element 0, or none
    };
    std::vector<Case> cases = {
        // Only mix entry 0 names an event: one element of 32768 is written.
        {"mixed, the count beyond the array", false, D5813_EXTRACT_MIXED, 0, 32768,
         fence.before(sizeof(void*)), nullptr, 1},
        // Entry 2's event has no mix entry: its number is left alone.
        {"trace-mix, a number without its mix entry", true, D5813_EXTRACT_TRACE_MIX, 0, 2, nullptr,
         reinterpret_cast<int16_t*>(numbers_fence.before(2)), 1},
    };
    if (sizeof(void*) == 4) {
        cases.push_back(
            {"mixed, an element whose offset cannot be formed", false, D5813_EXTRACT_MIXED,
             -static_cast<int32_t>(i), static_cast<int32_t>(i + 1),
             reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(fence.none()) - uintptr_t{4} * i),
             nullptr, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t r = c.copies
                              ? api.copies(c.mode, c.start, c.count, c.entries, c.numbers, nullptr)
                              : api.get_events(c.mode, c.start, c.count,
                                               static_cast<void**>(c.entries), c.numbers, nullptr);
        EXPECT_EQ(r, 0);
        const Call call = last_call(s, c.copies ? "dg_GetEventTable2" : "dg_GetEventTable");
        EXPECT_TRUE(call.returned);
        if (c.elements == 0) {
            EXPECT_TRUE(call.in.empty());
            continue;
        }
        ASSERT_EQ(call.in.size(), 1u);
        EXPECT_EQ(call.in[0].first, 0u);
        EXPECT_EQ(call.in[0].elements, c.elements);
    }
    // What the library wrote the host got.
    void* entry = nullptr;
    std::memcpy(&entry, fence.before(sizeof(void*)), sizeof entry);
    EXPECT_EQ(entry, record.data() + 1024 + 152);
    int16_t number;
    std::memcpy(&number, numbers_fence.before(2), 2);
    EXPECT_EQ(number, 7);
    api.set_addr(0, nullptr, nullptr, nullptr);
}

// An output array the host hands in again is recorded as its changes
// since the previous call left it; the reader gives it whole.
TEST(CaptureLibrary, ArraysHandedInAgainAreTheirChanges) {
    const Session& s = session();
    ASSERT_NE(s.library, nullptr);
    const Api api(s.library);
    std::vector<uint8_t> entries(4 * D5813_EVENT_ENTRY_SIZE, 0x11);
    std::array<int16_t, 4> numbers{};
    std::array<int32_t, 4> wavelens{};
    api.dw_current(3, D5813_WRITE);
    for (int k = 0; k < 3; ++k) {
        entries[5] = static_cast<uint8_t>(0x40 + k);  // the host changes one byte between calls
        api.copies(D5813_EXTRACT_TRACE, 0, 4, entries.data(), numbers.data(), wavelens.data());
    }
    const Capture cap = read_capture(s.file);
    std::vector<std::size_t> frames;
    for (const Frame& f : cap.frames) {
        if (f.type == kFrameCall && cap.calls[f.index].ordinal == row("dg_GetEventTable2").ordinal)
            frames.push_back(f.index);
    }
    ASSERT_GE(frames.size(), 3u);
    const std::size_t n = frames.size();
    for (std::size_t k = n - 3; k < n; ++k) {
        const Call& c = cap.calls[frames[k]];
        ASSERT_EQ(c.in.size(), 3u);
        // As the host left it before the call: the library's entries of the
        // previous call, with the host's byte.
        EXPECT_EQ(c.in[0].bytes[5], 0x40 + (k - (n - 3)));
        EXPECT_EQ(c.in[0].bytes.size(), entries.size());
    }
    // The two calls after the first cost their changes, not the 608 bytes.
    const auto bytes_of = [&](std::size_t k) {
        for (const Frame& f : cap.frames) {
            if (f.type == kFrameCall && f.index == frames[k]) return f.bytes;
        }
        return 0u;
    };
    EXPECT_GT(bytes_of(n - 3), 608u);
    EXPECT_LT(bytes_of(n - 1), 200u);
    // The trimmed capture of the last call holds its arrays whole.
    const Capture trimmed = parse_capture(
        trim_capture(cap, cap.calls[frames[n - 1]].sequence, cap.calls[frames[n - 1]].sequence));
    ASSERT_FALSE(trimmed.calls.empty());
    EXPECT_EQ(trimmed.calls.back().in[0].bytes, cap.calls[frames[n - 1]].in[0].bytes);
}

}  // namespace

const d5813_capture::Capture& captured_session() { return session().capture; }
