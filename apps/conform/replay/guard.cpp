// The replay's checks around the calls: the bytes before each region the
// replay owns (an inaccessible page meets its end), and the memory before
// each call as the model says the previous one left it.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "catalogue/fp_check.h"
#include "replay/memory.h"
#include "replay/text.h"
#include "support/guarded_memory.h"

namespace d5813_conform {
namespace {

// The pattern's byte at a distance from the region's start: not a constant,
// so a write of any one value shows.
unsigned char guard_byte(std::size_t distance) {
    return static_cast<unsigned char>(0xa5 ^ (distance * 0x3b));
}

// The page size, asked once: under wine each asking is a system call.
std::size_t page_bytes() {
    static const std::size_t bytes = d5813_test::page_size();
    return bytes;
}

// The bytes before `data` up to the start of its page: the slack of a
// block that ends at its guard page.
std::size_t slack(const unsigned char* data) {
    return reinterpret_cast<uintptr_t>(data) % page_bytes();
}

// The whole pattern of a page's slack, as it lies before a region's start:
// compared at once, the bytes looked at one by one only when it differs.
const unsigned char* guard_pattern() {
    static const std::vector<unsigned char> pattern = [] {
        const std::size_t page = d5813_test::page_size();
        std::vector<unsigned char> p(page);
        for (std::size_t d = 1; d <= page; ++d) p[page - d] = guard_byte(d);
        return p;
    }();
    return pattern.data() + pattern.size();
}

}  // namespace

void ReplayMemory::fill_guard(unsigned char* data) {
    const std::size_t n = slack(data);
    for (std::size_t d = 1; d <= n; ++d) data[-static_cast<std::ptrdiff_t>(d)] = guard_byte(d);
}

std::vector<std::string> ReplayMemory::guard_faults() {
    std::vector<std::string> out;
    for (const auto& [key, block] : owned) {
        auto* data = static_cast<unsigned char*>(block->data());
        const std::size_t n = slack(data);
        if (same_bytes(data - n, guard_pattern() - n, n)) continue;
        std::size_t nearest = 0, farthest = 0;
        for (std::size_t d = 1; d <= n; ++d) {
            if (data[-static_cast<std::ptrdiff_t>(d)] == guard_byte(d)) continue;
            if (nearest == 0) nearest = d;
            farthest = d;
        }
        if (nearest == 0) continue;
        char text[160];
        std::snprintf(text, sizeof text,
                      "%s: the call wrote before its start, between %zu and %zu bytes before it",
                      replay_region_name(key.first, key.second).c_str(), farthest, nearest);
        out.push_back(text);
        fill_guard(data);
    }
    return out;
}

namespace {

std::vector<std::string> outside(std::vector<std::string> lines, uint64_t before) {
    const std::string when = before == 0
                                 ? ", changed before call 1, outside any call"
                                 : ", changed between calls " + std::to_string(before) + " and " +
                                       std::to_string(before + 1) + ", outside any call";
    for (std::string& line : lines) line += when;
    return lines;
}

}  // namespace

void recorded_fp_fault(const d5813_capture::Call& c, const std::string& export_name,
                       std::vector<std::string>& found) {
    if (!c.has_fp) return;
    const FpControl before{c.mxcsr_before, c.x87_cw_before}, after{c.mxcsr_after, c.x87_cw_after};
    if (same_fp_control(before, after)) return;
    found.push_back(kFpFault + std::string("in the capture, ") + export_name + " left " +
                    fp_change_text(before, after));
}

std::vector<std::string> ReplayMemory::changed_between(uint64_t index, std::size_t limit) const {
    return outside(compare(limit), index == 0 ? 0 : index - 1);
}

std::vector<std::string> ReplayMemory::changed_after(uint64_t index, std::size_t limit) {
    write_all();
    for (int waited = 0; waited < 50; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<std::string> lines = compare(limit);
        if (!lines.empty()) return outside(std::move(lines), index);
    }
    return {};
}

}  // namespace d5813_conform
