// The reader on whole, trimmed, cut and damaged captures of the session
// that capture_library_test.cpp records.
#include "capture_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "d5813/export_table.h"
#include "record_fields.h"
#include "session.h"
#include "value_text.h"

namespace {

using namespace d5813_capture;

// Searches from the back, so it gives the latest call even when other frame types follow it. The
// reference points into cap.frames, so cap must outlive it. A capture without calls throws, as
// there is no frame to refer to.
const Frame& last_call_frame(const Capture& cap) {
    for (auto f = cap.frames.rbegin(); f != cap.frames.rend(); ++f) {
        if (f->type == kFrameCall) return *f;
    }
    throw CaptureError("no call");
}

TEST(CaptureFile, FrameChecksumIsZlibsCrc32) {
    // The check value of CRC-32/ISO-HDLC, and lengths around the eight-byte steps.
    EXPECT_EQ(crc32_update(0, "123456789", 9), 0xCBF43926u);
    // Zero bytes leave the running value as it was, here 0.
    EXPECT_EQ(crc32_update(0, "", 0), 0u);
    EXPECT_EQ(crc32_update(0, "a", 1), 0xE8B7BE43u);
    EXPECT_EQ(crc32_update(0, "abcdefgh", 8), 0xAEEF2A50u);
    EXPECT_EQ(crc32_update(0, "The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
    // In pieces as in one.
    EXPECT_EQ(crc32_update(crc32_update(0, "12345", 5), "6789", 4), 0xCBF43926u);
}

TEST(CaptureFile, CutInsideAFrameKeepsTheWholeCallsAndReportsTheTail) {
    const Capture& whole = captured_session();
    ASSERT_FALSE(whole.calls.empty());
    const Frame& last = last_call_frame(whole);
    ASSERT_EQ(last.offset + last.bytes, whole.raw.size());  // the session ends with a call
    // The call's frame, written before it ran, then its return frame.
    const uint64_t returns_at = last.offset + kFrameOverhead + load_le(&whole.raw[last.offset], 4);
    ASSERT_LT(returns_at, last.offset + last.bytes);
    // Every cut inside the last call's frames: in a length, a body, a checksum.
    for (uint64_t keep = last.offset + 1; keep < last.offset + last.bytes; ++keep) {
        Bytes cut(whole.raw.begin(), whole.raw.begin() + static_cast<std::ptrdiff_t>(keep));
        const Capture c = parse_capture(std::move(cut));
        if (keep == returns_at) {
            // Between the two: a call the host ended inside, not a tail.
            ASSERT_EQ(c.calls.size(), whole.calls.size());
            EXPECT_FALSE(c.calls.back().returned);
            EXPECT_TRUE(c.calls.back().library.empty() && c.calls.back().out.empty());
            EXPECT_FALSE(c.torn.has_value());
            continue;
        }
        ASSERT_EQ(c.calls.size(), whole.calls.size() - 1) << keep;
        ASSERT_TRUE(c.torn.has_value()) << keep;
        EXPECT_EQ(c.torn->offset, last.offset) << keep;
        EXPECT_EQ(c.torn->bytes, keep - last.offset) << keep;
    }
    // A cut between frames is a whole capture.
    Bytes even(whole.raw.begin(), whole.raw.begin() + static_cast<std::ptrdiff_t>(last.offset));
    const Capture c = parse_capture(std::move(even));
    EXPECT_FALSE(c.torn.has_value());
    EXPECT_EQ(c.calls.size(), whole.calls.size() - 1);
}

TEST(CaptureFile, DamagedFrameEndsTheReadingThere) {
    const Capture& whole = captured_session();
    // Index size / 2 is also the number of frames before this one, which the last check uses: of
    // 41 frames, number 20 is damaged and frames 0 to 19 survive.
    const Frame& middle = whole.frames[whole.frames.size() / 2];
    struct Case {
        const char* what;
        uint64_t at;  // byte changed, from the frame's start
    };
    const Case cases[] = {
        {"the length", 0},
        {"the type", 4},
        {"a body byte", 9},
        {"the checksum", middle.bytes - 1},
    };
    for (const Case& k : cases) {
        Bytes d = whole.raw;
        // XOR with a nonzero mask changes the byte whatever it held, and a CRC-32 catches every
        // single-bit change.
        d[middle.offset + k.at] ^= 0x40;
        const Capture c = parse_capture(std::move(d));
        ASSERT_TRUE(c.torn.has_value()) << k.what;
        EXPECT_EQ(c.torn->offset, middle.offset) << k.what;
        EXPECT_EQ(c.frames.size(), whole.frames.size() / 2) << k.what;
    }
}

TEST(CaptureFile, WithoutAWholeHeaderThereIsNoCapture) {
    const Capture& whole = captured_session();
    // Frame 0 is the header, so the last cut below is one byte short of completing it.
    const uint64_t header_end = whole.frames[0].offset + whole.frames[0].bytes;
    for (uint64_t keep : {uint64_t{0}, uint64_t{7}, uint64_t{8}, uint64_t{12}, header_end - 1}) {
        Bytes cut(whole.raw.begin(), whole.raw.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_THROW(parse_capture(std::move(cut)), CaptureError) << keep;
    }
    Bytes record(30686, 0);
    EXPECT_FALSE(is_capture(record));
    EXPECT_THROW(parse_capture(record), CaptureError);
}

TEST(CaptureFile, EncodingACallGivesItsFrameBack) {
    const Capture& whole = captured_session();
    for (const Frame& f : whole.frames) {
        if (f.type != kFrameCall) continue;
        // For a call frame, index is its place in calls. The comparison covers the entire frame,
        // length and checksum included.
        const Bytes again = encode_call(whole.calls[f.index]);
        const Bytes original(whole.raw.begin() + static_cast<std::ptrdiff_t>(f.offset),
                             whole.raw.begin() + static_cast<std::ptrdiff_t>(f.offset + f.bytes));
        ASSERT_EQ(again, original) << whole.calls[f.index].sequence;
    }
}

// Frames out of their order, and a delta with nothing to change: the
// reading ends at the first of them, which is the torn tail.
TEST(CaptureFile, ACallsFramesOutOfOrderAreDamage) {
    const Capture& whole = captured_session();
    ASSERT_FALSE(whole.images.empty());
    const Frame& header = whole.frames[0];
    const Bytes head(whole.raw.begin(),
                     whole.raw.begin() + static_cast<std::ptrdiff_t>(header.offset + header.bytes));
    const Call& call = whole.calls.back();
    const Bytes both = encode_call(call);
    const std::size_t split = kFrameOverhead + load_le(both.data(), 4);
    const Bytes call_frame(both.begin(), both.begin() + static_cast<std::ptrdiff_t>(split));
    const Bytes return_frame(both.begin() + static_cast<std::ptrdiff_t>(split), both.end());
    const Bytes image = encode_image(whole.images[0]);
    Call delta = call;
    delta.in = {ArrayIn{0, kArrayBytesDelta, 0, 1, 4, Bytes{0, 0, 0, 0}, {}}};
    const Bytes orphan_delta = encode_call(delta);
    struct Case {
        const char* what;
        std::vector<Bytes> frames;
        const char* reason;
    };
    const Case cases[] = {
        {"a return frame alone", {return_frame}, "a return frame without its call"},
        {"an image between a call and its return",
         {call_frame, image, return_frame},
         "a frame before the return of call"},
        {"a delta with no array before it", {orphan_delta}, "an array delta without the array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = head;
        for (const Bytes& f : c.frames) file.insert(file.end(), f.begin(), f.end());
        const Capture cap = parse_capture(std::move(file));
        EXPECT_TRUE(cap.calls.empty());
        ASSERT_TRUE(cap.torn.has_value());
        EXPECT_EQ(cap.torn->offset, head.size());
        EXPECT_NE(cap.torn->reason.find(c.reason), std::string::npos) << cap.torn->reason;
    }
}

// On x86 every call frame carries the floating-point control state around
// the forward; the real library keeps the host's.
TEST(CaptureFile, CallsCarryTheFloatingPointState) {
#if defined(__i386__) || defined(__x86_64__)
    const Capture& whole = captured_session();
    ASSERT_FALSE(whole.calls.empty());
    for (const Call& c : whole.calls) {
        ASSERT_TRUE(c.has_fp) << c.sequence;
        EXPECT_EQ(c.mxcsr_before & ~0x3fu, c.mxcsr_after & ~0x3fu) << c.sequence;
        EXPECT_EQ(c.x87_cw_before, c.x87_cw_after) << c.sequence;
    }
#else
    GTEST_SKIP() << "the floating-point registers are those of x86";
#endif
}

TEST(CaptureFile, TrimReplaysTheMemoryOfItsRange) {
    const Capture& whole = captured_session();
    const uint64_t n = whole.calls.size();
    // Keeps every range below valid and in order: with n = 21, {12, n - 5} is 12 to 16 and {n / 2,
    // n / 2} is call 10 alone.
    ASSERT_GT(n, 20u);
    struct Range {
        uint64_t first, last;
    };
    const Range ranges[] = {{1, n}, {2, 3}, {n / 2, n / 2}, {12, n - 5}, {n - 1, n}};
    for (const Range& r : ranges) {
        // Parsing the trimmed bytes again shows that they form a complete capture by themselves.
        const Capture t = parse_capture(trim_capture(whole, r.first, r.last));
        EXPECT_FALSE(t.torn.has_value());
        uint64_t range_calls = 0;
        for (const Call& c : t.calls) {
            // Setup calls stand before the range and carry neither host nor library data; they may
            // only have earlier sequence numbers.
            if (c.flags & kCallSetup) {
                EXPECT_LT(c.sequence, r.first);
                EXPECT_TRUE(c.host.empty() && c.library.empty());
            } else {
                // Calls in the range keep their original numbers, without gaps or reordering.
                EXPECT_EQ(c.sequence, r.first + range_calls);
                ++range_calls;
            }
        }
        // The loop alone would miss calls lost from the end of the range; 12 to 16 must give 5.
        EXPECT_EQ(range_calls, r.last - r.first + 1);
        for (uint64_t seq = r.first; seq <= r.last; ++seq) {
            // Since numbers are kept, the same seq names the same call in both captures.
            const Memory a = memory_at(whole, seq);
            const Memory b = memory_at(t, seq);
            ASSERT_EQ(a.regions, b.regions) << r.first << "-" << r.last << " at " << seq;
            for (int s = 0; s < 4; ++s) ASSERT_EQ(a.slot_record[s], b.slot_record[s]) << seq;
        }
    }
    // A range wholly past the last call, then one whose ends are reversed.
    EXPECT_THROW(trim_capture(whole, n + 1, n + 2), CaptureError);
    EXPECT_THROW(trim_capture(whole, 5, 4), CaptureError);
}

TEST(CaptureFile, CallRangesTakeTheFormsOfTheReplayAndTheTrim) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t first, last;
    };
    const Case cases[] = {
        {"5-9", true, 5, 9},  {"5-", true, 5, UINT64_MAX},
        {"7", true, 7, 7},    {"3-3", true, 3, 3},
        {"0-4", false, 0, 0}, {"0", false, 0, 0},
        {"9-5", false, 0, 0}, {"-5", false, 0, 0},
        {"", false, 0, 0},    {"1-x", false, 0, 0},
        {"+3", false, 0, 0},  {"1--2", false, 0, 0},
        {" 3", false, 0, 0},  {"99999999999999999999", false, 0, 0},
    };
    for (const Case& k : cases) {
        uint64_t first = 0, last = 0;
        ASSERT_EQ(parse_call_range(k.text, first, last), k.ok) << k.text;
        if (!k.ok) continue;
        EXPECT_EQ(first, k.first) << k.text;
        EXPECT_EQ(last, k.last) << k.text;
    }
}

TEST(CaptureFile, TextThatIsNotUtf8IsShownEscaped) {
    struct Case {
        const char* what;
        std::string in, shown;
    };
    const Case cases[] = {
        {"ASCII", "/tmp/host", "/tmp/host"},
        {"two, three and four bytes", "Gr\xc3\xb6\xc3\x9f\xe6\xb8\xac\xf0\x9f\x98\x80",
         "Gr\xc3\xb6\xc3\x9f\xe6\xb8\xac\xf0\x9f\x98\x80"},
        {"CP1252", "Gr\xf6\xdf-e", "Gr\\xf6\\xdf-e"},
        {"overlong", "\xc0\x80", "\\xc0\\x80"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"cut short", "a\xe6\xb8", "a\\xe6\\xb8"},
        {"control characters", std::string("a\nb\0c", 5), "a\\x0ab\\x00c"},
        {"a lone continuation", "\x80", "\\x80"},
    };
    for (const Case& k : cases) EXPECT_EQ(shown_text(k.in), k.shown) << k.what;
}

}  // namespace

// Every field of the record is named once: the table's accessor fields with
// the table's offsets, and the others without overlapping them (a field
// that gets an accessor is not named a second time).
TEST(RecordFields, EachFieldOnceAndTheTablesOwnOffsets) {
    const std::vector<d5813_capture::RecordField>& fields = d5813_capture::record_fields();
    for (std::size_t i = 1; i < fields.size(); ++i) {
        EXPECT_LE(fields[i - 1].offset + fields[i - 1].bytes, fields[i].offset)
            << fields[i - 1].name << " overlaps " << fields[i].name;
    }
    std::set<std::string> names;
    for (const auto& f : fields) EXPECT_TRUE(names.insert(f.name).second) << f.name << " twice";
#define D5813_TEST_FIELD(key, field, at, width, linked)                           \
    EXPECT_EQ(1, std::count_if(fields.begin(), fields.end(),                      \
                               [](const auto& f) {                                \
                                   return f.name == #field && f.offset == (at) && \
                                          f.bytes == (width);                     \
                               }))                                                \
        << #key;
    D5813_FIELD_ACCESSORS(D5813_TEST_FIELD)
#undef D5813_TEST_FIELD
}
