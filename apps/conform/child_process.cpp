#include "child_process.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>

#include "catalogue/wide_text.h"
#else
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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
                      static_cast<unsigned>(code) == 0xC0000005u ? " (access violation)" : "");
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

namespace {

using Clock = std::chrono::steady_clock;

// Splits what arrives into lines.
struct Lines {
    std::string pending;
    LineSink sink;
    void* context;
    void feed(const char* data, std::size_t n) {
        pending.append(data, n);
        std::size_t start = 0;
        for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos;
             start = nl + 1) {
            std::string line = pending.substr(start, nl - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            sink(context, line);
        }
        pending.erase(0, start);
    }
};

}  // namespace

#if defined(_WIN32)

std::string self_path() {
    wchar_t path[32768];
    const DWORD n = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    // A result equal to the buffer size means the path was cut, so it gives an empty string like a
    // failure.
    return n > 0 && n < sizeof path / sizeof path[0] ? utf8_from_wide(path) : std::string();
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
    // Trailing backslashes stand before the closing quote, so they are doubled too, or they would
    // escape it.
    out.append(2 * slashes, '\\');
    return out + "\"";
}

}  // namespace

ChildExit run_child_lines(const std::vector<std::string>& args, double timeout_seconds,
                          LineSink sink, void* context) {
    ChildExit result;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    CreatePipe(&read_end, &write_end, &sa, 0);
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    std::string command = quote(self_path());
    for (const std::string& a : args) command += " " + quote(a);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = write_end;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    std::wstring line = wide_from_utf8(command);
    line.push_back(L'\0');
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi)) {
        CloseHandle(read_end);
        CloseHandle(write_end);
        result.code = -1;
        return result;
    }
    CloseHandle(write_end);
    CloseHandle(pi.hThread);
    Lines lines{{}, sink, context};
    auto deadline = Clock::now() + std::chrono::duration<double>(timeout_seconds);
    char buffer[4096];
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr)) break;
        if (available > 0) {
            DWORD got = 0;
            if (!ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
            lines.feed(buffer, got);
            deadline = Clock::now() + std::chrono::duration<double>(timeout_seconds);
            continue;
        }
        if (WaitForSingleObject(pi.hProcess, 5) == WAIT_OBJECT_0) {
            // Drain what is left.
            DWORD got = 0;
            while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) &&
                   available > 0 && ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) &&
                   got > 0) {
                lines.feed(buffer, got);
            }
            break;
        }
        if (Clock::now() > deadline) {
            TerminateProcess(pi.hProcess, 1);
            result.timed_out = true;
            break;
        }
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(read_end);
    result.code = static_cast<int>(code);
    result.faulted = !result.timed_out && (code & 0xC0000000u) == 0xC0000000u;
    return result;
}

namespace {

// Passes the exception code on as the exit code, which is where run_child reads it.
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
    // readlink adds no terminating null, so the string is built from the returned length.
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("d5813-conform");
}

ChildExit run_child_lines(const std::vector<std::string>& args, double timeout_seconds,
                          LineSink sink, void* context) {
    ChildExit result;
    int fds[2];
    if (pipe(fds) != 0) {
        result.code = -1;
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const std::string self = self_path();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(self.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        result.code = -1;
        return result;
    }
    Lines lines{{}, sink, context};
    auto deadline = Clock::now() + std::chrono::duration<double>(timeout_seconds);
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            result.timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0) continue;
        if (ready == 0) continue;
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        lines.feed(buffer, static_cast<std::size_t>(got));
        deadline = Clock::now() + std::chrono::duration<double>(timeout_seconds);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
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

void quiet_faults() {
    // A faulting child is expected; it leaves no core file behind.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

#endif

}  // namespace d5813_conform
