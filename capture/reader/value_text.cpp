/*
 * Builds the text of a capture's calls from small pieces. arguments_text joins what argument_text
 * gives for each place, and that is either a recorded caller array or a plain value from
 * value_text. Pointers go on to ref_text, which names the region or prints the raw address through
 * hex64. Nothing is kept between calls, and reals are written by the `real` function passed down,
 * so the caller decides their format.
 */
#include "value_text.h"

#include <cstring>

#include "record_fields.h"
#include "utf8.h"

namespace d5813_capture {

std::string hex64(uint64_t v) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    // The body runs before the test so that zero still gives one digit, "0x0".
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return "0x" + s;
}

std::string shown_text(const std::string& text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        // Control characters are not shown as they are either.
        const std::size_t len =
            c < 0x20 || c == 0x7f ? 0 : d5813_text::utf8_sequence_length(p + i, n - i);
        // Only one byte is skipped, so a valid sequence right after a broken byte is still found:
        // 41 ff 42 becomes A\xffB.
        if (len == 0) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
            ++i;
            continue;
        }
        out.append(text, i, len);
        i += len;
    }
    return out;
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
    // Tested before region_name, which has no case for host memory and would print it as an
    // unknown region.
    if (ref.kind == kRegionHost) return "host:" + hex64(ref.raw);
    std::string s = region_name(ref.kind, ref.index);
    if (ref.offset != 0) s.append("+").append(std::to_string(ref.offset));
    return s;
}

std::string value_text(const Value& v, const std::string& type, std::string (*real)(double)) {
    switch (v.kind) {
        case kValueInt: {
            const auto whole = static_cast<int32_t>(static_cast<uint32_t>(v.bits));
            if (type == "i16") {
                // Equal when the upper half only repeats the sign: 0xffffffff is "-1", while
                // 0x10005 has low 5 but whole 65541 and gives "5[0x10005]".
                const auto low = static_cast<int16_t>(static_cast<uint16_t>(v.bits));
                return low == whole ? std::to_string(low)
                                    : std::to_string(low) + "[" + hex64(v.bits) + "]";
            }
            return std::to_string(whole);
        }
        case kValueReal: {
            double d;
            std::memcpy(&d, &v.bits, 8);
            return real(d);
        }
        case kValuePointer: return ref_text(v.ref);
        default: return "";
    }
}

std::string element_text(const std::string& type, const uint8_t* p, std::size_t n,
                         std::string (*real)(double)) {
    // The size must match as well as the type, since the copy reads exactly that many bytes from
    // p.
    if (type == "i16*" && n == 2) {
        int16_t v;
        std::memcpy(&v, p, 2);
        return std::to_string(v);
    }
    if (type == "i32*" && n == 4) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return std::to_string(v);
    }
    if (type == "f64*" && n == 8) {
        double v;
        std::memcpy(&v, p, 8);
        return real(v);
    }
    return hex_bytes(p, n, 16);
}

std::string array_argument_text(const ArrayIn& in, const std::string& type) {
    const bool typed =
        type == "i16*" || type == "i32*" || type == "f64*" || type == "ptr*" || type == "f64**";
    // Dropping the last star leaves the element type, so "f64**" becomes "f64*".
    std::string s =
        "array:" + (typed ? type.substr(0, type.size() - 1) : std::string("byte")) + "[";
    if (in.first == 0) return s + std::to_string(in.elements) + "]";
    // The end is inclusive: first 3 with 5 elements gives 3..7. The sum is taken in 64 bits so it
    // cannot wrap at 32, and with no elements nothing is subtracted.
    return s + std::to_string(in.first) + ".." +
           std::to_string(uint64_t{in.first} + in.elements - (in.elements ? 1 : 0)) + "]";
}

std::string argument_text(const Call& call, std::size_t i, const std::string& type,
                          std::string (*real)(double)) {
    const Value& v = call.arguments[i];
    // A pointer into a known region keeps its region name, even if an array was recorded for it.
    if (v.kind == kValuePointer && v.ref.kind == kRegionHost) {
        for (const ArrayIn& a : call.in) {
            if (a.argument == i) return array_argument_text(a, type);
        }
    }
    return value_text(v, type, real);
}

std::string arguments_text(const Call& call, const std::vector<std::string>& types,
                           std::string (*real)(double)) {
    std::string s;
    // The type list may be shorter than the arguments, so the index is checked first.
    for (std::size_t i = 0; i < call.arguments.size(); ++i)
        s += (i ? ", " : "") + argument_text(call, i, i < types.size() ? types[i] : "", real);
    return s;
}

}  // namespace d5813_capture
