// The differential mode's run. The parent starts a child that loads both
// libraries, compares their export tables, runs one seeded sequence on
// both, shrinks a divergence and writes its reproducer; the child reports
// its text on its channel and "done N" last. A child that ends any other
// way (a fault, a call that ends the process, no return within the time
// limit) is reported by the parent from the progress the child shares: the
// call it was in is the reproducer.
#include "differential/differential.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "call_coverage.h"
#include "catalogue/fp_check.h"
#include "differential/compare.h"
#include "differential/generate.h"
#include "differential/reproducer.h"
#include "output_file.h"
#include "process/child_process.h"
#include "sides.h"

namespace d5813_conform {
namespace {

// The child's text, line by line on its channel; "err " lines are for the
// parent's standard error.
void say_text(const char* prefix, const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        report_line(prefix + text.substr(start, nl - start));
        start = nl + 1;
    }
}

#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void say(const char* format, ...) {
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

// The memory shared with the parent, which a grandchild shares too.
const SharedMemory* g_shared = nullptr;

std::vector<std::string> child_args(const DiffOptions& o);

// Runs `steps` in a grandchild that loads both libraries afresh, with the
// run's schedule of full comparisons: the index of the first step after
// which they differ (steps.size() when they agree, or when the grandchild
// ends without a verdict), with what differs.
struct Fresh {
    ChildExit exit;
    bool reported = false;  // the grandchild gave its verdict
    std::size_t at = 0;
    std::string what;
};

// The grandchild on `shared`, whose progress cell is `cell`.
Fresh fresh_process(const DiffOptions& o, const SharedMemory& shared, SharedProgress& cell,
                    const std::vector<Step>& steps) {
    Fresh f;
    f.at = steps.size();
    SharedMemory block;
    if (steps.empty() || !block.create(steps.size() * sizeof(Step))) {
        f.exit.code = -1;
        return f;
    }
    std::memcpy(block.data(), steps.data(), steps.size() * sizeof(Step));
    cell.fresh_steps = static_cast<uint32_t>(steps.size());
    cell.fresh_token = std::strtoull(block.token().c_str(), nullptr, 10);
    ChildIo io;
    io.shared = &shared;
    io.counter = &cell.calls;
    io.on_line = [&](const std::string& line) {
        if (line.rfind("fresh ", 0) != 0) return;
        const std::size_t space = line.find(' ', 6);
        if (space == std::string::npos) return;
        f.at = static_cast<std::size_t>(std::strtoull(line.c_str() + 6, nullptr, 10));
        f.what = from_channel_field(line.substr(space + 1));
        f.reported = true;
    };
    io.on_output = [](const char*, std::size_t) {};
    f.exit = run_child(child_args(o), o.timeout, io);
    cell.fresh_steps = 0;
    return f;
}

std::size_t fresh_run(const DiffOptions& o, const std::vector<Step>& steps, std::string& what) {
    what.clear();
    SharedProgress* cell = shared_progress();
    if (!cell || !g_shared) return steps.size();
    const Fresh f = fresh_process(o, *g_shared, *cell, steps);
    if (!f.reported || f.exit.timed_out || f.exit.faulted || f.at > steps.size())
        return steps.size();
    what = f.what;
    return f.at;
}

// The grandchild's side of fresh_run().
int fresh_child(const DiffOptions& o, const SharedProgress& cell) {
    SharedMemory block;
    const std::size_t n = cell.fresh_steps;
    if (!block.open(std::to_string(static_cast<unsigned long long>(cell.fresh_token)),
                    n * sizeof(Step)))
        return 2;
    std::vector<Step> steps(n);
    std::memcpy(steps.data(), block.data(), n * sizeof(Step));
    std::string error;
    if (!exports(error)) return 2;
    Side a, b;
    if (!open_side(a, o.library, error) || !open_side(b, o.other, error)) return kCannotLoad;
    std::string what;
    const std::size_t at = replay(a, b, steps, static_cast<int>(o.full_every), what);
    report_line("fresh " + std::to_string(at) + " " + channel_field(what));
    return 0;
}

void say_steps(const std::vector<Step>& steps) {
    // A long sequence is the reproducer's to show whole.
    constexpr std::size_t kShown = 40;
    for (std::size_t i = 0; i < steps.size() && i < kShown; ++i)
        say("  %s", step_text(steps[i]).c_str());
    if (steps.size() > kShown)
        say("  ... %zu steps more (the reproducer has them all)", steps.size() - kShown);
}

// The fresh runs a divergence that depends on earlier calls may take to
// shrink, when the sequence shrunk in one process agrees from a fresh load.
constexpr std::size_t kFreshTrials = 96;

// Shrinks a divergence, `first` being the run's steps up to the one that
// showed it. Every sequence claimed runs from a fresh load of both libraries
// in a grandchild: the in-process shrinking, whose libraries have run every
// earlier candidate, is only a guess while a library's state may hang on
// its history.
std::vector<Step> shrink_fresh(Side& a, Side& b, const DiffOptions& o, std::vector<Step> first,
                               std::string& what) {
    std::string guess_what = what;
    std::vector<Step> guess = shrink(a, b, first, guess_what);
    std::string fresh_what;
    std::size_t at = fresh_run(o, guess, fresh_what);
    if (at < guess.size()) {
        if (at + 1 < guess.size()) {
            guess.resize(at + 1);
            at = fresh_run(o, guess, fresh_what);
        }
        if (at + 1 == guess.size()) {
            what = fresh_what;
            say("minimal sequence, %zu steps:", guess.size());
            say_steps(guess);
            say("after the last: %s", what.c_str());
            return guess;
        }
    }
    say("the %zu step%s shrunk in one process agree from a fresh load: the divergence hangs on "
        "earlier calls; shrinking again, each candidate from a fresh load",
        guess.size(), guess.size() == 1 ? "" : "s");
    at = fresh_run(o, first, fresh_what);
    if (at + 1 != first.size()) {
        say("the %zu steps up to the divergence do not diverge again from a fresh load (the "
            "libraries may not be deterministic): the whole sequence, as the run made it:",
            first.size());
        say_steps(first);
        say("after the last: %s", what.c_str());
        return first;
    }
    what = fresh_what;
    bool exhausted = false;
    std::vector<Step> shrunk = shrink_by([&](const std::vector<Step>& candidate,
                                             std::string& w) { return fresh_run(o, candidate, w); },
                                         first, what, true, kFreshTrials, exhausted);
    if (shrunk.size() == first.size()) {
        say("no shorter sequence diverges from a fresh load (%s): the whole sequence, %zu steps:",
            exhausted ? "the search stopped after its trials" : "every removal tried",
            first.size());
    } else if (exhausted) {
        say("a shorter sequence that diverges from a fresh load, %zu of the %zu steps (the search "
            "stopped after its trials, so it may not be minimal):",
            shrunk.size(), first.size());
    } else {
        say("minimal sequence from a fresh load, %zu steps:", shrunk.size());
    }
    say_steps(shrunk);
    say("after the last: %s", what.c_str());
    return shrunk;
}

// The calls of an agreeing run per export, and the run's result.
int report_calls(const CallCoverage& coverage, unsigned long long calls) {
    const RunCalls verdict = judge_run_calls(coverage, calls, kDefaultCalls);
    for (const std::string& line : verdict.lines) say("%s", line.c_str());
    if (!verdict.fails) {
        say("result: the libraries agree on every call");
        return 0;
    }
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
    if (cell) {
        cell->callable_count = static_cast<uint32_t>(std::min<std::size_t>(callable.size(), 256));
        for (std::size_t i = 0; i < cell->callable_count; ++i)
            cell->callable[i] = static_cast<uint16_t>(callable[i]);
        cell->in_run = 1;
    }
    std::string what;
    const auto t0 = std::chrono::steady_clock::now();
    const std::size_t at = replay(a, b, steps, static_cast<int>(o.full_every), what);
    if (cell) cell->in_run = 0;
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
    if (at < steps.size()) {
        const std::string setup = kAfterSetup;
        const bool after_setup = what.size() > setup.size() &&
                                 what.compare(what.size() - setup.size(), setup.size(), setup) == 0;
        const std::string outside_calls = changed_outside_calls(a, b, after_setup ? 0 : at + 1);
        if (!outside_calls.empty()) what = outside_calls;
    }
    const std::string outside = kOutsideCalls;
    if (what.size() > outside.size() &&
        what.compare(what.size() - outside.size(), outside.size(), outside) == 0) {
        // No call did it: the reproducer holds the run up to the call before
        // which it was found.
        say("divergence: %s", what.c_str());
        std::vector<Step> sequence(steps.begin(), steps.begin() + static_cast<long>(at) + 1);
        return emit(o.reproducer,
                    reproducer(sequence, o.library, o.other, what, static_cast<int>(o.full_every)));
    }
    if (what.find(" while the runner sets up") != std::string::npos) {
        say("divergence: %s", what.c_str());
        std::vector<Step> sequence{steps[at]};
        return emit(o.reproducer,
                    reproducer(sequence, o.library, o.other, what, static_cast<int>(o.full_every)));
    }
    if (what.rfind(kStackFault, 0) == 0 || what.rfind(kFpFault, 0) == 0) {
        // The call alone shows it, unless the fault hangs on earlier calls;
        // the run stops here.
        say("divergence: %s during call %zu: %s", what.c_str(), at + 1,
            step_text(steps[at]).c_str());
        std::vector<Step> sequence{steps[at]};
        std::string again;
        if (fresh_run(o, sequence, again) >= sequence.size()) {
            sequence.assign(steps.begin(), steps.begin() + static_cast<long>(at) + 1);
            say("the call alone leaves the %s right from a fresh load: the fault hangs on "
                "earlier calls, and the reproducer holds the run's %zu calls up to it",
                what.rfind(kFpFault, 0) == 0 ? "floating-point state" : "stack", sequence.size());
        }
        return emit(o.reproducer,
                    reproducer(sequence, o.library, o.other, what, static_cast<int>(o.full_every)));
    }
    std::vector<Step> first(steps.begin(), steps.begin() + static_cast<long>(at) + 1);
    say("divergence after call %zu: %s", at + 1, what.c_str());
    const std::vector<Step> minimal = shrink_fresh(a, b, o, first, what);
    return emit(o.reproducer,
                reproducer(minimal, o.library, o.other, what, static_cast<int>(o.full_every)));
}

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
        if (kept.size() < 4096) kept.append(data, std::min(n, 4096 - kept.size()));
    }
};

bool same_step(const Step& x, const Step& y) {
    if (x.fn != y.fn || x.region != y.region || x.offset != y.offset || x.bytes != y.bytes ||
        x.value != y.value)
        return false;
    for (std::size_t i = 0; i < x.args.size(); ++i) {
        if (x.args[i].region != y.args[i].region || x.args[i].v != y.args[i].v) return false;
    }
    return true;
}

// In the parent: whether `step` alone, from a fresh load, ends the process as
// the run's call did (`how`).
bool ends_alone(const DiffOptions& o, const SharedMemory& memory, SharedProgress& cell,
                const Step& step, const ChildExit& how) {
    const Fresh f = fresh_process(o, memory, cell, {step});
    if (how.timed_out) return f.exit.timed_out;
    return !f.reported && !f.exit.timed_out && f.exit.faulted == how.faulted &&
           f.exit.code == how.code;
}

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
    if (!shared.empty() && memory.open(shared, sizeof(SharedProgress))) {
        share_progress(static_cast<SharedProgress*>(memory.data()));
        g_shared = &memory;
    }
    SharedProgress* cell = shared_progress();
    const int status =
        cell && cell->fresh_steps > 0 ? fresh_child(options, *cell) : run_in_child(options);
    std::fflush(stdout);
    std::fflush(stderr);
    report_line("done " + std::to_string(status));
    share_progress(nullptr);
    g_shared = nullptr;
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
    const std::size_t index = cell->index;
    std::printf("divergence: %s during call %zu: %s\n", what.c_str(), index + 1,
                step_text(step).c_str());
    std::fflush(stdout);
    std::vector<Step> sequence{step};
    if (cell->in_run && !ends_alone(o, memory, *cell, step, exit)) {
        // The run's own steps up to the call, drawn again from the seed.
        std::vector<int> callable;
        for (uint32_t i = 0; i < cell->callable_count && i < 256; ++i)
            callable.push_back(cell->callable[i]);
        Rng g{o.seed};
        std::vector<Step> run;
        for (std::size_t i = 0; i <= index; ++i) run.push_back(gen_step(g, callable));
        if (same_step(run.back(), step)) {
            sequence = std::move(run);
            std::printf(
                "the call alone, from a fresh load, does not end the process so: the "
                "fault hangs on earlier calls, and the reproducer holds the run's %zu "
                "calls up to it\n",
                sequence.size());
        }
    }
    return write_reproducer(o.reproducer, reproducer(sequence, o.library, o.other, what,
                                                     static_cast<int>(o.full_every)));
}

}  // namespace d5813_conform
