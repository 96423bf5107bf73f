// Strict conversion of command-line values. A value that does not convert
// whole is a usage error naming the argument and what it should have been.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace d5813_app {

class UsageError : public std::runtime_error {
public:
    UsageError(const std::string& argument, const std::string& expected, const std::string& got);
    explicit UsageError(const std::string& message);
};

int32_t parse_int32(const std::string& argument, const std::string& text);
int16_t parse_int16(const std::string& argument, const std::string& text);
// An axis position of the wavelength graphs, 0..450.
int16_t parse_axis_position(const std::string& argument, const std::string& text);
// A finite real; with allow_nan also "nan".
double parse_real(const std::string& argument, const std::string& text, bool allow_nan);
// An index of refraction written as a decimal with at most six decimals
// ("1.4682"), returned as the record's ior: the index times 1e6, exactly.
int32_t parse_index_of_refraction(const std::string& argument, const std::string& text);

struct DistanceUnit {
    const char* name;
    int16_t code;  // unit code of d_distiorap
};
// km, m, kft, ft, mile or cm.
DistanceUnit parse_unit(const std::string& argument, const std::string& text);
const char* unit_names();

}  // namespace d5813_app
