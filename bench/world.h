// The host side of the benchmark: the library and the reference, each with
// four registered records of the same contents, the same capability table,
// mixed event table and graph state, and caller arrays of its own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data5813.h"
#include "module.h"

#if defined(_WIN32) && !defined(_WIN64)
#define D5813_BENCH_CALL __stdcall
#else
#define D5813_BENCH_CALL
#endif

namespace d5813_bench {

template <typename R, typename... A>
using Fn = R(D5813_BENCH_CALL*)(A...);

inline constexpr int32_t kMixMax = D5813_MIX_CAPACITY - 1;  // 32767 entries

// The caller's arrays, large enough for the biggest extract.
struct Outputs {
    std::vector<void*> entries = std::vector<void*>(kMixMax);
    std::vector<uint8_t> copies =
        std::vector<uint8_t>(static_cast<std::size_t>(kMixMax) * D5813_EVENT_ENTRY_SIZE);
    std::vector<int16_t> numbers = std::vector<int16_t>(kMixMax);
    std::vector<int32_t> wavelens = std::vector<int32_t>(kMixMax);
    int32_t ints[17];
    double reals[4];
    double graph[D5813_GRAPH_POINTS];
    uint8_t block[D5813_AUTODATA_SIZE];
    double a, b;

    // The same bytes on both sides before a checked call.
    void scribble();
};

// One implementation: the library (names as the export table gives them) or
// the reference (ref_<C name>).
class Side {
public:
    Side(const std::string& file, bool reference);
    // Registers four records over the host's arrays and fills every table.
    void set_up(const d5813_capa_table* capa, void* const* log, void* const* lin);

    const char* label() const { return reference_ ? "reference" : "library"; }
    bool ready() const { return module_.loaded() && missing_.empty(); }
    const std::string& missing() const { return missing_; }

    // The function a host binds to the C name; records a missing one.
    void* address(const char* c_name);
    template <typename R, typename... A>
    Fn<R, A...> fn(const char* c_name) {
        return reinterpret_cast<Fn<R, A...>>(address(c_name));
    }
    // An empty call of the reference (ref_empty_<signature>).
    void* empty_address(const char* signature);

    d5813_trace_record* rec(int s) { return records_[s].get(); }
    d5813_mix_table& mix() { return *mix_; }
    Outputs& out() { return out_; }
    void* log(int s) { return log_[s]; }
    void* lin(int s) { return lin_[s]; }

    // Mix entries 0..count-1 from the given rows; the rest keep their bytes.
    void set_mix(const std::vector<d5813_mix_entry>& rows);
    // Where an address of this side points, in words that compare across sides.
    std::string where(const void* p);
    // Everything a call may have changed, as bytes, appended to s.
    void state(std::string& s);

private:
    Module module_;
    bool reference_;
    std::string missing_;
    std::array<std::unique_ptr<d5813_trace_record>, 4> records_;
    std::array<void*, 4> log_{}, lin_{};
    d5813_mix_table* mix_ = nullptr;
    uint8_t* work_ = nullptr;
    double* graph_ = nullptr;
    Outputs out_;
};

struct World {
    World(const std::string& library_file, const std::string& reference_file);
    bool ready() const { return lib.ready() && ref.ready(); }

    std::unique_ptr<d5813_capa_table> capa;
    std::array<std::vector<uint16_t>, 8> arrays;  // the host's log and lin arrays
    Side lib;
    Side ref;
};

// A small deterministic generator: tables must not vary between runs.
struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

}  // namespace d5813_bench
