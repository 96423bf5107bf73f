// Reading capture files (docs/capture.md): the frames of a file as plain
// structures, the memory they describe at any call, and the writing of a
// trimmed capture. A file cut short, or damaged, is read up to its last
// whole frame; what follows is reported as its torn tail.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../format.h"

namespace d5813_capture {

class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Bytes = std::vector<uint8_t>;

// An address: a region and an offset, or (kRegionHost) a raw address.
struct Ref {
    uint8_t kind = kRegionNull;
    uint32_t index = 0;
    uint32_t offset = 0;
    uint64_t raw = 0;
    bool operator==(const Ref&) const = default;
};

struct Value {
    uint8_t kind = kValueNone;
    uint64_t bits = 0;  // kValueInt: the 32 bits; kValueReal: the double's bits
    Ref ref;            // kValuePointer
};

// Changed bytes of a region.
struct Run {
    uint8_t kind = 0;
    uint32_t index = 0;
    uint32_t offset = 0;
    Bytes bytes;
};

struct ArrayIn {
    uint8_t argument = 0;
    uint8_t kind = kArrayBytes;
    uint32_t first = 0;  // the elements recorded: first .. first + elements - 1
    uint32_t elements = 0;
    uint32_t element_bytes = 0;
    Bytes bytes;            // kArrayBytes
    std::vector<Ref> refs;  // kArrayPointers
};

struct ArrayOut {
    uint8_t argument = 0;
    uint8_t kind = kArrayBytes;
    std::vector<std::pair<uint64_t, Bytes>> runs;   // kArrayBytes: offset from element 0, bytes
    std::vector<std::pair<uint32_t, Ref>> changed;  // kArrayPointers: element, address
};

struct Call {
    uint8_t flags = 0;
    uint16_t ordinal = 0;
    uint64_t sequence = 0;
    uint32_t thread = 0;
    uint64_t start_ns = 0;  // since the capture began
    uint32_t duration_ns = 0;
    // False for a call the capture ends in: its frame was written before it
    // ran and it never returned (the host ended inside it). The fields from
    // result on are then empty.
    bool returned = true;
    std::vector<Run> host;  // what the host wrote since the previous call
    std::vector<Value> arguments;
    std::vector<ArrayIn> in;
    Value result;
    std::vector<Run> library;  // what the library wrote during the call
    std::vector<ArrayOut> out;
    // The floating-point control state around the forward, where the
    // capture recorded it (x86 captures of this format's later writers).
    bool has_fp = false;
    uint32_t mxcsr_before = 0, mxcsr_after = 0;
    uint16_t x87_cw_before = 0, x87_cw_after = 0;
};

struct Image {
    uint8_t kind = 0;
    uint32_t index = 0;
    uint64_t address = 0;  // where it lay in the captured process
    Bytes bytes;           // the whole region
};

struct Release {
    uint8_t kind = 0;
    uint32_t index = 0;
};

struct Header {
    uint16_t version = 0;
    uint8_t word_size = 0;
    uint8_t os = 0;  // 1 Windows, 2 Linux
    uint32_t table_hash = 0;
    uint32_t process_id = 0;
    bool real_loaded = false;
    uint64_t real_size = 0;
    uint32_t real_crc = 0;
    bool has_version = false;
    int32_t real_version = 0;
    std::string real_path;
    std::string host;
};

struct Frame {
    uint8_t type = 0;
    std::size_t index = 0;  // into images, calls, releases or notes
    uint64_t offset = 0;    // of the frame in the file
    uint32_t bytes = 0;     // the whole frame, length and checksum included
};

struct TornTail {
    uint64_t offset = 0;  // where the last whole frame ends
    uint64_t bytes = 0;   // what follows it
    std::string reason;
    std::string segment;  // the file it is in, when a later segment's
};

// Frame 8: the segment that follows this file.
struct NextSegment {
    uint32_t number = 0;  // 2, 3, ...
    std::string name;     // a file name of the same directory
};

// A file of a segmented capture as read_capture() read it.
struct SegmentRead {
    std::string path;
    std::size_t first_frame = 0;  // its first frame in Capture::frames
};

struct Capture {
    Header header;
    std::vector<Frame> frames;  // in file order; frames[0] is the header
    std::vector<Image> images;
    std::vector<Call> calls;
    std::vector<Release> releases;
    std::vector<std::string> notes;  // what the capture library said, in order
    std::optional<TornTail> torn;
    // Frame 7: the calls of the whole session, when it ended (the last frame).
    std::optional<uint64_t> end_calls;
    // Frame 8 of the last file read: the segment after it.
    std::optional<NextSegment> next;
    // read_capture(): the segments read, in order (the file asked for first),
    // and, when the chain stopped before its end, why (one line).
    std::vector<SegmentRead> segments;
    std::optional<std::string> segment_problem;
    Bytes raw;  // the file; of a segmented capture, its segments one after another
};

// Reads a capture. Throws CaptureError when the file cannot be read (its
// text the reason, without the path, which the caller names), lacks
// the magic, or its first frame is not a whole header. A file that names
// a next segment is read with the segments after it (segments.cpp), as one
// capture: each later segment's beginning, which repeats the state the
// previous one ended in, is left out.
Capture read_capture(const std::string& path);
// One file alone.
Capture read_capture_file(const std::string& path);
Capture parse_capture(Bytes data);
// Whether a next segment's name is a plain file name (no directory part).
bool segment_name_valid(const std::string& name);

// Frames handed over one at a time, as a reader that follows a file while
// it is written gets them: each whole frame's body (its type byte first,
// `body` bytes, the checksum already checked) at `offset` of the file goes
// into `cap` as parse_capture puts it there. A return frame completes the
// call before it (false: no frame of its own). The capture's vectors may be
// emptied between frames, as long as no call is waiting for its return.
// Throws CaptureError for a damaged frame.
class FrameParser {
public:
    FrameParser();
    ~FrameParser();
    FrameParser(const FrameParser&) = delete;
    FrameParser& operator=(const FrameParser&) = delete;
    bool add(Capture& cap, const uint8_t* body, uint32_t bytes, uint64_t offset);

private:
    bool add_frame(Capture& cap, const uint8_t* body, uint32_t bytes, uint64_t offset);
    struct State;
    std::unique_ptr<State> state_;
};
bool is_capture(const Bytes& data);
// The bytes of a file (a UTF-8 path); CaptureError with the reason when it
// cannot be read (a directory, a file that is not there), which the caller
// puts after the path.
Bytes read_file(const std::string& path);

// Whether two paths name the same file: device and inode on POSIX, volume
// serial number and file ID on Windows. False when either cannot be opened.
bool same_file(const std::string& a, const std::string& b);

// The size of a region of that kind (0: none has images), and whether its
// number can be one (a single library area is number 0).
uint32_t region_bytes(uint8_t kind);
bool region_index_valid(uint8_t kind, uint32_t index);

// A range of calls by sequence number: "A-B", "A-" (to the end: last is
// UINT64_MAX) or "N", numbers from 1. False for anything else.
bool parse_call_range(const std::string& text, uint64_t& first, uint64_t& last);

// The regions' contents and the slots' records as a replay would have them.
struct Memory {
    std::map<std::pair<uint8_t, uint32_t>, Bytes> regions;
    std::map<std::pair<uint8_t, uint32_t>, uint64_t> addresses;
    int64_t slot_record[4] = {-1, -1, -1, -1};  // record number of each slot

    void apply(const Image& image);
    void apply(const Release& release);
    void apply(const std::vector<Run>& runs);
    // A call's effect on the slots (registrations).
    void register_slots(const Call& call);
    const Bytes* region(uint8_t kind, uint32_t index) const;
};

// Where the memory stands. until: a sequence number; the state is that of
// the call's entry into the library (its host writes made, not yet its
// library writes). With no call of that number, the end of the capture.
Memory memory_at(const Capture& capture, std::optional<uint64_t> until);

// A capture of the calls first..last that replays by itself: the header,
// images of the memory as call first found it, the calls that set the
// library's own state before it (flagged setup, without memory effects),
// then the frames of the range as they were. Returns the file's bytes.
Bytes trim_capture(const Capture& capture, uint64_t first, uint64_t last);

// Frame encoding, for trim and for tests that build captures.
Bytes frame(const Bytes& body);
Bytes encode_image(const Image& image);
// A call as the frames of a file of the given format version: one frame
// (version 1), or the call's frame and, when it returned, its return frame.
Bytes encode_call(const Call& call, uint16_t version = kFormatVersion);

}  // namespace d5813_capture
