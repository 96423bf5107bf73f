/*
 * Turns captured values into short text, choosing by kind: integers by their declared type, reals
 * through a formatter the caller supplies, and pointers as a region name with an offset. A host
 * pointer has no region and is shown by its raw value in hexadecimal.
 */
#include "value_text.h"

#include <cstring>

namespace d5813_capture {

std::string hex64(uint64_t v) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    // The body runs once even for zero, which gives "0x0" instead of a bare prefix.
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return "0x" + s;
}

std::string region_name(uint8_t kind, uint32_t index) {
    switch (kind) {
        case kRegionNull: return "null";
        case kRegionRecord: return "record#" + std::to_string(index);
        case kRegionMix: return "mixeventtable";
        case kRegionGraph: return "graph_data";
        case kRegionMatrix: return "sa_matrix";
        case kRegionSearch: return "autowork[" + std::to_string(index) + "]";
        case kRegionCapa: return "capa#" + std::to_string(index);
        default: return "region" + std::to_string(kind) + "#" + std::to_string(index);
    }
}

std::string ref_text(const Ref& ref) {
    if (ref.kind == kRegionNull) return "null";
    if (ref.kind == kRegionHost) return "host:" + hex64(ref.raw);
    std::string s = region_name(ref.kind, ref.index);
    if (ref.offset != 0) s += "+" + std::to_string(ref.offset);
    return s;
}

std::string value_text(const Value& v, const std::string& type, std::string (*real)(double)) {
    switch (v.kind) {
        case kValueInt: {
            const auto whole = static_cast<int32_t>(static_cast<uint32_t>(v.bits));
            if (type == "i16") {
                // A place holding 0x10003 prints as "3[0x10003]", while 0xffffffff is the plain
                // sign extension of -1 and prints as "-1".
                const auto low = static_cast<int16_t>(static_cast<uint16_t>(v.bits));
                return low == whole ? std::to_string(low)
                                    : std::to_string(low) + "[" + hex64(v.bits) + "]";
            }
            return std::to_string(whole);
        }
        case kValueReal: {
            double d;
            // Copying the bytes reads the stored pattern as a double without breaking the aliasing
            // rules.
            std::memcpy(&d, &v.bits, 8);
            return real(d);
        }
        case kValuePointer: return ref_text(v.ref);
        default: return "";
    }
}

}  // namespace d5813_capture
