/*
 * Converts command-line text into numbers and units, and throws UsageError for a value that is not
 * fully consumed or is out of range. Each parser takes the argument's name only to build that
 * message. The integer parsers share convert_whole(), while the index of refraction is worked out
 * digit by digit in integers.
 */
#include "args.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "data5813.h"

namespace d5813_app {
namespace {

// The unit codes of d_distiorap; any code the library does not name gives cm.
constexpr DistanceUnit kUnits[] = {
    {"km", D5813_UNIT_KM}, {"m", D5813_UNIT_M},       {"kft", D5813_UNIT_KFT},
    {"ft", D5813_UNIT_FT}, {"mile", D5813_UNIT_MILE}, {"cm", D5813_UNIT_CM},
};

// Succeeds only if from_chars uses up the whole text, so 12x, a leading space and a leading plus
// all fail. 40000 read into an int16_t fails too, as out of range.
template <typename Int>
bool convert_whole(const std::string& text, Int& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    const auto result = std::from_chars(first, last, value, 10);
    return !text.empty() && result.ec == std::errc{} && result.ptr == last;
}

}  // namespace

UsageError::UsageError(const std::string& argument, const std::string& expected,
                       const std::string& got)
    : std::runtime_error(argument + ": expected " + expected + ", got '" + got + "'") {}

UsageError::UsageError(const std::string& message) : std::runtime_error(message) {}

int32_t parse_int32(const std::string& argument, const std::string& text) {
    int32_t value = 0;
    if (!convert_whole(text, value)) {
        throw UsageError(argument, "a signed 32-bit integer", text);
    }
    return value;
}

int16_t parse_int16(const std::string& argument, const std::string& text) {
    int16_t value = 0;
    if (!convert_whole(text, value)) {
        throw UsageError(argument, "a signed 16-bit integer", text);
    }
    return value;
}

int16_t parse_axis_position(const std::string& argument, const std::string& text) {
    int16_t value = 0;
    // The upper bound comes from D5813_GRAPH_POINTS while the message spells out 450, so the two
    // must be kept in step.
    if (!convert_whole(text, value) || value < 0 || value >= D5813_GRAPH_POINTS) {
        throw UsageError(argument, "a whole axis position 0..450", text);
    }
    return value;
}

double parse_real(const std::string& argument, const std::string& text, bool allow_nan) {
    const char* expected = allow_nan ? "a finite real number or nan" : "a finite real number";
    const char* first = text.data();
    const char* last = first + text.size();
    double value = 0.0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars accepts inf and nan as text, so both are tested here; infinity is refused even
    // with allow_nan.
    if (text.empty() || result.ec != std::errc{} || result.ptr != last || std::isinf(value) ||
        (std::isnan(value) && !allow_nan)) {
        throw UsageError(argument, expected, text);
    }
    return value;
}

int32_t parse_index_of_refraction(const std::string& argument, const std::string& text) {
    // Decimal digits only, so that 1.4682 becomes 1468200 without a rounding.
    const std::string expected =
        "an index of refraction 0.000001..2147.483647 with at most 6 decimals (1.4682)";
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string decimals = point == std::string::npos ? "" : text.substr(point + 1);
    auto digits_only = [](const std::string& s) {
        for (const char c : s) {
            if (c < '0' || c > '9') return false;
        }
        return true;
    };
    // digits_only() passes an empty string, so .5 and 1. need tests of their own; a second point
    // lands in decimals and fails as a non-digit.
    if (whole.empty() || !digits_only(whole) || !digits_only(decimals) || decimals.size() > 6 ||
        (point != std::string::npos && decimals.empty())) {
        throw UsageError(argument, expected, text);
    }
    int64_t ior = 0;
    for (const char c : whole) {
        ior = ior * 10 + (c - '0');
        // Checked at each digit, so that ior stays far below the int64_t limit when the six
        // decimals are appended.
        if (ior > std::numeric_limits<int32_t>::max()) throw UsageError(argument, expected, text);
    }
    // Missing decimals count as zeros: for 1.4682, 1 becomes 14682 and then 1468200.
    for (std::size_t i = 0; i < 6; ++i) {
        ior = ior * 10 + (i < decimals.size() ? decimals[i] - '0' : 0);
    }
    if (ior <= 0 || ior > std::numeric_limits<int32_t>::max()) {
        throw UsageError(argument, expected, text);
    }
    return static_cast<int32_t>(ior);
}

DistanceUnit parse_unit(const std::string& argument, const std::string& text) {
    for (const DistanceUnit& unit : kUnits) {
        if (text == unit.name) return unit;
    }
    throw UsageError(argument, std::string("one of ") + unit_names(), text);
}

// Typed out by hand and shown in the error of parse_unit(), so it has to follow kUnits.
const char* unit_names() { return "km, m, kft, ft, mile, cm"; }

}  // namespace d5813_app
