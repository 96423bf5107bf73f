// Text output that reads the same on every platform: reals go through
// std::to_chars (never the C library's printf), lines end in "\n" only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace d5813_app {

// Shortest text that reads back as the same double.
std::string real_exact(double value);
// Fixed notation with the given number of decimals, correctly rounded.
std::string real_fixed(double value, int decimals);
std::string integer(int64_t value);

// A table with a heading row, a rule under it and columns padded to their
// widest cell. Right-aligned columns are for numbers.
class Table {
public:
    enum class Align { left, right };
    struct Column {
        std::string heading;
        Align align;
    };

    explicit Table(std::vector<Column> columns);
    void add_row(std::vector<std::string> cells);
    // The table's lines, each prefixed with indent.
    std::string render(std::string_view indent = "  ") const;

private:
    std::vector<Column> columns_;
    std::vector<std::vector<std::string>> rows_;
};

// Writes bytes unchanged to stdout / stderr (binary mode on Windows).
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);
void set_binary_output();

}  // namespace d5813_app
