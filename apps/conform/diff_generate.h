// Random steps for the differential mode: calls with arguments chosen by
// their roles in the export table, and host writes into the memory the
// library reads.
#pragma once

#include <cstdint>
#include <vector>

#include "diff_sides.h"

namespace d5813_conform {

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

// A call of one of `callable` (indices in exports()), or a host write.
Step gen_step(Rng& g, const std::vector<int>& callable);

}  // namespace d5813_conform
