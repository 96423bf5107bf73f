// d5813-conform: checks a DATA5813 library, loaded by path, against the
// behaviour catalogue, one export family per child process; with --against
// it runs two libraries side by side on random call sequences.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "call_coverage.h"
#include "catalogue/catalogue.h"
#include "catalogue/coverage.h"
#include "catalogue/stack_call.h"
#include "data5813.h"
#include "differential/differential.h"
#include "output_file.h"
#include "process/child_process.h"
#include "replay/follow.h"
#include "replay/replay.h"
#include "report.h"
#include "sides.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include "catalogue/wide_text.h"
#endif

namespace d5813_conform {
namespace {

const char* kUsage =
    "usage: d5813-conform [LIBRARY] [--family NAME]... [--strict] [--json FILE]\n"
    "                     [--junit FILE] [--timeout SECONDS] [--list]\n"
    "       d5813-conform [LIBRARY] --against OTHER [--seed N] [--calls N]\n"
    "                     [--full-every N] [--reproducer FILE]\n"
    "       d5813-conform --replay CAPTURE [LIBRARY] [--calls A-B|A-|N]\n"
    "                     [--reproducer FILE] [--json FILE] [--junit FILE]\n"
    "                     [--timeout SECONDS]\n"
    "       d5813-conform --replay CAPTURE [LIBRARY] [--follow [--idle SECONDS]]\n"
    "                     [--keep-going] [--remove-replayed] [--reproducer DIR]\n"
    "                     [--calls A-B|A-|N] [--timeout SECONDS]\n"
    "       d5813-conform --version\n"
    "LIBRARY defaults to the DATA5813 library beside this program (or in ../lib,\n"
    "or in a build tree's ../src), else the one on the loader path. Exit status:\n"
    "0 all pass, 1 anything fails, 2 bad usage (also a report that would\n"
    "overwrite the capture or the library), 3 the library (or the capture to\n"
    "replay) cannot be loaded, 4 a replay that compared no call (all skipped),\n"
    "74 a report file or standard output cannot be written.\n";

// Returns the exit status for bad usage, so that a caller can print the reason and leave in one
// statement, `return usage(...)`.
int usage(const char* why) {
    std::fprintf(stderr, "d5813-conform: %s\n%s", why, kUsage);
    return 2;
}

// Tests by opening for reading, so a file that exists but cannot be read counts as absent. On
// Windows the UTF-8 path is turned into UTF-16 first, because the narrow fopen would read it in
// the ANSI code page.
bool file_exists(const std::string& path) {
#if defined(_WIN32)
    std::FILE* f = _wfopen(wide_from_utf8(path).c_str(), L"rb");
#else
    std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
    if (f) std::fclose(f);
    return f != nullptr;
}

std::string default_library() {
    std::string dir = self_path();
    const std::size_t slash = dir.find_last_of("/\\");
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
    const std::string name = default_library_name();
    // Beside it, in an installed tree's lib/, and in the build tree's src/.
    for (const std::string& candidate :
         {dir + name, dir + "../lib/" + name, dir + "../src/" + name}) {
        if (!dir.empty() && file_exists(candidate)) return candidate;
    }
    return name;
}

// The child: runs the family's cases from index `from` on, one line before
// and one after each on its channel, so the parent knows which case a
// fault ended. It names the table rows its library exports first, and
// after each case the rows the case called; "done" last.
void literal_fault_line(const std::string* what) {
    // A text opens a stretch in which the case expects the literal behaviour to fault, and null
    // closes it. The parent follows the pair in `in_literal` and consults it only if the child
    // ends inside a case.
    report_line(what ? "literal-fault " + channel_field(*what) : std::string("literal-fault-end"));
}

// `from` is an index into the whole catalogue, not a position within the family, and the start,
// result and calls lines use the same index. Parent and child must therefore see the same
// catalogue in the same order, which holds because both are this program.
int run_family_child(const std::string& library_path, const std::string& family, std::size_t from) {
    quiet_faults();
    set_literal_fault_hook(literal_fault_line);
    Library library;
    if (!library.open(library_path)) {
        report_line("error " + channel_field(library.error()));
        report_line("done");
        return kCannotLoad;
    }
    // -1 is no case index, so the parent files whatever the library wrote while loading under the
    // family instead of under the first case.
    mark_output(-1);
    report_line("loaded");
    Api api;
    bind(library, api);
    report_line(exports_line(api));
    count_calls(api);
    Host host;
    const std::vector<Case>& cases = catalogue();
    for (std::size_t i = from; i < cases.size(); ++i) {
        if (family != cases[i].family) continue;
        // Sent before the case runs: if the call never returns, this line is all the parent has to
        // tell which case was running.
        report_line("start " + std::to_string(i));
        // The counts start from nothing for each case, so that the calls line below speaks for
        // this case alone.
        clear_call_counts();
        const CaseResult r = run_case(cases[i], library, api, host);
        // What the library wrote goes with this case.
        mark_output(static_cast<long>(i));
        // The detail must stay the last field and must hold no bare space once encoded, because
        // the parent cuts it off at the last space of the line.
        report_line("result " + std::to_string(i) + " " +
                    std::to_string(static_cast<int>(r.status)) + " " + channel_field(r.detail));
        // The parent counts these lines. A case that ends the process never sends one, which keeps
        // the run from judging which exports were called.
        report_line(calls_line(i, call_counts()));
    }
    // Once this is sent, a bad end of the process is put down to the library unloading and no
    // longer to a case.
    report_line("done");
    return 0;
}

// The library's output, kept to a bound per case.
void keep_output(std::string& kept, const char* data, std::size_t n) {
    constexpr std::size_t kKept = 16384;
    // The size test comes before the subtraction, which is unsigned and would otherwise be able to
    // wrap. With 16000 bytes kept and 1000 arriving, 384 are added and the rest are dropped.
    if (kept.size() < kKept) kept.append(data, std::min(n, kKept - kept.size()));
}

// Output not yet marked: while a case runs (a hang prints and never
// returns) it goes with that case.
void pending_output(std::string& pending, long started, std::vector<CaseReport>& results,
                    FamilyReport& report) {
    // A negative `started` means no case is running, and the text goes to the family. Other values
    // index `results` directly, so they must have been checked against its size, as the start
    // line's handler does.
    keep_output(started >= 0 ? results[static_cast<std::size_t>(started)].output : report.output,
                pending.data(), pending.size());
    pending.clear();
}

// Runs one family in child processes: a fault, a hang or an end of the
// process the runner did not decide ends the child, is recorded against
// the case it stopped in, and a new child goes on with the next case. The
// children's exports and calls go into `coverage`; `reported` counts the
// cases that reported their calls.
FamilyReport run_family(const std::string& library_path, const std::string& family, double timeout,
                        CallCoverage& coverage, std::size_t& reported, RunReport& run) {
    FamilyReport report;
    report.name = family;
    const std::vector<Case>& cases = catalogue();
    // Catalogue indices of this family in ascending order. The first and last bound the search
    // below, even if cases of other families lie between them.
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (family == cases[i].family) indices.push_back(i);
    }
    // Sized for the whole catalogue and not for the family, so that an index read from the channel
    // can be used here without translation.
    std::vector<CaseReport> results(cases.size());
    std::vector<bool> done(cases.size(), false);
    std::size_t from = indices.empty() ? 0 : indices.front();
    // Each pass runs one child. With cases 5 to 9 and a crash in 7, the next child starts from 8,
    // and when it finishes `from` becomes 10 and the loop ends. `from` moves forward on each pass,
    // so a library that crashes in every case still brings the loop to an end. A family without
    // cases starts no child.
    while (!indices.empty() && from <= indices.back()) {
        long started = -1;
        bool loaded = false, finished = false, in_literal = false;
        std::string child_error, literal_what;
        ChildIo io;
        // The output up to each mark is the marked case's; what follows the
        // last mark goes with the case the child ended in.
        std::string pending;
        // Output arrives in pieces of any size, so a mark may be split between two of them or one
        // piece may hold several. Text is therefore gathered in `pending` first and searched for
        // marks until none is left.
        io.on_output = [&](const char* data, std::size_t n) {
            pending.append(data, n);
            long index = 0;
            std::size_t length = 0;
            for (std::size_t at;
                 (at = find_output_mark(pending, index, length)) != std::string::npos;) {
                const bool a_case = index >= 0 && static_cast<std::size_t>(index) < cases.size();
                keep_output(
                    a_case ? results[static_cast<std::size_t>(index)].output : report.output,
                    pending.data(), at);
                // Removes the text just filed together with its mark, so that neither turns up in
                // the next case's output.
                pending.erase(0, at + length);
            }
            // Unmarked output waits for its mark, or for the child's end;
            // a flood goes with the case running.
            if (pending.size() > 65536) pending_output(pending, started, results, report);
        };
        io.on_line = [&](const std::string& line) {
            std::size_t index = 0;
            int status = 0;
            // The two merge functions take the lines they recognise and report it by returning
            // true. What they refuse falls through to the runner's own words below.
            if (merge_exports_line(line, coverage)) return;
            if (merge_calls_line(line, coverage, index)) {
                ++reported;
                return;
            }
            if (line == "loaded") {
                loaded = true;
            } else if (line == "done") {
                finished = true;
            } else if (line.rfind("literal-fault ", 0) == 0) {
                // The trailing space in the prefix keeps "literal-fault-end" out of this branch.
                // The 14 below is the length of the prefix with that space.
                in_literal = true;
                literal_what = from_channel_field(line.substr(14));
            } else if (line == "literal-fault-end") {
                in_literal = false;
            } else if (std::sscanf(line.c_str(), "start %zu", &index) == 1 &&
                       index < cases.size()) {
                // A new case also closes any literal stretch the one before it left open, so that
                // a later fault is not excused by an old announcement.
                started = static_cast<long>(index);
                in_literal = false;
            } else if (std::sscanf(line.c_str(), "result %zu %d", &index, &status) == 2 &&
                       index < cases.size() && status >= 0 &&
                       status <= static_cast<int>(Status::skipped)) {
                // The line reads "result INDEX STATUS DETAIL". The detail is encoded without
                // spaces, so the last space is where it begins, whatever the width of the numbers.
                const std::size_t sp = line.rfind(' ');
                results[index].status = static_cast<Status>(status);
                results[index].detail = from_channel_field(line.substr(sp + 1));
                done[index] = true;
                // The case is over. If the child dies before the next start line, the finished
                // case keeps its result and is not blamed.
                started = -1;
            } else if (line.rfind("error ", 0) == 0) {
                child_error = from_channel_field(line.substr(6));
            }
        };
        const ChildExit exit = run_child(
            {"--child", family, "--from", std::to_string(from), "--library", library_path}, timeout,
            io);
        pending_output(pending, started, results, report);
        // A library that cannot be loaded will not load for the next family either: `run.error`
        // makes the caller stop, and `cannot_load` selects exit status 3.
        if (!child_error.empty()) {
            run.error = child_error;
            run.cannot_load = true;
            return report;
        }
        if (!loaded) {
            // Nothing of the catalogue ran: the library's load ended it.
            run.problems.push_back("the library ended the process while it loaded (" +
                                   exit.describe() + ")");
            run.load_fault = true;
            return report;
        }
        // One past the family's last case, which ends the loop unless a crash inside a case sets
        // an earlier place to resume.
        std::size_t next = indices.back() + 1;
        if (started >= 0) {
            // The case the child was in when it ended.
            const Case& c = cases[static_cast<std::size_t>(started)];
            CaseReport& r = results[static_cast<std::size_t>(started)];
            const bool ended_itself = !exit.faulted && !exit.timed_out;
            r.detail = "ended:    " + exit.describe() + " during the case" +
                       (ended_itself ? " (the process ended inside a call)" : "");
            r.status = Status::crashed;
            // Three things must hold for a crash to count as a difference: the case names a mend,
            // the child had announced the literal behaviour, and the process ended with an access
            // fault. A hang or another kind of end in the same stretch remains a crash.
            if (c.mends && in_literal && exit.access_fault()) {
                // The fault the literal behaviour meets, where the case says.
                r.status = Status::differs;
                r.detail = "literal:  " + literal_what + "\n" + r.detail +
                           "\nmends:    " + std::string(c.mends);
            } else if (c.mends && in_literal) {
                r.detail += "\nliteral:  " + literal_what + " (an access fault; this is not one)";
            }
            done[static_cast<std::size_t>(started)] = true;
            // Steps over the case that ended the child. Starting again at the same index would
            // meet the same end without getting any further.
            next = static_cast<std::size_t>(started) + 1;
        } else if (!finished) {
            // Ended between cases: what is left counts as crashed.
            for (std::size_t i : indices) {
                // `next` keeps its value past the last case here, so no further child is started.
                // If the child ends between cases 6 and 7 of 5 to 9, then 7, 8 and 9 are marked
                // crashed and the family is over.
                if (!done[i] && i >= from) {
                    results[i].status = Status::crashed;
                    results[i].detail = "ended:    " + exit.describe() + " before the case ran";
                    done[i] = true;
                }
            }
        } else if (exit.faulted || exit.timed_out || exit.code != 0) {
            // All the cases have reported by now and their results stand, so this is recorded as a
            // problem of the run and not against one of them.
            run.problems.push_back(family + ": the process ended with " + exit.describe() +
                                   " after its last case, while the library unloaded");
        }
        from = next;
    }
    // Puts the results in catalogue order and ties each to its case. One can still be open here,
    // for instance if the child said "done" without sending a result line the parent could read.
    for (std::size_t i : indices) {
        results[i].c = &cases[i];
        if (!done[i]) {
            results[i].status = Status::crashed;
            results[i].detail = "the case did not run";
        }
        report.cases.push_back(results[i]);
    }
    return report;
}

// The runner's version and the export table it was built from.
int print_version() {
    std::size_t n = 0;
    const ExportRow* rows = export_rows(n);
    std::size_t additions = 0;
    // The hash runs over every row in table order, so two runners print the same value when their
    // tables agree and almost surely different ones when a row is changed, added, removed or
    // moved.
    uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits
    auto mix = [&hash](const std::string& text) {
        for (unsigned char ch : text) {
            hash ^= ch;
            hash *= 1099511628211ull;
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        additions += rows[i].addition();
        // The bars and the newline are hashed too. Without them ordinal 1 with name "2x" and
        // ordinal 12 with name "x" would feed the same bytes.
        mix(std::to_string(rows[i].ordinal) + "|" + rows[i].export_name + "|" + rows[i].c_name +
            "|" + std::to_string(rows[i].argument_bytes) + "|" + rows[i].result + "|" +
            rows[i].arguments + "\n");
    }
    std::printf("d5813-conform %d.%d.%d\n", DATA5813_VERSION_MAJOR, DATA5813_VERSION_MINOR,
                DATA5813_VERSION_PATCH);
    std::printf("export table: %zu exports (%zu host names, %zu additions), fnv1a-64 %016llx\n", n,
                n - additions, additions, static_cast<unsigned long long>(hash));
    std::printf("stack check: %s\n", stack_measured() ? "every call" : "not on this platform");
    return 0;
}

int list_cases() {
    for (const Case& c : catalogue()) {
        // The string built for the mend is a temporary that lives until the end of the whole
        // printf statement, so its c_str() is still valid while printf reads it.
        std::printf("%-12s %s%s%s\n", c.family, c.name, c.mends ? "  [mends: " : "",
                    c.mends ? (std::string(c.mends) + "]").c_str() : "");
    }
    return 0;
}

// The longest wait --timeout takes: beyond it the deadline's arithmetic
// would overflow; the most calls --calls takes: every call's step is held
// in memory.
constexpr double kMaxTimeout = 1e6;
constexpr unsigned long long kMaxCalls = 10000000;

// The output files a run writes, checked before it starts so that one that
// cannot be made does not cost the run.
int check_outputs(const std::vector<const std::string*>& paths) {
    for (const std::string* path : paths) {
        std::string error;
        if (!path->empty() && !can_write(*path, error)) return write_failed(error);
    }
    return 0;
}

// A child's standard output is the library's, read by the parent; its
// results go on its channel. `child` says the run was one.
int run(int argc, char** argv, bool& child_run) {
    std::string library, against, json, junit, child_family, reproducer, channel, shared;
    std::string replay, calls_text;
    bool replay_child = false, follow = false, keep_going = false, remove_replayed = false;
    bool stream = false;
    double idle = 30.0;
    std::vector<std::string> only;
    bool strict = false, list = false, child = false, diff_child = false;
    double timeout = 20.0;
    unsigned long long seed = 1, calls = kDefaultCalls, full_every = 64;
    std::size_t from = 0;
    // A number that converts whole: no sign for an unsigned one (strtoull
    // would wrap "-1" round), nothing out of its type's range.
    std::string got;  // the last number's text, for its message
    auto number = [&](int& i, auto& value, auto parse) -> bool {
        if (i + 1 >= argc) return false;
        char* end = nullptr;
        const std::string text = argv[++i];
        got = " (got '" + text + "')";
        if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
            return false;
        errno = 0;
        value = parse(text.c_str(), &end);
        return end && *end == '\0' && errno != ERANGE;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (a == "--strict") {
            strict = true;
        } else if (a == "--list") {
            list = true;
        } else if (a == "--json") {
            if (!value(json)) return usage("--json needs a file");
        } else if (a == "--junit") {
            if (!value(junit)) return usage("--junit needs a file");
        } else if (a == "--family") {
            std::string f;
            if (!value(f)) return usage("--family needs a name");
            only.push_back(f);
        } else if (a == "--against") {
            if (!value(against)) return usage("--against needs a library");
        } else if (a == "--reproducer") {
            if (!value(reproducer)) return usage("--reproducer needs a file");
        } else if (a == "--library") {
            if (!value(library)) return usage("--library needs a file");
        } else if (a == "--timeout") {
            if (!number(i, timeout, [](const char* s, char** e) { return std::strtod(s, e); }) ||
                !(timeout > 0) || !(timeout <= kMaxTimeout))
                return usage(
                    ("--timeout needs a positive number of seconds, up to 1000000" + got).c_str());
        } else if (a == "--seed") {
            if (!number(i, seed, [](const char* s, char** e) { return std::strtoull(s, e, 0); }))
                return usage(
                    ("--seed needs an unsigned integer, 0 to 18446744073709551615" + got).c_str());
        } else if (a == "--calls") {
            // A count of calls, or (--replay) a range of them: read below.
            if (!value(calls_text)) return usage("--calls needs a value");
        } else if (a == "--replay" || a == "--replay-child") {
            replay_child = a == "--replay-child";
            if (!value(replay)) return usage("--replay needs a capture file");
        } else if (a == "--follow") {
            follow = true;
        } else if (a == "--keep-going") {
            keep_going = true;
        } else if (a == "--remove-replayed") {
            remove_replayed = true;
        } else if (a == "--stream") {
            stream = true;
        } else if (a == "--idle") {
            if (!number(i, idle, [](const char* s, char** e) { return std::strtod(s, e); }) ||
                !(idle > 0) || !(idle <= kMaxTimeout))
                return usage(
                    ("--idle needs a positive number of seconds, up to 1000000" + got).c_str());
        } else if (a == "--full-every") {
            if (!number(i, full_every,
                        [](const char* s, char** e) { return std::strtoull(s, e, 0); }) ||
                full_every == 0 || full_every > 1000000)
                return usage(("--full-every needs a number of calls, 1 to 1000000" + got).c_str());
        } else if (a == "--child") {
            child = true;
            if (!value(child_family)) return usage("--child needs a family");
        } else if (a == "--from") {
            unsigned long long f = 0;
            if (!number(i, f, [](const char* s, char** e) { return std::strtoull(s, e, 0); }))
                return usage("--from needs an index");
            from = static_cast<std::size_t>(f);
        } else if (a == "--differential-child") {
            diff_child = true;
        } else if (a == "--channel") {
            if (!value(channel)) return usage("--channel needs a number");
        } else if (a == "--shared") {
            if (!value(shared)) return usage("--shared needs a number");
        } else if (a == "--version") {
            return print_version();
        } else if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            return usage(("unknown option " + a).c_str());
        } else if (library.empty()) {
            library = a;
        } else {
            return usage(("unexpected argument " + a).c_str());
        }
    }
    if (list) return list_cases();
    if (library.empty()) library = default_library();
    child_run = child || diff_child || replay_child;
    if (child_run && !open_channel(channel)) return usage("a child needs --channel");
    // Once the command line is known good, and only in the parent.
    const std::vector<const std::string*> outputs = {&json, &junit, &reproducer};
    if (!replay.empty()) {
        if (!against.empty()) return usage("--replay and --against are two modes; give one");
        ReplayOptions r;
        r.capture = replay;
        r.library = library;
        r.json = json;
        r.junit = junit;
        r.reproducer = reproducer;
        r.timeout = timeout;
        r.follow = follow;
        r.keep_going = keep_going;
        r.remove_replayed = remove_replayed;
        r.idle = idle;
        r.shared = shared;
        if (!calls_text.empty() && !parse_call_range(calls_text, r.first, r.last))
            return usage("--calls needs a range of calls: A-B, A- or N (from 1)");
        if (replay_child) return stream ? run_follow_child(r) : run_replay_child(r);
        const bool streamed = follow || keep_going || remove_replayed;
        if (streamed && (!json.empty() || !junit.empty()))
            return usage(
                "--json and --junit report a replay that ends at its divergence: "
                "not with --follow, --keep-going or --remove-replayed");
        // --reproducer names a directory here: one program per group.
        if (streamed) return run_follow(r);
        if (const int status = check_outputs(outputs)) return status;
        return run_replay(r);
    }
    if (!calls_text.empty()) {
        char* end = nullptr;
        errno = 0;
        calls = std::strtoull(calls_text.c_str(), &end, 0);
        if (!std::isdigit(static_cast<unsigned char>(calls_text[0])) || !end || *end != '\0' ||
            errno == ERANGE || calls == 0 || calls > kMaxCalls)
            return usage(
                ("--calls needs a number of calls, 1 to 10000000 (got '" + calls_text + "')")
                    .c_str());
    }
    DiffOptions diff;
    diff.library = library;
    diff.other = against;
    diff.seed = seed;
    diff.calls = calls;
    diff.full_every = static_cast<unsigned>(full_every);
    diff.timeout = timeout;
    diff.reproducer = reproducer;
    if (child) return run_family_child(library, child_family, from);
    if (diff_child) return run_differential_child(diff, shared);
    if (!against.empty()) {
        if (const int status = check_outputs(outputs)) return status;
        return run_differential(diff);
    }

    const std::vector<std::string> all = families();
    for (const std::string& f : only) {
        bool known = false;
        for (const std::string& g : all) known = known || g == f;
        if (!known) return usage(("unknown family " + f).c_str());
    }
    if (const int status = check_outputs(outputs)) return status;
    RunReport report;
    report.library = library;
    report.strict = strict;
    CallCoverage coverage;
    std::size_t reported = 0;
    for (const std::string& f : all) {
        if (!only.empty()) {
            bool wanted = false;
            for (const std::string& g : only) wanted = wanted || g == f;
            if (!wanted) continue;
        }
        report.families.push_back(run_family(library, f, timeout, coverage, reported, report));
        if (!report.error.empty() || report.load_fault) break;
    }
    // Which exports the cases call is judged on a whole run in which every
    // case reported its calls and none failed or crashed (such a case stops
    // short of the calls it makes on a sound library, and fails the run).
    report.calls_judged = only.empty() && report.error.empty() && report.problems.empty() &&
                          reported == catalogue().size() && report.count(Status::fail) == 0 &&
                          report.count(Status::crashed) == 0;
    if (report.calls_judged) report.uncovered = coverage.uncalled();
    write_text(stdout, report);
    // A report that was asked for and not written fails the run as a failed
    // write, whatever the result: its text is above, its file is not whole.
    int status = 0;
    std::string error;
    if (!json.empty() && !write_json(json, report, error)) status = write_failed(error);
    if (!junit.empty() && !write_junit(junit, report, error)) status = write_failed(error);
    if (status) return status;
    if (report.cannot_load) return kCannotLoad;
    return report.conforms() ? 0 : 1;
}

// The run, and then standard output: a report that did not reach it fails
// as a failed write.
int run_checked(int argc, char** argv) {
    bool child = false;
    const int status = run(argc, argv, child);
    std::string error;
    if (!child && !stdout_written(error)) return write_failed(error);
    return status;
}

}  // namespace
}  // namespace d5813_conform

#if defined(_WIN32)
// The UTF-16 command line, so that library paths outside the ANSI code page
// arrive whole; the runner works in UTF-8 from here on.
int wmain(int argc, wchar_t** wide_argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> arguments;
    for (int k = 0; k < argc; ++k) arguments.push_back(d5813_conform::utf8_from_wide(wide_argv[k]));
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    return d5813_conform::run_checked(argc, argv.data());
}
#else
int main(int argc, char** argv) { return d5813_conform::run_checked(argc, argv); }
#endif
