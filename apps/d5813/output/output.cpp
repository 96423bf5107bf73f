/*
 * Turns numbers and tables into text and carries finished text to stdout, stderr or a file.
 * Numbers go through std::to_chars into fixed stack buffers, so the locale has no part in them.
 * Table collects rows first and lays them out in render, once the widest cell of each column is
 * known. The stdout and file writers clear errno, write, flush, and throw WriteError on failure,
 * while write_stderr ignores the results of its calls.
 */
#include "output/output.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "native_text.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace d5813_app {
namespace {

template <typename... Format>
std::string to_text(double value, Format... format) {
    // In fixed notation the largest double has 309 digits before the point, so 512 characters
    // leave room for about 200 decimals; a longer text throws instead of being cut.
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
    if (result.ec != std::errc{}) throw std::runtime_error("real does not fit its text buffer");
    return std::string(buffer, result.ptr);
}

[[noreturn]] void stdout_failed(int error) {
    throw WriteError("cannot write to stdout: " + error_text(error));
}

}  // namespace

std::string error_text(int error) {
    return error != 0 ? std::string(std::strerror(error)) : std::string("write failed");
}

std::string real_exact(double value) { return to_text(value); }

std::string real_fixed(double value, int decimals) {
    return to_text(value, std::chars_format::fixed, decimals);
}

std::string integer(int64_t value) {
    // The longest int64_t, its minimum, takes 20 characters with the sign, so the conversion
    // cannot run out of room and its error code is not looked at.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

Table::Table(std::vector<Column> columns) : columns_(std::move(columns)) {}

void Table::add_row(std::vector<std::string> cells) {
    // A short row gets empty cells and surplus cells are dropped, because render uses a cell's
    // index to reach widths and columns_.
    cells.resize(columns_.size());
    rows_.push_back(std::move(cells));
}

std::string Table::render(std::string_view indent) const {
    std::vector<std::size_t> widths;
    for (const Column& column : columns_) widths.push_back(column.heading.size());
    for (const auto& row : rows_) {
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    std::string out;
    auto line = [&](const std::vector<std::string>& cells) {
        std::string text(indent);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c) text += "  ";
            const std::string pad(widths[c] - cells[c].size(), ' ');
            if (columns_[c].align == Align::right) {
                text += pad + cells[c];
            } else {
                text += cells[c];
                // The last column gets no padding on its right; blanks left behind by empty cells
                // are stripped below.
                if (c + 1 < cells.size()) text += pad;
            }
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out += text + "\n";
    };
    std::vector<std::string> headings;
    std::vector<std::string> rules;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        headings.push_back(columns_[c].heading);
        rules.push_back(std::string(widths[c], '-'));
    }
    line(headings);
    line(rules);
    for (const auto& row : rows_) line(row);
    return out;
}

void write_stdout(std::string_view text) {
    // Cleared first, so that a failure which sets no errno is reported as "write failed" and not
    // with a stale code.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) stdout_failed(errno);
    if (std::fflush(stdout) != 0) stdout_failed(errno);
}

void finish_stdout() {
    errno = 0;
    // The stream's error flag stays set once raised, so this also catches an error from an earlier
    // write even when this flush succeeds.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) stdout_failed(errno);
}

bool write_file(const std::string& utf8_path, std::string_view text) {
    std::FILE* file = open_file(utf8_path, "wb");
    if (!file) return false;
    errno = 0;
    // The flush is checked on its own: not every C library's fclose reports
    // a failure of the flush it does.
    const bool written =
        std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    // Saved before fclose, which may change errno. If it is still 0 after a failure, the errno
    // that fclose left is used instead.
    int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        if (error == 0) error = errno;
        throw WriteError("cannot write '" + utf8_path + "': " + error_text(error));
    }
    return true;
}

void write_stderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void set_binary_output() {
#if defined(_WIN32)
    // In text mode Windows would write each "\n" as "\r\n". This has to run before the first
    // output.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

}  // namespace d5813_app
