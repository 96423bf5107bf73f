// The files the readers read and write: whole reads that name what went
// wrong, the test of two paths naming one file, and ranges of calls.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture_file.h"
#include "utf16.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace d5813_capture {
namespace {

#if defined(_WIN32)
// Volume serial number and file ID, of a file or a directory.
bool file_id(const std::string& path, DWORD& volume, uint64_t& id) {
    // Asking for no access rights is enough to query a file's identity, full sharing lets the open
    // succeed while others hold the file, and FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW
    // open a directory.
    const HANDLE h = CreateFileW(d5813_text::wide_from_utf8(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return false;
    volume = info.dwVolumeSerialNumber;
    // The ID arrives as two 32-bit halves, and the high one is widened before the shift: high 1
    // and low 2 give 0x100000002.
    id = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
}
#endif

// A failure that left errno at 0 gets words of its own, as strerror(0) would describe a success.
std::string reason(int error) {
    return error != 0 ? std::strerror(error) : std::string("a read error");
}

}  // namespace

Bytes read_file(const std::string& path) {
#if defined(_WIN32)
    const DWORD attributes = GetFileAttributesW(d5813_text::wide_from_utf8(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw CaptureError("a directory, not a file");
    errno = 0;
    std::FILE* f = _wfopen(d5813_text::wide_from_utf8(path).c_str(), L"rb");
#else
    struct stat st;
    // On Linux fopen() opens a directory for reading and the error comes with the first read, so
    // directories are told apart here. When stat() itself fails, the open below supplies the
    // reason.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw CaptureError("a directory, not a file");
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
    if (!f) throw CaptureError("cannot be opened: " + reason(errno));
    Bytes data;
    unsigned char chunk[65536];
    std::size_t n = 0;
    // Cleared again so that the value taken after the loop comes from the reads and not from the
    // open.
    errno = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    // Taken before fclose(), which may change errno. fread() returns 0 both at the end and on an
    // error, and ferror() tells the two apart.
    const int error = errno;
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) throw CaptureError("cannot be read: " + reason(error));
    return data;
}

bool same_file(const std::string& a, const std::string& b) {
#if defined(_WIN32)
    DWORD va = 0, vb = 0;
    uint64_t ia = 0, ib = 0;
    return file_id(a, va, ia) && file_id(b, vb, ib) && va == vb && ia == ib;
#else
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
#endif
}

bool parse_call_range(const std::string& text, uint64_t& first, uint64_t& last) {
    const auto number = [](const std::string& s, uint64_t& v) {
        // The digit test refuses the signs and spaces strtoull() would accept, and 19 digits (at
        // most 9999999999999999999) stay below 2^64, so the conversion cannot overflow. "007" is
        // 7, while "0" is refused by the last test.
        if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 19)
            return false;
        v = std::strtoull(s.c_str(), nullptr, 10);
        return v > 0;
    };
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        if (!number(text, first)) return false;
        last = first;
        return true;
    }
    // The split is at the first dash: "-9" fails on its empty head, and "5-6-7" on its tail "6-7",
    // which is not all digits. first may already be set when the result is false.
    if (!number(text.substr(0, dash), first)) return false;
    const std::string tail = text.substr(dash + 1);
    if (tail.empty()) {
        last = UINT64_MAX;
        return true;
    }
    return number(tail, last) && last >= first;
}

}  // namespace d5813_capture
