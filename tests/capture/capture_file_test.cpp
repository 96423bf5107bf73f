// The reader on whole, trimmed, cut and damaged captures of the session
// that capture_library_test.cpp records.
#include "capture_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "session.h"

namespace {

using namespace d5813_capture;

const Frame& last_call_frame(const Capture& cap) {
    for (auto f = cap.frames.rbegin(); f != cap.frames.rend(); ++f) {
        if (f->type == kFrameCall) return *f;
    }
    throw CaptureError("no call");
}

TEST(CaptureFile, FrameChecksumIsZlibsCrc32) {
    // The check value of CRC-32/ISO-HDLC, and lengths around the eight-byte steps.
    EXPECT_EQ(crc32_update(0, "123456789", 9), 0xCBF43926u);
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
    // Every cut inside the last frame: in its length, its body, its checksum.
    for (uint64_t keep = last.offset + 1; keep < last.offset + last.bytes; ++keep) {
        Bytes cut(whole.raw.begin(), whole.raw.begin() + static_cast<std::ptrdiff_t>(keep));
        const Capture c = parse_capture(std::move(cut));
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
        d[middle.offset + k.at] ^= 0x40;
        const Capture c = parse_capture(std::move(d));
        ASSERT_TRUE(c.torn.has_value()) << k.what;
        EXPECT_EQ(c.torn->offset, middle.offset) << k.what;
        EXPECT_EQ(c.frames.size(), whole.frames.size() / 2) << k.what;
    }
}

TEST(CaptureFile, WithoutAWholeHeaderThereIsNoCapture) {
    const Capture& whole = captured_session();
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
        const Bytes again = encode_call(whole.calls[f.index]);
        const Bytes original(whole.raw.begin() + static_cast<std::ptrdiff_t>(f.offset),
                             whole.raw.begin() + static_cast<std::ptrdiff_t>(f.offset + f.bytes));
        ASSERT_EQ(again, original) << whole.calls[f.index].sequence;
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
    ASSERT_GT(n, 20u);
    struct Range {
        uint64_t first, last;
    };
    const Range ranges[] = {{1, n}, {2, 3}, {n / 2, n / 2}, {12, n - 5}, {n - 1, n}};
    for (const Range& r : ranges) {
        const Capture t = parse_capture(trim_capture(whole, r.first, r.last));
        EXPECT_FALSE(t.torn.has_value());
        uint64_t range_calls = 0;
        for (const Call& c : t.calls) {
            if (c.flags & kCallSetup) {
                EXPECT_LT(c.sequence, r.first);
                EXPECT_TRUE(c.host.empty() && c.library.empty());
            } else {
                EXPECT_EQ(c.sequence, r.first + range_calls);
                ++range_calls;
            }
        }
        EXPECT_EQ(range_calls, r.last - r.first + 1);
        for (uint64_t seq = r.first; seq <= r.last; ++seq) {
            const Memory a = memory_at(whole, seq);
            const Memory b = memory_at(t, seq);
            ASSERT_EQ(a.regions, b.regions) << r.first << "-" << r.last << " at " << seq;
            for (int s = 0; s < 4; ++s) ASSERT_EQ(a.slot_record[s], b.slot_record[s]) << seq;
        }
    }
    EXPECT_THROW(trim_capture(whole, n + 1, n + 2), CaptureError);
    EXPECT_THROW(trim_capture(whole, 5, 4), CaptureError);
}

}  // namespace
