// The programs' one quoting of JSON strings and XML text, over the bytes
// that tell the rules apart: control characters, quotes, markup, UTF-8 of
// every length, and bytes that are not UTF-8.
#include "escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks JSON quoting and XML escaping against one shared table: each row pairs an input with the
// exact output expected from both functions. Two tests walk the rows, one per output column, so a
// new row needs both expectations filled in. A mismatch is reported under the row's label and the
// remaining rows still run.
struct Case {
    const char* what;
    // A row with an embedded NUL must pass its length, since construction from a plain literal
    // stops at the first NUL: "a\0b" would become "a".
    std::string in;
    // Malformed input becomes U+FFFD (ef bf bd) once per broken piece, not per byte: e6 b8 before
    // z gives one, but e0 9f bf gives three because 9f cannot follow e0.
    std::string json;  // quotes included
    // Malformed input gives one ? per byte, so e6 b8 gives two, while the well-formed U+FFFE gives
    // one for its three bytes.
    std::string xml;
};

// Literals are split where a hex digit follows a hex escape: "\x9fe" would read as a single
// escape.
const Case kCases[] = {
    {"plain", "spectral 1310", "\"spectral 1310\"", "spectral 1310"},
    {"empty", "", "\"\"", ""},
    {"quotes and backslash", "a\"b\\c'd", "\"a\\\"b\\\\c'd\"", "a&quot;b\\c'd"},
    {"markup", "<a & b>", "\"<a & b>\"", "&lt;a &amp; b&gt;"},
    {"entity kept as text", "&amp;", "\"&amp;\"", "&amp;amp;"},
    {"newline and tab", "a\nb\tc", "\"a\\nb\\tc\"", "a\nb\tc"},
    {"carriage return", "a\r\nb", "\"a\\r\\nb\"", "a?\nb"},
    {"other controls", std::string("\x01\x08\x0c\x1f", 4), "\"\\u0001\\b\\f\\u001f\"", "????"},
    {"nul", std::string("a\0b", 3), "\"a\\u0000b\"", "a?b"},
    {"delete", "a\x7f", "\"a\x7f\"", "a?"},
    {"two-byte UTF-8",
     "Gr\xc3\xb6\xc3\x9f"
     "e",
     "\"Gr\xc3\xb6\xc3\x9f"
     "e\"",
     "Gr\xc3\xb6\xc3\x9f"
     "e"},
    {"three-byte UTF-8", "\xe6\xb8\xac\xe5\xae\x9a", "\"\xe6\xb8\xac\xe5\xae\x9a\"",
     "\xe6\xb8\xac\xe5\xae\x9a"},
    {"four-byte UTF-8", "\xf0\x9f\x93\x88", "\"\xf0\x9f\x93\x88\"", "\xf0\x9f\x93\x88"},
    // The ends of the ranges the second byte of a sequence may take.
    {"smallest three-byte", "\xe0\xa0\x80", "\"\xe0\xa0\x80\"", "\xe0\xa0\x80"},
    {"last before the surrogates", "\xed\x9f\xbf", "\"\xed\x9f\xbf\"", "\xed\x9f\xbf"},
    {"smallest four-byte", "\xf0\x90\x80\x80", "\"\xf0\x90\x80\x80\"", "\xf0\x90\x80\x80"},
    {"U+10FFFF", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\"", "\xf4\x8f\xbf\xbf"},
    {"overlong three-byte", "\xe0\x9f\xbf", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"", "???"},
    {"C1 control as UTF-8", "\xc2\x85", "\"\xc2\x85\"", "\xc2\x85"},
    {"U+FFFD itself", "\xef\xbf\xbd", "\"\xef\xbf\xbd\"", "\xef\xbf\xbd"},
    {"non-character U+FFFE", "a\xef\xbf\xbe", "\"a\xef\xbf\xbe\"", "a?"},
    {"lone Latin-1 byte",
     "Gr\xf6\xdf"
     "e",
     "\"Gr\xef\xbf\xbd\xef\xbf\xbd"
     "e\"",
     "Gr??e"},
    {"lone continuation byte", "a\x80z", "\"a\xef\xbf\xbdz\"", "a?z"},
    {"truncated sequence at the end", "a\xe6\xb8", "\"a\xef\xbf\xbd\"", "a??"},
    {"truncated sequence before ASCII", "\xe6\xb8z", "\"\xef\xbf\xbdz\"", "??z"},
    {"overlong slash", "\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\"", "??"},
    {"surrogate half", "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"", "???"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"",
     "????"},
    {"0xff", "\xff", "\"\xef\xbf\xbd\"", "?"},
};

TEST(Escape, JsonStringsByTheTable) {
    for (const Case& c : kCases) EXPECT_EQ(d5813_text::json_quoted(c.in), c.json) << c.what;
}

// Tab and newline pass unchanged here, but carriage return and delete become ?.
TEST(Escape, XmlTextByTheTable) {
    for (const Case& c : kCases) EXPECT_EQ(d5813_text::xml_escaped(c.in), c.xml) << c.what;
}

}  // namespace
