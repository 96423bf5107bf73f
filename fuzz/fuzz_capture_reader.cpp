// Reads any bytes as a capture file, through the same reader the dump, the
// record commands, the trim and the replay use: the frames, the memory at
// the calls and at the end, every value and region named as the relay log
// names them, and trims of the calls it holds.
//
// Beyond "no fault": every frame kept lies in the file in order, every
// region the memory holds has its kind's size, and a trim reads back as a
// whole capture with the header it came from. Any other exception than the
// reader's CaptureError is a fault too (libFuzzer stops on it).
//
// Seeds: the committed captures (tests/capture/fixtures, docs/).
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "capture_file.h"
#include "record_fields.h"
#include "rows.h"
#include "value_text.h"

using namespace d5813_capture;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_capture_reader: %s\n", what);
    std::abort();
}

std::string real_text(double d) { return std::to_string(d); }

std::string type_of(const RowInfo* row, std::size_t i) {
    return row && i < row->arguments.size() ? row->arguments[i].type : "";
}

// Names what a run changes in the memory, as the dump does.
void name_runs(const std::vector<Run>& runs, Memory& m, std::size_t& sink) {
    for (const Run& r : runs) {
        const Bytes* now = m.region(r.kind, r.index);
        const Bytes before = now ? *now : Bytes{};
        m.apply(std::vector<Run>{r});
        sink += region_name(r.kind, r.index).size();
        if (r.kind != kRegionRecord || !now) continue;
        const auto named = name_record_bytes(*m.region(r.kind, r.index), &before, r.offset,
                                             static_cast<uint32_t>(r.bytes.size()));
        for (const NamedChange& c : named) sink += c.where.size() + c.value.size() + c.was.size();
    }
}

void check_memory(const Memory& m, std::size_t& sink) {
    for (const auto& [key, bytes] : m.regions) {
        if (bytes.size() != region_bytes(key.first)) fail("a region of another size than its kind");
        if (key.first != kRegionRecord) continue;
        for (const RecordField& f : record_fields()) sink += field_value(f, bytes).size();
    }
}

// The input with every whole frame's checksum made right: a mutation of a
// body then reaches the fields instead of stopping at the checksum.
Bytes with_checksums(const uint8_t* data, std::size_t size) {
    Bytes d(data, data + size);
    std::size_t at = sizeof kMagic;
    while (at < d.size() && d.size() - at >= kFrameOverhead) {
        const auto body = static_cast<uint32_t>(load_le(d.data() + at, 4));
        if (body == 0 || body > kMaxBodyBytes || d.size() - at - kFrameOverhead < body) break;
        store_le(d.data() + at + 4 + body, crc32_update(0, d.data() + at + 4, body), 4);
        at += kFrameOverhead + body;
    }
    return d;
}

void read_all(Bytes data) {
    Capture cap;
    try {
        cap = parse_capture(std::move(data));
    } catch (const CaptureError&) {
        return;
    }
    uint64_t end = 8;
    for (const Frame& f : cap.frames) {
        if (f.offset != end || f.bytes < kFrameOverhead + 1 || f.offset + f.bytes > cap.raw.size())
            fail("a frame outside the file or out of order");
        end = f.offset + f.bytes;
    }
    if (cap.torn ? cap.torn->offset != end || cap.torn->offset + cap.torn->bytes != cap.raw.size()
                 : end != cap.raw.size())
        fail("the frames and the torn tail do not cover the file");

    // The relay log's walk: images, releases, each call's writes and values.
    std::size_t sink = 0;
    Memory m;
    for (const Frame& f : cap.frames) {
        if (f.type == kFrameImage) m.apply(cap.images.at(f.index));
        if (f.type == kFrameRelease) m.apply(cap.releases.at(f.index));
        if (f.type != kFrameCall) continue;
        const Call& c = cap.calls.at(f.index);
        const RowInfo* row = row_of(c.ordinal);
        name_runs(c.host, m, sink);
        for (std::size_t i = 0; i < c.arguments.size(); ++i)
            sink += argument_text(c, i, type_of(row, i), real_text).size();
        sink += value_text(c.result, row ? row->result : "", real_text).size();
        for (const ArrayIn& a : c.in) {
            for (const Ref& r : a.refs) sink += ref_text(r).size();
        }
        if (!(c.flags & kCallSetup)) name_runs(c.library, m, sink);
        m.register_slots(c);
    }
    check_memory(m, sink);
    check_memory(memory_at(cap, std::nullopt), sink);
    // The memory as a few calls found it (record show --at).
    for (std::size_t i = 0; i < cap.calls.size() && i < 8; ++i)
        check_memory(memory_at(cap, cap.calls[i].sequence), sink);

    // Trims: all of it, from the middle call on, and that call alone.
    if (!cap.calls.empty()) {
        const uint64_t middle = cap.calls[cap.calls.size() / 2].sequence;
        const std::pair<uint64_t, uint64_t> ranges[] = {
            {1, UINT64_MAX}, {middle, UINT64_MAX}, {middle, middle}};
        for (const auto& [first, last] : ranges) {
            if (first == 0 || first > last) continue;
            Bytes out;
            try {
                out = trim_capture(cap, first, last);
            } catch (const CaptureError&) {
                continue;  // no call in the range
            }
            Capture t;
            try {
                t = parse_capture(out);
            } catch (const CaptureError&) {
                fail("a trimmed capture that is none");
            }
            if (t.torn) fail("a trimmed capture with a torn tail");
            if (t.raw.size() < cap.frames[0].offset + cap.frames[0].bytes ||
                !std::equal(cap.raw.begin(),
                            cap.raw.begin() + static_cast<std::ptrdiff_t>(cap.frames[0].offset +
                                                                          cap.frames[0].bytes),
                            t.raw.begin()))
                fail("a trimmed capture without the header it came from");
            check_memory(memory_at(t, std::nullopt), sink);
        }
    }
    // What the names came to, so that none of it is optimised away.
    volatile std::size_t kept = sink;
    (void)kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    read_all(Bytes(data, data + size));
    read_all(with_checksums(data, size));
    return 0;
}
