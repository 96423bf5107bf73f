/*
 * Builds mix entry tables from a random generator seeded afresh in each call, so calls share no
 * state. Where a hit share applies, the named events of slot 0 are drawn first and the rest of the
 * table continues the same sequence, so adding or moving a draw changes all that follows. The
 * shuffled tables get mix_no last, so that it matches the final position.
 */
#include "mix_tables.h"

#include <algorithm>

#include "world.h"

namespace d5813_bench {
namespace {

// Events 1..166 of slot 0 that are named: the first hit share of a shuffle.
std::vector<bool> named_events(double hit, Lcg& rng) {
    std::vector<int> order(D5813_MAX_EVENTS);
    for (int i = 0; i < D5813_MAX_EVENTS; ++i) order[i] = i + 1;
    for (int i = D5813_MAX_EVENTS - 1; i > 0; --i) std::swap(order[i], order[rng.next() % (i + 1)]);
    std::vector<bool> named(D5813_MAX_EVENTS + 1, false);
    // Rounds to the nearest count: a hit of 0.5 gives 83 of 166. hit must stay within 0..1,
    // because a larger n would read past the end of order.
    const int n = static_cast<int>(hit * D5813_MAX_EVENTS + 0.5);
    for (int i = 0; i < n; ++i) named[order[i]] = true;
    return named;
}

}  // namespace

std::vector<d5813_mix_entry> realistic_table(double hit, uint32_t seed) {
    Lcg rng{seed};
    const std::vector<bool> named = named_events(hit, rng);
    std::vector<d5813_mix_entry> rows;
    for (int16_t s = 0; s < 4; ++s) {
        for (int16_t e = 1; e <= D5813_MAX_EVENTS; ++e) {
            if (s != 0 || named[e]) rows.push_back({s, e, 0});
        }
    }
    // Slots 1..3 always add 498 rows, so size() - 1 cannot wrap here.
    for (std::size_t i = rows.size() - 1; i > 0; --i)
        std::swap(rows[i], rows[rng.next() % (i + 1)]);
    for (std::size_t j = 0; j < rows.size(); ++j) rows[j].mix_no = static_cast<int16_t>(j);
    return rows;
}

std::vector<d5813_mix_entry> current_trace_table(uint32_t seed) {
    Lcg rng{seed};
    std::vector<d5813_mix_entry> rows;
    for (int16_t e = 1; e <= D5813_MAX_EVENTS; ++e) rows.push_back({0, e, 0});
    for (std::size_t i = rows.size() - 1; i > 0; --i)
        std::swap(rows[i], rows[rng.next() % (i + 1)]);
    for (std::size_t j = 0; j < rows.size(); ++j) rows[j].mix_no = static_cast<int16_t>(j);
    return rows;
}

std::vector<d5813_mix_entry> random_table(int32_t count, double hit, uint32_t seed) {
    Lcg rng{seed};
    const std::vector<bool> named = named_events(hit, rng);
    std::vector<d5813_mix_entry> rows(static_cast<std::size_t>(count));
    for (int32_t j = 0; j < count; ++j) {
        const auto s = static_cast<int16_t>(rng.next() % 4);
        auto e = static_cast<int16_t>(1 + rng.next() % D5813_MAX_EVENTS);
        // Unnamed event 5 becomes 171, so the entry stays in the table but matches no event
        // 1..166.
        if (s == 0 && !named[e]) e = static_cast<int16_t>(e + D5813_MAX_EVENTS);
        rows[j] = {s, e, static_cast<int16_t>(j)};
    }
    return rows;
}

}  // namespace d5813_bench
