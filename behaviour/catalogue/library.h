// A DATA5813 library loaded at run time by path, and its export table as the
// module-definition file gives it.
#pragma once

#include <cstddef>
#include <string>

#include "d5813/export_rows.h"

namespace d5813_conform {

using ExportRow = d5813_table::Row;

// The rows of the export table, this library's additions included.
const ExportRow* export_rows(std::size_t& count);
const ExportRow* find_export(const char* export_name);

// The library's default file name: DATA5813.dll, libDATA5813.so.
const char* default_library_name();

class Library {
public:
    Library() = default;
    ~Library() { close(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Loads the file. With own_namespace the library gets a link-map
    // namespace of its own (Linux dlmopen), so two files with one SONAME
    // load side by side; on Windows two full paths always do.
    bool open(const std::string& path, bool own_namespace = false);
    void close();
    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    void* by_name(const ExportRow& row) const;
    // Windows only; elsewhere the same as by_name (ELF has no ordinals).
    void* by_ordinal(const ExportRow& row) const;
    static bool has_ordinals();

private:
    void* handle_ = nullptr;
    std::string error_;
    std::string path_;
};

}  // namespace d5813_conform
