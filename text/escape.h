// Text from anywhere (paths, a library's output, case names) made safe for
// the programs' JSON and XML. Valid UTF-8 passes as it is; bytes that are
// not part of a valid sequence do not reach the output.
#pragma once

#include <string>
#include <string_view>

namespace d5813_text {

// A JSON string, quotes included: control characters escaped (\n, \t, ...
// and \u00XX), each byte that is not UTF-8 as U+FFFD.
std::string json_quoted(std::string_view text);

// Character data or an attribute value of an XML 1.0 document in UTF-8:
// & < > " as entities; tab and newline kept; every other character XML
// cannot carry (control characters, U+FFFE, U+FFFF) and each byte that is
// not UTF-8 as '?'.
std::string xml_escaped(std::string_view text);

}  // namespace d5813_text
