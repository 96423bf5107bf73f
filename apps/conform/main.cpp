// d5813-conform: checks a DATA5813 library, loaded by path, against the
// behaviour catalogue, one export family per child process; with --against
// it runs two libraries side by side on random call sequences.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "call_coverage.h"
#include "catalogue/catalogue.h"
#include "catalogue/coverage.h"
#include "child_process.h"
#include "differential.h"
#include "report.h"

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
    "LIBRARY defaults to the DATA5813 library beside this program, else the one\n"
    "on the loader path. Exit status: 0 all pass, 1 anything fails, 2 bad usage.\n";

int usage(const char* why) {
    std::fprintf(stderr, "d5813-conform: %s\n%s", why, kUsage);
    return 2;
}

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
    for (const std::string& candidate : {dir + name, dir + "../lib/" + name}) {
        if (!dir.empty() && file_exists(candidate)) return candidate;
    }
    return name;
}

std::string hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char ch : s) {
        out += digits[ch >> 4];
        out += digits[ch & 15];
    }
    return out.empty() ? "-" : out;
}

std::string unhex(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        out += static_cast<char>(std::strtoul(s.substr(i, 2).c_str(), nullptr, 16));
    }
    return out;
}

// The child: runs the family's cases from index `from` on, one line before
// and one after each, so the parent knows which case a fault ended. It
// names the table rows its library exports first, and after each case the
// rows the case called.
int run_family_child(const std::string& library_path, const std::string& family, std::size_t from) {
    quiet_faults();
    Library library;
    if (!library.open(library_path)) {
        std::printf("error %s\n", hex(library.error()).c_str());
        return 3;
    }
    Api api;
    bind(library, api);
    std::printf("%s\n", exports_line(api).c_str());
    count_calls(api);
    Host host;
    const std::vector<Case>& cases = catalogue();
    for (std::size_t i = from; i < cases.size(); ++i) {
        if (family != cases[i].family) continue;
        std::printf("start %zu\n", i);
        std::fflush(stdout);
        clear_call_counts();
        const CaseResult r = run_case(cases[i], library, api, host);
        std::printf("result %zu %d %s\n", i, static_cast<int>(r.status), hex(r.detail).c_str());
        std::printf("%s\n", calls_line(i, call_counts()).c_str());
        std::fflush(stdout);
    }
    return 0;
}

// Runs one family in child processes: a fault or a hang ends the child, is
// recorded against the case it stopped in, and a new child goes on with the
// next case. The children's exports and calls go into `coverage`; `reported`
// counts the cases that reported their calls.
FamilyReport run_family(const std::string& library_path, const std::string& family, double timeout,
                        CallCoverage& coverage, std::size_t& reported, std::string& error) {
    FamilyReport report;
    report.name = family;
    const std::vector<Case>& cases = catalogue();
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (family == cases[i].family) indices.push_back(i);
    }
    std::vector<CaseReport> results(cases.size());
    std::vector<bool> done(cases.size(), false);
    std::size_t from = indices.empty() ? 0 : indices.front();
    while (!indices.empty() && from <= indices.back()) {
        long started = -1;
        std::string child_error;
        const ChildExit exit = run_child(
            {"--child", family, "--from", std::to_string(from), "--library", library_path}, timeout,
            [&](const std::string& line) {
                char kind[16] = {};
                std::size_t index = 0;
                int status = 0;
                char text[1] = {};
                (void)text;
                if (std::sscanf(line.c_str(), "%15s", kind) != 1) return;
                if (merge_exports_line(line, coverage)) return;
                if (merge_calls_line(line, coverage, index)) {
                    ++reported;
                    return;
                }
                if (std::strcmp(kind, "start") == 0 &&
                    std::sscanf(line.c_str(), "start %zu", &index) == 1 && index < cases.size()) {
                    started = static_cast<long>(index);
                } else if (std::strcmp(kind, "result") == 0 &&
                           std::sscanf(line.c_str(), "result %zu %d", &index, &status) == 2 &&
                           index < cases.size()) {
                    const std::size_t sp = line.rfind(' ');
                    results[index].status = static_cast<Status>(status);
                    results[index].detail = unhex(line.substr(sp + 1));
                    done[index] = true;
                    started = -1;
                } else if (std::strcmp(kind, "error") == 0) {
                    child_error = unhex(line.substr(6));
                }
            });
        if (!child_error.empty()) {
            error = child_error;
            return report;
        }
        std::size_t next = indices.back() + 1;
        if (started >= 0) {
            // The case the child was in when it faulted or hung.
            const Case& c = cases[static_cast<std::size_t>(started)];
            CaseReport& r = results[static_cast<std::size_t>(started)];
            r.detail = "ended:    " + exit.describe() + " during the case";
            r.status = Status::crashed;
            if (c.mends) {
                r.status = Status::differs;
                r.detail += "\nmends:    " + std::string(c.mends);
            }
            done[static_cast<std::size_t>(started)] = true;
            next = static_cast<std::size_t>(started) + 1;
        } else if (exit.faulted || exit.timed_out || exit.code != 0) {
            // Ended between cases: what is left counts as crashed.
            for (std::size_t i : indices) {
                if (!done[i] && i >= from) {
                    results[i].status = Status::crashed;
                    results[i].detail = "ended:    " + exit.describe() + " before the case ran";
                    done[i] = true;
                }
            }
        }
        from = next;
    }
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

int list_cases() {
    for (const Case& c : catalogue()) {
        std::printf("%-12s %s%s%s\n", c.family, c.name, c.mends ? "  [mends: " : "",
                    c.mends ? (std::string(c.mends) + "]").c_str() : "");
    }
    return 0;
}

int run(int argc, char** argv) {
    std::string library, against, json, junit, child_family, reproducer;
    std::vector<std::string> only;
    bool strict = false, list = false, child = false;
    double timeout = 20.0;
    unsigned long long seed = 1, calls = kDefaultCalls, full_every = 64;
    std::size_t from = 0;
    auto number = [&](int& i, const char* name, auto& value, auto parse) -> bool {
        if (i + 1 >= argc) return false;
        char* end = nullptr;
        const std::string text = argv[++i];
        value = parse(text.c_str(), &end);
        (void)name;
        return end && *end == '\0' && !text.empty();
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
            if (!number(i, "--timeout", timeout,
                        [](const char* s, char** e) { return std::strtod(s, e); }) ||
                !(timeout > 0))
                return usage("--timeout needs a positive number of seconds");
        } else if (a == "--seed") {
            if (!number(i, "--seed", seed,
                        [](const char* s, char** e) { return std::strtoull(s, e, 0); }))
                return usage("--seed needs an unsigned integer");
        } else if (a == "--calls") {
            if (!number(i, "--calls", calls,
                        [](const char* s, char** e) { return std::strtoull(s, e, 0); }) ||
                calls == 0)
                return usage("--calls needs a positive integer");
        } else if (a == "--full-every") {
            if (!number(i, "--full-every", full_every,
                        [](const char* s, char** e) { return std::strtoull(s, e, 0); }) ||
                full_every == 0 || full_every > 1000000)
                return usage("--full-every needs a number of calls, 1 to 1000000");
        } else if (a == "--child") {
            child = true;
            if (!value(child_family)) return usage("--child needs a family");
        } else if (a == "--from") {
            unsigned long long f = 0;
            if (!number(i, "--from", f,
                        [](const char* s, char** e) { return std::strtoull(s, e, 0); }))
                return usage("--from needs an index");
            from = static_cast<std::size_t>(f);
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
    if (child) return run_family_child(library, child_family, from);
    if (!against.empty())
        return run_differential(library, against, seed, calls, static_cast<unsigned>(full_every),
                                timeout, reproducer);

    const std::vector<std::string> all = families();
    for (const std::string& f : only) {
        bool known = false;
        for (const std::string& g : all) known = known || g == f;
        if (!known) return usage(("unknown family " + f).c_str());
    }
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
        report.families.push_back(
            run_family(library, f, timeout, coverage, reported, report.error));
        if (!report.error.empty()) break;
    }
    // Which exports the cases call is judged on a whole run in which every
    // case reported its calls and none failed or crashed (such a case stops
    // short of the calls it makes on a sound library, and fails the run).
    report.calls_judged = only.empty() && report.error.empty() && reported == catalogue().size() &&
                          report.count(Status::fail) == 0 && report.count(Status::crashed) == 0;
    if (report.calls_judged) report.uncovered = coverage.uncalled();
    write_text(stdout, report);
    if (!json.empty() && !write_json(json, report)) {
        std::fprintf(stderr, "d5813-conform: cannot write %s\n", json.c_str());
        return 1;
    }
    if (!junit.empty() && !write_junit(junit, report)) {
        std::fprintf(stderr, "d5813-conform: cannot write %s\n", junit.c_str());
        return 1;
    }
    return report.conforms() ? 0 : 1;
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
    return d5813_conform::run(argc, argv.data());
}
#else
int main(int argc, char** argv) { return d5813_conform::run(argc, argv); }
#endif
