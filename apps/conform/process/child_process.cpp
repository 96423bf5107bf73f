#include "process/child_process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>

#include "catalogue/wide_text.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace d5813_conform {

std::string ChildExit::describe() const {
    if (timed_out) return "no progress within the time limit (killed)";
#if defined(_WIN32)
    if (faulted) {
        char text[64];
        std::snprintf(text, sizeof text, "exception 0x%08x%s", static_cast<unsigned>(code),
                      access_fault() ? " (access violation)" : "");
        return text;
    }
#else
    if (faulted) {
        const char* name = strsignal(code);
        return "signal " + std::to_string(code) + (name ? std::string(" (") + name + ")" : "");
    }
#endif
    return "exit status " + std::to_string(code);
}

bool ChildExit::access_fault() const {
    if (!faulted || timed_out) return false;
#if defined(_WIN32)
    return static_cast<unsigned>(code) == 0xC0000005u;
#else
    return code == SIGSEGV || code == SIGBUS;
#endif
}

namespace {

const char kMarkStart[] = "\x1e\x1d d5813-conform output of case ";
const char kMarkEnd = '\x1e';

std::string mark_text(long index) { return kMarkStart + std::to_string(index) + kMarkEnd; }

}  // namespace

std::size_t find_output_mark(const std::string& text, long& index, std::size_t& length) {
    const std::size_t at = text.find(kMarkStart);
    if (at == std::string::npos) return at;
    const std::size_t digits = at + sizeof kMarkStart - 1;
    const std::size_t end = text.find(kMarkEnd, digits);
    if (end == std::string::npos || end - digits > 20) return std::string::npos;
    index = std::strtol(text.substr(digits, end - digits).c_str(), nullptr, 10);
    length = end + 1 - at;
    return at;
}

namespace {

using Clock = std::chrono::steady_clock;

// Splits what arrives into lines.
struct Lines {
    std::string pending;
    const std::function<void(const std::string&)>* sink;
    void feed(const char* data, std::size_t n) {
        pending.append(data, n);
        std::size_t start = 0;
        for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos;
             start = nl + 1) {
            std::string line = pending.substr(start, nl - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (*sink) (*sink)(line);
        }
        pending.erase(0, start);
    }
};

void give_output(ChildIo& io, const char* data, std::size_t n) {
    if (io.on_output && n > 0) io.on_output(data, n);
}

// Progress: a report line, or the shared counter moving.
struct Watch {
    double seconds;
    const volatile std::uint32_t* counter;
    std::uint32_t seen = 0;
    Clock::time_point deadline;
    Watch(double s, const volatile std::uint32_t* c) : seconds(s), counter(c) {
        if (counter) seen = *counter;
        reset();
    }
    void reset() {
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(seconds));
    }
    bool expired() {
        if (counter && *counter != seen) {
            seen = *counter;
            reset();
        }
        return Clock::now() > deadline;
    }
};

}  // namespace

#if defined(_WIN32)

std::string self_path() {
    wchar_t path[32768];
    const DWORD n = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    return n > 0 && n < sizeof path / sizeof path[0] ? utf8_from_wide(path) : std::string();
}

SharedMemory::~SharedMemory() {
    if (data_) UnmapViewOfFile(data_);
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool SharedMemory::create(std::size_t bytes) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0,
                                  static_cast<DWORD>(bytes), nullptr);
    if (!h) return false;
    handle_ = reinterpret_cast<std::intptr_t>(h);
    data_ = MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, bytes);
    bytes_ = bytes;
    if (data_) std::memset(data_, 0, bytes);
    return data_ != nullptr;
}

bool SharedMemory::open(const std::string& token, std::size_t bytes) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(token.c_str(), &end, 10);
    if (!end || *end != '\0' || token.empty()) return false;
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(v));
    data_ = MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, bytes);
    bytes_ = bytes;
    if (data_) handle_ = static_cast<std::intptr_t>(v);
    return data_ != nullptr;
}

std::string SharedMemory::token() const {
    return std::to_string(static_cast<unsigned long long>(static_cast<std::uintptr_t>(handle_)));
}

namespace {

// One argument as the C runtime splits a command line.
std::string quote(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    std::size_t slashes = 0;
    for (char ch : arg) {
        if (ch == '\\') {
            ++slashes;
            continue;
        }
        if (ch == '"')
            out.append(2 * slashes + 1, '\\');
        else
            out.append(slashes, '\\');
        slashes = 0;
        out += ch;
    }
    out.append(2 * slashes, '\\');
    return out + "\"";
}

std::string handle_text(HANDLE h) {
    return std::to_string(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(h)));
}

// Reads what the pipe holds now, without waiting; false at its end. Once
// the writer has gone, a peek may fail while data is left (wine), and a
// read no longer waits: it gives what is left, then fails.
bool read_ready(HANDLE pipe, char* buffer, DWORD size, DWORD& got) {
    got = 0;
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
        return ReadFile(pipe, buffer, size, &got, nullptr) != 0 && got > 0;
    if (available == 0) return true;
    return ReadFile(pipe, buffer, size, &got, nullptr) != 0;
}

HANDLE g_channel = INVALID_HANDLE_VALUE;

}  // namespace

ChildExit run_child(const std::vector<std::string>& args, double timeout_seconds, ChildIo& io) {
    ChildExit result;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE report_read = nullptr, report_write = nullptr, out_read = nullptr, out_write = nullptr;
    if (!CreatePipe(&report_read, &report_write, &sa, 0)) {
        result.code = -1;
        return result;
    }
    if (!CreatePipe(&out_read, &out_write, &sa, 0)) {
        CloseHandle(report_read);
        CloseHandle(report_write);
        result.code = -1;
        return result;
    }
    SetHandleInformation(report_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    std::string command = quote(self_path());
    for (const std::string& a : args) command += " " + quote(a);
    command += " --channel " + handle_text(report_write);
    if (io.shared) command += " --shared " + io.shared->token();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out_write;
    si.hStdError = out_write;
    PROCESS_INFORMATION pi{};
    std::wstring line = wide_from_utf8(command);
    line.push_back(L'\0');
    const BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(report_write);
    CloseHandle(out_write);
    if (!started) {
        CloseHandle(report_read);
        CloseHandle(out_read);
        result.code = -1;
        return result;
    }
    CloseHandle(pi.hThread);
    Lines lines{{}, &io.on_line};
    Watch watch(timeout_seconds, io.counter);
    char buffer[4096], out_buffer[4096];
    bool report_open = true, out_open = true;
    auto drain_output = [&] {
        DWORD got = 0;
        while (out_open) {
            if (!read_ready(out_read, out_buffer, sizeof out_buffer, got)) out_open = false;
            if (got == 0) break;
            give_output(io, out_buffer, got);
        }
    };
    for (;;) {
        drain_output();
        DWORD got = 0;
        if (report_open && !read_ready(report_read, buffer, sizeof buffer, got))
            report_open = false;
        if (got > 0) {
            drain_output();
            lines.feed(buffer, got);
            watch.reset();
            continue;
        }
        if (WaitForSingleObject(pi.hProcess, 5) == WAIT_OBJECT_0) {
            // What is left in the pipes: the child has gone, so a read
            // gives the rest and then fails without waiting.
            while (report_open && ReadFile(report_read, buffer, sizeof buffer, &got, nullptr) &&
                   got > 0) {
                drain_output();
                lines.feed(buffer, got);
            }
            while (out_open && ReadFile(out_read, buffer, sizeof buffer, &got, nullptr) && got > 0)
                give_output(io, buffer, got);
            break;
        }
        if (watch.expired()) {
            TerminateProcess(pi.hProcess, 1);
            result.timed_out = true;
            break;
        }
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(report_read);
    CloseHandle(out_read);
    result.code = static_cast<int>(code);
    result.faulted = !result.timed_out && (code & 0xC0000000u) == 0xC0000000u;
    return result;
}

bool open_channel(const std::string& token) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(token.c_str(), &end, 10);
    if (!end || *end != '\0' || token.empty()) return false;
    g_channel = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(v));
    return true;
}

void report_line(const std::string& line) {
    if (g_channel == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\n";
    const char* p = text.data();
    DWORD left = static_cast<DWORD>(text.size());
    while (left > 0) {
        DWORD wrote = 0;
        if (!WriteFile(g_channel, p, left, &wrote, nullptr) || wrote == 0) return;
        p += wrote;
        left -= wrote;
    }
}

void mark_output(long index) {
    std::fflush(stdout);
    std::fflush(stderr);
    const std::string text = mark_text(index);
    DWORD wrote = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &wrote,
              nullptr);
}

namespace {

LONG WINAPI end_at_once(EXCEPTION_POINTERS* info) {
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void quiet_faults() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(end_at_once);
}

#else

std::string self_path() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("d5813-conform");
}

SharedMemory::~SharedMemory() {
    if (data_) munmap(data_, bytes_);
    if (handle_ >= 0) close(static_cast<int>(handle_));
}

bool SharedMemory::create(std::size_t bytes) {
    const int fd = memfd_create("d5813-conform", 0);
    if (fd < 0) return false;
    handle_ = fd;
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) return false;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return false;
    data_ = p;
    bytes_ = bytes;
    return true;
}

bool SharedMemory::open(const std::string& token, std::size_t bytes) {
    char* end = nullptr;
    const long fd = std::strtol(token.c_str(), &end, 10);
    if (!end || *end != '\0' || token.empty() || fd < 0 || fd > 65535) return false;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, static_cast<int>(fd), 0);
    if (p == MAP_FAILED) return false;
    data_ = p;
    bytes_ = bytes;
    handle_ = fd;
    return true;
}

std::string SharedMemory::token() const { return std::to_string(handle_); }

namespace {

int g_channel = -1;

// Reads what the descriptor holds now, waiting at most `ms`; false at its
// end.
bool read_ready(int fd, char* buffer, std::size_t size, int ms, std::size_t& got) {
    got = 0;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, ms);
    if (ready <= 0) return true;
    const ssize_t n = read(fd, buffer, size);
    if (n <= 0) return false;
    got = static_cast<std::size_t>(n);
    return true;
}

}  // namespace

ChildExit run_child(const std::vector<std::string>& args, double timeout_seconds, ChildIo& io) {
    ChildExit result;
    int report[2], out[2];
    if (pipe(report) != 0) {
        result.code = -1;
        return result;
    }
    if (pipe(out) != 0) {
        close(report[0]);
        close(report[1]);
        result.code = -1;
        return result;
    }
    // The parent's ends are not the child's.
    fcntl(report[0], F_SETFD, FD_CLOEXEC);
    fcntl(out[0], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const std::string self = self_path();
    std::vector<std::string> all = args;
    all.push_back("--channel");
    all.push_back(std::to_string(report[1]));
    if (io.shared) {
        all.push_back("--shared");
        all.push_back(io.shared->token());
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(self.c_str()));
    for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(report[1]);
    close(out[1]);
    if (rc != 0) {
        close(report[0]);
        close(out[0]);
        result.code = -1;
        return result;
    }
    Lines lines{{}, &io.on_line};
    Watch watch(timeout_seconds, io.counter);
    char buffer[4096], out_buffer[4096];
    bool out_open = true;
    auto drain_output = [&] {
        std::size_t got = 0;
        while (out_open) {
            if (!read_ready(out[0], out_buffer, sizeof out_buffer, 0, got)) out_open = false;
            if (got == 0) break;
            give_output(io, out_buffer, got);
        }
    };
    for (;;) {
        if (watch.expired()) {
            kill(pid, SIGKILL);
            result.timed_out = true;
            break;
        }
        pollfd p[2] = {{report[0], POLLIN, 0}, {out_open ? out[0] : -1, POLLIN, 0}};
        const int ready = poll(p, 2, 50);
        if (ready <= 0) continue;
        drain_output();
        if (p[0].revents == 0) continue;
        const ssize_t got = read(report[0], buffer, sizeof buffer);
        if (got <= 0) break;
        drain_output();
        lines.feed(buffer, static_cast<std::size_t>(got));
        watch.reset();
    }
    close(report[0]);
    // The channel is closed; the child may still run (a library can close
    // descriptors), so the time limit holds until it ends.
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) break;
        if (ended < 0) continue;
        if (!result.timed_out && watch.expired()) {
            kill(pid, SIGKILL);
            result.timed_out = true;
        }
        drain_output();
        usleep(10000);
    }
    drain_output();
    close(out[0]);
    if (!result.timed_out) {
        if (WIFSIGNALED(status)) {
            result.faulted = true;
            result.code = WTERMSIG(status);
        } else {
            result.code = WEXITSTATUS(status);
        }
    }
    return result;
}

bool open_channel(const std::string& token) {
    char* end = nullptr;
    const long fd = std::strtol(token.c_str(), &end, 10);
    if (!end || *end != '\0' || token.empty() || fd < 0 || fd > 65535) return false;
    g_channel = static_cast<int>(fd);
    fcntl(g_channel, F_SETFD, FD_CLOEXEC);
    return true;
}

void report_line(const std::string& line) {
    if (g_channel < 0) return;
    const std::string text = line + "\n";
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t wrote = write(g_channel, p, left);
        if (wrote <= 0) return;
        p += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
}

void mark_output(long index) {
    std::fflush(stdout);
    std::fflush(stderr);
    const std::string text = mark_text(index);
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t wrote = write(1, p, left);
        if (wrote <= 0) return;
        p += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
}

void quiet_faults() {
    // A faulting child is expected; it leaves no core file behind.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // The parent may be gone; a write to its channel then fails quietly.
    signal(SIGPIPE, SIG_IGN);
    // A fault of memory ends the child by its signal, which tells the parent
    // what it was (a sanitizer would report it and exit with a status).
    signal(SIGSEGV, SIG_DFL);
    signal(SIGBUS, SIG_DFL);
}

#endif

std::string channel_field(const std::string& text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char ch : text) {
        out += digits[ch >> 4];
        out += digits[ch & 15];
    }
    return out.empty() ? "-" : out;
}

std::string from_channel_field(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i + 1 < field.size(); i += 2) {
        out += static_cast<char>(std::strtoul(field.substr(i, 2).c_str(), nullptr, 16));
    }
    return out;
}

}  // namespace d5813_conform
