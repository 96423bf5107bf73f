// The cost of the capture library: the same calls direct to the real
// library, through a capture library that only passes them through
// (D5813_CAPTURE=off), and through one that captures them, over four
// registered records with the mixed event table and graph_data known (the
// demo host's state, where every call compares the most memory).
//
//   d5813_capture_bench [--check]
//
// Each row is the median over rounds of the per-call time of a batch, the
// three ways interleaved. --check exits 1 when the pass-through costs more
// than 20 ns over the direct call or a captured call more than 10 us (each
// row retried twice before it counts). The last row is a host's session:
// extracts mixed with accessors and real-valued calls, whose capture must
// cost at most 200 bytes a call (counted exactly, from the file) and 10 us
// a call (checked at three times that, so that a loaded machine does not
// fail it).
//
//   d5813_capture_bench --follow RUNNER [--calls N]
//
// The parallel run's cost: a host process making N calls of the session
// (one million by default) through the capture library, timed alone and
// while RUNNER (d5813-conform) follows its capture against the real library
// (--replay FILE REAL --follow); gives the host's slowdown, the follower's
// lag after the host's end and its speed in calls per second. --check with
// it exits 1 over 1.25 times the host's time alone or a lag over 5 s.
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d5813/export_rows.h"
#include "data5813.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

std::string program_dir() {
#if defined(_WIN32)
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/") + 1);
#else
    return std::string(D5813_BENCH_DIR) + "/";
#endif
}

void set_env(const char* name, const std::string& value) {
#if defined(_WIN32)
    SetEnvironmentVariableA(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

void* open_library(const std::string& path) {
#if defined(_WIN32)
    void* lib = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
#else
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (!lib) {
        std::fprintf(stderr, "d5813_capture_bench: cannot load %s\n", path.c_str());
        std::exit(2);
    }
    return lib;
}

void* find(void* lib, const char* key) {
    for (const auto& row : d5813_table::kRows) {
        if (std::strcmp(row.key, key) != 0) continue;
#if defined(_WIN32)
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), row.export_name));
#else
        return dlsym(lib, row.c_name);
#endif
    }
    return nullptr;
}

struct Api {
    explicit Api(void* lib)
        : set_addr(reinterpret_cast<decltype(set_addr)>(find(lib, "d_SetAddr5813"))),
          pulse(reinterpret_cast<decltype(pulse)>(find(lib, "d2_mcond_pulse"))),
          disior(reinterpret_cast<decltype(disior)>(find(lib, "d_disior"))),
          extract(reinterpret_cast<decltype(extract)>(find(lib, "dg_GetEventTable2"))),
          mix(reinterpret_cast<decltype(mix)>(find(lib, "d_mixeventtable"))),
          graph(reinterpret_cast<decltype(graph)>(find(lib, "dg_cdGraphData"))),
          addresses(reinterpret_cast<decltype(addresses)>(find(lib, "dg_GetEventTable"))),
          cursor(reinterpret_cast<decltype(cursor)>(find(lib, "dg_cdCursolPositionW"))),
          dw_current(reinterpret_cast<decltype(dw_current)>(find(lib, "d2_dw_current"))) {}
    decltype(&d_SetAddr5813) set_addr;
    decltype(&d2_mcond_pulse) pulse;
    decltype(&d_disior) disior;
    decltype(&dg_GetEventTable2) extract;
    decltype(&d_mixeventtable) mix;
    decltype(&dg_cdGraphData) graph;
    decltype(&dg_GetEventTable) addresses;
    decltype(&dg_cdCursolPositionW) cursor;
    decltype(&d2_dw_current) dw_current;
};

volatile int32_t g_sink32;
volatile double g_sink64;

using Clock = std::chrono::steady_clock;

struct Row {
    const char* name;
    // Runs n calls through api, returns nothing; the time is measured outside.
    void (*body)(const Api& api, int n);
};

std::array<uint8_t, D5813_EVENT_ENTRY_SIZE * 4> g_entries;
std::array<int16_t, 4> g_numbers;
std::array<int32_t, 4> g_wavelens;
std::array<void*, 4> g_addresses;
std::array<int16_t, 4> g_address_numbers;

// A host's session, call k of it: an event-table view's, four extracts in
// ten calls (entry copies and addresses) among accessors (reads and a
// broadcast write), the distance conversion and the cursor.
constexpr int kMixLength = 10;
void mixed_call(const Api& a, int k) {
    switch (k % kMixLength) {
        case 0: g_sink32 = a.pulse(k & 3, 0, D5813_READ); break;
        case 1: g_sink32 = a.dw_current(0, D5813_READ); break;
        case 2:
        case 5:
        case 8:
            g_sink32 = a.extract(D5813_EXTRACT_TRACE, 0, 4, g_entries.data(), g_numbers.data(),
                                 g_wavelens.data());
            break;
        case 3: g_sink64 = a.disior(k & 3, 100000 + k); break;
        case 4: g_sink32 = a.pulse(0, k, D5813_WRITE); break;
        case 6:
            g_sink32 = a.addresses(D5813_EXTRACT_TRACE, 0, 4, g_addresses.data(),
                                   g_address_numbers.data(), nullptr);
            break;
        case 7: g_sink64 = a.cursor(1550.0 + (k & 7), D5813_WRITE); break;
        default: g_sink64 = a.disior(k & 3, 120000); break;
    }
}

const Row kRows[] = {
    {"d2_mcond_pulse read",
     [](const Api& a, int n) {
         for (int i = 0; i < n; ++i) g_sink32 = a.pulse(i & 3, 0, D5813_READ);
     }},
    {"d2_mcond_pulse write (broadcast)",
     [](const Api& a, int n) {
         for (int i = 0; i < n; ++i) g_sink32 = a.pulse(0, i, D5813_WRITE);
     }},
    {"d_disior",
     [](const Api& a, int n) {
         for (int i = 0; i < n; ++i) g_sink64 = a.disior(i & 3, 100000 + i);
     }},
    {"dg_GetEventTable2 4 entries",
     [](const Api& a, int n) {
         for (int i = 0; i < n; ++i)
             g_sink32 = a.extract(D5813_EXTRACT_TRACE, 0, 4, g_entries.data(), g_numbers.data(),
                                  g_wavelens.data());
     }},
};

const Row kSession = {"session with extracts", [](const Api& a, int n) {
                          for (int k = 0; k < n; ++k) mixed_call(a, k);
                      }};

// A process of its own, and its end.
struct Process {
#if defined(_WIN32)
    HANDLE handle = nullptr;
#else
    pid_t pid = -1;
#endif
};

Process start(const std::vector<std::string>& args) {
    Process p;
#if defined(_WIN32)
    std::string line;
    for (const std::string& a : args) line += (line.empty() ? "\"" : " \"") + a + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                       &pi)) {
        CloseHandle(pi.hThread);
        p.handle = pi.hProcess;
    }
#else
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&p.pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) p.pid = -1;
#endif
    return p;
}

// The exit status, or -1 when the process did not start.
int wait_for(Process& p) {
#if defined(_WIN32)
    if (!p.handle) return -1;
    WaitForSingleObject(p.handle, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(p.handle, &code);
    CloseHandle(p.handle);
    return static_cast<int>(code);
#else
    if (p.pid < 0) return -1;
    int status = 0;
    while (waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
}

long file_size(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
}

double per_call_ns(const Api& api, const Row& row, int n) {
    const auto t0 = Clock::now();
    row.body(api, n);
    const auto t1 = Clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
}

struct Result {
    double direct, pass, capture;
};

Result measure(const Api& direct, const Api& pass, const Api& capture, const Row& row, int rounds) {
    std::vector<double> d, p, c;
    for (int r = 0; r < rounds; ++r) {
        // Rotate the order from round to round.
        for (int k = 0; k < 3; ++k) {
            switch ((r + k) % 3) {
                case 0: d.push_back(per_call_ns(direct, row, 20000)); break;
                case 1: p.push_back(per_call_ns(pass, row, 20000)); break;
                default: c.push_back(per_call_ns(capture, row, 200)); break;
            }
        }
    }
    const auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {median(d), median(p), median(c)};
}

}  // namespace

// The demo host's state (four records, their ior, the mixed event table and
// graph_data handed out, events in the current slot's record), through api.
void set_up(const Api& capture, std::vector<std::vector<uint8_t>>& records) {
    records.assign(4, std::vector<uint8_t>(D5813_RECORD_MIN_SIZE + 2));
    for (int s = 0; s < 4; ++s) {
        const int32_t ior = 1467700 + 100 * s;
        std::memcpy(records[s].data() + 26720, &ior, 4);
        capture.set_addr(s, records[s].data(), nullptr, nullptr);
    }
    g_sink32 = capture.mix() != nullptr;
    double* graph = nullptr;
    capture.graph(&graph);
    for (int e = 1; e <= 4; ++e) {
        const int16_t no = static_cast<int16_t>(e);
        std::memcpy(records[0].data() + 1024 + D5813_EVENT_ENTRY_SIZE * e, &no, 2);
    }
}

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The host of the parallel run's row: n calls of the session captured to out.
int host(const std::string& capture_file, const std::string& real, const std::string& out, long n) {
    set_env("D5813_REAL", real);
    set_env("D5813_CAPTURE", out);
    const Api capture(open_library(capture_file));
    std::vector<std::vector<uint8_t>> records;
    set_up(capture, records);
    for (long k = 0; k < n; ++k) mixed_call(capture, static_cast<int>(k));
    return 0;
}

int follow_row(const std::string& self, const std::string& runner, const std::string& real,
               const std::string& dir, long n, bool check) {
    const std::string alone = dir + "bench-alone.d5813cap",
                      followed = dir + "bench-followed.d5813cap";
    std::remove(alone.c_str());
    std::remove(followed.c_str());
    const std::string calls = std::to_string(n);
    auto t0 = Clock::now();
    Process h = start({self, "--host", calls, alone});
    if (wait_for(h) != 0) {
        std::fprintf(stderr, "d5813_capture_bench: the host did not run\n");
        return 2;
    }
    const double t_alone = seconds_since(t0);
    Process f = start({runner, "--replay", followed, real, "--follow"});
    t0 = Clock::now();
    h = start({self, "--host", calls, followed});
    if (wait_for(h) != 0) return 2;
    const double t_host = seconds_since(t0);
    const int follower = wait_for(f);
    const double t_follow = seconds_since(t0);
    const double ratio = t_host / t_alone, lag = t_follow - t_host;
    std::printf("%-34s %ld calls: %.2f s alone, %.2f s followed, %.2f times\n",
                "host with the follower", n, t_alone, t_host, ratio);
    std::printf("%-34s %.0f calls per second, last call %.2f s after the host's end%s\n",
                "follower (replay)", n / t_follow, lag, follower == 0 ? "" : "  diverged");
    std::printf("%-34s %.2f us per call captured alone\n", "capture", t_alone * 1e6 / n);
    std::remove(alone.c_str());
    std::remove(followed.c_str());
    const bool ok = follower == 0 && ratio <= 1.25 && lag <= 5.0;
    return check && !ok ? 1 : 0;
}

int main(int argc, char** argv) {
    const bool check = argc > 1 && std::string(argv[1]) == "--check";
    const std::string dir = program_dir();
#if defined(_WIN32)
    const std::string real = dir + "capture-bench\\DATA5813.real.dll";
    const std::string pass_file = dir + "capture-bench\\DATA5813-pass.dll";
    const std::string capture_file = dir + "capture-bench\\DATA5813-capture.dll";
    const std::string out = dir + "capture-bench\\bench.d5813cap";
#else
    const std::string real = D5813_REAL_FILE;
    const std::string pass_file = dir + "libDATA5813-pass.so";
    const std::string capture_file = dir + "libDATA5813-capture.so";
    const std::string out = dir + "bench.d5813cap";
#endif
    // The parallel run's row, and its host.
    std::string runner;
    long follow_calls = 1000000;
    bool follow_check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--host" && i + 2 < argc)
            return host(capture_file, real, argv[i + 2], std::atol(argv[i + 1]));
        if (a == "--follow" && i + 1 < argc) runner = argv[++i];
        if (a == "--calls" && i + 1 < argc) follow_calls = std::atol(argv[++i]);
        if (a == "--check") follow_check = true;
    }
    if (!runner.empty()) {
#if defined(_WIN32)
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
#else
        char self[4096] = {};
        if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 2;
#endif
        return follow_row(self, runner, real, dir, follow_calls, follow_check);
    }
    set_env("D5813_REAL", real);
    const Api direct(open_library(real));
    // Each capture library reads D5813_CAPTURE on its first call.
    const Api pass(open_library(pass_file));
    set_env("D5813_CAPTURE", "off");
    g_sink32 = pass.pulse(0, 0, D5813_READ);
    const Api capture(open_library(capture_file));
    set_env("D5813_CAPTURE", out);

    // The demo host's state: four records, their ior, the mixed event table
    // and graph_data handed out.
    std::vector<std::vector<uint8_t>> records;
    set_up(capture, records);

    // The session's bytes per call, from the capture file: once through to
    // make every image, then counted.
    for (int k = 0; k < kMixLength; ++k) mixed_call(capture, k);
    constexpr int kCounted = 100 * kMixLength;
    const long size0 = file_size(out);
    for (int k = 0; k < kCounted; ++k) mixed_call(capture, k);
    const double bytes_per_call = static_cast<double>(file_size(out) - size0) / kCounted;

    std::printf("%-34s %10s %10s %10s %12s %12s\n", "call", "direct ns", "pass ns", "capture ns",
                "pass - dir", "capt - dir");
    bool ok = true;
    for (const Row& row : kRows) {
        Result r{};
        bool within = false;
        for (int attempt = 0; attempt < 3 && !within; ++attempt) {
            r = measure(direct, pass, capture, row, check ? 7 : 15);
            within = r.pass - r.direct <= 20.0 && r.capture - r.direct <= 10000.0;
            if (!check) break;
        }
        std::printf("%-34s %10.1f %10.1f %10.1f %12.1f %12.1f%s\n", row.name, r.direct, r.pass,
                    r.capture, r.pass - r.direct, r.capture - r.direct,
                    within ? "" : "  over budget");
        ok &= within;
    }
    {
        Result r{};
        bool within = false;
        for (int attempt = 0; attempt < 3 && !within; ++attempt) {
            r = measure(direct, pass, capture, kSession, check ? 7 : 15);
            within = r.capture - r.direct <= (check ? 30000.0 : 10000.0);
            if (!check) break;
        }
        std::printf("%-34s %10.1f %10.1f %10.1f %12.1f %12.1f%s\n", kSession.name, r.direct, r.pass,
                    r.capture, r.pass - r.direct, r.capture - r.direct,
                    within ? "" : "  over budget");
        const bool small = bytes_per_call > 0 && bytes_per_call <= 200.0;
        std::printf("%-34s %.1f bytes per call, %.2f us per call%s\n", kSession.name,
                    bytes_per_call, r.capture / 1000.0, small ? "" : "  over budget");
        ok &= within && small;
    }
    std::remove(out.c_str());
    return check && !ok ? 1 : 0;
}
