// The differential mode's run. The parent starts a child that loads both
// libraries, compares their export tables, runs one seeded sequence on
// both, shrinks a divergence and writes its reproducer; the child reports
// its text on its channel and "done N" last. A child that ends any other
// way (a fault, a call that ends the process, no return within the time
// limit) is reported by the parent from the progress the child shares: the
// call it was in is the reproducer.
#include "differential.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "call_coverage.h"
#include "child_process.h"
#include "diff_compare.h"
#include "diff_generate.h"
#include "diff_reproducer.h"
#include "diff_sides.h"
#include "output_file.h"

namespace d5813_conform {
namespace {

// The child's text, line by line on its channel; "err " lines are for the
// parent's standard error.
void say_text(const char* prefix, const std::string& text) {
    // The prefix is repeated on each line because the parent routes lines by how they begin. The
    // text "a\n\nb" becomes three lines, the middle one a bare prefix; a final newline adds no
    // line, and an empty text sends nothing.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        report_line(prefix + text.substr(start, nl - start));
        start = nl + 1;
    }
}

#if defined(__MINGW32__)
// MinGW may check plain printf formats by the Windows runtime's rules, which do not know %zu;
// gnu_printf selects the GNU rules.
__attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void say(const char* format, ...) {
    // Longer text is cut at 4095 characters, which is why whole programs go through say_text
    // directly.
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    say_text("say ", text);
}

void say_error(const std::string& text) { say_text("err ", "d5813-conform: " + text); }

// The reproducer, into its file or the text; the status of the divergence,
// or kWriteFailed when the file could not be written.
int emit(const std::string& path, const std::string& program) {
    if (path.empty()) {
        say_text("say ", "\nreproducer:\n" + program);
        return 1;
    }
    std::string error;
    if (!write_output(path, program, error)) {
        say_error(error);
        return kWriteFailed;
    }
    say("reproducer: %s", path.c_str());
    return 1;
}

// The calls of an agreeing run per export, and the run's result.
int report_calls(const CallCoverage& coverage, unsigned long long calls) {
    const RunCalls verdict = judge_run_calls(coverage, calls, kDefaultCalls);
    for (const std::string& line : verdict.lines) say("%s", line.c_str());
    if (!verdict.fails) {
        say("result: the libraries agree on every call");
        return 0;
    }
    // Relies on a failing verdict holding one line besides those for the uncalled exports: 4 lines
    // mean 3 exports.
    const std::size_t n = verdict.lines.size() - 1;
    say("result: the libraries agree on every call, but %zu export%s never called", n,
        n == 1 ? " was" : "s were");
    return 1;
}

int run_in_child(const DiffOptions& o) {
    std::string error;
    const std::vector<Export>* table = exports(error);
    if (!table) {
        say_error("the export table: " + error);
        return 2;
    }
    SharedProgress* cell = shared_progress();
    Side a, b;
    if (cell) cell->where = SharedProgress::loading_library;
    if (!open_side(a, o.library, error)) {
        say_error("cannot load: " + error);
        return kCannotLoad;
    }
    if (cell) cell->where = SharedProgress::loading_other;
    if (!open_side(b, o.other, error)) {
        say_error("cannot load: " + error);
        return kCannotLoad;
    }
    if (a.api.d_ini_commem == b.api.d_ini_commem) {
        say_error(o.library + " and " + o.other + " load as one module; give two different files");
        return 2;
    }
    say("d5813-conform: %s against %s", o.library.c_str(), o.other.c_str());
    std::string check;
    const std::string differs = compare_exports(a, b, check);
    if (!differs.empty()) {
        say("divergence in the export tables: %s", differs.c_str());
        return emit(o.reproducer, export_reproducer(o.library, o.other, differs, check));
    }
    CallCoverage coverage;
    std::vector<int> callable;
    for (std::size_t i = 0; i < table->size(); ++i) {
        const Export& e = (*table)[i];
        coverage.exported[i] = e.present(a.api) && e.present(b.api);
        if (coverage.exported[i]) callable.push_back(static_cast<int>(i));
    }
    Rng g{o.seed};
    std::vector<Step> steps;
    steps.reserve(static_cast<std::size_t>(o.calls));
    for (unsigned long long i = 0; i < o.calls; ++i) steps.push_back(gen_step(g, callable));
    std::string what;
    const auto t0 = std::chrono::steady_clock::now();
    const std::size_t at = replay(a, b, steps, static_cast<int>(o.full_every), what);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::size_t done = std::min(at + 1, steps.size());
    say("seed %llu: %zu calls in %.3f s (%.0f calls/s)", o.seed, done, seconds,
        static_cast<double>(done) / seconds);
    if (at == steps.size()) {
        for (const Step& s : steps) {
            if (s.fn >= 0) ++coverage.calls[static_cast<std::size_t>(s.fn)];
        }
        return report_calls(coverage, o.calls);
    }
    if (what.rfind(kStackFault, 0) == 0) {
        // The call alone shows it; the run stops here.
        say("divergence: %s during call %zu: %s", what.c_str(), at + 1,
            step_text(steps[at]).c_str());
        return emit(o.reproducer, reproducer({steps[at]}, o.library, o.other, what));
    }
    std::vector<Step> first(steps.begin(), steps.begin() + static_cast<long>(at) + 1);
    say("divergence after call %zu: %s", at + 1, what.c_str());
    std::vector<Step> minimal = shrink(a, b, first, what);
    say("minimal sequence, %zu steps:", minimal.size());
    for (const Step& s : minimal) say("  %s", step_text(s).c_str());
    say("after the last: %s", what.c_str());
    return emit(o.reproducer, reproducer(minimal, o.library, o.other, what));
}

// Options that shape the run must be passed on here, or the child would work with other values
// than the parent reports. The time limit is left out because the parent enforces it. An empty
// reproducer path still goes as an argument, so that its option keeps a value.
std::vector<std::string> child_args(const DiffOptions& o) {
    return {"--differential-child",
            "--library",
            o.library,
            "--against",
            o.other,
            "--seed",
            std::to_string(o.seed),
            "--calls",
            std::to_string(o.calls),
            "--full-every",
            std::to_string(o.full_every),
            "--reproducer",
            o.reproducer};
}

// What the libraries wrote, kept to its first lines.
struct Output {
    std::string kept;
    std::size_t bytes = 0;
    void add(const char* data, std::size_t n) {
        bytes += n;
        // The total counts all bytes while the text stops at 4096. With 4000 kept, a chunk of 500
        // adds its first 96.
        if (kept.size() < 4096) kept.append(data, std::min(n, 4096 - kept.size()));
    }
};

// In the parent: the reproducer of a child that ended without reporting;
// the status as emit gives it.
int write_reproducer(const std::string& path, const std::string& program) {
    std::string error;
    if (path.empty()) {
        std::printf("\nreproducer:\n%s", program.c_str());
    } else if (!write_output(path, program, error)) {
        return write_failed(error);
    } else {
        std::printf("reproducer: %s\n", path.c_str());
    }
    return 1;
}

}  // namespace

int run_differential_child(const DiffOptions& options, const std::string& shared) {
    quiet_faults();
    SharedMemory memory;
    // The run goes on without shared memory; a fault can then not be traced to a call.
    if (!shared.empty() && memory.open(shared, sizeof(SharedProgress)))
        share_progress(static_cast<SharedProgress*>(memory.data()));
    const int status = run_in_child(options);
    std::fflush(stdout);
    std::fflush(stderr);
    // Must follow all other reports, as the parent takes this line as proof that the run finished.
    report_line("done " + std::to_string(status));
    // The memory object is local, so the shared pointer is cleared before it goes out of scope.
    share_progress(nullptr);
    return status;
}

int run_differential(const DiffOptions& o) {
    SharedMemory memory;
    if (!memory.create(sizeof(SharedProgress))) {
        std::fprintf(stderr, "d5813-conform: no memory to share with the child\n");
        return 2;
    }
    auto* cell = static_cast<SharedProgress*>(memory.data());
    cell->where = -1;
    int status = -1;
    Output output;
    ChildIo io;
    io.shared = &memory;
    io.counter = &cell->calls;
    io.on_line = [&](const std::string& line) {
        if (line.rfind("say ", 0) == 0) {
            std::printf("%s\n", line.c_str() + 4);
        } else if (line.rfind("err ", 0) == 0) {
            std::fprintf(stderr, "%s\n", line.c_str() + 4);
        } else if (line.rfind("done ", 0) == 0) {
            status = std::atoi(line.c_str() + 5);
        }
        std::fflush(stdout);
    };
    io.on_output = [&](const char* data, std::size_t n) { output.add(data, n); };
    const ChildExit exit = run_child(child_args(o), o.timeout, io);
    if (output.bytes > 0) {
        std::printf("the libraries wrote %zu bytes to standard output and error:\n", output.bytes);
        std::size_t start = 0;
        int shown = 0;
        while (start < output.kept.size() && shown < 20) {
            std::size_t nl = output.kept.find('\n', start);
            if (nl == std::string::npos) nl = output.kept.size();
            std::printf("  | %s\n", output.kept.substr(start, nl - start).c_str());
            start = nl + 1;
            ++shown;
        }
    }
    if (status >= 0 && !exit.timed_out) {
        if (exit.faulted || exit.code != status) {
            // Reported, then ended otherwise: while the libraries unloaded.
            std::printf("divergence: %s after the run, while the libraries unloaded\n",
                        exit.describe().c_str());
            return 1;
        }
        return status;
    }
    // The child ended without reporting: the parent says where it was.
    const std::string how = exit.timed_out ? "no return within the time limit" : exit.describe();
    const int32_t where = cell->where;
    if (where == -1 || where == SharedProgress::loading_library ||
        where == SharedProgress::loading_other) {
        const std::string& path = where == SharedProgress::loading_other ? o.other : o.library;
        std::printf("d5813-conform: %s against %s\n", o.library.c_str(), o.other.c_str());
        std::printf("divergence: %s ended the process while it loaded (%s)\n", path.c_str(),
                    how.c_str());
        // Loading both libraries shows it.
        return write_reproducer(
            o.reproducer,
            reproducer({}, o.library, o.other, path + " ends the process while it loads"));
    }
    if (where == SharedProgress::setting_up) {
        std::printf("divergence: %s while the runner set the libraries up\n", how.c_str());
        return 1;
    }
    Step step;
    std::memcpy(&step, &cell->step, sizeof step);
    const char* side = where == SharedProgress::library ? "the library" : "the other";
    const std::string what = how + " in " + side;
    std::printf("divergence: %s during call %u: %s\n", what.c_str(),
                static_cast<unsigned>(cell->index) + 1, step_text(step).c_str());
    return write_reproducer(o.reproducer, reproducer({step}, o.library, o.other, what));
}

}  // namespace d5813_conform
