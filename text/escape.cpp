#include "escape.h"

#include <nlohmann/json.hpp>

namespace d5813_text {
namespace {

// The length of the well-formed UTF-8 sequence at p[0..n) (RFC 3629) that
// begins with a byte above 0x7f, or 0.
std::size_t sequence_length(const unsigned char* p, std::size_t n) {
    const unsigned char c = p[0];
    const std::size_t len = c >= 0xc2 && c <= 0xdf   ? 2
                            : c >= 0xe0 && c <= 0xef ? 3
                            : c >= 0xf0 && c <= 0xf4 ? 4
                                                     : 0;
    if (len == 0 || len > n) return 0;
    // The second byte's range rules out overlong forms, surrogates and code
    // points past U+10FFFF.
    const unsigned char lo = c == 0xe0 ? 0xa0 : c == 0xf0 ? 0x90 : 0x80;
    const unsigned char hi = c == 0xed ? 0x9f : c == 0xf4 ? 0x8f : 0xbf;
    if (p[1] < lo || p[1] > hi) return 0;
    for (std::size_t k = 2; k < len; ++k) {
        if (p[k] < 0x80 || p[k] > 0xbf) return 0;
    }
    return len;
}

}  // namespace

std::string json_quoted(std::string_view text) {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string xml_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c > 0x7f) {
            const std::size_t len = sequence_length(p + i, n - i);
            // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are not XML characters.
            const bool non_character =
                len == 3 && c == 0xef && p[i + 1] == 0xbf && p[i + 2] >= 0xbe;
            if (len == 0 || non_character) {
                out += '?';
                i += non_character ? len : 1;
            } else {
                out.append(text.substr(i, len));
                i += len;
            }
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\n':
            case '\t': out += static_cast<char>(c); break;
            default: out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

}  // namespace d5813_text
