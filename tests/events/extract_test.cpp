// The event extracts in their three modes, as addresses (dg_GetEventTable)
// and as 152-byte copies (dg_GetEventTable2): every test runs on both.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/guarded_memory.h"
#include "support/library_fixture.h"

namespace d5813_test {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr std::size_t kEntry = D5813_EVENT_ENTRY_SIZE;
// The room of the event table ends here: entry 166 covers 26256..26407.
constexpr std::size_t kEventRoomEnd = 1024 + kEntry * (D5813_MAX_EVENTS + 1);
static_assert(kEventRoomEnd == 26408);

// Slot s gets kWavelen[s]. The four values differ, so a wavelength taken from the wrong slot's
// record fails the comparison.
constexpr int32_t kWavelen[4] = {1310, 1550, 1625, 850};

// Caller fills: whatever the library leaves alone keeps them.
unsigned char g_unwritten_target;
// A real address that is not an event entry, so neither a null nor an entry address written by
// mistake can pass for the fill.
void* const kAddressFill = &g_unwritten_target;
constexpr unsigned char kCopyFill = 0xa5;
// Negative, while the event and mix numbers the tests store are positive, so an untouched element
// cannot be mistaken for a written one.
constexpr int16_t kNumberFill = -21846;  // 0xaaaa
constexpr int32_t kWavelenFill = -777777;

enum class Kind { addresses, copies };
// Bits to be combined with |. A set bit passes that array to the extract, a clear one passes null
// in its place.
enum Arrays : unsigned { kEntries = 1, kNumbers = 2, kWavelens = 4, kAll = 7 };

// What element i of the caller's arrays must hold after a call.
struct Element {
    const unsigned char* entry;     // null: the element is skipped, all fills stay
    std::optional<int16_t> number;  // empty: numbers keeps the caller's fill
    int32_t wavelen;
};
// Expected content of an element the library must leave alone. With entry null the other two
// members are not looked at.
const Element kSkipped{nullptr, std::nullopt, 0};

// The three caller arrays of one extract, filled with sentinels.
class Outputs {
public:
    Outputs(Kind kind, std::size_t size, int16_t number_fill = kNumberFill)
        : kind_(kind),
          size_(size),
          number_fill_(number_fill),
          numbers_(size, number_fill),
          wavelens_(size, kWavelenFill) {
        // The kind decides which entry array gets its size; the other one stays empty and is never
        // indexed, because call() and element() branch on the same kind.
        if (kind == Kind::addresses) {
            addresses_.assign(size, kAddressFill);
        } else {
            copies_.assign(size * kEntry, kCopyFill);
        }
    }

    int32_t call(int32_t mode, int32_t start, int32_t count, unsigned arrays = kAll) {
        // Remembered for holds(), which looks only at the arrays that were really passed. A second
        // call on the same object replaces the mask but does not renew the fills, so the tests
        // build a new object for each call.
        arrays_ = arrays;
        int16_t* numbers = arrays & kNumbers ? numbers_.data() : nullptr;
        int32_t* wavelens = arrays & kWavelens ? wavelens_.data() : nullptr;
        if (kind_ == Kind::addresses) {
            return dg_GetEventTable(mode, start, count,
                                    arrays & kEntries ? addresses_.data() : nullptr, numbers,
                                    wavelens);
        }
        return dg_GetEventTable2(mode, start, count, arrays & kEntries ? copies_.data() : nullptr,
                                 numbers, wavelens);
    }

    // Elements 0..want.size()-1 as given, every later one untouched. Only the
    // arrays passed to the last call are looked at.
    ::testing::AssertionResult holds(const std::vector<Element>& want) const {
        // Runs over the arrays' own size, not over want. With size 5 and three wanted elements,
        // elements 3 and 4 are compared with the fills, which is how a write past count is
        // noticed. Wanted elements beyond the size are not looked at, so size must cover them.
        for (std::size_t i = 0; i < size_; ++i) {
            const Element& w = i < want.size() ? want[i] : kSkipped;
            if (auto r = element(i, w); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult untouched() const { return holds({}); }

private:
    ::testing::AssertionResult element(std::size_t i, const Element& w) const {
        const bool skipped = w.entry == nullptr;
        if (arrays_ & kEntries) {
            if (kind_ == Kind::addresses) {
                // Addresses are compared by identity: an equal copy of the entry at another place
                // does not pass.
                const void* want = skipped ? kAddressFill : w.entry;
                if (addresses_[i] != want) {
                    return ::testing::AssertionFailure()
                           << "element " << i << ": address " << addresses_[i] << ", want " << want;
                }
            } else {
                const unsigned char* got = &copies_[i * kEntry];
                bool same = true;
                for (std::size_t k = 0; k < kEntry; ++k) {
                    // The entry is read now, not at the time of the call, so the record must still
                    // be mapped and unchanged since the extract ran. The expected bytes end with
                    // entry n itself, so checking entry 166 of a closed record does not touch the
                    // closed page.
                    same = same && got[k] == (skipped ? kCopyFill : w.entry[k]);
                }
                if (!same) {
                    return ::testing::AssertionFailure()
                           << "element " << i << ": copy differs from "
                           << (skipped ? "the fill" : "the entry");
                }
            }
        }
        if (arrays_ & kNumbers) {
            // An element can be produced and still keep its number: the trace-mix mode writes the
            // entry and the wavelength of an event that has no mix entry, but leaves numbers
            // alone.
            const int16_t want = skipped || !w.number ? number_fill_ : *w.number;
            if (numbers_[i] != want) {
                return ::testing::AssertionFailure()
                       << "element " << i << ": number " << numbers_[i] << ", want " << want;
            }
        }
        if (arrays_ & kWavelens) {
            const int32_t want = skipped ? kWavelenFill : w.wavelen;
            if (wavelens_[i] != want) {
                return ::testing::AssertionFailure()
                       << "element " << i << ": wavelen " << wavelens_[i] << ", want " << want;
            }
        }
        return ::testing::AssertionSuccess();
    }

    Kind kind_;
    std::size_t size_;
    int16_t number_fill_;
    unsigned arrays_ = kAll;
    std::vector<void*> addresses_;
    std::vector<unsigned char> copies_;
    std::vector<int16_t> numbers_;
    std::vector<int32_t> wavelens_;
};

// Event entries 1..166 numbered by position, their other bytes a pattern
// that differs from record to record and entry to entry.
void fill_events(unsigned char* record, unsigned tag) {
    // Entry n starts at 1024 + 152 * n, so entry 1 is at 1176 and the 152 bytes from 1024 belong
    // to no event.
    for (int n = 1; n <= D5813_MAX_EVENTS; ++n) {
        unsigned char* e = record + 1024 + kEntry * static_cast<std::size_t>(n);
        const auto number = static_cast<int16_t>(n);
        std::memcpy(e, &number, 2);
        for (std::size_t k = 2; k < kEntry; ++k) {
            // Modulo 256 the entries of one record still differ, since 7 is odd and there are
            // fewer than 256 entries. With tag 1, entry 3 has 53 + 21 + 2 = 76 at byte 2. A copy
            // shifted by a byte, or taken from a neighbouring entry, therefore does not match.
            e[k] = static_cast<unsigned char>(tag * 53 + static_cast<unsigned>(n) * 7 + k);
        }
    }
}

// Changes the stored number only; the position and the pattern bytes stay. Tests use it to make
// number and position disagree.
void set_event_no(unsigned char* record, int n, int16_t event_no) {
    std::memcpy(record + 1024 + kEntry * static_cast<std::size_t>(n), &event_no, 2);
}

// A full-size record placed so that the page right after event entry 166
// can be made inaccessible once the record is registered (registration
// writes logdata and lindata, which lie beyond): reading entry 167 or
// anything after it then faults.
class ClosedRoomRecord {
public:
    // One page more than the record needs, because the record is moved up by less than a page to
    // bring the end of its event room onto a page boundary. With 4096-byte pages and a block that
    // starts on a boundary, 26408 rounds up to 28672 and the record starts 2264 bytes in.
    ClosedRoomRecord() : block_(kRecordSize + page_size(), Guard::after) {
        const auto base = reinterpret_cast<uintptr_t>(block_.data());
        const uintptr_t page = page_size();
        const uintptr_t room_end = (base + kEventRoomEnd + page - 1) / page * page;
        // 26408 is a multiple of 8, so the moved record is still 8-byte aligned.
        record_ = reinterpret_cast<unsigned char*>(room_end - kEventRoomEnd);
    }
    // Opens the page again before block_ is destroyed, which happens after this body, so the block
    // is released with the access it was created with.
    ~ClosedRoomRecord() { protect(false); }
    // A copy would hold a record_ that points into the block of another object.
    ClosedRoomRecord(const ClosedRoomRecord&) = delete;
    ClosedRoomRecord& operator=(const ClosedRoomRecord&) = delete;

    unsigned char* data() const { return record_; }
    void close() { protect(true); }

private:
    // Page access can be changed for whole pages only, which is why the constructor puts the end
    // of the room on a boundary. Exactly one page is switched, and entry 167 would start at its
    // first byte.
    void protect(bool closed) { set_page_access(record_ + kEventRoomEnd, page_size(), !closed); }

    GuardedBlock block_;
    unsigned char* record_;
};

// Wall time of one call of f. The steady clock does not jump when the system time is set, so the
// limits in the tests do not depend on it.
template <typename F>
double milliseconds(F f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

class Extract : public LibraryTest, public ::testing::WithParamInterface<Kind> {
protected:
    // After this each slot holds 166 numbered entries, with its index as pattern tag and its own
    // wavelength. The base set-up comes first because the records reached through rec() and
    // bytes() are written here.
    void SetUp() override {
        LibraryTest::SetUp();
        d_ini_commem();
        for (int s = 0; s < 4; ++s) {
            rec(s).mcond_wavelen = kWavelen[s];
            fill_events(bytes(s), static_cast<unsigned>(s));
        }
    }

    Outputs out(std::size_t size, int16_t number_fill = kNumberFill) const {
        return Outputs(GetParam(), size, number_fill);
    }

    // Event entry n of a slot's record, by its offset.
    const unsigned char* entry(int slot, int n) { return bytes(slot) + 1024 + kEntry * n; }

    // trace_no is the slot. event_no is a position in that slot's table for the mixed mode, but is
    // matched against the stored event number by the trace-mix mode. mix_no is the number handed
    // to the caller.
    void set_mix(int32_t index, int16_t trace_no, int16_t event_no, int16_t mix_no) {
        mix().entry[index] = {trace_no, event_no, mix_no};
    }

    // Replaces slot 0 by a record whose event room ends at an inaccessible
    // page.
    unsigned char* register_closed_room() {
        // The order matters: the record is filled, then registered, then closed. Closing before
        // registration would make the library's own writes behind the event room fault. The
        // fixture keeps the record in closed_, so it outlives this function.
        closed_ = std::make_unique<ClosedRoomRecord>();
        unsigned char* record = closed_->data();
        // The record is raw bytes here, so the wavelength goes in by offset. The tests expect
        // kWavelen[0] from slot 0, as with the record it replaces.
        std::memcpy(record + 668, &kWavelen[0], 4);
        // Tag 9 gives a pattern unlike those of tags 0 to 3, so entry n copied from a different
        // record than this one is recognised.
        fill_events(record, 9);
        d_SetAddr5813(0, record, nullptr, nullptr);
        closed_->close();
        return record;
    }

    // The four records and the mixed event table, to show a call wrote none.
    std::vector<unsigned char> shared_bytes() {
        // Taken before and after a call and compared as a whole, so a stray write into any of the
        // four records or the mix table shows, wherever it lands.
        std::vector<unsigned char> all;
        for (int s = 0; s < 4; ++s) all.insert(all.end(), bytes(s), bytes(s) + kRecordSize);
        const auto* table = reinterpret_cast<const unsigned char*>(&mix());
        all.insert(all.end(), table, table + sizeof(d5813_mix_table));
        return all;
    }

    // The worked example: slot 1 current, (0,1,1) (1,1,1) (1,3,2) (1,3,5).
    void example_tables() {
        d2_dw_current(1, 1);
        mix().mix_count = 4;
        set_mix(0, 0, 1, 1);
        set_mix(1, 1, 1, 1);
        set_mix(2, 1, 3, 2);
        set_mix(3, 1, 3, 5);
    }

    std::unique_ptr<ClosedRoomRecord> closed_;
};

// One call and the elements it must produce, named by slot and entry. Addresses exist only once
// the fixture is set up, so the tests turn each Want into an Element themselves.
struct ExampleRow {
    int32_t mode, start, count;
    struct Want {
        int slot, n;
        std::optional<int16_t> number;
    };
    std::vector<Want> want;
};

std::vector<ExampleRow> example_rows() {
    // Slot 1 is current. Event 1 matches (1,1,1), while (0,1,1) belongs to slot 0. Event 2 has no
    // mix entry, so its number stays at the caller's fill: -1 holds only because the tests using
    // these rows fill numbers with -1. Event 3 matches (1,3,2) and (1,3,5), and the later one
    // wins.
    const std::vector<ExampleRow::Want> trace_mix = {{1, 1, 1}, {1, 2, -1}, {1, 3, 5}};
    std::vector<ExampleRow> rows = {
        {0, 1, 2, {{1, 2, 2}, {1, 3, 3}}},
        {1, 0, 3, {{0, 1, 1}, {1, 1, 1}, {1, 3, 2}}},
    };
    // Every mode but 0 and 1, judged on all 32 bits, is the trace-mix mode.
    for (int32_t mode : {2, -1, 3, 65536, 65537, kMax, kMin})
        rows.push_back({mode, 0, 3, trace_mix});
    return rows;
}

TEST_P(Extract, WorkedExample) {
    example_tables();
    const std::vector<unsigned char> before = shared_bytes();
    for (const ExampleRow& row : example_rows()) {
        // Two spare elements past count must stay as the caller left them.
        Outputs o = out(static_cast<std::size_t>(row.count) + 2, -1);
        EXPECT_EQ(o.call(row.mode, row.start, row.count), 0);
        std::vector<Element> want;
        for (const auto& w : row.want) {
            want.push_back({entry(w.slot, w.n), w.number, kWavelen[w.slot]});
        }
        EXPECT_TRUE(o.holds(want)) << "mode " << row.mode;
    }
    EXPECT_TRUE(shared_bytes() == before) << "an extract wrote a record or the mix table";
}

TEST_P(Extract, EachArrayMayBeNullAlone) {
    example_tables();
    for (const ExampleRow& row : example_rows()) {
        std::vector<Element> want;
        for (const auto& w : row.want) {
            want.push_back({entry(w.slot, w.n), w.number, kWavelen[w.slot]});
        }
        // Each array left out in turn, then each passed alone. The braces around the single
        // enumerators give the whole list one type, unsigned, which the loop needs to deduce it.
        for (unsigned arrays : {kAll & ~kEntries, kAll & ~kNumbers, kAll & ~kWavelens,
                                unsigned{kEntries}, unsigned{kNumbers}, unsigned{kWavelens}}) {
            Outputs o = out(static_cast<std::size_t>(row.count) + 1, -1);
            EXPECT_EQ(o.call(row.mode, row.start, row.count, arrays), 0);
            EXPECT_TRUE(o.holds(want)) << "mode " << row.mode << " arrays " << arrays;
        }
    }
}

TEST_P(Extract, AllArraysNullWritesNothing) {
    example_tables();
    const std::vector<unsigned char> before = shared_bytes();
    for (int32_t mode : {0, 1, 2, -1}) {
        // A count of 2147483647 is allowed here because without arrays there is nothing the count
        // could overrun.
        for (int32_t count : {1, 3, 166, kMax}) {
            const int32_t r = GetParam() == Kind::addresses
                                  ? dg_GetEventTable(mode, 0, count, nullptr, nullptr, nullptr)
                                  : dg_GetEventTable2(mode, 0, count, nullptr, nullptr, nullptr);
            EXPECT_EQ(r, 0) << mode;
        }
    }
    EXPECT_TRUE(shared_bytes() == before);
}

TEST_P(Extract, CountZeroOrNegativeReturnsAtOnce) {
    example_tables();
    for (int32_t mode : {0, 1, 2, -1}) {
        for (int32_t count : {0, -1, -3, -166, kMin}) {
            // The starts include values that would produce elements with a positive count. Start
            // -1 with the smallest count also has a sum that does not fit 32 bits, so the count
            // has to be judged by itself.
            for (int32_t start : {0, 1, -1, kMax}) {
                Outputs o = out(4);
                EXPECT_EQ(o.call(mode, start, count), 0);
                EXPECT_TRUE(o.untouched()) << "mode " << mode << " count " << count;
            }
        }
    }
}

TEST_P(Extract, FirstElementIsTheEventTableStart) {
    for (int s = 0; s < 4; ++s) {
        const auto* table = static_cast<const unsigned char*>(d_eventtbl(s));
        // ASSERT, since the expectations below are built on this address: if the table started
        // elsewhere they would say nothing about the extract.
        ASSERT_EQ(table, entry(s, 1));
        d2_dw_current(s, 1);
        // 20 + s differs from position 1 and from the 40 + s listed below, so the number shows
        // where it came from: the stored event number in mode 0, the mix entry in mode 1.
        set_event_no(bytes(s), 1, static_cast<int16_t>(20 + s));
        Outputs trace = out(2);
        trace.call(0, 0, 1);
        EXPECT_TRUE(trace.holds({{table, int16_t(20 + s), kWavelen[s]}})) << "slot " << s;

        // Mix entry (s, 1, m): the same entry, listed under m.
        set_mix(0, static_cast<int16_t>(s), 1, static_cast<int16_t>(40 + s));
        Outputs mixed = out(2);
        mixed.call(1, 0, 1);
        EXPECT_TRUE(mixed.holds({{table, int16_t(40 + s), kWavelen[s]}})) << "slot " << s;
    }
}

TEST_P(Extract, MixedModeTakesEachWavelengthFromItsOwnSlot) {
    d2_dw_current(2, 1);
    const int list[][2] = {{3, 2}, {0, 5}, {2, 166}, {1, 1}, {3, 7}};
    for (int i = 0; i < 5; ++i) {
        set_mix(i, static_cast<int16_t>(list[i][0]), static_cast<int16_t>(list[i][1]),
                static_cast<int16_t>(100 + i));
    }
    mix().mix_count = 5;
    std::vector<Element> mixed, current;
    for (int i = 0; i < 5; ++i) {
        const int slot = list[i][0], n = list[i][1];
        mixed.push_back({entry(slot, n), int16_t(100 + i), kWavelen[slot]});
        // The number is left empty because the calls below do not pass numbers, so it is never
        // compared.
        current.push_back({entry(2, i + 1), std::nullopt, kWavelen[2]});
    }
    Outputs o = out(6);
    o.call(1, 0, 5);
    EXPECT_TRUE(o.holds(mixed));
    // The trace modes give every element the current slot's.
    for (int32_t mode : {0, 2}) {
        Outputs t = out(6);
        t.call(mode, 0, 5, kEntries | kWavelens);
        EXPECT_TRUE(t.holds(current)) << "mode " << mode;
    }
}

// mix_count limits the scan of the trace-mix mode, but the mixed mode indexes the table directly.
// Three entries are produced with a count of 0, 1 or -3 alike.
TEST_P(Extract, MixedModeReadsEntriesWhateverTheCount) {
    set_mix(0, 1, 4, 7);
    set_mix(1, 2, 9, 8);
    set_mix(2, 0, 1, 9);
    const std::vector<Element> want = {{entry(1, 4), 7, kWavelen[1]},
                                       {entry(2, 9), 8, kWavelen[2]},
                                       {entry(0, 1), 9, kWavelen[0]}};
    for (int16_t count : {int16_t{0}, int16_t{1}, int16_t{-3}}) {
        mix().mix_count = count;
        Outputs o = out(4);
        o.call(1, 0, 3);
        EXPECT_TRUE(o.holds(want)) << "mix_count " << count;
    }
}

TEST_P(Extract, TraceMixWithoutMixEntriesLeavesNumbers) {
    d2_dw_current(1, 1);
    // Matching entries that lie beyond mix_count are not read.
    set_mix(0, 1, 1, 9);
    set_mix(1, 1, 2, 8);
    const std::vector<Element> want = {{entry(1, 1), std::nullopt, kWavelen[1]},
                                       {entry(1, 2), std::nullopt, kWavelen[1]}};
    for (int16_t count : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
        mix().mix_count = count;
        // Entry and wavelength are still expected: a missing match withholds the number, not the
        // element.
        Outputs o = out(3);
        o.call(2, 0, 2);
        EXPECT_TRUE(o.holds(want)) << "mix_count " << count;
    }
}

TEST_P(Extract, TraceMixTakesTheLastMatchOfTheCurrentSlot) {
    d2_dw_current(2, 1);
    // The stored numbers 5, 6 and 7 sit at positions 1, 2 and 3. Event 5 meets (2,5,10) and then
    // (2,5,40) and gets 40. Event 6 gets 60, as (0,6,61) is another slot's. The only match of
    // event 7 is at index 8, past the count of 8, so its number keeps the fill.
    set_event_no(bytes(2), 1, 5);
    set_event_no(bytes(2), 2, 6);
    set_event_no(bytes(2), 3, 7);
    // Slot 3's (3,5,30) and (1,5,50) come after the current slot's last match.
    const d5813_mix_entry table[] = {{2, 5, 10}, {0, 5, 20}, {3, 5, 30}, {2, 5, 40}, {1, 5, 50},
                                     {2, 6, 60}, {0, 6, 61}, {3, 7, 70}, {2, 7, 99}};
    for (int j = 0; j < 9; ++j) mix().entry[j] = table[j];
    mix().mix_count = 8;  // (2,7,99) lies past the count
    Outputs o = out(4);
    o.call(2, 0, 3);
    EXPECT_TRUE(o.holds({{entry(2, 1), 40, kWavelen[2]},
                         {entry(2, 2), 60, kWavelen[2]},
                         {entry(2, 3), std::nullopt, kWavelen[2]}}));
}

TEST_P(Extract, NumbersComeFromTheStoredEventNo) {
    d2_dw_current(0, 1);
    // Entries 1 and 3 share event number 9, so in the trace-mix mode both must receive 99 from the
    // one mix entry (0,9,99).
    set_event_no(bytes(0), 1, 9);
    set_event_no(bytes(0), 2, 1);
    set_event_no(bytes(0), 3, 9);
    set_mix(0, 0, 1, 11);
    set_mix(1, 0, 9, 99);
    set_mix(2, 0, 2, 22);  // position 2, but entry 2 holds event_no 1
    mix().mix_count = 3;
    Outputs trace = out(3);
    trace.call(0, 0, 3);
    EXPECT_TRUE(trace.holds({{entry(0, 1), 9, kWavelen[0]},
                             {entry(0, 2), 1, kWavelen[0]},
                             {entry(0, 3), 9, kWavelen[0]}}));
    Outputs trace_mix = out(3);
    trace_mix.call(2, 0, 3);
    EXPECT_TRUE(trace_mix.holds({{entry(0, 1), 99, kWavelen[0]},
                                 {entry(0, 2), 11, kWavelen[0]},
                                 {entry(0, 3), 99, kWavelen[0]}}));
    // The mixed mode goes by position: (0,2,22) is entry 2 whatever it holds.
    Outputs mixed = out(1);
    mixed.call(1, 2, 1);
    EXPECT_TRUE(mixed.holds({{entry(0, 2), 22, kWavelen[0]}}));
}

TEST_P(Extract, LastEventEntryIsReadUpToTheEndOfItsRoom) {
    unsigned char* record = register_closed_room();
    const unsigned char* last = record + 1024 + kEntry * D5813_MAX_EVENTS;
    ASSERT_EQ(last + kEntry, record + kEventRoomEnd);
    d2_dw_current(0, 1);
    set_mix(0, 0, 166, 123);
    mix().mix_count = 1;
    for (int32_t mode : {0, 1, 2}) {
        Outputs o = out(1);
        // In the trace modes start 165 makes element 0 entry 165 + 1 = 166; in the mixed mode
        // start 0 is the mix entry that names it. The copying extract would fault here if it read
        // a byte past the entry.
        o.call(mode, mode == 1 ? 0 : 165, 1);
        EXPECT_TRUE(o.holds({{last, int16_t(mode == 0 ? 166 : 123), kWavelen[0]}}))
            << "mode " << mode;
    }
}

// Trace and trace-mix modes: element i is entry start + 1 + i, produced only
// for entries 1..166.
struct RunRow {
    int32_t start, count;
    std::size_t size;  // the caller's arrays
};

TEST_P(Extract, TraceModesSkipEntriesOutsideTheTable) {
    // Start -8 with count 9 reaches entries -7 to 1, so only element 8 is produced. Start 164
    // gives entries 165 and 166 and then three skipped elements. Where count is larger than size
    // the arrays are shorter than the library is told, so size must cover the last element that
    // can be produced: with start -1 that is element 166, and 170 is enough.
    const RunRow rows[] = {
        {-1, 3, 5},      {-8, 9, 10},    {-200, 150, 152}, {164, 5, 7},     {165, 1, 2},
        {166, 3, 4},     {0, kMax, 170}, {160, kMax, 8},   {-1, kMax, 170}, {kMax, kMax, 4},
        {kMin, kMax, 4}, {kMin, 4, 6},   {kMax, 1, 2},     {167, kMax, 3},
    };
    // Slot 1 starts right after an inaccessible page (entry -7 lies across
    // it); the record in slot 0 has a closed page right after entry 166.
    unsigned char* closed_room = register_closed_room();
    struct Current {
        int slot;
        const unsigned char* record;
    };
    const Current currents[] = {{1, bytes(1)}, {0, closed_room}};
    for (const Current& c : currents) {
        d2_dw_current(c.slot, 1);
        for (int n = 1; n <= D5813_MAX_EVENTS; ++n) {
            // Numbers from 1001 up keep the trace-mix result apart from the event numbers 1 to 166
            // of mode 0.
            set_mix(n - 1, static_cast<int16_t>(c.slot), static_cast<int16_t>(n),
                    static_cast<int16_t>(1000 + n));
        }
        mix().mix_count = D5813_MAX_EVENTS;
        for (int32_t mode : {0, 2}) {
            for (const RunRow& row : rows) {
                std::vector<Element> want;
                for (std::size_t i = 0; i < row.size && static_cast<int64_t>(i) < row.count; ++i) {
                    // Worked out in 64 bits: start 2147483647 plus 1 does not fit int32_t, and a
                    // wrapped value could not be compared with the table's limits.
                    const int64_t n = int64_t{row.start} + 1 + static_cast<int64_t>(i);
                    if (n < 1 || n > D5813_MAX_EVENTS) {
                        want.push_back(kSkipped);
                    } else {
                        want.push_back({c.record + 1024 + kEntry * static_cast<std::size_t>(n),
                                        static_cast<int16_t>(mode == 0 ? n : 1000 + n),
                                        kWavelen[c.slot]});
                    }
                }
                Outputs o = out(row.size);
                const double ms =
                    milliseconds([&] { EXPECT_EQ(o.call(mode, row.start, row.count), 0); });
                EXPECT_TRUE(o.holds(want)) << "slot " << c.slot << " mode " << mode << " start "
                                           << row.start << " count " << row.count;
                // The time must not grow with count. Stepping through 2147483647 elements at one
                // nanosecond each would take over two seconds, far beyond this limit.
                EXPECT_LT(ms, 250.0) << "start " << row.start << " count " << row.count;
            }
        }
    }
}

TEST_P(Extract, TraceModesWriteNothingWithoutACurrentRecord) {
    example_tables();
    d_SetAddr5813(2, nullptr, nullptr, nullptr);
    // Slot 2 has just been emptied; the others are outside slots 0 to 3, up to both ends of
    // int16_t. Both cases must leave the arrays alone and still return 0.
    for (int16_t current : {int16_t{2}, int16_t{4}, int16_t{-1}, int16_t{32767}, int16_t{-32768}}) {
        d2_dw_current(current, 1);
        // trace_no equals the current value, so a scan that compared the numbers without first
        // checking the slot would find a match and write 77.
        set_mix(4, current, 1, 77);  // a match the scan must not reach
        mix().mix_count = 5;
        for (int32_t mode : {0, 2, -1}) {
            Outputs o = out(3);
            EXPECT_EQ(o.call(mode, 0, 3), 0);
            EXPECT_TRUE(o.untouched()) << "current " << current << " mode " << mode;
        }
        // The mixed mode does not depend on the current slot.
        Outputs mixed = out(1);
        mixed.call(1, 1, 1);
        EXPECT_TRUE(mixed.holds({{entry(1, 1), 1, kWavelen[1]}})) << "current " << current;
    }
}

TEST_P(Extract, MixedModeSkipsIndicesOutsideTheTable) {
    unsigned char* closed_room = register_closed_room();
    set_mix(0, 1, 1, 100);
    set_mix(1, 0, 166, 101);
    // 32766 and 32767 are the last two indices of the mix table, so the rows below can tell the
    // last entry from the first index past it.
    set_mix(32766, 1, 2, 102);
    set_mix(32767, 0, 3, 103);
    const Element at[] = {{entry(1, 1), 100, kWavelen[1]},
                          {closed_room + 1024 + kEntry * 166, 101, kWavelen[0]},
                          {entry(1, 2), 102, kWavelen[1]},
                          {closed_room + 1024 + kEntry * 3, 103, kWavelen[0]}};
    auto listed = [&](int64_t index) -> Element {
        switch (index) {
            case 0: return at[0];
            case 1: return at[1];
            case 32766: return at[2];
            case 32767: return at[3];
            default: return kSkipped;  // (0,0,0): no event 0
        }
    };
    // Start -2 with count 4 skips two elements and then gives indices 0 and 1. Start 32766 with
    // count 5 gives two and skips three. The smallest start with the largest count ends at index
    // -2 and so gives none. The size of 32770 leaves room for the whole table and, from start -1,
    // for element 32768, which is index 32767.
    const RunRow rows[] = {
        {-2, 4, 6},      {kMin, 3, 4},    {32766, 5, 6},    {32767, 1, 2},     {32768, 2, 3},
        {kMax, kMax, 3}, {kMin, kMax, 3}, {0, kMax, 32770}, {-1, kMax, 32770},
    };
    for (const RunRow& row : rows) {
        std::vector<Element> want;
        for (std::size_t i = 0; i < row.size && static_cast<int64_t>(i) < row.count; ++i) {
            want.push_back(listed(int64_t{row.start} + static_cast<int64_t>(i)));
        }
        Outputs o = out(row.size);
        const double ms = milliseconds([&] { EXPECT_EQ(o.call(1, row.start, row.count), 0); });
        EXPECT_TRUE(o.holds(want)) << "start " << row.start << " count " << row.count;
        EXPECT_LT(ms, 250.0) << "start " << row.start << " count " << row.count;
    }
}

TEST_P(Extract, MixedModeSkipsEntriesNamingNoEvent) {
    unsigned char* closed_room = register_closed_room();  // slot 0
    d_SetAddr5813(3, nullptr, nullptr, nullptr);
    const d5813_mix_entry table[] = {
        {1, 1, 1},        // listed
        {4, 1, 2},        // no slot 4
        {-1, 1, 3},       //
        {32767, 1, 4},    //
        {-32768, 1, 5},   //
        {3, 1, 6},        // slot 3 is empty
        {1, 0, 7},        // there is no entry 0
        {1, -1, 8},       //
        {1, -7, 9},       // would lie across the page before slot 1's record
        {0, 167, 10},     // would lie in the closed page after slot 0's entry 166
        {1, 167, 11},     //
        {1, 32767, 12},   //
        {1, -32768, 13},  //
        {0, 166, 14},     // listed: the last entry before that page
        {2, 5, 15},       // listed
    };
    constexpr int kCount = sizeof table / sizeof table[0];
    for (int j = 0; j < kCount; ++j) mix().entry[j] = table[j];
    mix().mix_count = kCount;
    // A skipped mix entry still uses up its element: the results are not moved together, so mix
    // entries 13 and 14 are expected at elements 13 and 14.
    std::vector<Element> want(kCount, kSkipped);
    want[0] = {entry(1, 1), 1, kWavelen[1]};
    want[13] = {closed_room + 1024 + kEntry * 166, 14, kWavelen[0]};
    want[14] = {entry(2, 5), 15, kWavelen[2]};
    Outputs o = out(kCount + 2);
    EXPECT_EQ(o.call(1, 0, kCount), 0);
    EXPECT_TRUE(o.holds(want));
}

INSTANTIATE_TEST_SUITE_P(BothExtracts, Extract, ::testing::Values(Kind::addresses, Kind::copies),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             // GoogleTest appends this to each test's name, so it must be unique
                             // and free of spaces and punctuation. It shows in the test's name
                             // which of the two extracts failed.
                             return std::string(info.param == Kind::addresses ? "Addresses"
                                                                              : "Copies");
                         });

}  // namespace
}  // namespace d5813_test
