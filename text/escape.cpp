#include "escape.h"

#include <nlohmann/json.hpp>

#include "utf8.h"

namespace d5813_text {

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
            const std::size_t len = utf8_sequence_length(p + i, n - i);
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
