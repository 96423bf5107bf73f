// The capture file: constants of its layout and the two pieces of code both
// its writer (the capture library, which links no C++ library on Windows)
// and its readers need, the frame checksum and little-endian stores.
// docs/capture.md describes the format for other tools.
#pragma once

#include <cstddef>
#include <cstdint>

namespace d5813_capture {

// "D5813CAP" at byte 0, then frames to the end of the file.
inline constexpr unsigned char kMagic[8] = {'D', '5', '8', '1', '3', 'C', 'A', 'P'};
inline constexpr uint16_t kFormatVersion = 2;
// Version 1 wrote a call as one frame after it returned.
inline constexpr uint16_t kFormatVersionWhole = 1;

// A frame is u32 body length, the body, u32 CRC-32 of the body. The body
// starts with its type.
inline constexpr std::size_t kFrameOverhead = 8;
// Longer bodies are taken for damage: no frame the library writes comes
// near it (the largest image is the mixed event table, 192 KiB).
inline constexpr uint32_t kMaxBodyBytes = 64u << 20;

enum FrameType : uint8_t {
    kFrameHeader = 1,
    kFrameImage = 2,
    kFrameCall = 3,
    kFrameRelease = 4,
    kFrameReturn = 5,  // what a call did, after the call frame written before it ran
    kFrameNote = 6,    // a line the capture library said to the user
    // The session's last frame, at unload or the process's exit: u64 the
    // calls of the whole session (every segment).
    kFrameEnd = 7,
    // A segment's last frame when another follows: u32 its number (2, 3,
    // ...) and its file name, in the same directory, to the end of the body.
    kFrameNextSegment = 8,
};

// Regions: every address the capture records is one of these and an offset.
enum RegionKind : uint8_t {
    kRegionNull = 0,    // a null pointer (offset 0)
    kRegionRecord = 1,  // a registered trace record, index = record number
    kRegionMix = 2,     // the mixed event table
    kRegionGraph = 3,   // graph_data
    kRegionMatrix = 4,  // sa_matrix
    kRegionSearch = 5,  // a search work area, index = area
    kRegionCapa = 6,    // a capability table, index = table number
    kRegionHost = 7,    // memory the capture does not know: the address follows as u64
};

// Sizes of the regions the capture shadows.
inline constexpr uint32_t kRecordBytes = 30686;  // D5813_RECORD_MIN_SIZE
inline constexpr uint32_t kMixBytes = 2 + 6 * 32768;
inline constexpr uint32_t kGraphBytes = 451 * 8;
inline constexpr uint32_t kMatrixBytes = 3632;
inline constexpr uint32_t kSearchBytes = 258 * 4;
inline constexpr uint32_t kSearchAreas = 204;
inline constexpr uint32_t kCapaBytes = 2756;  // sizeof(d5813_capa_table)

// Kinds of an argument or result value in a call frame.
enum ValueKind : uint8_t {
    kValueNone = 0,     // void result
    kValueInt = 1,      // u32: the whole 4-byte place (i16 arguments keep their high half)
    kValueReal = 2,     // u64: the bits of the double
    kValuePointer = 3,  // a region reference
};

// Call frame flags.
inline constexpr uint8_t kCallSetup = 1;  // replays the library's state only (a trim's prologue)
inline constexpr uint8_t kCallNoLibrary = 2;   // no real library: nothing was forwarded
inline constexpr uint8_t kCallTruncated = 4;   // a caller array was longer than kMaxArrayBytes
inline constexpr uint8_t kCallUnresolved = 8;  // the real library lacks this export

// Optional fields after what a call did (its array outs), each a u8 tag and
// its bytes; a reader stops at a tag it does not know (older frames have
// none). The floating-point state around the forward, on x86: u32 MXCSR and
// u16 x87 control word before it, then the same after it; or, when the
// library left both as they were, the state before it alone.
inline constexpr uint8_t kCallFieldFpState = 1;
inline constexpr uint8_t kCallFieldFpKept = 2;

// Caller arrays are recorded up to this many bytes each.
inline constexpr uint32_t kMaxArrayBytes = 16u << 20;

// Caller-array entries of a call frame.
enum ArrayKind : uint8_t {
    kArrayBytes = 1,       // elements of plain data: the bytes in, runs of changed bytes out
    kArrayPointers = 2,    // elements that are addresses: a reference per element in, changed
                           // elements out
    kArrayBytesDelta = 3,  // plain data as the runs that differ from the export's previous
                           // array of this argument, as that call left it
};

// CRC-32 (ISO-HDLC, reflected 0xEDB88320), as zlib computes it, eight
// bytes at a step (slicing by 8): a frame is checksummed on every call.
struct Crc32 {
    uint32_t table[8][256];
    constexpr Crc32() : table() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i) {
            for (int k = 1; k < 8; ++k)
                table[k][i] = (table[k - 1][i] >> 8) ^ table[0][table[k - 1][i] & 0xffu];
        }
    }
};
inline constexpr Crc32 kCrc32{};

// Continues a CRC: start with crc = 0.
inline uint32_t crc32_update(uint32_t crc, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    const auto& t = kCrc32.table;
    crc = ~crc;
    for (; n >= 8; n -= 8, p += 8) {
        const uint32_t lo = crc ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                   uint32_t{p[3]} << 24);
        const uint32_t hi =
            uint32_t{p[4]} | uint32_t{p[5]} << 8 | uint32_t{p[6]} << 16 | uint32_t{p[7]} << 24;
        crc = t[7][lo & 0xffu] ^ t[6][(lo >> 8) & 0xffu] ^ t[5][(lo >> 16) & 0xffu] ^
              t[4][lo >> 24] ^ t[3][hi & 0xffu] ^ t[2][(hi >> 8) & 0xffu] ^
              t[1][(hi >> 16) & 0xffu] ^ t[0][hi >> 24];
    }
    for (std::size_t i = 0; i < n; ++i) crc = t[0][(crc ^ p[i]) & 0xffu] ^ (crc >> 8);
    return ~crc;
}

// Little-endian stores and loads, whatever the machine.
inline void store_le(unsigned char* p, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline uint64_t load_le(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

// The export table's fingerprint: CRC-32 over "ordinal|_export@N|arguments\n"
// of every row in ordinal order. A reader whose table differs names the
// exports of another library version.
template <typename Rows>
uint32_t table_hash(const Rows& rows) {
    uint32_t crc = 0;
    for (const auto& row : rows) {
        char number[12];
        int n = 0;
        unsigned v = static_cast<unsigned>(row.ordinal);
        char digits[12];
        int d = 0;
        do {
            digits[d++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (d > 0) number[n++] = digits[--d];
        crc = crc32_update(crc, number, static_cast<std::size_t>(n));
        crc = crc32_update(crc, "|", 1);
        std::size_t len = 0;
        while (row.export_name[len] != 0) ++len;
        crc = crc32_update(crc, row.export_name, len);
        crc = crc32_update(crc, "|", 1);
        len = 0;
        while (row.arguments[len] != 0) ++len;
        crc = crc32_update(crc, row.arguments, len);
        crc = crc32_update(crc, "\n", 1);
    }
    return crc;
}

}  // namespace d5813_capture
