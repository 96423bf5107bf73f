// Reading the frames of a capture file.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "capture_file.h"

namespace d5813_capture {
namespace {

// Reads one frame body; any read past its end is a damaged frame.
class Cursor {
public:
    Cursor(const uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    uint64_t get(int bytes) {
        need(static_cast<std::size_t>(bytes));
        const uint64_t v = load_le(p_ + at_, bytes);
        at_ += static_cast<std::size_t>(bytes);
        return v;
    }
    uint8_t u8() { return static_cast<uint8_t>(get(1)); }
    uint16_t u16() { return static_cast<uint16_t>(get(2)); }
    uint32_t u32() { return static_cast<uint32_t>(get(4)); }
    uint64_t u64() { return get(8); }
    Bytes bytes(std::size_t n) {
        need(n);
        Bytes b(p_ + at_, p_ + at_ + n);
        at_ += n;
        return b;
    }
    std::string text() {
        const uint16_t n = u16();
        const Bytes b = bytes(n);
        return std::string(b.begin(), b.end());
    }
    // A count of items of at least min_bytes each: more than the body can
    // hold is damage, not a reason to reserve gigabytes.
    uint32_t count(std::size_t min_bytes) {
        const uint32_t n = u32();
        if (min_bytes > 0 && n > (n_ - at_) / min_bytes)
            throw CaptureError("count beyond the frame");
        return n;
    }
    bool done() const { return at_ == n_; }

private:
    void need(std::size_t n) const {
        if (n > n_ - at_) throw CaptureError("frame shorter than its fields");
    }
    const uint8_t* p_;
    std::size_t n_;
    std::size_t at_ = 0;
};

Ref get_ref(Cursor& c) {
    Ref r;
    r.kind = c.u8();
    if (r.kind == kRegionNull) return r;
    if (r.kind == kRegionHost) {
        r.raw = c.u64();
        return r;
    }
    if (r.kind > kRegionHost) throw CaptureError("unknown region kind");
    r.index = c.u32();
    r.offset = c.u32();
    return r;
}

Value get_value(Cursor& c) {
    Value v;
    v.kind = c.u8();
    switch (v.kind) {
        case kValueNone: break;
        case kValueInt: v.bits = c.u32(); break;
        case kValueReal: v.bits = c.u64(); break;
        case kValuePointer: v.ref = get_ref(c); break;
        default: throw CaptureError("unknown value kind");
    }
    return v;
}

std::vector<Run> get_runs(Cursor& c) {
    std::vector<Run> runs(c.count(13));
    for (Run& r : runs) {
        r.kind = c.u8();
        r.index = c.u32();
        r.offset = c.u32();
        r.bytes = c.bytes(c.u32());
    }
    return runs;
}

Header parse_header(Cursor& c) {
    Header h;
    h.version = c.u16();
    h.word_size = c.u8();
    h.os = c.u8();
    h.table_hash = c.u32();
    h.process_id = c.u32();
    h.real_loaded = c.u8() != 0;
    h.real_size = c.u64();
    h.real_crc = c.u32();
    h.has_version = c.u8() != 0;
    h.real_version = static_cast<int32_t>(c.u32());
    h.real_path = c.text();
    h.host = c.text();
    return h;
}

Image parse_image(Cursor& c) {
    Image im;
    im.kind = c.u8();
    im.index = c.u32();
    const uint32_t size = c.u32();
    if (size > kMaxBodyBytes) throw CaptureError("image larger than any region");
    im.address = c.u64();
    im.bytes.assign(size, 0);
    const uint32_t runs = c.count(8);
    for (uint32_t i = 0; i < runs; ++i) {
        const uint32_t off = c.u32();
        const uint32_t len = c.u32();
        if (off > size || len > size - off) throw CaptureError("image run outside the region");
        const Bytes b = c.bytes(len);
        std::memcpy(im.bytes.data() + off, b.data(), len);
    }
    return im;
}

Call parse_call(Cursor& c) {
    Call k;
    k.flags = c.u8();
    k.ordinal = c.u16();
    k.sequence = c.u64();
    k.thread = c.u32();
    k.start_ns = c.u64();
    k.duration_ns = c.u32();
    k.host = get_runs(c);
    const uint8_t n = c.u8();
    for (uint8_t i = 0; i < n; ++i) k.arguments.push_back(get_value(c));
    const uint32_t in = c.count(14);
    for (uint32_t i = 0; i < in; ++i) {
        ArrayIn a;
        a.argument = c.u8();
        a.kind = c.u8();
        a.first = c.u32();
        a.elements = c.u32();
        a.element_bytes = c.u32();
        if (a.kind == kArrayPointers) {
            if (a.elements > kMaxBodyBytes) throw CaptureError("array beyond the frame");
            for (uint32_t e = 0; e < a.elements; ++e) a.refs.push_back(get_ref(c));
        } else {
            const uint64_t bytes = uint64_t{a.elements} * a.element_bytes;
            if (bytes > kMaxBodyBytes) throw CaptureError("array beyond the frame");
            a.bytes = c.bytes(static_cast<std::size_t>(bytes));
        }
        k.in.push_back(std::move(a));
    }
    k.result = get_value(c);
    k.library = get_runs(c);
    const uint32_t out = c.count(6);
    for (uint32_t i = 0; i < out; ++i) {
        ArrayOut a;
        a.argument = c.u8();
        a.kind = c.u8();
        const uint32_t entries = c.count(5);
        for (uint32_t e = 0; e < entries; ++e) {
            if (a.kind == kArrayPointers) {
                const uint32_t element = c.u32();
                a.changed.emplace_back(element, get_ref(c));
            } else {
                const uint32_t off = c.u32();
                a.runs.emplace_back(off, c.bytes(c.u32()));
            }
        }
        k.out.push_back(std::move(a));
    }
    // Optional fields, to the first tag this reader does not know.
    while (!c.done()) {
        if (c.u8() != kCallFieldFpState) break;
        k.mxcsr_before = c.u32();
        k.x87_cw_before = c.u16();
        k.mxcsr_after = c.u32();
        k.x87_cw_after = c.u16();
        k.has_fp = true;
    }
    return k;
}

}  // namespace

// A file that cannot be read gives the system's reason alone: each caller
// names the path, once.
Bytes read_file(const std::string& path) {
    std::error_code ec;
    // Said as such: elsewhere a directory opens and fails its first read,
    // on Windows it does not open ("Permission denied").
    if (std::filesystem::is_directory(path, ec)) throw CaptureError(std::strerror(EISDIR));
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CaptureError(errno != 0 ? std::strerror(errno) : "cannot open it");
    try {
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        // The stream's buffer throws on a read that fails.
        throw CaptureError(errno != 0 ? std::strerror(errno) : "a read failed");
    }
}

bool is_capture(const Bytes& data) {
    return data.size() >= sizeof kMagic && std::memcmp(data.data(), kMagic, sizeof kMagic) == 0;
}

Capture read_capture(const std::string& path) { return parse_capture(read_file(path)); }

Capture parse_capture(Bytes data) {
    Capture cap;
    cap.raw = std::move(data);
    const Bytes& d = cap.raw;
    if (!is_capture(d)) throw CaptureError("not a capture file (no D5813CAP at its start)");
    std::size_t at = sizeof kMagic;
    while (at < d.size()) {
        const auto torn = [&](const std::string& why) {
            cap.torn = TornTail{at, d.size() - at, why};
        };
        if (d.size() - at < kFrameOverhead) {
            torn("a frame cut short in its length");
            break;
        }
        const uint32_t body = static_cast<uint32_t>(load_le(d.data() + at, 4));
        if (body == 0 || body > kMaxBodyBytes) {
            torn("a frame length of " + std::to_string(body) + " bytes, which no frame has");
            break;
        }
        if (d.size() - at - kFrameOverhead < body) {
            torn("a frame of " + std::to_string(body + kFrameOverhead) + " bytes cut short after " +
                 std::to_string(d.size() - at) + " of them");
            break;
        }
        const uint8_t* p = d.data() + at + 4;
        const auto crc = static_cast<uint32_t>(load_le(p + body, 4));
        if (crc32_update(0, p, body) != crc) {
            torn("a frame whose checksum does not match");
            break;
        }
        Cursor c(p + 1, body - 1);
        Frame f{p[0], 0, at, body + static_cast<uint32_t>(kFrameOverhead)};
        try {
            if (cap.frames.empty() && f.type != kFrameHeader)
                throw CaptureError("the first frame is not the header");
            switch (f.type) {
                case kFrameHeader:
                    if (!cap.frames.empty()) throw CaptureError("a second header");
                    cap.header = parse_header(c);
                    break;
                case kFrameImage:
                    f.index = cap.images.size();
                    cap.images.push_back(parse_image(c));
                    break;
                case kFrameCall:
                    f.index = cap.calls.size();
                    cap.calls.push_back(parse_call(c));
                    break;
                case kFrameRelease:
                    f.index = cap.releases.size();
                    cap.releases.push_back({c.u8(), c.u32()});
                    break;
                default: throw CaptureError("unknown frame type " + std::to_string(f.type));
            }
        } catch (const CaptureError& e) {
            if (cap.frames.empty()) throw;
            torn(std::string("a damaged frame: ") + e.what());
            break;
        }
        cap.frames.push_back(f);
        at += f.bytes;
    }
    if (cap.frames.empty()) throw CaptureError("the capture has no whole header");
    return cap;
}

}  // namespace d5813_capture
