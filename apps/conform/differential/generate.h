// Random steps for the differential mode: calls with arguments chosen by
// their roles in the export table, and host writes into the memory the
// library reads.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "sides.h"

namespace d5813_conform {

// The sequence's random numbers, and what the steps drawn so far have set
// up that later ones build on. Everything follows from the seed.
struct Rng {
    explicit Rng(uint64_t seed) : x(seed), sweep_start(static_cast<uint32_t>(seed % 363)) {}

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

    // Steps drawn together (host writes that fill a caller's array, then the
    // call), handed out one at a time.
    std::deque<Step> queued;
    // The record region each slot holds as registered by the steps so far
    // (kNull: empty), so that a registration can draw another slot's record.
    std::array<int, 4> registered{kRecord0, kRecord0 + 1, kRecord0 + 2, kRecord0 + 3};
    // Per export, the whole-nanometre wavelengths drawn so far: each export
    // goes through the whole axis in turn, so no value of it is missed.
    std::array<uint32_t, 256> sweep{};
    uint32_t sweep_start;
};

// A call of one of `callable` (indices in exports()), or a host write.
Step gen_step(Rng& g, const std::vector<int>& callable);

}  // namespace d5813_conform
