// The recorder's state, shared by its parts (session.cpp opens the capture,
// regions.cpp keeps the shadow copies, recorder.cpp records the calls). All
// of it is static, zero at load, and touched only under the lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../format.h"
#include "buffer.h"
#include "recorder.h"

namespace d5813cap {

// A region the capture knows: host memory at base, and its shadow copy,
// the content as the capture last saw it.
struct Region {
    uint8_t kind = 0;
    uint32_t index = 0;
    uintptr_t base = 0;
    uint32_t size = 0;
    unsigned char* shadow = nullptr;
    bool live = false;
    // Compared after a call too: the records and the search work areas,
    // which the library writes, and any region a caller array of the call
    // lies in (set per call).
    bool library_writes = false;
};

// Fixed places in the region table.
inline constexpr int kRecordRegions = 4;  // a record lives while a slot holds it
inline constexpr int kCapaRegion = 4;
inline constexpr int kMixRegion = 5;
inline constexpr int kGraphRegion = 6;
inline constexpr int kMatrixRegion = 7;
inline constexpr int kSearchRegion0 = 8;
inline constexpr int kRegionCount = kSearchRegion0 + static_cast<int>(d5813_capture::kSearchAreas);

// How one argument is recorded, from its role in the export table.
enum ArgRole : uint8_t {
    kRoleInt,
    kRoleReal,
    kRolePointer,  // recorded as its region and offset only
    kRoleRecord,
    kRoleCapa,
    kRoleCell,
    kRoleArray,
    kRoleBuffer,
};

struct ArgSpec {
    uint8_t role = kRoleInt;
    uint8_t element_bytes = 0;  // arrays: bytes of one element (0: a pointer's size)
    bool element_pointer = false;
    int8_t count_argument = -1;  // arrays: the argument that counts the elements, or -1
    uint32_t count = 0;          // arrays: a fixed count; buffers: the bytes
};

// Calls whose memory effects the recorder follows beyond their arguments.
enum Special : uint8_t { kPlain, kRegisterRecord, kRegisterCapa, kCopySearch, kExtract };

// What of the host's memory a call reads, by its row of the export table:
// only that is compared before the call, only what it may write after it.
enum Reads : uint8_t {
    kReadsNothing,
    kReadsSlotRecord,  // the record of the slot argument (all four on a write: broadcast)
    kReadsRecords,     // every record
    kReadsCurrent,     // the current slot's record
    kReadsEvents,      // every record and the entries of the mixed event table it reads
    kReadsCapa,        // the capability table
    kReadsSearch,      // the two search work areas of its arguments
    kReadsGraph,       // graph_data
    kReadsEverything,  // a row the recorder does not know
};

struct RowSpec {
    uint8_t special = kPlain;
    uint8_t reads = kReadsEverything;
    const char* export_name = nullptr;
    const char* c_name = nullptr;
    const char* key = nullptr;
    int8_t set_argument = -1;   // a parameter accessor's set flag
    int8_t slot_argument = -1;  // a record accessor's slot (not a common value's)
    uint32_t field_offset = 0;  // a record field accessor's field (field_bytes 0: none)
    uint32_t field_bytes = 0;
    bool field_linked = false;
    int8_t mix_index_argument = -1;  // an index into the mixed event table
    int arguments = 0;
    ArgSpec arg[kMaxArguments];
};

struct Session {
    intptr_t file = -1;
    char* file_path = nullptr;  // allocated, as every text of the session
    char* real_path = nullptr;
    char* host = nullptr;
    void* library = nullptr;  // the real library, loaded
    uint64_t checked_ns = 0;  // when the file was last seen to have its name
    uint64_t written = 0;     // bytes handed to the system in the current file
    // Segments: a new file once the current one passes segment_bytes (0: one
    // file); the first file's path names the others.
    uint64_t segment_bytes = 0;
    uint32_t segment = 1;
    char* first_path = nullptr;
    // What the header says of the real library, for every segment's header.
    bool header_loaded = false;
    bool has_version = false;
    uint64_t real_size = 0;
    uint32_t real_crc = 0;
    int32_t real_version = 0;
    uint64_t sequence = 0;
    uint64_t started_ns = 0;
    uint32_t next_record = 0;
    uint32_t next_capa = 0;
    int slot_record[4] = {-1, -1, -1, -1};                 // region of each slot's record
    uintptr_t mix = 0, graph = 0, matrix = 0, search = 0;  // the library's areas
    bool have_library = false;
    void* dw_current = nullptr;  // the real d2_dw_current, which names the current slot
    RowSpec rows[kMaxOrdinal + 1];
    Region regions[kRegionCount];
    Buffer frame;    // the call frame being built
    Buffer images;   // frames that go before it: images of regions new with this call
    Buffer after;    // frames that go after it: regions this call released
    Buffer scratch;  // caller arrays as they were before the call
};

extern Session g_session;

// regions.cpp
struct Ref {
    uint8_t kind;
    uint32_t index;
    uint32_t offset;
    uint64_t raw;
};
Ref resolve(uint64_t address);
void put_ref(Buffer& out, const Ref& ref);
// Makes a region known: shadows it and writes its image into g_session.images.
void make_known(int slot_in_table, uint8_t kind, uint32_t index, uintptr_t base, uint32_t size);
// Makes the library area that ref names known, if it is one.
void know_area(const Ref& ref);
// Forgets a region (its memory may go away), with a release frame.
void forget(int slot_in_table);
// Appends the runs of bytes [from, to) of the region at table place `at`
// that changed since its shadow, and brings the shadow up to date; returns
// the number of runs.
uint32_t put_changes(Buffer& out, int at, uint32_t from, uint32_t to);

// session.cpp: stops the capture after a failed write, with one line.
void stop_capture(const char* why);
// One line to the user.
void tell(const char* a, const char* b = "", const char* c = "", const char* d = "");
// The magic and the header frame of a capture file.
void write_header(Buffer& out);
// regions.cpp: the image frame of a live region from its shadow.
void put_image(Buffer& out, const Region& r);

// segments.cpp: D5813_CAPTURE_SEGMENT read (false: a bad value, said as a
// note); the row table of the calls a segment begins with.
bool plan_segments(const char* setting);
// Before a call: begins a new segment when the current one is full. False
// when the capture stopped.
bool segment_due();
// A call that sets the library's own state, kept for the next segment's
// beginning: its call frame's parts (before its host writes, its arguments
// and arrays) as begin() wrote them, then its result as finish() did.
void keep_call(int ordinal, const Arguments& args, const Buffer& frame, std::size_t body_at,
               std::size_t host_at, std::size_t args_at, std::size_t arrays_at);
void keep_return(const Buffer& frame, std::size_t result_at, std::size_t result_end, uint32_t took);
// Forgets the kept calls (a session's end).
void release_segments();
// After a frame is written: notices, now and then, a capture file that was
// removed (or its folder), and stops the capture with one line.
void check_file();

}  // namespace d5813cap
