// The differential mode's run: both libraries loaded, their export tables
// compared, one seeded sequence run on both, a divergence shrunk and
// written as a reproducer, and the calls counted per export.
#include "differential.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "call_coverage.h"
#include "diff_compare.h"
#include "diff_generate.h"
#include "diff_reproducer.h"
#include "diff_sides.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace d5813_conform {
namespace {

std::string g_library, g_other, g_reproducer;

// The faulting call alone, from a fresh state, is the reproducer; it shows
// the fault by faulting in its turn.
void report_fault(const char* what) {
    const Progress& at = progress();
    std::fprintf(stdout, "divergence: %s in %s during call %zu: %s\n", what, at.side, at.index + 1,
                 at.step ? step_text(*at.step).c_str() : "(setting up)");
    if (at.step && !g_reproducer.empty()) {
        if (std::FILE* f = std::fopen(g_reproducer.c_str(), "wb")) {
            std::fputs(
                reproducer({*at.step}, g_library, g_other, std::string(what) + " in " + at.side)
                    .c_str(),
                f);
            std::fclose(f);
            std::fprintf(stdout, "reproducer: %s\n", g_reproducer.c_str());
        }
    }
    std::fflush(stdout);
}

#if defined(_WIN32)
LONG WINAPI on_fault(EXCEPTION_POINTERS* info) {
    char what[64];
    std::snprintf(what, sizeof what, "exception 0x%08lx",
                  static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
    report_fault(what);
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}
void catch_faults() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(on_fault);
}
#else
void on_fault(int sig) {
    report_fault(sig == SIGSEGV ? "a segmentation fault" : "a fatal signal");
    std::_Exit(1);
}
void catch_faults() {
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) std::signal(sig, on_fault);
}
#endif

// A call that does not return within the time limit ends the run like a
// fault, with that call as the reproducer.
void start_watchdog(double seconds) {
    std::thread([seconds] {
        unsigned long long seen = steps_run();
        auto last = std::chrono::steady_clock::now();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const unsigned long long now = steps_run();
            if (now != seen) {
                seen = now;
                last = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - last >
                       std::chrono::duration<double>(seconds)) {
                report_fault("no return within the time limit");
                std::_Exit(1);
            }
        }
    }).detach();
}

void emit(const std::string& path, const std::string& program) {
    if (path.empty()) {
        std::printf("\nreproducer:\n%s", program.c_str());
        return;
    }
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputs(program.c_str(), f);
        std::fclose(f);
        std::printf("reproducer: %s\n", path.c_str());
    }
}

// The calls of an agreeing run per export, and the run's result.
int report_calls(const CallCoverage& coverage, unsigned long long calls) {
    const RunCalls verdict = judge_run_calls(coverage, calls, kDefaultCalls);
    for (const std::string& line : verdict.lines) std::printf("%s\n", line.c_str());
    if (!verdict.fails) {
        std::printf("result: the libraries agree on every call\n");
        return 0;
    }
    const std::size_t n = verdict.lines.size() - 1;
    std::printf("result: the libraries agree on every call, but %zu export%s never called\n", n,
                n == 1 ? " was" : "s were");
    return 1;
}

}  // namespace

int run_differential(const std::string& library, const std::string& other, unsigned long long seed,
                     unsigned long long calls, unsigned full_every, double timeout,
                     const std::string& reproducer_path) {
    std::string error;
    const std::vector<Export>* table = exports(error);
    if (!table) {
        std::fprintf(stderr, "d5813-conform: the export table: %s\n", error.c_str());
        return 2;
    }
    Side a, b;
    if (!open_side(a, library, error) || !open_side(b, other, error)) {
        std::fprintf(stderr, "d5813-conform: cannot load: %s\n", error.c_str());
        return 1;
    }
    if (a.api.d_ini_commem == b.api.d_ini_commem) {
        std::fprintf(stderr,
                     "d5813-conform: %s and %s load as one module; give two different files\n",
                     library.c_str(), other.c_str());
        return 2;
    }
    std::printf("d5813-conform: %s against %s\n", library.c_str(), other.c_str());
    std::string check;
    const std::string differs = compare_exports(a, b, check);
    if (!differs.empty()) {
        std::printf("divergence in the export tables: %s\n", differs.c_str());
        emit(reproducer_path, export_reproducer(library, other, differs, check));
        return 1;
    }
    g_library = library;
    g_other = other;
    g_reproducer = reproducer_path;
    catch_faults();
    start_watchdog(timeout);
    CallCoverage coverage;
    std::vector<int> callable;
    for (std::size_t i = 0; i < table->size(); ++i) {
        const Export& e = (*table)[i];
        coverage.exported[i] = e.present(a.api) && e.present(b.api);
        if (coverage.exported[i]) callable.push_back(static_cast<int>(i));
    }
    Rng g{seed};
    std::vector<Step> steps;
    steps.reserve(static_cast<std::size_t>(calls));
    for (unsigned long long i = 0; i < calls; ++i) steps.push_back(gen_step(g, callable));
    std::string what;
    const auto t0 = std::chrono::steady_clock::now();
    const std::size_t at = replay(a, b, steps, static_cast<int>(full_every), what);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::size_t done = std::min(at + 1, steps.size());
    std::printf("seed %llu: %zu calls in %.3f s (%.0f calls/s)\n", seed, done, seconds,
                static_cast<double>(done) / seconds);
    if (at == steps.size()) {
        for (const Step& s : steps) {
            if (s.fn >= 0) ++coverage.calls[static_cast<std::size_t>(s.fn)];
        }
        return report_calls(coverage, calls);
    }
    std::vector<Step> first(steps.begin(), steps.begin() + static_cast<long>(at) + 1);
    std::printf("divergence after call %zu: %s\n", at + 1, what.c_str());
    std::vector<Step> minimal = shrink(a, b, first, what);
    std::printf("minimal sequence, %zu steps:\n", minimal.size());
    for (const Step& s : minimal) std::printf("  %s\n", step_text(s).c_str());
    std::printf("after the last: %s\n", what.c_str());
    emit(reproducer_path, reproducer(minimal, library, other, what));
    return 1;
}

}  // namespace d5813_conform
