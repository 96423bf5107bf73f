// Writing frames, and the trimmed capture of a range of calls.
#include <map>
#include <set>

#include "capture_file.h"
#include "rows.h"

namespace d5813_capture {
namespace {

// Append-only byte buffer for frame bodies. Integers go out least significant byte first whatever
// the host's own order, so put(0x1234, 2) appends 0x34 and then 0x12.
class Out {
public:
    void put(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u8(uint64_t v) { put(v, 1); }
    void u16(uint64_t v) { put(v, 2); }
    void u32(uint64_t v) { put(v, 4); }
    void u64(uint64_t v) { put(v, 8); }
    void bytes(const Bytes& x) { b.insert(b.end(), x.begin(), x.end()); }
    // The kind byte decides what follows it: nothing for null, the 64-bit raw value for a host
    // pointer, and a region index with an offset for the rest.
    void ref(const Ref& r) {
        u8(r.kind);
        if (r.kind == kRegionNull) return;
        if (r.kind == kRegionHost) {
            u64(r.raw);
            return;
        }
        u32(r.index);
        u32(r.offset);
    }
    // An integer keeps its low 32 bits and a real all 64. A kind outside these three is written as
    // its kind byte alone.
    void value(const Value& v) {
        u8(v.kind);
        if (v.kind == kValueInt) u32(v.bits);
        if (v.kind == kValueReal) u64(v.bits);
        if (v.kind == kValuePointer) ref(v.ref);
    }
    void runs(const std::vector<Run>& rs) {
        u32(rs.size());
        for (const Run& r : rs) {
            u8(r.kind);
            u32(r.index);
            u32(r.offset);
            u32(r.bytes.size());
            bytes(r.bytes);
        }
    }
    Bytes b;
};

// The group of library state a call sets, or "" for a call that sets none
// of it: the trimmed capture replays the last call of each group before
// its range.
std::string state_group(const Call& c) {
    const RowInfo* row = row_of(c.ordinal);
    if (!row || row->arguments.size() != c.arguments.size()) return "";
    if (row->key == "d_ini_commem") return "ini";
    if (row->key == "d_SetCapaAddr5813") return "capa";
    const auto low16 = [&](std::size_t i) {
        return static_cast<int16_t>(static_cast<uint16_t>(c.arguments[i].bits));
    };
    if (row->key == "d_SetAddr5813") {
        const int16_t slot = low16(0);
        return slot >= 0 && slot <= 3 ? "slot" + std::to_string(slot) : "";
    }
    const std::size_t last = row->arguments.size() - 1;
    if (row->arguments.empty()) return "";
    const d5813_args::Role role = row->arguments[last].kind;
    std::string function = row->function;
    if (function == "dg_cdCursolPositionP") function = "dg_cdCursolPositionW";  // one cursor
    if (row->family == "common" && role == d5813_args::Role::set && low16(last) != 0)
        return function;
    if (row->family == "graphs" && role == d5813_args::Role::gset && low16(last) == 1)
        return function;
    return "";
}

}  // namespace

// The length and the checksum both describe the body alone; neither counts the eight bytes that
// frame adds around it.
Bytes frame(const Bytes& body) {
    Out o;
    o.u32(body.size());
    o.bytes(body);
    o.u32(crc32_update(0, body.data(), body.size()));
    return o.b;
}

// Stores the total size and the non-zero runs only, so a reader has to start from zeroed memory.
// The bytes 0 0 5 6 0 7 become the runs (2, 2) and (5, 1), and an all-zero image has none.
Bytes encode_image(const Image& im) {
    Out o;
    o.u8(kFrameImage);
    o.u8(im.kind);
    o.u32(im.index);
    o.u32(im.bytes.size());
    o.u64(im.address);
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t i = 0;
    while (i < im.bytes.size()) {
        while (i < im.bytes.size() && im.bytes[i] == 0) ++i;
        if (i == im.bytes.size()) break;
        std::size_t end = i;
        while (end < im.bytes.size() && im.bytes[end] != 0) ++end;
        runs.emplace_back(i, end - i);
        i = end;
    }
    o.u32(runs.size());
    for (const auto& [off, len] : runs) {
        o.u32(off);
        o.u32(len);
        o.b.insert(o.b.end(), im.bytes.begin() + static_cast<std::ptrdiff_t>(off),
                   im.bytes.begin() + static_cast<std::ptrdiff_t>(off + len));
    }
    return frame(o.b);
}

namespace {

void put_return(Out& o, const Call& c, bool whole) {
    o.value(c.result);
    o.runs(c.library);
    o.u32(c.out.size());
    for (const ArrayOut& a : c.out) {
        o.u8(a.argument);
        o.u8(a.kind);
        if (a.kind == kArrayPointers) {
            o.u32(a.changed.size());
            for (const auto& [element, ref] : a.changed) {
                o.u32(element);
                o.ref(ref);
            }
        } else {
            // Version 2: from the first element recorded; version 1: from element 0.
            uint64_t base = 0;
            for (const ArrayIn& in : c.in) {
                if (in.argument == a.argument && !whole)
                    base = uint64_t{in.first} * in.element_bytes;
            }
            o.u32(a.runs.size());
            for (const auto& [off, bytes] : a.runs) {
                o.u32(off - base);
                o.u32(bytes.size());
                o.bytes(bytes);
            }
        }
    }
    if (c.has_fp) {
        const bool kept = c.mxcsr_after == c.mxcsr_before && c.x87_cw_after == c.x87_cw_before;
        o.u8(kept ? kCallFieldFpKept : kCallFieldFpState);
        o.u32(c.mxcsr_before);
        o.u16(c.x87_cw_before);
        if (!kept) {
            o.u32(c.mxcsr_after);
            o.u16(c.x87_cw_after);
        }
    }
}

}  // namespace

// Arrays in are written whole: a delta's base may lie outside what is
// written with it.
Bytes encode_call(const Call& c, uint16_t version) {
    const bool whole = version == kFormatVersionWhole;
    Out o;
    o.u8(kFrameCall);
    o.u8(c.flags);
    o.u16(c.ordinal);
    o.u64(c.sequence);
    o.u32(c.thread);
    o.u64(c.start_ns);
    if (whole) o.u32(c.duration_ns);
    o.runs(c.host);
    o.u8(c.arguments.size());
    for (const Value& v : c.arguments) o.value(v);
    o.u32(c.in.size());
    for (const ArrayIn& a : c.in) {
        o.u8(a.argument);
        o.u8(a.kind);
        o.u32(a.first);
        o.u32(a.elements);
        o.u32(a.element_bytes);
        if (a.kind == kArrayPointers) {
            for (const Ref& r : a.refs) o.ref(r);
        } else {
            o.bytes(a.bytes);
        }
    }
    if (whole) {
        put_return(o, c, true);
        return frame(o.b);
    }
    Bytes out = frame(o.b);
    if (!c.returned) return out;
    Out r;
    r.u8(kFrameReturn);
    r.u32(c.duration_ns);
    put_return(r, c, false);
    const Bytes second = frame(r.b);
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

namespace {

// Frames [begin, end) of the capture: images and releases as they were,
// calls written again (their arrays in whole).
void append_range(Bytes& out, const Capture& cap, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        const Frame& f = cap.frames[i];
        if (f.type == kFrameCall) {
            const Bytes b = encode_call(cap.calls[f.index], cap.header.version);
            out.insert(out.end(), b.begin(), b.end());
        } else {
            const auto at = cap.raw.begin() + static_cast<std::ptrdiff_t>(f.offset);
            out.insert(out.end(), at, at + f.bytes);
        }
    }
}

}  // namespace

Bytes trim_capture(const Capture& cap, uint64_t first, uint64_t last) {
    if (first > last) throw CaptureError("the range's first call comes after its last");
    // The memory as call `first` found it, before its host writes, and the
    // last call of every group of library state before it.
    Memory m;
    std::map<std::string, std::size_t> setters;
    std::size_t begin = cap.frames.size();
    for (std::size_t i = 0; i < cap.frames.size(); ++i) {
        const Frame& f = cap.frames[i];
        if (f.type == kFrameImage) m.apply(cap.images[f.index]);
        if (f.type == kFrameRelease) m.apply(cap.releases[f.index]);
        if (f.type != kFrameCall) continue;
        const Call& c = cap.calls[f.index];
        if (c.sequence >= first) {
            begin = i;
            break;
        }
        m.apply(c.host);
        if (!(c.flags & kCallSetup)) m.apply(c.library);
        const std::string group = state_group(c);
        if (!group.empty()) setters[group] = f.index;
    }
    if (begin == cap.frames.size()) throw CaptureError("no call in the range");
    // A pre-frame of the first call (an image of a region new with it) is in
    // the memory already.
    // The magic and the header, which the file begins with (one copy: an
    // insert after the 8 bytes of the magic draws GCC 12's -Warray-bounds).
    const Frame& header = cap.frames[0];
    Bytes out(cap.raw.begin(),
              cap.raw.begin() + static_cast<std::ptrdiff_t>(header.offset + header.bytes));
    for (const auto& [key, bytes] : m.regions) {
        Image im{key.first, key.second, m.addresses[key], bytes};
        const Bytes f = encode_image(im);
        out.insert(out.end(), f.begin(), f.end());
    }
    std::set<std::size_t> order;
    for (const auto& [group, index] : setters) order.insert(index);
    for (const std::size_t index : order) {
        Call c = cap.calls[index];
        c.flags |= kCallSetup;
        c.host.clear();
        c.library.clear();
        const Bytes f = encode_call(c, cap.header.version);
        out.insert(out.end(), f.begin(), f.end());
    }
    // The range's frames as they were, up to the next call's own frames.
    std::size_t end = begin;
    for (std::size_t i = begin; i < cap.frames.size(); ++i) {
        const Frame& f = cap.frames[i];
        if (f.type == kFrameCall && cap.calls[f.index].sequence > last) break;
        if (f.type == kFrameImage) {
            // An image belongs to the call after it: stop when that call is out of range.
            std::size_t k = i;
            while (k < cap.frames.size() && cap.frames[k].type != kFrameCall) ++k;
            if (k == cap.frames.size() || cap.calls[cap.frames[k].index].sequence > last) break;
        }
        end = i + 1;
    }
    append_range(out, cap, begin, end);
    return out;
}

}  // namespace d5813_capture
