// The reproducer of a replay's divergence: the replay cut down to the
// calls from a start on that still diverge (the divergent call alone when
// it does, else the start bisected), written as a C program of the
// pieces it shares with the differential mode. The program loads the
// library, runs the setup calls, lays out the memory as the range's first
// call found it, runs the range and checks each call's result, then the
// memory and the caller arrays the divergent call left, against the
// capture.
#include "replay/reproducer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>

#include "c_program.h"
#include "output_file.h"
#include "record_fields.h"
#include "replay/text.h"
#include "rows.h"
#include "sides.h"

namespace d5813_conform {
namespace {

using namespace d5813_capture;

// The program's regions: the differential mode's numbering (records 0-3,
// one caller array per argument, the capability table, the library's
// areas, the search work areas as one block), then a scratch block for
// the addresses the capture does not know, then further records and
// capability tables.
constexpr int kScratch = kRegions;
constexpr std::size_t kScratchSlot = 1024, kScratchSlots = 64;
constexpr uint64_t kMaxArray = 64u << 20;

struct Layout {
    std::map<std::pair<uint8_t, uint32_t>, int> region;  // records and capability tables
    std::vector<std::size_t> bytes;
    std::vector<std::string> names;
    std::map<uint64_t, std::size_t> scratch;  // an unknown address, and its slot

    Layout() {
        for (int r = 0; r <= kScratch; ++r) {
            bytes.push_back(r == kScratch ? kScratchSlot * kScratchSlots
                            : r < kArea0  ? 0
                                          : region_bytes(r));
            names.push_back(r == kScratch ? "scratch" : region_name(r));
        }
        bytes[kArea0 + 3] = std::size_t{kSearchBytes} * kSearchAreas;
    }

    int host_region(uint8_t kind, uint32_t index) {
        const auto found = region.find({kind, index});
        if (found != region.end()) return found->second;
        int r = -1;
        if (kind == kRegionRecord) {
            int used = 0;
            for (const auto& [key, at] : region)
                used += key.first == kRegionRecord && at < kBuffer0;
            r = used < 4 ? kRecord0 + used : -1;
        } else if (kind == kRegionCapa) {
            bool used = false;
            for (const auto& [key, at] : region) used = used || at == kCapa;
            r = used ? -1 : kCapa;
        }
        if (r < 0) {
            r = static_cast<int>(bytes.size());
            bytes.push_back(0);
            names.push_back(replay_region_name(kind, index));
        } else {
            names[static_cast<std::size_t>(r)] = replay_region_name(kind, index);
        }
        bytes[static_cast<std::size_t>(r)] =
            kind == kRegionRecord ? std::size_t{kRecordBytes} : std::size_t{kCapaBytes};
        region[{kind, index}] = r;
        return r;
    }

    // A reference as the program's region and offset (kNull: null).
    Arg arg(const Ref& ref) {
        switch (ref.kind) {
            case kRegionNull: return {kNull, 0};
            case kRegionRecord:
            case kRegionCapa: return {host_region(ref.kind, ref.index), ref.offset};
            case kRegionMix: return {kArea0, ref.offset};
            case kRegionGraph: return {kArea0 + 1, ref.offset};
            case kRegionMatrix: return {kArea0 + 2, ref.offset};
            case kRegionSearch:
                return {kArea0 + 3, uint64_t{ref.index} * kSearchBytes + ref.offset};
            default: {
                const auto found = scratch.emplace(ref.raw, scratch.size() % kScratchSlots).first;
                return {kScratch, found->second * kScratchSlot};
            }
        }
    }
};

std::string c_bytes(const unsigned char* p, std::size_t n) {
    std::string s = "\"";
    char esc[8];
    for (std::size_t i = 0; i < n; ++i) {
        if (i && i % 48 == 0) s += "\"\n        \"";
        std::snprintf(esc, sizeof esc, "\\x%02x", p[i]);
        s += esc;
    }
    return s + "\"";
}

// Text for the program's opening comment: one line, which cannot close it.
std::string comment_text(std::string s) {
    for (char& ch : s) {
        if (ch == '\n' || ch == '\r') ch = ' ';
    }
    for (std::size_t at; (at = s.find("*/")) != std::string::npos;) s.replace(at, 2, "* /");
    return s;
}

std::string address_text(const Arg& a) {
    if (a.region == kNull) return "(void*)0";
    return "(void*)(s->base[" + std::to_string(a.region) + "] + " + std::to_string(a.v) + ")";
}

// The nonzero (with `all`, every) stretches of bytes, as put() lines or
// expect_bytes() lines; the record's address fields, which hold the
// captured process's addresses, are left out of the checks.
std::string runs_code(const char* what, const std::string& call, int region, uint64_t offset,
                      const Bytes& bytes, bool all, bool record) {
    std::string c;
    std::size_t i = 0;
    const auto skip = [&](std::size_t at) {
        if (!record) return false;
        for (const d5813_capture::RecordField& f : d5813_capture::record_fields()) {
            if (f.type == d5813_capture::RecordField::kAddress && offset + at >= f.offset &&
                offset + at < f.offset + f.bytes)
                return true;
        }
        return false;
    };
    while (i < bytes.size()) {
        while (i < bytes.size() && ((!all && bytes[i] == 0) || skip(i))) ++i;
        if (i == bytes.size()) break;
        std::size_t end = i;
        while (end < bytes.size() && end - i < 4096 && (all || bytes[end] != 0) && !skip(end))
            ++end;
        const std::string place =
            std::string(what) == "put_want" ? "(" : "(s, " + call + std::to_string(region) + ", ";
        c += std::string("    ") + what + place + std::to_string(offset + i) + ", " +
             c_bytes(bytes.data() + i, end - i) + ", " + std::to_string(end - i) + ");\n";
        i = end;
    }
    return c;
}

const char* kHelpers = R"(
static int failed;

#if defined(_WIN32)
/* A fault inside the library ends the program with its code, without a
 * crash dialog or debugger. */
static LONG WINAPI ended(EXCEPTION_POINTERS* e) {
    printf("the call ended with exception 0x%08lx\n",
           (unsigned long)e->ExceptionRecord->ExceptionCode);
    fflush(stdout);
    ExitProcess(3);
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

static inline void put(Side* s, int r, size_t offset, const char* bytes, size_t n) {
    memcpy(s->base[r] + offset, bytes, n);
}

static inline void put_address(Side* s, int r, size_t offset, void* p) {
    memcpy(s->base[r] + offset, &p, sizeof p);
}

static inline void expect_value(int call, const char* what, unsigned long long want,
                         unsigned long long got) {
    if (want == got) return;
    printf("call %d: %s 0x%llx in the capture, 0x%llx here\n", call, what, want, got);
    failed = 1;
}

static inline void expect_address(int call, const char* what, const void* want, const void* got) {
    if (want == got) return;
    printf("call %d: %s %p expected, %p here\n", call, what, want, got);
    failed = 1;
}

/* The content a region should have: zero but for what put_want() sets. */
static unsigned char want[1 << 18];

static inline void put_want(size_t offset, const char* bytes, size_t n) {
    memcpy(want + offset, bytes, n);
}

/* The region's n bytes from offset against want, bytes skip..skip_end
 * aside (a record's addresses of the captured process). */
static inline void expect_region(Side* s, int call, const char* name, int r, size_t offset,
                                 size_t n, size_t skip, size_t skip_end) {
    size_t k;
    for (k = 0; k < n; ++k) {
        if (k >= skip && k < skip_end) continue;
        if (s->base[r][offset + k] != want[k]) {
            printf("call %d: %s byte %u: 0x%02x in the capture, 0x%02x here\n", call, name,
                   (unsigned)k, want[k], s->base[r][offset + k]);
            failed = 1;
            return;
        }
    }
}

/* An element of a caller array by its type: 1 int16, 2 int32, 3 double
 * (with its bits), 0 bytes. */
static inline void print_element(const unsigned char* p, size_t n, int type) {
    size_t k;
    if (type == 1) {
        int16_t v;
        memcpy(&v, p, 2);
        printf("%d", (int)v);
    } else if (type == 2) {
        int32_t v;
        memcpy(&v, p, 4);
        printf("%ld", (long)v);
    } else if (type == 3) {
        double v;
        unsigned long long bits;
        memcpy(&v, p, 8);
        memcpy(&bits, p, 8);
        printf("%.17g [0x%016llx]", v, bits);
    } else {
        for (k = 0; k < n; ++k) printf(k ? " %02x" : "%02x", p[k]);
    }
}

/* Element k of a caller array, at offset of region r, against the capture. */
static inline void expect_element(Side* s, int call, const char* name, int r, size_t offset,
                                  unsigned k, const char* bytes, size_t n, int type) {
    if (memcmp(s->base[r] + offset, bytes, n) == 0) return;
    printf("call %d: %s[%u]: ", call, name, k);
    print_element((const unsigned char*)bytes, n, type);
    printf(" in the capture, ");
    print_element(s->base[r] + offset, n, type);
    printf(" here\n");
    failed = 1;
}

static inline void expect_bytes(Side* s, int call, int r, size_t offset, const char* bytes, size_t n) {
    size_t k;
    for (k = 0; k < n; ++k) {
        if (s->base[r][offset + k] != (unsigned char)bytes[k]) {
            printf("call %d: %s byte %u: 0x%02x in the capture, 0x%02x here\n", call,
                   region_names[r], (unsigned)(offset + k), (unsigned char)bytes[k],
                   s->base[r][offset + k]);
            failed = 1;
            return;
        }
    }
}
)";

// The checks of what a call left in a plain caller array: element by
// element, as the replay names them ("att[1]"); bytes outside the elements
// recorded by offset.
std::string elements_code(const ArrayIn& in, const ArrayOut& out, const Argument& argument,
                          const std::string& seq, int region, uint64_t element0) {
    const std::size_t size = in.element_bytes;
    const int type = argument.type == "i16*" && size == 2   ? 1
                     : argument.type == "i32*" && size == 4 ? 2
                     : argument.type == "f64*" && size == 8 ? 3
                                                            : 0;
    const uint64_t origin = uint64_t{in.first} * size;
    Bytes want = in.bytes;
    std::vector<bool> touched(size ? want.size() / size : 0, false);
    std::string code;
    for (const auto& [offset, bytes] : out.runs) {
        if (size == 0 || offset < origin || offset - origin > want.size() ||
            bytes.size() > want.size() - (offset - origin)) {
            code += runs_code("expect_bytes", seq + ", ", region, element0 + offset, bytes, true,
                              false);
            continue;
        }
        const uint64_t at = offset - origin;
        std::copy(bytes.begin(), bytes.end(), want.begin() + static_cast<std::ptrdiff_t>(at));
        for (uint64_t e = at / size; e < touched.size() && e * size < at + bytes.size(); ++e)
            touched[e] = true;
    }
    for (std::size_t e = 0; e < touched.size(); ++e) {
        if (!touched[e]) continue;
        code += "    expect_element(s, " + seq + ", \"" + argument.name + "\", " +
                std::to_string(region) + ", " + std::to_string(element0 + origin + e * size) +
                ", " + std::to_string(in.first + e) + "u, " +
                c_bytes(want.data() + e * size, size) + ", " + std::to_string(size) + ", " +
                std::to_string(type) + ");\n";
    }
    return code;
}

// Where the plain caller arrays of a call go: element 0 of each at an offset
// of a caller-array region. Arrays that overlapped in the host share the
// region of the first of them, laid out as they were there.
struct Placed {
    int region = 0;
    uint64_t element0 = 0;
};
std::map<std::size_t, Placed> place_arrays(const Call& c, std::vector<std::size_t>& bytes) {
    struct Extent {
        std::size_t argument;
        uint64_t start, end, element0;  // in the captured process
    };
    std::vector<Extent> all;
    for (const ArrayIn& in : c.in) {
        if (in.kind != kArrayBytes || in.argument >= c.arguments.size() ||
            in.argument >= static_cast<std::size_t>(kMaxParams))
            continue;
        const Ref& ref = c.arguments[in.argument].ref;
        const uint64_t skip = uint64_t{in.first} * in.element_bytes;
        if (ref.kind != kRegionHost || ref.raw > UINT64_MAX - skip - in.bytes.size()) continue;
        all.push_back({in.argument, ref.raw + skip, ref.raw + skip + in.bytes.size(), ref.raw});
    }
    std::sort(all.begin(), all.end(),
              [](const Extent& a, const Extent& b) { return a.start < b.start; });
    std::map<std::size_t, Placed> out;
    for (std::size_t g = 0; g < all.size();) {
        std::size_t e = g + 1;
        uint64_t hi = all[g].end;
        while (e < all.size() && all[e].start < hi) hi = std::max(hi, all[e++].end);
        const uint64_t lo = all[g].start;
        uint64_t pad = 0;
        std::size_t first_argument = all[g].argument;
        for (std::size_t k = g; k < e; ++k) {
            pad = std::max(pad, all[k].start - all[k].element0);
            first_argument = std::min(first_argument, all[k].argument);
        }
        const int region = kBuffer0 + static_cast<int>(first_argument);
        for (std::size_t k = g; k < e; ++k)
            out[all[k].argument] = {region, all[k].element0 + pad - lo};
        std::size_t& room = bytes[static_cast<std::size_t>(region)];
        room = std::max<std::size_t>(
            room, static_cast<std::size_t>(std::min<uint64_t>(hi - lo + pad, kMaxArray + 1)));
        g = e;
    }
    return out;
}

// The reproducer's text for the calls of `cap` (a trimmed capture ending
// at the divergent call), or "" with layout.error.
std::string program(const ReplayOptions& o, const Capture& cap, const ReplayOutcome& r,
                    uint64_t first, std::string& error) {
    Layout layout;
    const std::vector<Export>& all = exports();
    std::string body, last;
    const Call& divergent = cap.calls.back();
    for (const Frame& f : cap.frames) {
        if (f.type == kFrameImage) {
            const Image& im = cap.images[f.index];
            const Arg at = layout.arg(Ref{im.kind, im.index, 0, 0});
            if (at.region == kScratch) continue;
            // (A record's addresses stay as its registration left them.)
            body +=
                "    /* " + replay_region_name(im.kind, im.index) + " */\n" +
                runs_code("put", "", at.region, at.v, im.bytes, false, im.kind == kRegionRecord);
            continue;
        }
        if (f.type != kFrameCall) continue;
        const Call& c = cap.calls[f.index];
        const RowInfo& row = *row_of(c.ordinal);
        const int fn = find_export_index(row.key.c_str());
        const Export& e = all[static_cast<std::size_t>(fn)];
        std::string code = "    /* call " + std::to_string(c.sequence) + ": " +
                           replay_call_text(c) + ((c.flags & kCallSetup) ? ", setup" : "") +
                           " */\n";
        for (const Run& run : c.host) {
            const Arg at = layout.arg(Ref{run.kind, run.index, 0, 0});
            if (at.region != kScratch)
                code += runs_code("put", "", at.region, at.v + run.offset, run.bytes, true, false);
        }
        if (c.flags & (kCallNoLibrary | kCallUnresolved | kCallTruncated)) {
            body += code + "    /* not run in the captured process */\n";
            continue;
        }
        std::array<Arg, kMaxParams> args{};
        std::vector<const ArrayIn*> arrays(c.arguments.size(), nullptr);
        const std::map<std::size_t, Placed> placed = place_arrays(c, layout.bytes);
        for (std::size_t i = 0; i < c.arguments.size() && i < args.size(); ++i) {
            const Value& v = c.arguments[i];
            if (v.kind != kValuePointer) {
                args[i] = {kRaw, v.bits};
                continue;
            }
            args[i] = layout.arg(v.ref);
            for (const ArrayIn& in : c.in) {
                if (in.argument != i || v.ref.kind != kRegionHost) continue;
                if (in.kind == kArrayPointers) {
                    // Addresses: in the region of its argument, element 0 at its start.
                    const int region = kBuffer0 + static_cast<int>(i);
                    for (std::size_t k = 0; k < in.refs.size(); ++k) {
                        code += "    put_address(s, " + std::to_string(region) + ", " +
                                std::to_string(in.first + k) + " * sizeof(void*), " +
                                address_text(layout.arg(in.refs[k])) + ");\n";
                    }
                    std::size_t& room = layout.bytes[static_cast<std::size_t>(region)];
                    room = std::max<std::size_t>(
                        room, static_cast<std::size_t>((uint64_t{in.first} + in.elements) * 8));
                    args[i] = {region, 0};
                } else {
                    const auto found = placed.find(i);
                    if (found == placed.end()) continue;
                    const Placed& p = found->second;
                    if (layout.bytes[static_cast<std::size_t>(p.region)] > kMaxArray) {
                        error = "call " + std::to_string(c.sequence) +
                                " passes an array beyond the reproducer's 64 MiB";
                        return "";
                    }
                    code += runs_code("put", "", p.region,
                                      p.element0 + uint64_t{in.first} * in.element_bytes, in.bytes,
                                      true, false);
                    args[i] = {p.region, p.element0};
                }
                arrays[i] = &in;
            }
        }
        const std::string call = c_call(e, args.data());
        const std::string seq = std::to_string(c.sequence);
        const bool check = !(c.flags & kCallSetup);
        if (&c == &divergent) {
            // A library that ends the process inside the call leaves this
            // line last.
            code += "    printf(\"call " + seq + ": " + row.export_name +
                    "\\n\");\n    fflush(stdout);\n";
        }
        if (!check || c.result.kind == kValueNone) {
            code += "    " + call + ";\n";
        } else if (c.result.kind == kValueReal) {
            char want[32];
            std::snprintf(want, sizeof want, "0x%016" PRIx64 "ull", c.result.bits);
            code +=
                "    expect_value(" + seq + ", \"result\", " + want + ", real(" + call + "));\n";
        } else if (c.result.kind == kValueInt) {
            const bool narrow = row.result == "i16";
            const uint64_t want = narrow ? static_cast<uint16_t>(c.result.bits)
                                         : static_cast<uint32_t>(c.result.bits);
            code += std::string("    expect_value(") + seq + ", \"result\", " +
                    std::to_string(want) + "u, " + (narrow ? "(uint16_t)" : "(uint32_t)") + call +
                    ");\n";
        } else if (c.result.ref.kind == kRegionHost && !layout.scratch.count(c.result.ref.raw)) {
            code += "    " + call + "; /* an address the capture does not know */\n";
        } else {
            code += "    expect_address(" + seq + ", \"result\", " +
                    address_text(layout.arg(c.result.ref)) + ", (const void*)" + call + ");\n";
        }
        if (&c == &divergent) {
            // What the call left: the caller's arrays and the memory.
            for (const ArrayOut& out : c.out) {
                const ArrayIn* in = out.argument < arrays.size() ? arrays[out.argument] : nullptr;
                if (!in) continue;
                const int region = args[out.argument].region;
                const uint64_t element0 = args[out.argument].v;
                if (in->kind == kArrayPointers) {
                    for (const auto& [element, ref] : out.changed) {
                        code += "    expect_address(" + seq + ", \"" +
                                row.arguments[out.argument].name + " element\", " +
                                address_text(layout.arg(ref)) + ", *(void**)(s->base[" +
                                std::to_string(region) + "] + " + std::to_string(element) +
                                " * sizeof(void*)));\n";
                    }
                } else {
                    code +=
                        elements_code(*in, out, row.arguments[out.argument], seq, region, element0);
                }
            }
            last = code;
            code.clear();
        }
        body += code;
    }
    // The memory as the divergent call left it: each region whole.
    const Memory after = memory_at(cap, std::nullopt);
    std::string memory;
    uint32_t skip_from = UINT32_MAX, skip_to = 0;
    for (const d5813_capture::RecordField& f : d5813_capture::record_fields()) {
        if (f.type != d5813_capture::RecordField::kAddress) continue;
        skip_from = std::min(skip_from, f.offset);
        skip_to = std::max(skip_to, f.offset + f.bytes);
    }
    for (const auto& [key, bytes] : after.regions) {
        const Arg at = layout.arg(Ref{key.first, key.second, 0, 0});
        if (at.region == kScratch) continue;
        const bool record = key.first == kRegionRecord && skip_from < skip_to;
        memory += "    /* " + replay_region_name(key.first, key.second) +
                  " */\n    memset(want, 0, " + std::to_string(bytes.size()) + ");\n" +
                  runs_code("put_want", "", 0, 0, bytes, false, false) + "    expect_region(s, " +
                  std::to_string(divergent.sequence) + ", \"" +
                  replay_region_name(key.first, key.second) + "\", " + std::to_string(at.region) +
                  ", " + std::to_string(at.v) + ", " + std::to_string(bytes.size()) + ", " +
                  std::to_string(record ? skip_from : 0) + ", " +
                  std::to_string(record ? skip_to : 0) + ");\n";
    }

    std::string c =
        "/* A call on which a DATA5813 library differs from a captured host session,\n"
        " * found by d5813-conform --replay " +
        comment_text(o.capture) + ":\n *   call " + std::to_string(divergent.sequence) + ", " +
        comment_text(replay_call_text(divergent)) + "\n";
    for (const std::string& d : r.differences) c += " *   " + comment_text(d) + "\n";
    c += " * The library's state from the capture's setup calls, the memory as call " +
         std::to_string(first) + " found it, then calls " + std::to_string(first) + " to " +
         std::to_string(divergent.sequence) +
         ".\n *\n"
         " * Build: cc -o repro repro.c -ldl  (Windows: i686-w64-mingw32-gcc -o repro.exe "
         "repro.c)\n"
         " * Run:   repro LIBRARY; exit status 1 when it differs from the capture, 0 when it "
         "agrees. */\n";
    c += c_prelude();
    std::string sizes, names;
    for (std::size_t i = 0; i < layout.bytes.size(); ++i) {
        sizes += (i ? ", " : "") + std::to_string(layout.bytes[i]);
        names += std::string(i ? ", " : "") + "\"" + layout.names[i] + "\"";
    }
    c += "enum { REGIONS = " + std::to_string(layout.bytes.size()) +
         " };\nstatic const size_t region_bytes[REGIONS] = {" + sizes +
         "};\nstatic const char* const region_names[REGIONS] = {" + names +
         "};\n\ntypedef struct Side {\n    void* lib;\n    unsigned char* base[REGIONS];\n} "
         "Side;\n\n" +
         c_binding() + kHelpers;
    c += R"(
int main(int argc, char** argv) {
    static Side side;
    Side* s = &side;
    void* cell = 0;
    int r;
    (void)cell;
    if (argc != 2) {
        fprintf(stderr, "usage: repro LIBRARY\n");
        return 2;
    }
#if defined(_WIN32)
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(ended);
    s->lib = (void*)LoadLibraryA(argv[1]);
#else
    s->lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
#endif
    if (!s->lib) {
        fprintf(stderr, "repro: cannot load %s\n", argv[1]);
        return 2;
    }
    for (r = 0; r < REGIONS; ++r) {
        if (region_bytes[r] && (r < )" +
         std::to_string(kArea0) + " || r >= " + std::to_string(kArea0 + 4) +
         R"()) s->base[r] = (unsigned char*)calloc(1, region_bytes[r] + 16);
    }
)";
    // The setup calls first, then the library's areas, then the memory.
    std::string setup, rest;
    const std::size_t split = body.find("    /* call " + std::to_string(first) + ": ");
    for (std::size_t at = 0; at < body.size();) {
        std::size_t end = body.find("\n    /* ", at);
        end = end == std::string::npos ? body.size() : end + 1;
        const std::string chunk = body.substr(at, end - at);
        const bool is_setup = chunk.find(", setup */\n") != std::string::npos;
        (is_setup && at < split ? setup : rest) += chunk;
        at = end;
    }
    c += setup + c_area_lookup() + rest + last + memory;
    c += "    printf(failed ? \"the library differs from the capture\\n\" : \"the library agrees "
         "with the capture\\n\");\n    return failed;\n}\n";
    return c;
}

// Whether the calls from `start` to the divergent one still diverge there.
bool diverges_from(const ReplayOptions& o, uint64_t start, uint64_t at, Capture* kept) {
    ReplayOptions p = o;
    p.first = start;
    p.last = at;
    ReplayCapture cut;
    std::string error;
    if (!load_replay_capture(p, cut, error)) return false;
    const ReplayOutcome r = replay_once(p, cut.capture);
    const bool same =
        r.divergent >= 0 && static_cast<std::size_t>(r.divergent) + 1 == cut.capture.calls.size();
    if (same && kept) *kept = std::move(cut.capture);
    return same;
}

}  // namespace

std::string write_replay_reproducer(const ReplayOptions& o, const Capture& cap,
                                    const ReplayOutcome& r, std::string& why) {
    const uint64_t at = cap.calls[static_cast<std::size_t>(r.divergent)].sequence;
    uint64_t lo = o.first == 0 ? 1 : o.first;
    for (const Call& c : cap.calls) {
        if (!(c.flags & kCallSetup)) {
            lo = c.sequence;
            break;
        }
    }
    // The divergent call alone, or the latest start from which it diverges.
    uint64_t hi = at;
    Capture cut;
    if (!diverges_from(o, at, at, &cut)) {
        while (hi - lo > 1) {
            const uint64_t mid = lo + (hi - lo) / 2;
            (diverges_from(o, mid, at, nullptr) ? lo : hi) = mid;
        }
        hi = lo;
        if (!diverges_from(o, hi, at, &cut))
            return "reproducer: not written (the call does not diverge when replayed from a "
                   "trimmed capture)";
    }
    std::string error;
    const std::string text = program(o, cut, r, hi, error);
    if (text.empty()) return "reproducer: not written (" + error + ")";
    if (!write_output(o.reproducer, text, why)) return std::string();
    return "reproducer: " + o.reproducer + " (calls " + std::to_string(hi) + " to " +
           std::to_string(at) + " after the setup calls)";
}

}  // namespace d5813_conform
