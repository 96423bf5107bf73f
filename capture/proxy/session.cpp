// The capture session: on the first call, the real library is loaded and
// the capture file opened with its header, never in the load entry.
#include <cstring>

#include "caller_arrays.h"
#include "d5813/export_arguments.h"
#include "d5813/export_rows.h"
#include "d5813/export_table.h"
#include "data5813.h"
#include "state.h"

namespace d5813cap {

// Constant-initialised: nothing of the capture library runs at load.
constinit std::atomic<int> g_state{kUninitialised};
// Indexed by export ordinal, with valid rows running from 1 to kMaxOrdinal. An entry is null when
// the real library did not load or lacks that export. initialise fills the table and end_session
// clears it before unloading the library.
constinit void* g_real[kMaxOrdinal + 1] = {};
constinit Session g_session;

namespace {

using namespace d5813_capture;

// Ties an accessor's key to the place and size of the field it reads. spec_row copies a matching
// entry into that function's RowSpec.
struct Field {
    const char* key;
    uint32_t offset, bytes;
    bool linked;
};
#define D5813CAP_FIELD(key, field, offset, bytes, linked) {#key, offset, bytes, linked != 0},
constexpr Field kFields[] = {D5813_FIELD_ACCESSORS(D5813CAP_FIELD)};
#undef D5813CAP_FIELD

// Allocated text: the parts one after another (null when out of memory).
char* join(const char* a, const char* b = "", const char* c = "", const char* d = "",
           const char* e = "") {
    // Null parts count as empty, so callers may pass on a text that failed to allocate. The result
    // belongs to the caller, who gives it back with os::release.
    const char* parts[] = {a ? a : "", b ? b : "", c ? c : "", d ? d : "", e ? e : ""};
    std::size_t n = 0;
    for (const char* p : parts) n += std::strlen(p);
    // The extra byte is for the terminating zero. The loop below does not write it, so
    // os::allocate has to return zeroed memory.
    auto* out = static_cast<char*>(os::allocate(n + 1));
    if (!out) return nullptr;
    std::size_t at = 0;
    for (const char* p : parts) {
        const std::size_t m = std::strlen(p);
        std::memcpy(out + at, p, m);
        at += m;
    }
    return out;
}

// Lines said before the capture file has its header, kept for the capture.
constexpr int kMaxNotes = 4;
// Owned texts, held from the moment they are said until write_notes has put them in the buffer and
// forget_notes releases them.
char* g_notes[kMaxNotes];
int g_note_count = 0;

// One line to the user; kept as a note of the capture too where it can be.
void say(bool keep, const char* a, const char* b = "", const char* c = "", const char* d = "") {
    // Out of memory must not silence the message: the line falls back to the unprefixed joined
    // parts' first piece, a, when a join fails.
    char* text = join(a, b, c, d);
    char* line = join("DATA5813 capture: ", text ? text : a);
    os::error_line(line ? line : a);
    os::release(line);
    // The array takes ownership of the text here. A fifth note is still printed, but it is
    // released instead of being kept.
    if (keep && text && g_note_count < kMaxNotes) {
        g_notes[g_note_count++] = text;
    } else {
        os::release(text);
    }
}

// Appends one frame per note to the images buffer, so it has to run after write_header and before
// the buffer is written out. The notes stay allocated; forget_notes releases them.
void write_notes() {
    Buffer& out = g_session.images;
    for (int i = 0; i < g_note_count; ++i) {
        const std::size_t start = out.begin_frame();
        out.u8(kFrameNote);
        out.text(g_notes[i]);
        out.end_frame(start);
    }
}

void forget_notes() {
    for (int i = 0; i < g_note_count; ++i) os::release(g_notes[i]);
    g_note_count = 0;
}

// The file beside the capture library itself.
char* beside_self(const char* name) {
    char* own = os::own_path();
    // Without a known path of its own the bare name is used, which leaves the choice of folder to
    // the loader.
    if (!own) return join(name);
    std::size_t end = std::strlen(own);
    while (end > 0 && own[end - 1] != '/' && own[end - 1] != os::kSeparator) --end;
    // Cuts the text just after the last separator: /opt/x/lib.so becomes /opt/x/. A path without a
    // separator becomes empty, and the result is then the name alone.
    own[end] = 0;
    char* out = join(own, name);
    os::release(own);
    return out;
}

// Twelve characters are enough: the largest 32-bit value has ten digits, plus the terminating
// zero. The digits come out lowest first and are turned round at the end, and the do loop makes 0
// come out as "0" rather than as empty text.
void decimal(uint32_t v, char (&out)[12]) {
    char digits[12];
    int d = 0;
    do {
        digits[d++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    int n = 0;
    while (d > 0) out[n++] = digits[--d];
    out[n] = 0;
}

// path with -n before the extension of its file name: capture-2.d5813cap.
char* numbered(const char* path, uint32_t n) {
    const std::size_t len = std::strlen(path);
    std::size_t name = len;
    while (name > 0 && path[name - 1] != '/' && path[name - 1] != os::kSeparator) --name;
    std::size_t dot = len;
    // The last dot wins, so out/a.b.d5813cap with n = 3 becomes out/a.b-3.d5813cap. Starting one
    // past the name's first character keeps a leading dot from counting as an extension: .cap
    // becomes .cap-3. With no dot found, the number goes at the end.
    for (std::size_t i = name + 1; i < len; ++i) {
        if (path[i] == '.') dot = i;
    }
    char* head = join(path);
    if (!head) return nullptr;
    head[dot] = 0;
    char number[12];
    decimal(n, number);
    char* out = join(head, "-", number, path + dot);
    os::release(head);
    return out;
}

// Creates the capture file: the name asked for, else, when another file has
// it (another process's capture, or this process's before a reload), the
// first free numbered name. Each session has a file of its own.
bool open_capture(const char* wanted) {
    Session& s = g_session;
    bool taken = false;
    // The numbered names are tried only when the failure was a name already in use. For another
    // failure, such as a folder that cannot be written, a different number would not help.
    s.file = os::create_file(wanted, &taken);
    if (s.file >= 0) {
        // A copy, because initialise releases the name it passed in as soon as this function
        // returns.
        s.file_path = join(wanted);
        return true;
    }
    if (taken) {
        // The numbered names in use, found by doubling and halving: a host
        // that reloads the library a thousand times has made a thousand.
        const auto exists = [&](uint32_t n) {
            char* name = numbered(wanted, n);
            const bool e = name && os::file_exists(name);
            os::release(name);
            return e;
        };
        // Throughout, lo is a number in use (1 stands for the plain name) and hi is the candidate.
        // With 2 to 5 in use, 2 and 4 are found taken and 8 free; halving then tries 6 (free) and
        // 5 (taken) and settles on 6. If the numbers have gaps, the result is a free number just
        // after a taken one, not necessarily the lowest free one.
        uint32_t lo = 1, hi = 2;
        while (hi < (1u << 24) && exists(hi)) {
            lo = hi;
            hi *= 2;
        }
        while (hi - lo > 1) {
            const uint32_t mid = lo + (hi - lo) / 2;
            (exists(mid) ? lo : hi) = mid;
        }
        // Another process may create the name between the look and the creation, so up to 64
        // numbers are tried. The creation itself decides who gets a name, and an error other than
        // a taken name ends the loop.
        for (uint32_t n = hi; n < hi + 64 && taken; ++n) {
            char* name = numbered(wanted, n);
            if (!name) break;
            s.file = os::create_file(name, &taken);
            if (s.file >= 0) {
                say(true, wanted, " is taken; this session writes ", name);
                // The session takes over this allocation, so it is not released here.
                s.file_path = name;
                return true;
            }
            os::release(name);
        }
    }
    say(false, "cannot create ", wanted, "; calls pass through without capture");
    return false;
}

// Every row's arguments, in the order of d5813_table::kRows.
#define D5813CAP_ARGUMENTS(ordinal, key, export_name, c_name, function, family, result, params, \
                           named, forward, arguments, bytes)                                    \
    d5813_args::of_##key,
// Runs parallel to d5813_table::kRows: initialise uses one index for both. Both must therefore
// come from the same export list in the same order.
constexpr d5813_args::Arguments kArgumentsOf[] = {D5813_EXPORTS(D5813CAP_ARGUMENTS)};
#undef D5813CAP_ARGUMENTS
// Catches a difference in length at compile time; it cannot see a difference in order.
static_assert(sizeof kArgumentsOf / sizeof kArgumentsOf[0] == d5813_table::kRowCount);

// One row and its arguments into its argument specs.
void spec_row(const d5813_table::Row& row, const d5813_args::Arguments& arguments, RowSpec& spec) {
    // The spec borrows these texts from the constant table, so they are not released with the
    // session.
    spec.export_name = row.export_name;
    spec.c_name = row.c_name;
    spec.key = row.key;
    // The special role is settled first because the choice of reads further down tests it.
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
        // Among these three families, the call that registers a record is the one that makes the
        // host's record worth reading; the others take nothing from the host's memory.
        spec.reads = kRegisterRecord == spec.special ? kReadsSlotRecord : kReadsNothing;
    }
    using d5813_args::Role;
    // Arguments beyond kMaxArguments get no spec, and references to them by index are refused
    // below.
    const int n = arguments.size < kMaxArguments ? arguments.size : kMaxArguments;
    spec.arguments = n;
    for (int i = 0; i < n; ++i) {
        ArgSpec& a = spec.arg[i];
        const d5813_args::Argument& from = arguments[i];
        // The order of these tests matters. A double is real whatever its role says, and the plain
        // pointer test comes near the end so that pointers with a known role keep their more exact
        // treatment.
        if (from.type == d5813_args::Type::f64) {
            a.role = kRoleReal;
        } else if (from.role == Role::record) {
            a.role = kRoleRecord;
        } else if (from.role == Role::capa) {
            a.role = kRoleCapa;
        } else if (from.role == Role::cell) {
            a.role = kRoleCell;
            // A cell is handled as an array of one pointer-sized element.
            a.element_pointer = true;
            a.count = 1;
        } else if (from.role == Role::buffer) {
            a.role = kRoleBuffer;
            a.count = static_cast<uint32_t>(from.fixed);
        } else if (from.role == Role::array) {
            a.role = kRoleArray;
            switch (from.element) {
                case d5813_args::Element::i16: a.element_bytes = 2; break;
                case d5813_args::Element::i32: a.element_bytes = 4; break;
                case d5813_args::Element::f64: a.element_bytes = 8; break;
                case d5813_args::Element::entry: a.element_bytes = 152; break;
                // Flagged rather than given a byte count, because the size of a pointer depends on
                // the process being captured.
                case d5813_args::Element::ptr: a.element_pointer = true; break;
                // Without an element size the extent of the array is unknown, so just the address
                // can be treated.
                case d5813_args::Element::none: a.role = kRolePointer; break;
            }
            a.count = static_cast<uint32_t>(from.fixed);
            // A counting argument past those recorded leaves the array a pointer.
            if (from.fixed == 0) {
                // A fixed count of 0 means that another argument gives the length. That argument
                // needs an index from 0 to n - 1: with n = 4, index 3 is accepted, while 4 or -1
                // turns the array into a plain pointer.
                if (from.count_argument >= 0 && from.count_argument < n)
                    a.count_argument = from.count_argument;
                else
                    a.role = kRolePointer;
            }
        } else if (from.role == Role::slot && i == 0 && std::strcmp(row.family, "accessors") == 0) {
            // A slot counts as the accessor's slot just in first position; elsewhere it falls
            // through to the pointer or integer case.
            a.role = kRoleInt;
            spec.slot_argument = 0;
        } else if (from.role == Role::set) {
            a.role = kRoleInt;
            spec.set_argument = static_cast<int8_t>(i);
        } else if (from.role == Role::mix_index) {
            a.role = kRoleInt;
            spec.mix_index_argument = static_cast<int8_t>(i);
        } else if (from.pointer) {
            a.role = kRolePointer;
        } else {
            a.role = kRoleInt;
        }
    }
}

// The real function of the row with this key, or null.
void* real_of(const char* key) {
    // A linear search by key, meant for set-up rather than for each call. Null covers an unknown
    // key, an ordinal out of range, a library that did not load and an export it lacks.
    for (const d5813_table::Row& row : d5813_table::kRows) {
        if (std::strcmp(row.key, key) == 0 && row.ordinal > 0 && row.ordinal <= kMaxOrdinal)
            return g_real[row.ordinal];
    }
    return nullptr;
}

// The library's areas, asked of the real library itself: these calls only
// hand out addresses.
void find_areas() {
    // Needs g_real filled first. An area whose function is missing keeps the value it had in the
    // session.
    Session& s = g_session;
    using Address = void*(D5813_CALL*)();
    if (void* fn = real_of("d_mixeventtable"))
        s.mix = reinterpret_cast<uintptr_t>(reinterpret_cast<Address>(fn)());
    if (void* fn = real_of("dg_cdGraphData")) {
        // This function hands its address back through a parameter, unlike the others. Starting
        // from null makes the area 0 if nothing is written there.
        double* data = nullptr;
        reinterpret_cast<int32_t(D5813_CALL*)(double**)>(fn)(&data);
        s.graph = reinterpret_cast<uintptr_t>(data);
    }
    if (void* fn = real_of("dg_saMatrixData"))
        s.matrix = reinterpret_cast<uintptr_t>(reinterpret_cast<Address>(fn)());
    if (void* fn = real_of("d_autowork"))
        s.search =
            reinterpret_cast<uintptr_t>(reinterpret_cast<void*(D5813_CALL*)(int32_t)>(fn)(0));
}

}  // namespace

// Appends to the buffer without clearing it. The first file and later segments both start with
// this, so the session's facts about the library and host must be in place before the first call
// and stay unchanged afterwards.
void write_header(Buffer& out) {
    const Session& s = g_session;
    // The magic stands outside the framing, ahead of the first frame.
    out.bytes(kMagic, sizeof kMagic);
    const std::size_t start = out.begin_frame();
    out.u8(kFrameHeader);
    out.u16(kFormatVersion);
    // Lets a reader know how wide the recorded process's pointers are.
    out.u8(sizeof(void*));
#if defined(_WIN32)
    out.u8(1);
#else
    out.u8(2);
#endif
    // Ties the capture to the export table it was made with.
    out.u32(table_hash(d5813_table::kRows));
    out.u32(os::process_id());
    out.u8(s.header_loaded ? 1 : 0);
    out.u64(s.real_size);
    out.u32(s.real_crc);
    out.u8(s.has_version ? 1 : 0);
    out.u32(static_cast<uint32_t>(s.real_version));
    out.text(s.real_path ? s.real_path : "");
    out.text(s.host ? s.host : "");
    out.end_frame(start);
}

// Messages through here are printed but not kept as notes, since notes are written just once, with
// the first header.
void tell(const char* a, const char* b, const char* c, const char* d) { say(false, a, b, c, d); }

// Runs in a fixed order: argument specs, real library, settings, capture file. It ends in
// kPassThrough or kCapturing. The state is stored last with release ordering, so a thread that
// loads it with acquire also sees the tables and session filled in here.
void initialise() {
    Session& s = g_session;
    for (int i = 0; i < d5813_table::kRowCount; ++i) {
        const d5813_table::Row& row = d5813_table::kRows[i];
        if (row.ordinal > 0 && row.ordinal <= kMaxOrdinal)
            spec_row(row, kArgumentsOf[i], s.rows[row.ordinal]);
    }
    // The real library: D5813_REAL, else beside this one.
    s.real_path = os::environment("D5813_REAL");
    // An empty variable counts as unset.
    if (s.real_path && s.real_path[0] == 0) {
        os::release(s.real_path);
        s.real_path = nullptr;
    }
    if (!s.real_path) s.real_path = beside_self(os::kRealName);
    void* library = s.real_path ? os::load_library(s.real_path) : nullptr;
    if (library && os::is_self(library)) {
        // Its calls would come back here, under the lock they hold.
        os::unload_library(library);
        // With library null, g_real stays empty and the header later says that no library was
        // loaded.
        library = nullptr;
        say(true, "D5813_REAL names the capture library itself (", s.real_path,
            "); every call returns 0 or null");
    } else if (library) {
        for (const d5813_table::Row& row : d5813_table::kRows) {
            if (row.ordinal > 0 && row.ordinal <= kMaxOrdinal)
                g_real[row.ordinal] = os::find_function(library, row.export_name, row.c_name);
        }
        s.library = library;
        s.have_library = true;
        s.dw_current = real_of("d2_dw_current");
        // Must follow the loop above, because it calls the real library through g_real.
        find_areas();
    } else {
        say(true, "the real library ", s.real_path ? s.real_path : os::kRealName,
            " does not load (set D5813_REAL to its path); every call returns 0 or null");
    }

    char* mode = os::environment("D5813_CAPTURE");
    // Capture is switched off after the real library has loaded, since passed-through calls still
    // need it.
    if (mode && std::strcmp(mode, "off") == 0) {
        os::release(mode);
        forget_notes();
        g_state.store(kPassThrough, std::memory_order_release);
        return;
    }
    if (!mode || mode[0] == 0) {
        os::release(mode);
        char number[12];
        decimal(os::process_id(), number);
        // The process id keeps processes started in the same folder apart: process 1234 writes
        // DATA5813-1234.d5813cap.
        mode = join("DATA5813-", number, ".d5813cap");
    }
    char* segment = os::environment("D5813_CAPTURE_SEGMENT");
    // Called even when the variable is unset, because it also fills the table that keep_call
    // consults. It fails just for a text that is present, such as 64k or 100, so segment is not
    // null in the message.
    if (!plan_segments(segment)) {
        say(true, "D5813_CAPTURE_SEGMENT=", segment,
            " is not a number of bytes of at least 16384; the capture is one file");
    }
    os::release(segment);
    s.host = os::host_executable();
    // The fingerprint is taken only of a library that loaded; otherwise size and checksum keep
    // their earlier values and the header flag is 0.
    s.header_loaded = library && os::file_fingerprint(s.real_path, &s.real_size, &s.real_crc);
    void* version_fn = real_of("d5813_version");
    s.has_version = version_fn != nullptr;
    if (s.has_version) s.real_version = reinterpret_cast<int32_t(D5813_CALL*)()>(version_fn)();
    // Comes before the notes are written, because a numbered name adds a note of its own.
    const bool opened = mode && open_capture(mode);
    os::release(mode);
    if (!opened) {
        forget_notes();
        g_state.store(kPassThrough, std::memory_order_release);
        return;
    }
    // file_path changes with each new segment, while segment names are built from the first file's
    // name. If that is capture-2.d5813cap, segment 2 is capture-2.2.d5813cap.
    s.first_path = join(s.file_path);
    s.images.clear();
    write_header(s.images);
    write_notes();
    forget_notes();
    if (s.images.failed() || !os::write_all(s.file, s.images.data(), s.images.size())) {
        stop_capture("the capture file cannot be written");
        return;
    }
    // The header and notes count towards the segment size that segment_due compares.
    s.written = s.images.size();
    s.images.clear();
    s.started_ns = os::now_ns();
    os::watch_fork();
    // Published last: from here on calls are recorded, which needs the open file and the written
    // header.
    g_state.store(kCapturing, std::memory_order_release);
}

// Applies to the child of a fork while capturing. It writes no end frame, because the file and its
// remaining calls belong to the parent.
void forked() {
    if (g_state.load(std::memory_order_relaxed) != kCapturing) return;
    // Its frames would go into the parent's file, under the parent's header.
    Session& s = g_session;
    // Closes the child's own descriptor; the parent's stays open.
    if (s.file >= 0) os::close_file(s.file);
    s.file = -1;
    g_state.store(kPassThrough, std::memory_order_release);
    os::error_line(
        "DATA5813 capture: a forked process passes its calls through; the capture is its "
        "parent's");
}

// Leaves the file without an end frame, since the reasons for coming here are that it cannot be
// written or is gone. Setting file to -1 keeps end_session from writing to it or closing it again.
void stop_capture(const char* why) {
    say(false, why, "; the capture stops, calls pass through");
    g_state.store(kPassThrough, std::memory_order_release);
    Session& s = g_session;
    if (s.file >= 0) os::close_file(s.file);
    s.file = -1;
}

void check_file() {
    Session& s = g_session;
    const uint64_t now = os::now_ns();
    if (now - s.checked_ns < 50000000u) return;  // a look every 50 ms costs nothing
    // Set before the look, so the next one is at least 50 ms away whatever the result.
    s.checked_ns = now;
    if (!os::file_gone(s.file)) return;
    // Built before stopping and released after, because stop_capture prints it.
    char* why = join("the capture file ", s.file_path, " was removed (or its folder)");
    stop_capture(why ? why : "the capture file was removed");
    os::release(why);
}

void end_session(bool process_ends) {
    if (g_state.load(std::memory_order_acquire) == kUninitialised) return;
    // A call still under way: the session's memory stays as it is.
    if (!os::lock_to_end(process_ends)) return;
    Session& s = g_session;
    // After a stop or a fork the state is no longer kCapturing, so no end frame is added.
    if (s.file >= 0 && g_state.load(std::memory_order_relaxed) == kCapturing) {
        // The session's last frame: the calls it wrote, in every segment.
        // On the stack: the process may be ending.
        unsigned char end[kFrameOverhead + 9];
        // The frame is laid out by hand: bytes 0 to 3 hold the length 9, byte 4 the type, bytes 5
        // to 12 the call count and bytes 13 to 16 the checksum. Length and checksum both cover the
        // type and the count, 1 + 8 bytes.
        store_le(end, 9, 4);
        end[4] = kFrameEnd;
        store_le(end + 5, s.sequence, 8);
        store_le(end + 13, crc32_update(0, end + 4, 9), 4);
        os::write_all(s.file, end, sizeof end);
    }
    if (s.file >= 0) {
        // Every frame is in the system's hands already: closing loses nothing.
        if (os::file_gone(s.file)) {
            // Just a warning: the file is closed in the same way whether or not its name still
            // exists.
            say(false, "the capture file ", s.file_path,
                " was removed (or its folder) before the session ended");
        }
        os::close_file(s.file);
        s.file = -1;
    }
    g_state.store(kPassThrough, std::memory_order_release);
    // At the end of the process the memory and the library are left to the system. The clean-up
    // below is for a library that is unloaded while its host goes on.
    if (!process_ends) {
        // Cleared before the unload, so that no entry is left pointing into code that is no longer
        // mapped.
        for (void*& fn : g_real) fn = nullptr;
        s.have_library = false;
        s.dw_current = nullptr;
        if (s.library) os::unload_library(s.library);
        s.library = nullptr;
        for (Region& r : s.regions) {
            // The region owns its shadow, so it is released before the reset overwrites the
            // pointer.
            os::release(r.shadow);
            r = Region{};
        }
        s.frame.free_memory();
        s.images.free_memory();
        s.after.free_memory();
        s.scratch.free_memory();
        release_arrays();
        release_segments();
        // A separate copy from file_path, even when both hold the same text, so each has its own
        // release.
        os::release(s.first_path);
        s.first_path = nullptr;
        // The first file counts as segment 1, which makes the next one 2.
        s.segment = 1;
        s.segment_bytes = 0;
        s.written = 0;
        os::release(s.file_path);
        os::release(s.real_path);
        os::release(s.host);
        s.file_path = s.real_path = s.host = nullptr;
        forget_notes();
    }
    // Pairs with lock_to_end above and is reached whether or not the process is ending.
    os::unlock();
}

}  // namespace d5813cap
