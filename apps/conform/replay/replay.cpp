// The replay's parent: runs the child, says what it found, and writes the
// JSON report and the reproducer. A child that ends inside a call, or
// gives no sign within the time limit, diverges at that call.
#include "replay/replay.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "output_file.h"
#include "process/child_process.h"
#include "replay/load.h"
#include "replay/outcome.h"
#include "replay/reproducer.h"
#include "replay/text.h"
#include "rows.h"
#include "sides.h"

namespace d5813_conform {
namespace {

using namespace d5813_capture;

std::string range_text(const ReplayOptions& o) {
    if (o.first == 0 && o.last == UINT64_MAX) return "";
    return std::to_string(o.first == 0 ? 1 : o.first) + "-" +
           (o.last == UINT64_MAX ? std::string() : std::to_string(o.last));
}

std::vector<std::string> child_args(const ReplayOptions& o) {
    std::vector<std::string> args{"--replay-child", o.capture, "--library", o.library};
    const std::string range = range_text(o);
    if (!range.empty()) {
        args.push_back("--calls");
        args.push_back(range);
    }
    return args;
}

std::string setup_text(const ReplayOutcome& r) {
    if (r.setups == 0) return "";
    return ", after " + std::to_string(r.setups) + " setup call" + (r.setups == 1 ? "" : "s");
}

std::string torn_text(const TornTail& t) {
    return "torn tail at byte " + std::to_string(t.offset) + ": " + std::to_string(t.bytes) +
           " bytes skipped (" + t.reason + ")";
}

}  // namespace

bool parse_call_range(const std::string& text, uint64_t& first, uint64_t& last) {
    return d5813_capture::parse_call_range(text, first, last);
}

namespace {

// The call the capture ends in, which the captured host never returned from:
// the same end here is what its replay shows.
void note_unreturned(const Capture& cap, ReplayOutcome& r) {
    if (r.divergent >= 0 && static_cast<std::size_t>(r.divergent) < cap.calls.size() &&
        !cap.calls[static_cast<std::size_t>(r.divergent)].returned)
        r.differences.push_back("as in the capture, which ends inside this call");
}

}  // namespace

ReplayOutcome replay_once(const ReplayOptions& o, const Capture& cap) {
    ReplayOutcome r;
    ChildIo io;
    long in_call = -1;
    io.on_line = [&](const std::string& line) {
        const std::size_t sp = line.find(' ');
        const std::string word = line.substr(0, sp);
        const std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (word == "loaded") {
            r.loaded = true;
        } else if (word == "call") {
            in_call = std::atol(rest.c_str());
        } else if (word == "note") {
            r.notes.push_back(from_channel_field(rest));
        } else if (word == "diff") {
            const std::size_t sp2 = rest.find(' ');
            r.divergent = std::atol(rest.substr(0, sp2).c_str());
            r.differences.push_back(from_channel_field(rest.substr(sp2 + 1)));
        } else if (word == "end") {
            unsigned long long ran = 0, skipped = 0, setups = 0;
            if (std::sscanf(rest.c_str(), "%llu %llu %llu", &ran, &skipped, &setups) == 3) {
                r.ended = true;
                r.replayed = ran;
                r.skipped = skipped;
                r.setups = setups;
            }
        } else if (word == "error") {
            r.library_error = from_channel_field(rest);
        } else if (word == "bad-capture") {
            r.capture_error = from_channel_field(rest);
        }
    };
    io.on_output = [&](const char* data, std::size_t n) {
        if (r.output.size() < 4096) r.output.append(data, std::min(n, 4096 - r.output.size()));
    };
    const ChildExit exit = run_child(child_args(o), o.timeout, io);
    if (!r.library_error.empty() || !r.capture_error.empty()) return r;
    if (r.divergent < 0) {
        if (r.ended && !exit.faulted && !exit.timed_out && exit.code == 0) return r;
        if (r.ended) {
            r.unload_problem = exit.describe();
            return r;
        }
        if (!r.loaded || in_call < 0) {
            r.load_problem = exit.timed_out ? "no return within the time limit" : exit.describe();
            return r;
        }
        // Ended inside a call: that call diverges.
        r.divergent = in_call;
        r.differences.push_back(exit.timed_out ? "no return within the time limit (killed)"
                                               : "ended: " + exit.describe() + " during the call");
        note_unreturned(cap, r);
    }
    // The calls that agreed before it.
    r.replayed = r.skipped = r.setups = 0;
    for (long i = 0; i < r.divergent && static_cast<std::size_t>(i) < cap.calls.size(); ++i) {
        const uint8_t flags = cap.calls[static_cast<std::size_t>(i)].flags;
        if (flags & (kCallNoLibrary | kCallUnresolved | kCallTruncated)) {
            ++r.skipped;
        } else if (flags & kCallSetup) {
            ++r.setups;
        } else {
            ++r.replayed;
        }
    }
    return r;
}

int run_replay(const ReplayOptions& o) {
    // No report may overwrite what the replay reads.
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--json", &o.json}, {"--junit", &o.junit}, {"--reproducer", &o.reproducer}};
    for (const auto& [flag, path] : outputs) {
        for (const std::string* input : {&o.capture, &o.library}) {
            if (path->empty() || !same_file(*path, *input)) continue;
            std::fprintf(stderr, "d5813-conform: %s %s is the %s %s: write it to another file\n",
                         flag, path->c_str(), input == &o.capture ? "capture" : "library",
                         input->c_str());
            return 2;
        }
    }
    ReplayCapture loaded;
    std::string error;
    if (!load_replay_capture(o, loaded, error)) {
        std::printf("d5813-conform: cannot replay %s: %s\n", o.capture.c_str(), error.c_str());
        return kCannotLoad;
    }
    const Capture& cap = loaded.capture;
    std::printf("d5813-conform: replaying %s against %s\n", o.capture.c_str(), o.library.c_str());
    if (!loaded.note.empty()) std::printf("note: %s\n", loaded.note.c_str());
    const ReplayOutcome r = replay_once(o, cap);
    for (const std::string& n : r.notes) std::printf("note: %s\n", n.c_str());
    if (!r.output.empty()) {
        std::printf("the library wrote to standard output and error:\n%s%s", r.output.c_str(),
                    r.output.back() == '\n' ? "" : "\n");
    }
    int status = 0;
    std::string verdict;
    if (!r.capture_error.empty()) {
        std::printf("d5813-conform: cannot replay %s: %s\n", o.capture.c_str(),
                    r.capture_error.c_str());
        status = kCannotLoad;
        verdict = "cannot replay";
    } else if (!r.library_error.empty()) {
        std::printf("d5813-conform: cannot load %s: %s\n", o.library.c_str(),
                    r.library_error.c_str());
        if (o.library.find_first_of("/\\") == std::string::npos) {
            // A bare name: the default, found nowhere beside the program.
            std::printf(
                "d5813-conform: no %s beside this program, in its ../lib or its build "
                "tree's ../src, nor on the loader path; name the library to replay "
                "against\n",
                o.library.c_str());
        }
        status = kCannotLoad;
        verdict = "cannot load";
    } else if (!r.load_problem.empty()) {
        std::printf("divergence: the library ended the process while it loaded (%s)\n",
                    r.load_problem.c_str());
        status = 1;
        verdict = "diverges";
    } else if (r.divergent >= 0 && static_cast<std::size_t>(r.divergent) < cap.calls.size()) {
        const Call& c = cap.calls[static_cast<std::size_t>(r.divergent)];
        std::printf("divergence at call %llu, thread %d: %s\n",
                    static_cast<unsigned long long>(c.sequence), thread_number(cap, c.thread),
                    replay_call_text(c).c_str());
        for (const std::string& d : r.differences) std::printf("  %s\n", d.c_str());
        std::printf("%llu call%s agreed before it%s\n", static_cast<unsigned long long>(r.replayed),
                    r.replayed == 1 ? "" : "s", setup_text(r).c_str());
        status = 1;
        verdict = "diverges";
    } else if (!r.unload_problem.empty()) {
        std::printf("divergence: %s after the last call, while the library unloaded\n",
                    r.unload_problem.c_str());
        status = 1;
        verdict = "diverges";
    } else if (r.replayed == 0) {
        // Nothing compared is no pass: a capture made with no real library,
        // or a range of calls that were all skipped.
        std::printf("replayed 0 calls, %llu skipped%s: no call was compared, which is no pass%s\n",
                    static_cast<unsigned long long>(r.skipped), setup_text(r).c_str(),
                    loaded.torn ? ("; " + torn_text(*loaded.torn)).c_str() : "");
        status = kComparedNothing;
        verdict = "compared nothing";
    } else {
        // One line: the calls, and the torn tail the file ends in.
        std::printf("replayed %llu call%s, %llu skipped%s: every call agrees%s\n",
                    static_cast<unsigned long long>(r.replayed), r.replayed == 1 ? "" : "s",
                    static_cast<unsigned long long>(r.skipped), setup_text(r).c_str(),
                    loaded.torn ? ("; " + torn_text(*loaded.torn)).c_str() : "");
        verdict = "agrees";
    }
    if (loaded.torn && status != 0 && status != kComparedNothing)
        std::printf("%s\n", torn_text(*loaded.torn).c_str());
    std::string why;
    // A report not written fails the replay as a failed write; the others
    // are still written.
    int written = 0;
    if (status == 1 && r.divergent >= 0 && !o.reproducer.empty()) {
        const std::string note = write_replay_reproducer(o, cap, r, why);
        if (note.empty())
            written = write_failed(why);
        else
            std::printf("%s\n", note.c_str());
    }
    if (!o.json.empty() && !write_replay_json(o, loaded, r, verdict, why))
        written = write_failed(why);
    if (!o.junit.empty() && !write_replay_junit(o, loaded, r, verdict, why))
        written = write_failed(why);
    if (written) return written;
    return status;
}

int thread_number(const Capture& cap, uint32_t thread) {
    std::map<uint32_t, int> numbers;
    for (const Call& c : cap.calls) {
        numbers.emplace(c.thread, static_cast<int>(numbers.size()) + 1);
        if (c.thread == thread) return numbers[thread];
    }
    return 0;
}

}  // namespace d5813_conform
