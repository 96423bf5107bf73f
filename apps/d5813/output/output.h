// Text output that reads the same on every platform: reals go through
// std::to_chars (never the C library's printf), lines end in "\n" only.
#pragma once

#include <cstdint>
#include <stdexcept>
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

// A write that did not reach its file or stdout (exit status 74): a full
// disk, a closed pipe on Windows, stdout closed. The text is one line.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes bytes unchanged to stdout / stderr (binary mode on Windows). A
// failed or short write to stdout, or a failed flush, is a WriteError; one to
// stderr has nowhere left to be told.
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);
void set_binary_output();
// Flushes stdout once more at exit and reports an error it ever had.
void finish_stdout();

// errno as text, or a plain phrase where the C library left it unset.
std::string error_text(int error);

// Writes text into the file at a UTF-8 path, replacing it. A file that cannot
// be opened gives false with errno set (the caller names the path and why); a
// write or close that fails is a WriteError.
bool write_file(const std::string& utf8_path, std::string_view text);

}  // namespace d5813_app
