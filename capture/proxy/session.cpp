// The capture session: on the first call, the real library is loaded and
// the capture file opened with its header, never in the load entry.
#include <cstring>

#include "d5813/export_rows.h"
#include "d5813/export_table.h"
#include "data5813.h"
#include "state.h"

namespace d5813cap {

// Constant-initialised: nothing of the capture library runs at load.
constinit std::atomic<int> g_state{kUninitialised};
constinit void* g_real[kMaxOrdinal + 1] = {};
constinit Session g_session;

namespace {

using namespace d5813_capture;

// One accessor's place in the record, looked up by key in parse_row(); its offset and bytes become
// the row's field_offset and field_bytes.
struct Field {
    const char* key;
    uint32_t offset, bytes;
    bool linked;
};
// Turns each entry of D5813_FIELD_ACCESSORS into a Field initialiser: the key becomes a string,
// the field parameter is dropped, and linked may be any integer, nonzero meaning true.
#define D5813CAP_FIELD(key, field, offset, bytes, linked) {#key, offset, bytes, linked != 0},
constexpr Field kFields[] = {D5813_FIELD_ACCESSORS(D5813CAP_FIELD)};
#undef D5813CAP_FIELD

// One size for every path buffer, the local mode in initialise() included, so a terminated string
// in one can be copied whole into another.
constexpr std::size_t kPath = 1024;
char g_real_path[kPath];
char g_capture_path[kPath];
char g_host[kPath];

// Appends all of tail or nothing: if text and terminator would pass cap, out stays as it was. With
// cap 256 and 250 characters present, 5 more fit (250 + 5 + 1 = 256) and 6 are refused. out must
// already be terminated.
bool append(char* out, std::size_t cap, const char* tail) {
    std::size_t n = std::strlen(out);
    const std::size_t m = std::strlen(tail);
    if (n + m + 1 > cap) return false;
    std::memcpy(out + n, tail, m + 1);
    return true;
}

// a is a slice of a longer string with no terminator of its own, so the lengths are compared
// before the bytes.
bool same_word(const char* a, std::size_t n, const char* word) {
    return std::strlen(word) == n && std::memcmp(a, word, n) == 0;
}

// Accepts decimal digits only; an empty slice or any other character gives 0 with *ok false, which
// is how the array role tells a number from an argument name.
uint32_t parse_number(const char* p, std::size_t n, bool* ok) {
    uint32_t v = 0;
    *ok = n > 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The limit is tested before multiplying: the largest v let through is 100000000, and
        // 100000000 * 10 + 9 still fits in 32 bits.
        if (p[i] < '0' || p[i] > '9' || v > 100000000u) {
            *ok = false;
            return 0;
        }
        v = v * 10 + static_cast<uint32_t>(p[i] - '0');
    }
    return v;
}

// "name:type:role ..." of one row into its argument specs.
void parse_row(const d5813_table::Row& row, RowSpec& spec) {
    spec.export_name = row.export_name;
    spec.c_name = row.c_name;
    spec.key = row.key;
    if (std::strcmp(row.key, "d_SetAddr5813") == 0) spec.special = kRegisterRecord;
    if (std::strcmp(row.key, "d_SetCapaAddr5813") == 0) spec.special = kRegisterCapa;
    if (std::strcmp(row.key, "d_SearworkCopy5813") == 0) spec.special = kCopySearch;
    if (std::strcmp(row.key, "dg_GetEventTable") == 0 ||
        std::strcmp(row.key, "dg_GetEventTable2") == 0)
        spec.special = kExtract;
    for (const Field& f : kFields) {
        if (std::strcmp(f.key, row.key) == 0) {
            spec.field_offset = f.offset;
            spec.field_bytes = f.bytes;
            spec.field_linked = f.linked;
        }
    }
    // What each family reads of the host's memory, as the header gives it.
    const char* family = row.family;
    if (std::strcmp(family, "accessors") == 0 || std::strcmp(family, "distance") == 0) {
        spec.reads = kReadsSlotRecord;
    } else if (std::strcmp(family, "spectral") == 0) {
        spec.reads = kReadsRecords;
    } else if (std::strcmp(family, "events") == 0) {
        spec.reads = kReadsEvents;
    } else if (std::strcmp(family, "search") == 0) {
        spec.reads = kReadsSearch;
    } else if (std::strcmp(family, "graphs") == 0) {
        spec.reads = kReadsGraph;
    } else if (std::strcmp(family, "ranges") == 0) {
        // d2_distbun reads the current slot's mn_smpres; the lookups the capability table.
        spec.reads = std::strcmp(row.key, "d2_distbun") == 0 ? kReadsCurrent : kReadsCapa;
    } else if (std::strcmp(family, "frame") == 0 || std::strcmp(family, "common") == 0 ||
               std::strcmp(family, "graph_scale") == 0) {
        // Relies on spec.special having been set above: within these three families only the
        // record-registering row reads a slot's record.
        spec.reads = kRegisterRecord == spec.special ? kReadsSlotRecord : kReadsNothing;
    }
    // Slices into row.arguments, kept as pointer and length because the words in it are not
    // terminated one by one.
    const char* names[kMaxArguments] = {};
    std::size_t name_len[kMaxArguments] = {};
    const char* roles[kMaxArguments] = {};
    std::size_t role_len[kMaxArguments] = {};
    const char* types[kMaxArguments] = {};
    std::size_t type_len[kMaxArguments] = {};
    const char* p = row.arguments;
    int n = 0;
    if (std::strcmp(p, "-") != 0) {
        // The bound keeps n inside the slice arrays; a lone "-" stands for a row without
        // arguments.
        while (*p != 0 && n < kMaxArguments) {
            while (*p == ' ') ++p;
            if (*p == 0) break;
            const char* start = p;
            while (*p != 0 && *p != ' ') ++p;
            // For "n:i32:slot" the colons are at 1 and 5 and the word ends at 10, which gives
            // lengths 1, 3 and 10 - 5 - 1 = 4.
            const char* c1 = static_cast<const char*>(std::memchr(start, ':', p - start));
            const char* c2 =
                c1 ? static_cast<const char*>(std::memchr(c1 + 1, ':', p - c1 - 1)) : nullptr;
            // A word without two colons ends the list, so neither it nor what follows is counted
            // in spec.arguments.
            if (!c2) break;
            names[n] = start;
            name_len[n] = c1 - start;
            types[n] = c1 + 1;
            type_len[n] = c2 - c1 - 1;
            roles[n] = c2 + 1;
            role_len[n] = p - c2 - 1;
            ++n;
        }
    }
    spec.arguments = n;
    // A second pass, because an array's count may name an argument that stands later in the list.
    for (int i = 0; i < n; ++i) {
        ArgSpec& a = spec.arg[i];
        const char* r = roles[i];
        const std::size_t rl = role_len[i];
        const bool pointer_type = type_len[i] > 0 && (types[i][type_len[i] - 1] == '*' ||
                                                      same_word(types[i], type_len[i], "ptr") ||
                                                      same_word(types[i], type_len[i], "cptr"));
        // The type is tested before the role: an f64 is a real whatever its role says.
        if (same_word(types[i], type_len[i], "f64")) {
            a.role = kRoleReal;
        } else if (same_word(r, rl, "record")) {
            a.role = kRoleRecord;
        } else if (same_word(r, rl, "capa")) {
            a.role = kRoleCapa;
        } else if (same_word(r, rl, "cell")) {
            a.role = kRoleCell;
            a.element_pointer = true;
            a.count = 1;
        } else if (rl > 7 && std::memcmp(r, "buffer=", 7) == 0) {
            bool ok = false;
            a.count = parse_number(r + 7, rl - 7, &ok);
            // A size that is not a plain number leaves just the address to go by, so the argument
            // falls back to a pointer.
            a.role = ok ? kRoleBuffer : kRolePointer;
        } else if (rl > 6 && std::memcmp(r, "array=", 6) == 0) {
            // "array=i16*n" splits at the star into the element type "i16" and the count "n";
            // "array=i16*64" has a fixed count of 64 instead.
            const char* t = r + 6;
            const char* star = static_cast<const char*>(std::memchr(t, '*', rl - 6));
            if (!star) {
                a.role = kRolePointer;
                continue;
            }
            const std::size_t tl = star - t;
            a.role = kRoleArray;
            if (same_word(t, tl, "i16"))
                a.element_bytes = 2;
            else if (same_word(t, tl, "i32"))
                a.element_bytes = 4;
            else if (same_word(t, tl, "f64"))
                a.element_bytes = 8;
            else if (same_word(t, tl, "entry"))
                a.element_bytes = 152;
            else if (same_word(t, tl, "ptr"))
                a.element_pointer = true;
            else
                a.role = kRolePointer;
            const char* c = star + 1;
            const std::size_t cl = r + rl - c;
            bool ok = false;
            a.count = parse_number(c, cl, &ok);
            // Not a number, so the count is looked up among the argument names; a.count is 0 here,
            // and count_argument holds the position of the argument that carries the length.
            if (!ok) {
                for (int k = 0; k < n; ++k) {
                    if (name_len[k] == cl && std::memcmp(names[k], c, cl) == 0)
                        a.count_argument = static_cast<int8_t>(k);
                }
                // Still negative means no name matched: the length is unknown, so the array is
                // treated as a bare pointer.
                if (a.count_argument < 0) a.role = kRolePointer;
            }
        } else if (same_word(r, rl, "slot") && i == 0 &&
                   std::strcmp(row.family, "accessors") == 0) {
            // Only the first argument of an accessor counts as the slot; the same role elsewhere
            // falls through to the branches below.
            a.role = kRoleInt;
            spec.slot_argument = 0;
        } else if (same_word(r, rl, "set")) {
            a.role = kRoleInt;
            spec.set_argument = static_cast<int8_t>(i);
        } else if (same_word(r, rl, "mix_index")) {
            a.role = kRoleInt;
            spec.mix_index_argument = static_cast<int8_t>(i);
        } else if (pointer_type) {
            a.role = kRolePointer;
        } else {
            a.role = kRoleInt;
        }
    }
}

// Builds the header in g_session.images, which initialise() must have cleared. The order and
// widths of these writes are the file format, so a change here has to be matched by whatever reads
// it.
void write_header(bool loaded, uint64_t real_size, uint32_t real_crc, bool has_version,
                  int32_t version) {
    Buffer& out = g_session.images;
    // The magic goes in before begin_frame(), so it stands outside any frame at the very start of
    // the file.
    out.bytes(kMagic, sizeof kMagic);
    const std::size_t start = out.begin_frame();
    out.u8(kFrameHeader);
    out.u16(kFormatVersion);
    out.u8(sizeof(void*));
#if defined(_WIN32)
    out.u8(1);
#else
    out.u8(2);
#endif
    out.u32(table_hash(d5813_table::kRows));
    out.u32(os::process_id());
    out.u8(loaded ? 1 : 0);
    out.u64(real_size);
    out.u32(real_crc);
    // Tells a real version of 0 from a library without the version function, for which version is
    // also 0.
    out.u8(has_version ? 1 : 0);
    out.u32(static_cast<uint32_t>(version));
    out.text(g_real_path);
    out.text(g_host);
    out.end_frame(start);
}

// The real function of the row with this key, or null.
void* real_of(const char* key) {
    // Matches by key, not by export name. The range test guards the index into g_real, which
    // initialise() must have filled first.
    for (const d5813_table::Row& row : d5813_table::kRows) {
        if (std::strcmp(row.key, key) == 0 && row.ordinal > 0 && row.ordinal <= kMaxOrdinal)
            return g_real[row.ordinal];
    }
    return nullptr;
}

// The library's areas, asked of the real library itself: these calls only
// hand out addresses.
void find_areas() {
    Session& s = g_session;
    using Address = void*(D5813_CALL*)();
    if (void* fn = real_of("d_mixeventtable"))
        s.mix = reinterpret_cast<uintptr_t>(reinterpret_cast<Address>(fn)());
    if (void* fn = real_of("dg_cdGraphData")) {
        // This function hands its address out through a parameter; starting from null gives base
        // 0, which resolve() takes as no area, if nothing is stored.
        double* data = nullptr;
        reinterpret_cast<int32_t(D5813_CALL*)(double**)>(fn)(&data);
        s.graph = reinterpret_cast<uintptr_t>(data);
    }
    if (void* fn = real_of("dg_saMatrixData"))
        s.matrix = reinterpret_cast<uintptr_t>(reinterpret_cast<Address>(fn)());
    // Asks for area 0 only: resolve() and know_area() reach the others at multiples of
    // kSearchBytes from this base.
    if (void* fn = real_of("d_autowork"))
        s.search =
            reinterpret_cast<uintptr_t>(reinterpret_cast<void*(D5813_CALL*)(int32_t)>(fn)(0));
}

}  // namespace

// The order matters: row specs, real functions and areas come first, then the mode and the file,
// and g_state last, so whoever sees a new state with an acquiring load also sees the tables behind
// it.
void initialise() {
    Session& s = g_session;
    for (const d5813_table::Row& row : d5813_table::kRows) {
        if (row.ordinal > 0 && row.ordinal <= kMaxOrdinal) parse_row(row, s.rows[row.ordinal]);
    }
    // The real library: D5813_REAL, else beside this one.
    bool named = os::environment("D5813_REAL", g_real_path, kPath);
    if (!named) {
        g_real_path[0] = 0;
        // append() changes nothing when the joined path is too long, so either failure ends in the
        // bare library name.
        if (!os::own_directory(g_real_path, kPath) || !append(g_real_path, kPath, os::kRealName))
            std::strcpy(g_real_path, os::kRealName);
    }
    void* library = os::load_library(g_real_path);
    if (library) {
        for (const d5813_table::Row& row : d5813_table::kRows) {
            if (row.ordinal > 0 && row.ordinal <= kMaxOrdinal)
                g_real[row.ordinal] = os::find_function(library, row.export_name, row.c_name);
        }
        s.have_library = true;
        s.dw_current = real_of("d2_dw_current");
        find_areas();
    } else {
        // A missing library does not end the set-up: the capture is still opened, with a header
        // that says nothing was loaded. The extra 160 bytes hold the fixed text around the longest
        // path, since append() would drop a tail that does not fit.
        char line[kPath + 160] = "DATA5813 capture: the real library ";
        append(line, sizeof line, g_real_path);
        append(line, sizeof line,
               " does not load (set D5813_REAL to its path); every call returns 0 or null");
        os::error_line(line);
    }

    char mode[kPath];
    const bool has_mode = os::environment("D5813_CAPTURE", mode, kPath);
    // Tested only after the real library is loaded, because calls passing through need g_real as
    // well. Any other nonempty value is taken as the capture file's path.
    if (has_mode && std::strcmp(mode, "off") == 0) {
        g_state.store(kPassThrough, std::memory_order_release);
        return;
    }
    if (has_mode && mode[0] != 0) {
        std::strcpy(g_capture_path, mode);
    } else {
        char number[12];
        int n = 0;
        uint32_t pid = os::process_id();
        char digits[12];
        int d = 0;
        // The digits come out last first: 4127 is stored as 7, 2, 1, 4 and turned round below,
        // giving DATA5813-4127.d5813cap. The do loop writes "0" for 0, and ten digits at most fit
        // the 12 bytes.
        do {
            digits[d++] = static_cast<char>('0' + pid % 10);
            pid /= 10;
        } while (pid != 0);
        while (d > 0) number[n++] = digits[--d];
        number[n] = 0;
        std::strcpy(g_capture_path, "DATA5813-");
        append(g_capture_path, kPath, number);
        append(g_capture_path, kPath, ".d5813cap");
    }
    if (!os::host_executable(g_host, kPath)) g_host[0] = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
    // Without a library the file is not looked at, and size and crc keep their zeros.
    const bool fingerprint = library && os::file_fingerprint(g_real_path, &size, &crc);
    int32_t version = 0;
    void* version_fn = real_of("d5813_version");
    const bool has_version = version_fn != nullptr;
    // Called directly, before the state is kCapturing, so this call does not appear in the
    // capture.
    if (has_version) version = reinterpret_cast<int32_t(D5813_CALL*)()>(version_fn)();
    s.file = os::create_file(g_capture_path);
    if (s.file < 0) {
        char line[kPath + 120] = "DATA5813 capture: cannot create ";
        append(line, sizeof line, g_capture_path);
        append(line, sizeof line, "; calls pass through without capture");
        os::error_line(line);
        g_state.store(kPassThrough, std::memory_order_release);
        return;
    }
    s.images.clear();
    // The loaded flag needs both the library and its fingerprint, so a 1 vouches for the size and
    // checksum beside it.
    write_header(library != nullptr && fingerprint, size, crc, has_version, version);
    // failed() is asked first so that an incomplete header is not written.
    if (s.images.failed() || !os::write_all(s.file, s.images.data(), s.images.size())) {
        stop_capture("the capture file cannot be written");
        return;
    }
    // make_known() appends its image frames to this same buffer, so the header has to be gone
    // before the first of them.
    s.images.clear();
    s.started_ns = os::now_ns();
    g_state.store(kCapturing, std::memory_order_release);
}

// Reports and switches the state, nothing more: the file, buffers and shadows stay as they are,
// and the caller must return by itself, as make_known() does when a shadow cannot be allocated.
void stop_capture(const char* why) {
    char line[256] = "DATA5813 capture: ";
    append(line, sizeof line, why);
    append(line, sizeof line, "; the capture stops, calls pass through");
    os::error_line(line);
    g_state.store(kPassThrough, std::memory_order_release);
}

}  // namespace d5813cap
