// Segments of a capture (D5813_CAPTURE_SEGMENT): once the current file has
// passed the size asked for, the next call begins a new file,
// DIR/NAME.k.d5813cap, that replays by itself. It begins as a trimmed
// capture does: a header, an image of every region the capture follows (its
// shadow, which is the memory as the next call finds it) and the last call
// of each kind that set the library's own state, flagged setup. The old file
// ends with a frame naming the new one. Segments begin only between calls.
#include <cstring>

#include "caller_arrays.h"
#include "d5813/export_arguments.h"
#include "d5813/export_table.h"
#include "state.h"

namespace d5813cap {
namespace {

using namespace d5813_capture;

// Below this a segment would hold little more than its own beginning (four
// records' images are over 100 KiB when full).
constexpr uint64_t kMinSegmentBytes = 16384;

struct SetupSource {
    int ordinal;
    const char* key;
    const char* function;
    const char* family;
    d5813_args::Arguments arguments;
};
#define D5813CAP_SETUP_ROW(ordinal, key, export_name, c_name, function, family, result, params, \
                           named, forward, arguments, bytes)                                    \
    {ordinal, #key, #function, #family, d5813_args::of_##key},
constexpr SetupSource kSetupRows[] = {D5813_EXPORTS(D5813CAP_SETUP_ROW)};
#undef D5813CAP_SETUP_ROW

// What a row's calls set of the library's own state, as the trim groups
// them: d_ini_commem and d_SetCapaAddr5813 always, d_SetAddr5813 its slot,
// a common value written (set != 0), a graph selection written (gset 1).
enum SetupKind : uint8_t { kSetsNothing, kSetsAlways, kSetsSlot, kSetsWhenSet, kSetsWhenGset };

struct SetupRow {
    uint8_t kind = kSetsNothing;
    uint8_t group = 0;
    int8_t flag_argument = -1;
};

constexpr int kGroups = kMaxOrdinal + 1 + 4;  // a group per function, and per slot

struct Kept {
    Buffer frames;  // the call and return frames
    uint64_t sequence = 0;
    bool valid = false;
};

constinit SetupRow g_setup[kMaxOrdinal + 1];
constinit Kept g_kept[kGroups];
constinit Buffer g_pending;  // the kept call under way
constinit int g_pending_group = -1;
constinit uint64_t g_pending_sequence = 0;

int16_t low16(uint64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

bool equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// One cursor: the position and the wavelength forms set the same state.
const char* group_function(const char* function) {
    return equal(function, "dg_cdCursolPositionP") ? "dg_cdCursolPositionW" : function;
}

char* copy(const char* a, std::size_t n, const char* b = "", const char* c = "") {
    const std::size_t nb = std::strlen(b), nc = std::strlen(c);
    auto* out = static_cast<char*>(os::allocate(n + nb + nc + 1));
    if (!out) return nullptr;
    std::memcpy(out, a, n);
    std::memcpy(out + n, b, nb);
    std::memcpy(out + n + nb, c, nc);
    return out;
}

std::size_t name_start(const char* path) {
    std::size_t name = std::strlen(path);
    while (name > 0 && path[name - 1] != '/' && path[name - 1] != os::kSeparator) --name;
    return name;
}

// DIR/NAME.d5813cap, segment k: DIR/NAME.k.d5813cap (a name without an
// extension: NAME.k).
char* segment_path(const char* first, uint32_t k) {
    const std::size_t len = std::strlen(first);
    std::size_t dot = len;
    for (std::size_t i = name_start(first) + 1; i < len; ++i) {
        if (first[i] == '.') dot = i;
    }
    char digits[12];
    int d = 0;
    do {
        digits[d++] = static_cast<char>('0' + k % 10);
        k /= 10;
    } while (k != 0);
    char number[13];
    number[0] = '.';
    for (int i = 0; i < d; ++i) number[1 + i] = digits[d - 1 - i];
    number[1 + d] = 0;
    char* head = copy(first, dot, number);
    if (!head) return nullptr;
    char* out = copy(head, std::strlen(head), first + dot);
    os::release(head);
    return out;
}

bool g_said = false;

void say_once(const char* a, const char* b, const char* c) {
    if (g_said) return;
    g_said = true;
    tell(a, b, c);
}

// The beginning of segment k: header, images, the kept calls in their order.
void put_beginning(Buffer& out) {
    Session& s = g_session;
    write_header(out);
    for (const Region& r : s.regions) {
        if (r.live) put_image(out, r);
    }
    uint64_t done = 0;
    for (;;) {
        const Kept* next = nullptr;
        for (const Kept& k : g_kept) {
            if (k.valid && k.sequence > done && (!next || k.sequence < next->sequence)) next = &k;
        }
        if (!next) break;
        out.bytes(next->frames.data(), next->frames.size());
        done = next->sequence;
    }
}

// Begins segment s.segment + 1; false when the capture stopped.
bool next_segment() {
    Session& s = g_session;
    const uint32_t k = s.segment + 1;
    char* path = segment_path(s.first_path, k);
    // The readers take a name with a backslash for one with a directory.
    bool backslash = false;
    for (const char* c = path ? path + name_start(path) : ""; *c != 0; ++c) backslash |= *c == '\\';
    if (backslash) {
        say_once("the segments of ", s.first_path,
                 " cannot be named (a backslash in its name); the capture goes on in one file");
        os::release(path);
        s.segment_bytes = 0;
        return true;
    }
    bool taken = false;
    const intptr_t file = path ? os::create_file(path, &taken) : -1;
    if (file < 0) {
        say_once("cannot create the segment ", path ? path : "(out of memory)",
                 taken ? " (another file has its name); the capture goes on in one file"
                       : "; the capture goes on in one file");
        os::release(path);
        s.segment_bytes = 0;
        return true;
    }
    Buffer& out = s.images;
    out.clear();
    put_beginning(out);
    if (out.failed() || !os::write_all(file, out.data(), out.size())) {
        os::close_file(file);
        say_once("cannot write the segment ", path, "; the capture goes on in one file");
        os::release(path);
        out.clear();
        s.segment_bytes = 0;
        return true;
    }
    const uint64_t beginning = out.size();
    // The old segment's last frame names the new one (its file name alone).
    out.clear();
    const std::size_t start = out.begin_frame();
    out.u8(kFrameNextSegment);
    out.u32(k);
    const char* name = path + name_start(path);
    out.bytes(name, std::strlen(name));
    out.end_frame(start);
    const bool named = !out.failed() && os::write_all(s.file, out.data(), out.size());
    out.clear();
    if (!named) {
        os::close_file(file);
        os::release(path);
        stop_capture("the capture file cannot be written");
        return false;
    }
    os::close_file(s.file);
    s.file = file;
    os::release(s.file_path);
    s.file_path = path;
    s.written = beginning;
    s.segment = k;
    // A caller array's delta refers to an earlier call of its own file.
    release_arrays();
    return true;
}

}  // namespace

bool plan_segments(const char* setting) {
    for (const SetupSource& p : kSetupRows) {
        if (p.ordinal <= 0 || p.ordinal > kMaxOrdinal) continue;
        SetupRow& r = g_setup[p.ordinal];
        if (equal(p.key, "d_ini_commem") || equal(p.key, "d_SetCapaAddr5813")) {
            r = {kSetsAlways, static_cast<uint8_t>(p.ordinal), -1};
            continue;
        }
        if (equal(p.key, "d_SetAddr5813")) {
            r = {kSetsSlot, 0, 0};
            continue;
        }
        const int count = p.arguments.size;
        uint8_t kind = kSetsNothing;
        if (count > 0) {
            const d5813_args::Role last = p.arguments[count - 1].role;
            if (equal(p.family, "common") && last == d5813_args::Role::set) kind = kSetsWhenSet;
            if (equal(p.family, "graphs") && last == d5813_args::Role::gset) kind = kSetsWhenGset;
        }
        if (kind == kSetsNothing || count > kMaxArguments) continue;
        // Twins (cd and sa forms) share their function's group.
        const char* function = group_function(p.function);
        int group = p.ordinal;
        for (const SetupSource& q : kSetupRows) {
            if (q.ordinal > 0 && q.ordinal <= kMaxOrdinal &&
                equal(group_function(q.function), function)) {
                group = q.ordinal;
                break;
            }
        }
        r = {kind, static_cast<uint8_t>(group), static_cast<int8_t>(count - 1)};
    }
    if (!setting || setting[0] == 0) return true;
    uint64_t bytes = 0;
    bool ok = true;
    for (const char* p = setting; *p != 0; ++p) {
        if (*p < '0' || *p > '9' || bytes > (uint64_t{1} << 60)) {
            ok = false;
            break;
        }
        bytes = bytes * 10 + static_cast<uint64_t>(*p - '0');
    }
    if (!ok || bytes < kMinSegmentBytes) return false;
    g_session.segment_bytes = bytes;
    return true;
}

bool segment_due() {
    Session& s = g_session;
    if (s.segment_bytes == 0 || s.written < s.segment_bytes) return true;
    return next_segment();
}

void keep_call(int ordinal, const Arguments& args, const Buffer& f, std::size_t body_at,
               std::size_t host_at, std::size_t args_at, std::size_t arrays_at) {
    g_pending_group = -1;
    if (g_session.segment_bytes == 0) return;
    const SetupRow& r = g_setup[ordinal];
    int group = r.group;
    switch (r.kind) {
        case kSetsNothing: return;
        case kSetsAlways: break;
        case kSetsSlot: {
            const int16_t slot = low16(args.value[0]);
            if (slot < 0 || slot > 3) return;
            group = kMaxOrdinal + 1 + slot;
            break;
        }
        case kSetsWhenSet:
            if (r.flag_argument >= args.count || low16(args.value[r.flag_argument]) == 0) return;
            break;
        case kSetsWhenGset:
            if (r.flag_argument >= args.count || low16(args.value[r.flag_argument]) != 1) return;
            break;
        default: return;
    }
    // The call frame again, flagged setup, without host writes, its arrays whole.
    Buffer& out = g_pending;
    out.clear();
    const std::size_t start = out.begin_frame();
    out.bytes(f.data() + body_at, host_at - body_at);
    out.u32(0);
    out.bytes(f.data() + args_at, arrays_at - args_at);
    put_arrays_whole(out);
    if (out.failed()) return;
    *out.at(start + 5) |= kCallSetup;  // after the length and the type
    out.end_frame(start);
    g_pending_group = group;
    g_pending_sequence = g_session.sequence;
}

void keep_return(const Buffer& f, std::size_t result_at, std::size_t result_end, uint32_t took) {
    if (g_pending_group < 0) return;
    Buffer& out = g_pending;
    const std::size_t start = out.begin_frame();
    out.u8(kFrameReturn);
    out.u32(took);
    out.bytes(f.data() + result_at, result_end - result_at);
    out.u32(0);  // no library writes: a setup call sets state only
    out.u32(0);  // nor arrays out
    out.end_frame(start);
    Kept& k = g_kept[g_pending_group];
    g_pending_group = -1;
    if (out.failed()) return;
    k.frames.clear();
    k.frames.bytes(out.data(), out.size());
    k.valid = !k.frames.failed();
    k.sequence = g_pending_sequence;
}

void release_segments() {
    for (Kept& k : g_kept) {
        k.frames.free_memory();
        k = Kept{};
    }
    g_pending.free_memory();
    g_pending_group = -1;
    g_said = false;
}

}  // namespace d5813cap
