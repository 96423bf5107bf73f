#include "output_file.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include "catalogue/wide_text.h"
#endif

namespace d5813_conform {
namespace {

// errno as text; a plain phrase where the C library left it unset.
std::string reason(int error) {
    return error != 0 ? std::string(std::strerror(error)) : std::string("a write failed");
}

std::string cannot_write(const std::string& path, int error) {
    return "cannot write " + path + ": " + reason(error);
}

std::FILE* open_path(const std::string& path, const char* mode) {
#if defined(_WIN32)
    const std::wstring wide_mode(mode, mode + std::strlen(mode));
    return _wfopen(wide_from_utf8(path).c_str(), wide_mode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool exists(const std::string& path) {
    if (std::FILE* f = open_path(path, "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

void remove_path(const std::string& path) {
#if defined(_WIN32)
    _wremove(wide_from_utf8(path).c_str());
#else
    std::remove(path.c_str());
#endif
}

}  // namespace

bool can_write(const std::string& path, std::string& error) {
    const bool existed = exists(path);
    errno = 0;
    std::FILE* f = open_path(path, existed ? "ab" : "wb");
    if (!f) {
        error = cannot_write(path, errno);
        return false;
    }
    std::fclose(f);
    if (!existed) remove_path(path);
    return true;
}

std::FILE* open_output(const std::string& path, std::string& error) {
    errno = 0;
    std::FILE* f = open_path(path, "wb");
    if (!f) error = cannot_write(path, errno);
    return f;
}

bool close_output(std::FILE* file, const std::string& path, std::string& error) {
    // A write that failed before left its reason in errno.
    int why = std::ferror(file) ? errno : 0;
    errno = 0;
    // The flush is checked on its own: not every C library's fclose reports
    // a failure of the flush it does.
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    if (why == 0) why = errno;
    const bool closed = std::fclose(file) == 0;
    if (flushed && closed) return true;
    if (why == 0) why = errno;
    error = cannot_write(path, why);
    return false;
}

bool write_output(const std::string& path, const std::string& text, std::string& error) {
    std::FILE* f = open_output(path, error);
    if (!f) return false;
    errno = 0;
    std::fwrite(text.data(), 1, text.size(), f);
    return close_output(f, path, error);
}

bool stdout_written(std::string& error) {
    // The flush tries what is left once more and says why it fails; a
    // failure earlier, of what is gone from the buffer, keeps its flag only.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int why = errno;
    if (flushed && !std::ferror(stdout)) return true;
    error = "cannot write to stdout: " + reason(why);
    return false;
}

int write_failed(const std::string& error) {
    std::fprintf(stderr, "d5813-conform: %s\n", error.c_str());
    std::fflush(stderr);
    return kWriteFailed;
}

}  // namespace d5813_conform
