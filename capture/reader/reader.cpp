// Reading the frames of a capture file.
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "capture_file.h"

namespace d5813_capture {
namespace {

// Reads one frame body; any read past its end is a damaged frame.
class Cursor {
public:
    Cursor(const uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    uint64_t get(int bytes) {
        need(static_cast<std::size_t>(bytes));
        // Values are little-endian whatever machine reads them, and a width below 8 bytes is
        // widened with zeros.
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
        // The length is 16 bits, so a text holds at most 65535 bytes, and no terminating zero is
        // expected.
        const uint16_t n = u16();
        const Bytes b = bytes(n);
        return std::string(b.begin(), b.end());
    }
    // A count of items of at least min_bytes each: more than the body can
    // hold is damage, not a reason to reserve gigabytes.
    uint32_t count(std::size_t min_bytes) {
        const uint32_t n = u32();
        // Dividing what is left avoids a product that could overflow. With 100 bytes left and
        // items of at least 13, a count of 7 passes and 8 is damage.
        if (min_bytes > 0 && n > (n_ - at_) / min_bytes)
            throw CaptureError("count beyond the frame");
        return n;
    }
    bool done() const { return at_ == n_; }
    // Makes done() true, so that the check for leftover bytes in add_frame() accepts a frame whose
    // rest is not understood.
    void skip_rest() { at_ = n_; }

private:
    void need(std::size_t n) const {
        // at_ does not pass n_, so the subtraction cannot wrap, while at_ + n could for a huge n.
        if (n > n_ - at_) throw CaptureError("frame shorter than its fields");
    }
    const uint8_t* p_;
    std::size_t n_;
    std::size_t at_ = 0;
};

Ref get_ref(Cursor& c) {
    Ref r;
    r.kind = c.u8();
    // A null address is its kind byte alone. A host address takes 9 bytes, the kind and 8 of raw
    // address, and a known region also 9: kind, index and offset.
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
        // The 32 bits are kept unsigned, so an argument of -1 arrives as 0xffffffff, and whoever
        // wants the sign must narrow it first.
        case kValueInt: v.bits = c.u32(); break;
        case kValueReal: v.bits = c.u64(); break;
        case kValuePointer: v.ref = get_ref(c); break;
        default: throw CaptureError("unknown value kind");
    }
    return v;
}

std::vector<Run> get_runs(Cursor& c) {
    // 13 is the size of an empty run: kind 1, index 4, offset 4, length 4. Regions and bounds are
    // not checked here; Memory::apply skips the runs that do not fit.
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
    // Checked after every field is read, so a short header is reported as short first. Either
    // error ends the whole read, since parse_capture() rethrows while the capture has no frame.
    if (h.word_size != 4 && h.word_size != 8)
        throw CaptureError("a header of word size " + std::to_string(h.word_size));
    if (h.os != 1 && h.os != 2) throw CaptureError("a header of system " + std::to_string(h.os));
    return h;
}

Image parse_image(Cursor& c) {
    Image im;
    im.kind = c.u8();
    im.index = c.u32();
    const uint32_t size = c.u32();
    // The kind, number and size are settled before anything is allocated, so a damaged size cannot
    // cause a large allocation: it has to equal the kind's fixed size.
    const uint32_t want = region_bytes(im.kind);
    if (want == 0)
        throw CaptureError("an image of region kind " + std::to_string(im.kind) +
                           ", which has none");
    if (!region_index_valid(im.kind, im.index))
        throw CaptureError("an image of region kind " + std::to_string(im.kind) + " number " +
                           std::to_string(im.index) + ", which is none");
    if (size != want)
        throw CaptureError("an image of " + std::to_string(size) + " bytes of a region of " +
                           std::to_string(want));
    im.address = c.u64();
    // The frame holds runs rather than the whole region, and bytes that no run covers stay zero.
    im.bytes.assign(size, 0);
    const uint32_t runs = c.count(8);
    for (uint32_t i = 0; i < runs; ++i) {
        const uint32_t off = c.u32();
        const uint32_t len = c.u32();
        // Testing off first keeps size - off from wrapping. An empty run exactly at the end
        // passes.
        if (off > size || len > size - off) throw CaptureError("image run outside the region");
        const Bytes b = c.bytes(len);
        if (len != 0) std::memcpy(im.bytes.data() + off, b.data(), len);
    }
    return im;
}

// The images of caller arrays that a later call's delta starts from: each
// export's array of each argument as its call left it.
using LastArrays = std::map<std::pair<uint16_t, uint8_t>, ArrayIn>;

ArrayIn get_array_in(Cursor& c, uint16_t ordinal, const LastArrays& last) {
    ArrayIn a;
    a.argument = c.u8();
    a.kind = c.u8();
    a.first = c.u32();
    a.elements = c.u32();
    a.element_bytes = c.u32();
    if (a.kind == kArrayPointers) {
        // Each address takes at least one byte, so more elements than the largest body has bytes
        // cannot be real. Within that limit the list grows as addresses are read, and get_ref()
        // throws once the body runs out.
        if (a.elements > kMaxBodyBytes) throw CaptureError("array beyond the frame");
        for (uint32_t e = 0; e < a.elements; ++e) a.refs.push_back(get_ref(c));
        return a;
    }
    // Multiplied in 64 bits: 65536 elements of 65536 bytes would come to 0 in 32 and pass the
    // limit.
    const uint64_t bytes = uint64_t{a.elements} * a.element_bytes;
    if (bytes > kMaxBodyBytes) throw CaptureError("array beyond the frame");
    if (a.kind == kArrayBytes) {
        a.bytes = c.bytes(static_cast<std::size_t>(bytes));
        return a;
    }
    if (a.kind != kArrayBytesDelta) throw CaptureError("unknown array kind");
    // A delta: the previous array of this export and argument, as its call
    // left it, with the runs that changed since.
    const auto was = last.find({ordinal, a.argument});
    // The shape has to match exactly, because the runs count their offsets from the first element
    // recorded and would land on other elements if first, the count or the element size differed.
    if (was == last.end() || was->second.kind != kArrayBytes || was->second.first != a.first ||
        was->second.elements != a.elements || was->second.element_bytes != a.element_bytes)
        throw CaptureError("an array delta without the array it changes");
    // The delta is expanded to plain bytes at once, so users of the call see an ordinary array and
    // keep_arrays() can make it the base of the next delta.
    a.kind = kArrayBytes;
    a.bytes = was->second.bytes;
    const uint32_t runs = c.count(8);
    for (uint32_t r = 0; r < runs; ++r) {
        const uint64_t off = c.u32();  // from the first element recorded
        const uint32_t len = c.u32();
        if (off > bytes || len > bytes - off)
            throw CaptureError("an array delta outside its array");
        const Bytes b = c.bytes(len);
        if (len) std::memcpy(a.bytes.data() + off, b.data(), len);
    }
    return a;
}

// The part of a call known before it ran.
Call parse_call(Cursor& c, uint16_t version, const LastArrays& last) {
    Call k;
    k.flags = c.u8();
    k.ordinal = c.u16();
    k.sequence = c.u64();
    k.thread = c.u32();
    k.start_ns = c.u64();
    // Version 1 wrote a call after it returned and has the duration here. Later versions carry it
    // in the return frame, and it stays 0 until then.
    if (version == kFormatVersionWhole) k.duration_ns = c.u32();
    k.host = get_runs(c);
    const uint8_t n = c.u8();
    for (uint8_t i = 0; i < n; ++i) k.arguments.push_back(get_value(c));
    // 14 is the fixed part of an array: argument and kind 1 each, then first, elements and element
    // size 4 each.
    const uint32_t in = c.count(14);
    for (uint32_t i = 0; i < in; ++i) {
        ArrayIn a = get_array_in(c, k.ordinal, last);
        // Works because the arguments come before the arrays in the frame. parse_return() makes
        // the same test for the arrays out.
        if (a.argument >= k.arguments.size())
            throw CaptureError("an array of argument " + std::to_string(a.argument) +
                               " of a call with " + std::to_string(k.arguments.size()));
        k.in.push_back(std::move(a));
    }
    // The call now counts as open: add_frame() accepts nothing but a return frame until
    // parse_return() closes it. In version 1 that happens within the same add_frame().
    k.returned = false;
    return k;
}

// An array out's offset from element 0. Version 2 records it from the
// first element recorded; version 1 from element 0 in 32 bits, which wrap
// for an array whose first element lies 4 GiB or more from element 0.
uint64_t out_offset(const Call& k, uint8_t argument, uint32_t off, uint16_t version) {
    for (const ArrayIn& in : k.in) {
        if (in.argument != argument) continue;
        const uint64_t base = uint64_t{in.first} * in.element_bytes;
        // The 32-bit subtraction undoes the wrap. With first 0x40000001 and elements of 4 bytes,
        // base is 0x100000004; a change at 0x100000008 was recorded as 8, 8 - 4 is 4, and base + 4
        // is the true offset.
        if (version == kFormatVersionWhole)
            return base + static_cast<uint32_t>(off - static_cast<uint32_t>(base));
        // With first 10 and elements of 4 bytes, a recorded offset of 8 becomes 48.
        return base + off;
    }
    // An argument with no array recorded on entry has no first element to add, so its offset
    // stands as it is.
    return off;
}

// What the call did: in version 1 the rest of its frame, after it a return
// frame of its own (after its sequence number).
void parse_return(Cursor& c, uint16_t version, Call& k) {
    if (version != kFormatVersionWhole) k.duration_ns = c.u32();
    k.result = get_value(c);
    k.library = get_runs(c);
    // 6 is the fixed part of an array out: argument, kind and the 4-byte count of its entries.
    const uint32_t out = c.count(6);
    for (uint32_t i = 0; i < out; ++i) {
        ArrayOut a;
        a.argument = c.u8();
        a.kind = c.u8();
        if (a.argument >= k.arguments.size())
            throw CaptureError("an array of argument " + std::to_string(a.argument) +
                               " of a call with " + std::to_string(k.arguments.size()));
        // 5 is the smallest entry of either kind, a 4-byte element number with a null address of
        // one byte. A run of bytes takes at least 8.
        const uint32_t entries = c.count(5);
        for (uint32_t e = 0; e < entries; ++e) {
            if (a.kind == kArrayPointers) {
                // Read in a statement of its own, as is the offset below: the arguments of a
                // function call are evaluated in no fixed order, and the cursor must read the
                // fields in file order.
                const uint32_t element = c.u32();
                a.changed.emplace_back(element, get_ref(c));
            } else {
                const uint32_t off = c.u32();
                a.runs.emplace_back(out_offset(k, a.argument, off, version), c.bytes(c.u32()));
            }
        }
        k.out.push_back(std::move(a));
    }
    // Optional fields to the end; one this reader does not know ends them.
    while (!c.done()) {
        const uint8_t tag = c.u8();
        // A tag carries no length, so a field of unknown kind cannot be stepped over singly, and
        // everything after it is given up too.
        if (tag != kCallFieldFpState && tag != kCallFieldFpKept) {
            c.skip_rest();
            break;
        }
        k.mxcsr_before = c.u32();
        k.x87_cw_before = c.u16();
        // kCallFieldFpKept says the call left the state as it was, and has 6 bytes after its tag
        // instead of 12.
        k.mxcsr_after = tag == kCallFieldFpKept ? k.mxcsr_before : c.u32();
        k.x87_cw_after = tag == kCallFieldFpKept ? k.x87_cw_before : c.u16();
        k.has_fp = true;
    }
    k.returned = true;
}

// The call's arrays as it left them, for the deltas of later calls.
void keep_arrays(const Call& k, LastArrays& last) {
    for (const ArrayIn& in : k.in) {
        // Deltas exist for byte arrays alone, so arrays of pointers need no copy.
        if (in.kind != kArrayBytes) continue;
        ArrayIn after = in;
        const uint64_t base = uint64_t{in.first} * in.element_bytes;
        for (const ArrayOut& out : k.out) {
            if (out.argument != in.argument || out.kind != kArrayBytes) continue;
            for (const auto& [off, bytes] : out.runs) {
                // Runs count from element 0, the copy from the first element recorded. With first
                // 10 and elements of 4 bytes, base is 40 and a run at 48 lands at byte 8. A run
                // before base or past the copy is damage, and add() then undoes the call's result.
                if (off < base || off - base > after.bytes.size() ||
                    bytes.size() > after.bytes.size() - (off - base))
                    throw CaptureError("an array out outside its array");
                if (!bytes.empty())
                    std::memcpy(after.bytes.data() + (off - base), bytes.data(), bytes.size());
            }
        }
        // Replaces the entry of the same export and argument, so a delta builds on the latest such
        // call, itself perhaps a delta. Frames must therefore go through one parser in file order.
        last[{k.ordinal, in.argument}] = std::move(after);
    }
}

// A call whose return frame is the torn tail returned: the host ended
// while it wrote what the call did. The call is part of the tail then, its
// two frames taken as one, and only a call with no frame after it at all is
// one the host ended in.
void drop_torn_call(Capture& cap) {
    // An open call without a torn tail stays: the file ends cleanly after its frame.
    if (!cap.torn || cap.calls.empty() || cap.calls.back().returned) return;
    const Frame& f = cap.frames.back();
    TornTail& t = *cap.torn;
    // Matches the wording parse_capture() gives a frame cut short; the prefix is 11 characters
    // long, and the number follows. If one text changes, the other must. For a 100-byte call frame
    // and 20 bytes of a 60-byte return frame, the reason becomes 160 bytes cut short after 120.
    if (t.reason.rfind("a frame of ", 0) == 0) {
        const uint64_t whole = f.bytes + std::stoull(t.reason.substr(11));
        t.reason = "a frame of " + std::to_string(whole) + " bytes cut short after " +
                   std::to_string(t.bytes + f.bytes) + " of them";
    }
    // The reason above needs the old t.bytes, and this line the old t.offset, so the order of
    // these steps matters.
    t.bytes += t.offset - f.offset;
    t.offset = f.offset;
    // The last frame is the open call's own, since an open call lets no other frame be added, so
    // the two lists shrink together.
    cap.calls.pop_back();
    cap.frames.pop_back();
}

// A name as one line shows it: bytes outside printable ASCII as \xNN.
std::string shown_name(const std::string& name) {
    std::string out;
    for (const char ch : name) {
        // Unsigned, so that bytes from 0x80 up give a valid index into hex. A newline becomes
        // \x0a, and a backslash is escaped too, so that a name containing \x0a as text is not
        // mistaken for one.
        const auto u = static_cast<unsigned char>(ch);
        if (u >= 0x20 && u < 0x7f && u != '\\') {
            out += ch;
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

}  // namespace

bool segment_name_valid(const std::string& name) {
    // "." and ".." have no separator but name directories, so they are refused separately.
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (const char ch : name) {
        if (ch == '/' || ch == '\\' || ch == 0) return false;
#if defined(_WIN32)
        if (ch == ':') return false;  // C:name is another directory's
#endif
    }
    return true;
}

uint32_t region_bytes(uint8_t kind) {
    switch (kind) {
        case kRegionRecord: return kRecordBytes;
        case kRegionMix: return kMixBytes;
        case kRegionGraph: return kGraphBytes;
        case kRegionMatrix: return kMatrixBytes;
        case kRegionSearch: return kSearchBytes;
        case kRegionCapa: return kCapaBytes;
        default: return 0;
    }
}

bool region_index_valid(uint8_t kind, uint32_t index) {
    switch (kind) {
        case kRegionRecord:
        // Records and capability tables may have any number, unlike the library's own areas, whose
        // count is fixed.
        case kRegionCapa: return true;
        case kRegionSearch: return index < kSearchAreas;
        case kRegionMix:
        case kRegionGraph:
        case kRegionMatrix: return index == 0;
        default: return false;
    }
}

bool is_capture(const Bytes& data) {
    // The size is tested first, as memcmp() would otherwise read past the end of a short file.
    return data.size() >= sizeof kMagic && std::memcmp(data.data(), kMagic, sizeof kMagic) == 0;
}

Capture read_capture_file(const std::string& path) { return parse_capture(read_file(path)); }

// One whole frame's body into the capture: the decoder parse_capture and
// a reader that follows a file as it is written share.
struct FrameParser::State {
    // Kept apart from Capture::calls because a caller may empty that list between frames, while
    // later deltas still need these arrays.
    LastArrays last;
    bool header = false;
};

FrameParser::FrameParser() : state_(std::make_unique<State>()) {}
// Defined here, where State is complete, because the unique_ptr's deleter needs the whole type.
FrameParser::~FrameParser() = default;

// A damaged frame leaves the capture as the frames before it made it: no
// call, image, release or note of its own, and a call it was to complete
// still open, so that what is kept (and trimmed, or replayed) reads back.
bool FrameParser::add(Capture& cap, const uint8_t* p, uint32_t body, uint64_t offset) {
    const std::size_t calls = cap.calls.size(), images = cap.images.size(),
                      releases = cap.releases.size(), notes = cap.notes.size();
    // Noted beforehand, because parse_return() fills in the waiting call field by field and may
    // throw halfway.
    const bool open = !cap.calls.empty() && !cap.calls.back().returned;
    try {
        return add_frame(cap, p, body, offset);
    } catch (const CaptureError&) {
        const auto keep = [](auto& v, std::size_t n) {
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(n), v.end());
        };
        keep(cap.calls, calls);
        keep(cap.images, images);
        keep(cap.releases, releases);
        keep(cap.notes, notes);
        // Trimming the lists cannot remove the waiting call, which was counted before the frame,
        // so back() is still that call. Its fields go back to what parse_call() left.
        if (open) {
            Call& k = cap.calls.back();
            k.duration_ns = 0;
            k.result = Value{};
            k.library.clear();
            k.out.clear();
            k.has_fp = false;
            k.mxcsr_before = k.mxcsr_after = 0;
            k.x87_cw_before = k.x87_cw_after = 0;
            k.returned = false;
        }
        throw;
    }
}

bool FrameParser::add_frame(Capture& cap, const uint8_t* p, uint32_t body, uint64_t offset) {
    // The body must hold at least its type byte, or body - 1 would wrap. parse_capture() refuses a
    // length of 0 before it gets here.
    Cursor c(p + 1, body - 1);
    Frame f{p[0], 0, offset, body + static_cast<uint32_t>(kFrameOverhead)};
    if (!state_->header && f.type != kFrameHeader)
        throw CaptureError("the first frame is not the header");
    // While a call waits, any other frame is damage, which keeps a call and its return adjacent in
    // the file.
    const bool pending = !cap.calls.empty() && !cap.calls.back().returned;
    if (pending && f.type != kFrameReturn)
        throw CaptureError("a frame before the return of call " +
                           std::to_string(cap.calls.back().sequence));
    // The session's end and the next segment's name each close the file, so a frame after either
    // is refused.
    if (cap.end_calls) throw CaptureError("a frame after the session's end");
    if (cap.next) throw CaptureError("a frame after the next segment's name");
    switch (f.type) {
        case kFrameHeader:
            if (state_->header) throw CaptureError("a second header");
            cap.header = parse_header(c);
            state_->header = true;
            state_->last.clear();
            break;
        case kFrameImage:
            f.index = cap.images.size();
            cap.images.push_back(parse_image(c));
            break;
        case kFrameCall:
            f.index = cap.calls.size();
            cap.calls.push_back(parse_call(c, cap.header.version, state_->last));
            // In version 1 this frame also holds the result, so the call is completed and its
            // arrays kept at once.
            if (cap.header.version == kFormatVersionWhole) {
                parse_return(c, cap.header.version, cap.calls.back());
                keep_arrays(cap.calls.back(), state_->last);
            }
            break;
        case kFrameReturn:
            // Part of its call's frame, which it follows at once.
            if (!pending) throw CaptureError("a return frame without its call");
            parse_return(c, cap.header.version, cap.calls.back());
            keep_arrays(cap.calls.back(), state_->last);
            // Tested before the call's frame grows below, because add() does not undo that growth.
            if (!c.done()) throw CaptureError("bytes after the frame's last field");
            // The return frame follows its call directly, so the call's offset and the summed size
            // span both as one stretch of the file.
            cap.frames.back().bytes += f.bytes;
            return false;
        case kFrameRelease:
            f.index = cap.releases.size();
            // A braced list is evaluated left to right, so the kind is read before the index.
            cap.releases.push_back({c.u8(), c.u32()});
            break;
        case kFrameNote:
            f.index = cap.notes.size();
            cap.notes.push_back(c.text());
            break;
        case kFrameEnd: {
            const uint64_t calls = c.u64();
            // Sequence numbers count the session's calls from 1.
            uint64_t last = 0;
            // Setup calls are passed over from the back. If no other call is held, because there
            // was none or the caller emptied the list, last stays 0 and the count is taken
            // unchecked.
            for (auto k = cap.calls.rbegin(); k != cap.calls.rend(); ++k) {
                if (!(k->flags & kCallSetup)) {
                    last = k->sequence;
                    break;
                }
            }
            if (last != 0 && calls != last)
                throw CaptureError("an end frame of " + std::to_string(calls) +
                                   " calls after call " + std::to_string(last));
            cap.end_calls = calls;
            break;
        }
        case kFrameNextSegment: {
            NextSegment next;
            next.number = c.u32();
            // The name fills the rest of the body after the type byte and the 4-byte number. For a
            // body shorter than 5 the u32() above has already thrown, so the subtraction does not
            // wrap.
            const Bytes name = c.bytes(body - 5);
            next.name.assign(name.begin(), name.end());
            // The first file of a capture is segment 1, so a following one is at least 2.
            if (next.number < 2)
                throw CaptureError("a next segment numbered " + std::to_string(next.number));
            if (!segment_name_valid(next.name))
                throw CaptureError("a next segment named '" + shown_name(next.name) +
                                   "', not a file name of the capture's directory");
            cap.next = std::move(next);
            break;
        }
        default: throw CaptureError("unknown frame type " + std::to_string(f.type));
    }
    if (!c.done()) throw CaptureError("bytes after the frame's last field");
    cap.frames.push_back(f);
    return true;
}

Capture parse_capture(Bytes data) {
    Capture cap;
    cap.raw = std::move(data);
    const Bytes& d = cap.raw;
    if (!is_capture(d)) throw CaptureError("not a capture file (no D5813CAP at its start)");
    std::size_t at = sizeof kMagic;
    FrameParser parser;
    while (at < d.size()) {
        const auto torn = [&](const std::string& why) {
            cap.torn = TornTail{at, d.size() - at, why, ""};
        };
        // The length and checksum alone take this much. The test also keeps the subtraction in the
        // check of the body's length from wrapping.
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
        // The checksum covers the body, type byte included, but not the length before it.
        if (crc32_update(0, p, body) != crc) {
            torn("a frame whose checksum does not match");
            break;
        }
        try {
            parser.add(cap, p, body, at);
        } catch (const CaptureError& e) {
            // Without a header there is nothing to keep, so the error goes to the caller. After
            // it, damage just ends the reading, and the frames so far stand.
            if (cap.frames.empty()) throw;
            torn(std::string("a damaged frame: ") + e.what());
            break;
        }
        // Moves on past accepted frames alone, so a torn tail's offset is where the last whole
        // frame ends.
        at += body + kFrameOverhead;
    }
    if (cap.frames.empty()) throw CaptureError("the capture has no whole header");
    // Runs after the loop, when the tail is known, and may move its start back to the frame of a
    // call whose return was lost.
    drop_torn_call(cap);
    return cap;
}

}  // namespace d5813_capture
