// The trace-mix mode's one-pass lookup against the plain nested scan, over
// random tables. The tables come from a fixed-seed std::mt19937 (its output
// is fixed by the standard) and draws of our own, so every platform and
// standard library tests the very same tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "support/reference_trace_mix.h"

namespace d5813_test {
namespace {

constexpr std::size_t kEntry = D5813_EVENT_ENTRY_SIZE;

class Draw {
public:
    explicit Draw(uint32_t seed) : gen_(seed) {}

    // Uniform in [lo, hi], by rejection of the top of the 32-bit range.
    int32_t in(int32_t lo, int32_t hi) {
        const uint64_t n = static_cast<uint64_t>(int64_t{hi} - lo) + 1;
        const uint64_t bound = (uint64_t{1} << 32) / n * n;
        uint64_t x;
        do {
            x = static_cast<uint32_t>(gen_());
        } while (x >= bound);
        return static_cast<int32_t>(lo + static_cast<int64_t>(x % n));
    }
    int16_t any16() { return static_cast<int16_t>(in(-32768, 32767)); }
    bool percent(int p) { return in(0, 99) < p; }

private:
    std::mt19937 gen_;
};

// One call's inputs, and a running hash of all of them.
struct Case {
    int16_t current;
    int32_t mode, start, count;
    int16_t mix_count;
};

class TraceMixEquivalence : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        d_ini_commem();
    }

    void set_event_no(int slot, int n, int16_t value) {
        std::memcpy(bytes(slot) + 1024 + kEntry * static_cast<std::size_t>(n), &value, 2);
    }

    void hash(int64_t v) {
        for (int b = 0; b < 8; ++b) {
            hash_ = (hash_ ^ static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * b))) *
                    1099511628211u;
        }
    }

    // The event numbers of one round's current slot, in one of several styles.
    void draw_events(Draw& d, int slot, std::vector<int16_t>& stored) {
        const int style = d.in(0, 3);
        for (int n = 1; n <= D5813_MAX_EVENTS; ++n) {
            int16_t v = 0;
            switch (style) {
                case 0: v = static_cast<int16_t>(d.in(1, 12)); break;  // many repeats
                case 1:                                                // by position, mostly
                    v = d.percent(85) ? static_cast<int16_t>(n)
                                      : static_cast<int16_t>(d.in(1, 200));
                    break;
                case 2: v = d.any16(); break;
                default:
                    switch (d.in(0, 4)) {
                        case 0: v = static_cast<int16_t>(n); break;
                        case 1: v = static_cast<int16_t>(d.in(1, 20)); break;
                        case 2: v = static_cast<int16_t>(d.in(-32768, -1)); break;
                        case 3: v = static_cast<int16_t>(d.in(32000, 32767)); break;
                        default: v = 0; break;
                    }
            }
            set_event_no(slot, n, v);
            stored[static_cast<std::size_t>(n)] = v;
            hash(v);
        }
    }

    // Mix entries 0..mix_count-1, and a few past the count that must be ignored.
    void draw_mix(Draw& d, int16_t current, const std::vector<int16_t>& stored, int32_t used) {
        const int32_t last = std::min<int32_t>(std::max<int32_t>(used, 0) + 50, 32768);
        for (int32_t j = 0; j < last; ++j) {
            d5813_mix_entry& m = mix().entry[j];
            m.trace_no = d.percent(60) ? current : static_cast<int16_t>(d.in(-2, 5));
            const int pick = d.in(0, 9);
            if (pick < 5) {
                m.event_no = stored[static_cast<std::size_t>(d.in(1, D5813_MAX_EVENTS))];
            } else if (pick < 7) {
                m.event_no = static_cast<int16_t>(d.in(-5, 30));
            } else {
                m.event_no = d.any16();
            }
            m.mix_no = d.any16();
            hash(m.trace_no);
            hash(m.event_no);
            hash(m.mix_no);
        }
    }

    int16_t draw_mix_count(Draw& d) {
        const int p = d.in(0, 99);
        if (p < 10) return static_cast<int16_t>(d.in(-32768, 0));
        if (p < 45) return static_cast<int16_t>(d.in(1, 40));
        if (p < 80) return static_cast<int16_t>(d.in(41, 2000));
        return static_cast<int16_t>(d.in(2001, 32767));
    }

    // Runs both extracts on the tables as they stand and compares their
    // numbers with the nested scan, from the same caller values.
    void check(const Case& c, Draw& d, const std::vector<int16_t>& stored, int round) {
        const std::size_t count = static_cast<std::size_t>(c.count);
        // One spare element past count must keep its value too.
        std::vector<int16_t> caller(count + 1);
        for (int16_t& v : caller) {
            v = d.any16();
            hash(v);
        }
        std::vector<int16_t> want = caller;
        reference_trace_mix(mix(), c.current, &stored[static_cast<std::size_t>(c.start) + 1],
                            c.count, want.data());

        const unsigned char* record = bytes(c.current);
        std::vector<int16_t> numbers = caller;
        std::vector<void*> addresses(count + 1, nullptr);
        std::vector<int32_t> wavelens(count + 1, 0);
        ASSERT_EQ(dg_GetEventTable(c.mode, c.start, c.count, addresses.data(), numbers.data(),
                                   wavelens.data()),
                  0);
        ASSERT_EQ(numbers, want) << "dg_GetEventTable round " << round << " mode " << c.mode
                                 << " start " << c.start << " count " << c.count << " mix_count "
                                 << c.mix_count;
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(addresses[i], record + 1024 + kEntry * (c.start + 1 + i)) << round;
            ASSERT_EQ(wavelens[i], rec(c.current).mcond_wavelen) << round;
        }

        numbers = caller;
        std::vector<unsigned char> copies((count + 1) * kEntry, 0);
        ASSERT_EQ(
            dg_GetEventTable2(c.mode, c.start, c.count, copies.data(), numbers.data(), nullptr), 0);
        ASSERT_EQ(numbers, want) << "dg_GetEventTable2 round " << round;
    }

    uint64_t hash_ = 14695981039346656037u;
};

TEST_F(TraceMixEquivalence, RandomTablesMatchTheNestedScan) {
    Draw d(5813);
    const int32_t modes[] = {2, 3, -1, 65536, 7, INT32_MIN, INT32_MAX};
    std::vector<int16_t> stored(D5813_MAX_EVENTS + 1);
    for (int s = 0; s < 4; ++s) rec(s).mcond_wavelen = d.in(800, 1700);

    constexpr int kRounds = 400;
    for (int round = 0; round < kRounds; ++round) {
        Case c;
        c.current = static_cast<int16_t>(d.in(0, 3));
        d2_dw_current(c.current, 1);
        draw_events(d, c.current, stored);
        // Every tenth round is the largest: all 166 events over 32767 entries.
        const bool full = round % 10 == 0;
        c.mix_count = full ? int16_t{32767} : draw_mix_count(d);
        mix().mix_count = c.mix_count;
        draw_mix(d, c.current, stored, c.mix_count);
        c.mode = modes[d.in(0, 6)];
        c.start = full ? 0 : d.in(0, D5813_MAX_EVENTS - 1);
        c.count = full ? D5813_MAX_EVENTS : d.in(1, D5813_MAX_EVENTS - c.start);
        for (int64_t v : {int64_t{c.current}, int64_t{c.mix_count}, int64_t{c.mode},
                          int64_t{c.start}, int64_t{c.count}}) {
            hash(v);
        }
        check(c, d, stored, round);
        if (HasFatalFailure()) return;
    }
    // The same tables on every platform: a different generator or draw would
    // change this.
    EXPECT_EQ(hash_, 0x8b9c27100cbe6f8fu) << std::hex << hash_;
}

TEST_F(TraceMixEquivalence, FullTableOfConflictingEntries) {
    // 32767 entries of the current slot cycle through events 1..166; among
    // the entries for event e the last, j = e - 1 + 166 k, decides.
    d2_dw_current(3, 1);
    mix().mix_count = 32767;
    for (int32_t j = 0; j < 32767; ++j) {
        mix().entry[j] = {3, static_cast<int16_t>(j % D5813_MAX_EVENTS + 1),
                          static_cast<int16_t>(j)};
    }
    std::vector<int16_t> stored(D5813_MAX_EVENTS), want(D5813_MAX_EVENTS);
    for (int n = 1; n <= D5813_MAX_EVENTS; ++n) {
        set_event_no(3, n, static_cast<int16_t>(n));
        stored[n - 1] = static_cast<int16_t>(n);
        int32_t last = n - 1;
        while (last + D5813_MAX_EVENTS < 32767) last += D5813_MAX_EVENTS;
        want[n - 1] = static_cast<int16_t>(last);
    }
    std::vector<int16_t> reference(D5813_MAX_EVENTS, -1);
    reference_trace_mix(mix(), 3, stored.data(), D5813_MAX_EVENTS, reference.data());
    ASSERT_EQ(reference, want);
    std::vector<int16_t> numbers(D5813_MAX_EVENTS, -1);
    EXPECT_EQ(dg_GetEventTable(2, 0, D5813_MAX_EVENTS, nullptr, numbers.data(), nullptr), 0);
    EXPECT_EQ(numbers, want);
}

// Runs whose event numbers span a narrow window take the table over the
// window; its edges sit at both ends of int16 and across zero here. Mix
// entries name the events just inside and just outside each window, from the
// current slot and from its neighbours (an entry of the next slot whose event
// number lies far below the window, for instance), and must match exactly
// where the nested scan does.
TEST_F(TraceMixEquivalence, NarrowWindowsAtTheEdgesOfInt16) {
    struct Window {
        int16_t current;
        int32_t lowest;
        int32_t length;
    };
    const Window windows[] = {{0, 1, 166},   {1, -32768, 10},   {2, 32767 - 99, 100},
                              {3, -83, 166}, {0, -32768, 1024}, {1, 32767 - 1023, 1024},
                              {2, -1, 2},    {3, 0, 1},         {0, 32767, 1}};
    for (const Window& w : windows) {
        SCOPED_TRACE(::testing::Message()
                     << "slot " << w.current << ", window " << w.lowest << " + " << w.length);
        d2_dw_current(w.current, 1);
        // The run's first and last events are the window's edges.
        std::vector<int16_t> stored(D5813_MAX_EVENTS);
        for (int k = 0; k < D5813_MAX_EVENTS; ++k) {
            const int32_t at = k == D5813_MAX_EVENTS - 1 ? w.length - 1 : (k * 7) % w.length;
            stored[k] = static_cast<int16_t>(w.lowest + at);
            set_event_no(w.current, k + 1, stored[k]);
        }
        const int32_t highest = w.lowest + w.length - 1;
        const int32_t events[] = {w.lowest,
                                  w.lowest - 1,
                                  highest,
                                  highest + 1,
                                  w.lowest + 32768,
                                  w.lowest - 32768,
                                  highest + 32768,
                                  highest - 32768,
                                  -32768,
                                  32767,
                                  0,
                                  w.lowest + w.length / 2};
        const int16_t slots[] = {w.current,
                                 static_cast<int16_t>(w.current + 1),
                                 static_cast<int16_t>(w.current - 1),
                                 -1,
                                 32767,
                                 -32768};
        int32_t j = 0;
        for (int16_t slot : slots) {
            for (int32_t e : events) {
                // Wrapped to int16, as a host's 16-bit store would keep it.
                mix().entry[j] = {slot, static_cast<int16_t>(e), static_cast<int16_t>(1000 + j)};
                ++j;
            }
        }
        mix().mix_count = static_cast<int16_t>(j);
        std::vector<int16_t> want(D5813_MAX_EVENTS, -5);
        reference_trace_mix(mix(), w.current, stored.data(), D5813_MAX_EVENTS, want.data());
        std::vector<int16_t> numbers(D5813_MAX_EVENTS, -5);
        EXPECT_EQ(dg_GetEventTable(2, 0, D5813_MAX_EVENTS, nullptr, numbers.data(), nullptr), 0);
        EXPECT_EQ(numbers, want);
        numbers.assign(D5813_MAX_EVENTS, -5);
        EXPECT_EQ(dg_GetEventTable2(2, 0, D5813_MAX_EVENTS, nullptr, numbers.data(), nullptr), 0);
        EXPECT_EQ(numbers, want);
    }
}

}  // namespace
}  // namespace d5813_test
