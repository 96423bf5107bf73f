// The parent of --follow and --keep-going: runs the follower's child, says
// each divergence as it comes, and after one (a crash or a hang of the
// candidate too) starts a fresh child from the next call, resynchronised
// from the capture. Moves on to the next segment when the capture names it.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "output_file.h"
#include "process/child_process.h"
#include "replay/follow.h"
#include "replay/outcome.h"
#include "replay/reproducer.h"
#include "replay/text.h"
#include "sides.h"

#if defined(_WIN32)
#include <windows.h>

#include "catalogue/wide_text.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace d5813_conform {
namespace {

using namespace d5813_capture;

// Divergences of one export in one field or the result.
struct Group {
    // Set once, by the group's first divergence; calls goes on counting the later ones.
    // Divergences at calls 12, 40 and 77 give calls 3 and first 12.
    uint64_t calls = 0, first = 0;
};

// What one child said.
struct Run {
    // A child that sets neither ended nor diverged stopped without saying why, which child() turns
    // into a divergence of its own making.
    bool loaded = false, ended = false, session = false;
    // in_call is the last call the child began, at the call that diverged. They differ in source:
    // at comes from an "at" line, or is filled in from in_call when the child died.
    uint64_t ran = 0, skipped = 0, compared = 0, in_call = 0, at = 0;
    bool diverged = false;
    // error means the library or its loading failed, bad that the capture cannot be replayed;
    // either one ends the whole run. torn is a finished phrase for the summary.
    std::string error, bad, torn, next_name;
    uint64_t session_calls = 0;
    std::vector<std::string> differences;
};

// Keeps the trailing separator, so a file name can be appended as it is: "a/b.d5813cap" gives
// "a/", and a bare name gives "".
std::string dir_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string base_of(const std::string& path) { return path.substr(dir_of(path).size()); }

// The first file's name without its extension: segment k is STEM.k.d5813cap.
std::string stem_of(const std::string& first) {
    std::string b = base_of(first);
    const std::string ext = ".d5813cap";
    // The name must be longer than the extension, so the stem is never cut to nothing.
    // "run.d5813cap" gives "run", whose second segment is "run.2.d5813cap"; a name without the
    // extension stays whole.
    if (b.size() > ext.size() && b.compare(b.size() - ext.size(), ext.size(), ext) == 0)
        b.resize(b.size() - ext.size());
    return b;
}

bool remove_file(const std::string& path) {
#if defined(_WIN32)
    return DeleteFileW(wide_from_utf8(path).c_str()) != 0;
#else
    return unlink(path.c_str()) == 0;
#endif
}

// The text before the first ':' of a difference, without element numbers:
// the field, argument or result it is about.
std::string field_of(const std::string& line) {
    // Without a ':' the whole line is the field, as find then gives npos.
    std::string f = line.substr(0, line.find(':'));
    // Each pass takes out one '[', so the loop ends even when a ']' is absent, where the rest of
    // the text goes. "out[3].x[12]: 5" becomes "out.x", so differences in other elements fall into
    // the same group.
    for (std::size_t b; (b = f.find('[')) != std::string::npos;) {
        const std::size_t e = f.find(']', b);
        f.erase(b, e == std::string::npos ? std::string::npos : e - b + 1);
    }
    return f;
}

// A text with no '(' comes back whole, such as the "#12" or "-" that stands in for a call whose
// text is not known.
std::string export_of(const std::string& call_text) {
    return call_text.substr(0, call_text.find('('));
}

// Makes a text usable inside a file name: what is not an ASCII letter, digit or '_' becomes '-',
// separators and dots included, so "out.x" gives "out-x".
std::string file_word(const std::string& text) {
    std::string s;
    for (char ch : text) {
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                           (ch >= '0' && ch <= '9') || ch == '_';
        s += plain ? ch : '-';
    }
    return s;
}

// Drives one child after another over a capture and its segments. file_ and first_ say where the
// next child begins, and the counters, groups and collected output add up over all children until
// summary() turns them into the closing text and exit status.
class FollowRun {
public:
    // The options are held by reference and must outlive this object; file_ and first_ are copies
    // because they move on as the run proceeds.
    explicit FollowRun(const ReplayOptions& o) : o_(o), file_(o.capture), first_(o.first) {}

    int run() {
        std::printf("d5813-conform: %s %s against %s\n", o_.follow ? "following" : "replaying",
                    o_.capture.c_str(), o_.library.c_str());
        std::fflush(stdout);
        int segment = 1;
        for (;;) {
            Run r = child();
            // Nothing was replayed by this child and a fresh one would meet the same obstacle, so
            // the run ends here without a summary.
            if (!r.error.empty() || !r.bad.empty()) return cannot(r);
            // Neither an error nor "loaded" was reported, so the process died inside the loading.
            // No call is to blame, hence no group is recorded, but diverged_ still makes the exit
            // status 1.
            if (!r.loaded) {
                std::printf("divergence: the library ended the process while it loaded\n");
                diverged_ = true;
                break;
            }
            compared_ += r.compared;
            // Only an "end" line carries the skipped count, so a child that stopped at a
            // divergence adds nothing here.
            skipped_ += r.skipped;
            if (!r.torn.empty()) torn_ = r.torn;
            if (r.diverged) {
                diverged_ = true;
                segment_diverged_ = true;
                ++divergences_;
                // Goes on only if the next start lies further along and within the range. With
                // first_ 10, a divergence at 12 restarts at 13, while one at 9 would not move
                // forward and stops the run; so does one at or past the last call wanted.
                if (!o_.keep_going || r.at + 1 <= first_ || r.at >= o_.last) break;
                first_ = r.at + 1;
                continue;
            }
            if (!r.next_name.empty()) {
                // Segments lie beside each other, so the bare name is joined to the directory of
                // the current file.
                const std::string next = dir_of(file_) + r.next_name;
                ++segment;
                // Only a segment of this capture, by its name.
                const std::string want =
                    stem_of(o_.capture) + "." + std::to_string(segment) + ".d5813cap";
                // The name comes out of the capture's own data, and file_ may later be deleted by
                // remove_replayed(). A name that does not continue the first file's stem with the
                // expected number is therefore not followed, and the current segment is kept.
                if (r.next_name != want) {
                    std::printf(
                        "d5813-conform: %s names the next segment %s, not %s: ended there\n",
                        file_.c_str(), r.next_name.c_str(), want.c_str());
                    break;
                }
                // Must come before file_ changes, since it deletes the file that file_ names.
                remove_replayed();
                file_ = next;
                // 0 stands for the start of the new segment; the place reached in the old one no
                // longer applies.
                first_ = 0;
                continue;
            }
            if (r.session) {
                session_calls_ = r.session_calls;
                session_ = true;
                // The session's end: its last segment is written whole.
                remove_replayed();
            }
            break;
        }
        return summary();
    }

private:
    // A segment every call of which was compared, and none diverged (one
    // that did is kept for its reproducer).
    void remove_replayed() {
        // The mark lasts over the restarts within one segment and is cleared here for the next
        // one, whether or not removal was asked for.
        const bool keep = segment_diverged_;
        segment_diverged_ = false;
        if (!o_.remove_replayed || keep) return;
        // A failed removal is only noted and leaves the exit status as it is.
        if (remove_file(file_))
            std::printf("removed %s: every call in it agrees\n", file_.c_str());
        else
            std::printf("note: %s could not be removed\n", file_.c_str());
    }

    std::vector<std::string> args() const {
        std::vector<std::string> a{"--replay-child", file_, "--library", o_.library, "--stream"};
        if (o_.follow) {
            a.push_back("--follow");
            a.push_back("--idle");
            a.push_back(std::to_string(o_.idle));
        }
        // Left out when the range is the whole file. Otherwise first_ 13 without a limit gives
        // "13-", and first_ 0 with a last call of 50 gives "1-50", as 0 is written as 1.
        if (first_ > 1 || o_.last != UINT64_MAX) {
            a.push_back("--calls");
            a.push_back(std::to_string(first_ ? first_ : 1) + "-" +
                        (o_.last == UINT64_MAX ? std::string() : std::to_string(o_.last)));
        }
        return a;
    }

    // Runs one child from first_ on and gathers its report into a Run. Divergences are printed as
    // their lines arrive; one the child could not report itself, because it crashed or hung, is
    // worked out after it has ended.
    Run child() {
        Run r;
        ChildIo io;
        std::string at_text;
        io.on_line = [&](const std::string& line) {
            // The first word selects the case and the rest holds its fields. A word with no case
            // here, such as "wait", changes nothing in r; its arrival alone keeps the time limit
            // from running out.
            const std::size_t sp = line.find(' ');
            const std::string word = line.substr(0, sp);
            const std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
            unsigned long long a = 0, b = 0, c = 0;
            if (word == "loaded") {
                r.loaded = true;
            } else if (word == "call") {
                r.in_call = std::strtoull(rest.c_str(), nullptr, 10);
                ++r.compared;
            } else if (word == "at") {
                // For "12 3 TEXT" s1 is 2 and s2 is 4, which gives call 12, thread "3" and the
                // encoded text from position 5. The text is one field, so it is decoded only after
                // the split.
                const std::size_t s1 = rest.find(' '), s2 = rest.find(' ', s1 + 1);
                r.at = std::strtoull(rest.c_str(), nullptr, 10);
                r.diverged = true;
                const std::string thread = rest.substr(s1 + 1, s2 - s1 - 1);
                at_text = from_channel_field(rest.substr(s2 + 1));
                std::printf("divergence at call %llu, thread %s: %s\n",
                            static_cast<unsigned long long>(r.at), thread.c_str(), at_text.c_str());
            } else if (word == "diff") {
                // The sequence number is dropped: the "at" line before it has already named the
                // call.
                const std::string d = from_channel_field(rest.substr(rest.find(' ') + 1));
                r.differences.push_back(d);
                std::printf("  %s\n", d.c_str());
                // Flushed at once, so that someone following a live capture sees the divergence
                // when it happens, even with output going to a file or pipe.
                std::fflush(stdout);
            } else if (word == "note") {
                std::printf("note: %s\n", from_channel_field(rest).c_str());
            } else if (word == "end" &&
                       std::sscanf(rest.c_str(), "%llu %llu %llu", &a, &b, &c) == 3) {
                // Reached only when all three numbers were read. A shorter "end" line leaves ended
                // false, and the child is then treated as one that died.
                r.ended = true;
                r.ran = a;
                r.skipped = b;
            } else if (word == "torn") {
                const std::size_t s1 = rest.find(' '), s2 = rest.find(' ', s1 + 1);
                r.torn = "torn tail at byte " + rest.substr(0, s1) + ": " +
                         rest.substr(s1 + 1, s2 - s1 - 1) + " bytes skipped (" +
                         from_channel_field(rest.substr(s2 + 1)) + ")";
            } else if (word == "session") {
                r.session = true;
                r.session_calls = std::strtoull(rest.c_str(), nullptr, 10);
            } else if (word == "next") {
                // The segment number in the line is passed over; run() keeps its own count and
                // checks the name against it.
                r.next_name = from_channel_field(rest.substr(rest.find(' ') + 1));
            } else if (word == "error") {
                r.error = from_channel_field(rest);
            } else if (word == "bad-capture") {
                r.bad = from_channel_field(rest);
            }
        };
        io.on_output = [&](const char* data, std::size_t n) {
            // Keeps the first 4096 bytes over all children together: with 4000 held, a piece of
            // 200 adds 96. The rest is dropped, so a talkative library cannot fill the memory.
            if (output_.size() < 4096) output_.append(data, std::min(n, 4096 - output_.size()));
        };
        // A new zeroed cell for each child, so no count carries over from the one before. It has
        // to live until run_child() has returned and the cell has been read. If it cannot be
        // created, the "call" lines alone carry the progress.
        SharedMemory memory;
        FollowProgress* cell = nullptr;
        if (memory.create(sizeof(FollowProgress))) {
            cell = static_cast<FollowProgress*>(memory.data());
            io.shared = &memory;
            // Only a change of this counter matters, so its wrapping at 32 bits does no harm; the
            // total is taken from the 64-bit compared.
            io.counter = &cell->calls;
        }
        const ChildExit exit = run_child(args(), o_.timeout, io);
        // Read after the child has ended, so the values are final. They survive a crash, which is
        // how the call in progress is known without a report line for each call.
        if (cell && cell->compared > 0) {
            r.compared += cell->compared;
            r.in_call = cell->sequence;
        }
        // No divergence is made up for a child that never got to replay; run() has its own words
        // for these cases.
        if (!r.error.empty() || !r.bad.empty() || !r.loaded) return r;
        if (!r.diverged && !r.ended && r.in_call > 0) {
            // Ended inside a call, or hung in it: that call diverges.
            r.diverged = true;
            // The last call begun is taken as the one that ended the child. It is already in
            // r.compared, since progress is counted before a call runs.
            r.at = r.in_call;
            r.differences.push_back(exit.timed_out
                                        ? "no return within the time limit (killed)"
                                        : "ended: " + exit.describe() + " during the call");
            // No "at" line came, so the call's text is looked up in the capture; record() needs it
            // for the export's name.
            describe_call(r.at, at_text, r.differences);
        } else if (!r.diverged && !r.ended) {
            r.diverged = true;
            // The child died before its first call, perhaps while setting up state, so the place
            // it was to start from stands in for the call.
            r.at = first_;
            r.differences.push_back(exit.timed_out ? "no sign within the time limit (killed)"
                                                   : "ended: " + exit.describe());
            at_text = "-";
            std::printf("divergence before call %llu:\n  %s\n",
                        static_cast<unsigned long long>(r.at), r.differences.back().c_str());
        }
        if (r.diverged) {
            // Comes last because only now are the call text and the differences settled for all
            // three kinds of divergence.
            record(r, at_text);
            std::fflush(stdout);
        }
        return r;
    }

    // A call the child did not return from, as the capture has it.
    void describe_call(uint64_t seq, std::string& text, const std::vector<std::string>& lines) {
        int thread = 0;
        // Stays as the text, with thread 0, when the capture cannot be parsed or holds no such
        // call; the divergence is printed all the same.
        text = "#" + std::to_string(seq);
        bool unreturned = false;
        try {
            const Capture cap = read_capture(file_);
            for (const Call& c : cap.calls) {
                if (c.sequence != seq) continue;
                text = replay_call_text(c);
                thread = thread_number(cap, c.thread);
                // A call without a return in the capture means the recorded process ended inside
                // it too, which the note below tells the reader.
                unreturned = !c.returned;
            }
        } catch (const CaptureError&) {
        }
        std::printf("divergence at call %llu, thread %d: %s\n",
                    static_cast<unsigned long long>(seq), thread, text.c_str());
        for (const std::string& l : lines) std::printf("  %s\n", l.c_str());
        if (unreturned) std::printf("  as in the capture, which ends inside this call\n");
    }

    void record(const Run& r, const std::string& call_text) {
        const std::string key_export = export_of(call_text);
        // The first difference alone decides the group, so a call with several differences is
        // counted once. "?" covers a divergence reported without any.
        const std::string field = r.differences.empty() ? "?" : field_of(r.differences.front());
        Group& g = groups_[{key_export, field}];
        // The count before the increment is 0 only for a new group, which the map has just
        // created; later divergences of the group are counted and write no reproducer.
        if (g.calls++ == 0) {
            g.first = r.at;
            if (!o_.reproducer.empty()) reproducer(r, key_export, field);
        }
    }

    // One reproducer per group, of its first call.
    void reproducer(const Run& r, const std::string& name, const std::string& field) {
        // A copy, so that the changes for this one file leave the options of the run alone.
        ReplayOptions ro = o_;
        ro.capture = file_;
        // The range is opened to the whole file, because the capture is read whole below and the
        // call is pointed out by its index in it, not by its sequence number.
        ro.first = 0;
        ro.last = UINT64_MAX;
        // The option names a directory here. Export "foo" and field "out.x" give "foo.out-x.c" in
        // it.
        ro.reproducer = o_.reproducer + "/" + file_word(name) + "." + file_word(field) + ".c";
#if defined(_WIN32)
        CreateDirectoryW(wide_from_utf8(o_.reproducer).c_str(), nullptr);
#else
        // The directory may already be there, from an earlier group for instance, so the result is
        // not looked at.
        mkdir(o_.reproducer.c_str(), 0777);
#endif
        try {
            const Capture cap = read_capture(file_);
            ReplayOutcome out;
            for (std::size_t i = 0; i < cap.calls.size(); ++i) {
                if (cap.calls[i].sequence == r.at) out.divergent = static_cast<long>(i);
            }
            // No call in the file has that number, as can happen when the child ended before its
            // first call; there is nothing to reproduce then.
            if (out.divergent < 0) return;
            out.differences = r.differences;
            std::string why;
            const std::string note = write_replay_reproducer(ro, cap, out, why);
            // An empty note means the file was not written. The status is kept for summary()
            // instead of ending the run, so the remaining calls are still compared.
            if (note.empty())
                write_failed_ = write_failed(why);
            else
                std::printf("%s\n", note.c_str());
        } catch (const CaptureError& e) {
            std::printf("reproducer: not written (%s)\n", e.what());
        }
    }

    int cannot(const Run& r) {
        if (!r.bad.empty()) {
            std::printf("d5813-conform: cannot replay %s: %s\n", file_.c_str(), r.bad.c_str());
        } else {
            std::printf("d5813-conform: cannot load %s: %s\n", o_.library.c_str(), r.error.c_str());
        }
        return kCannotLoad;
    }

    // Prints the totals and chooses the exit status: 0 when every call agreed, 1 after a
    // divergence, kComparedNothing when no call was compared. A reproducer that could not be
    // written overrides each of these.
    int summary() {
        if (!output_.empty()) {
            std::printf("the library wrote to standard output and error:\n%s%s", output_.c_str(),
                        output_.back() == '\n' ? "" : "\n");
        }
        const std::string torn = torn_.empty() ? "" : "; " + torn_;
        const std::string end =
            !o_.follow ? ""
            : session_ ? "; the session ended (" + std::to_string(session_calls_) + " calls)"
                       : "; the writer is gone";
        // Comparing nothing must not look like success, for example when the range holds no call
        // of the capture.
        if (!diverged_ && compared_ == 0) {
            std::printf(
                "replayed 0 calls, %llu skipped: no call was compared, which is no pass%s%s\n",
                static_cast<unsigned long long>(skipped_), end.c_str(), torn.c_str());
            return write_failed_ ? write_failed_ : kComparedNothing;
        }
        if (!diverged_) {
            std::printf("replayed %llu call%s, %llu skipped: every call agrees%s%s\n",
                        static_cast<unsigned long long>(compared_), compared_ == 1 ? "" : "s",
                        static_cast<unsigned long long>(skipped_), end.c_str(), torn.c_str());
            return write_failed_;
        }
        std::printf("replayed %llu call%s, %llu skipped: %llu diverged, in %zu group%s%s%s\n",
                    static_cast<unsigned long long>(compared_), compared_ == 1 ? "" : "s",
                    static_cast<unsigned long long>(skipped_),
                    static_cast<unsigned long long>(divergences_), groups_.size(),
                    groups_.size() == 1 ? "" : "s", end.c_str(), torn.c_str());
        // Listed in the map's order, by export and then field, not in the order the divergences
        // came.
        for (const auto& [key, g] : groups_) {
            std::printf("  %s, %s: %llu call%s, first call %llu\n", key.first.c_str(),
                        key.second.c_str(), static_cast<unsigned long long>(g.calls),
                        g.calls == 1 ? "" : "s", static_cast<unsigned long long>(g.first));
        }
        return write_failed_ ? write_failed_ : 1;
    }

    const ReplayOptions& o_;
    // The segment being replayed; o_.capture stays the first file, from which the segment names
    // are derived.
    std::string file_;
    uint64_t first_;
    uint64_t compared_ = 0, skipped_ = 0, divergences_ = 0, session_calls_ = 0;
    // diverged_ holds for the whole run and sets the exit status; segment_diverged_ covers the
    // current segment and only decides whether its file is kept.
    bool diverged_ = false, session_ = false, segment_diverged_ = false;
    std::string torn_, output_;
    std::map<std::pair<std::string, std::string>, Group> groups_;
    int write_failed_ = 0;
};

}  // namespace

int run_follow(const ReplayOptions& o) {
    // Checked before any child starts, since writing the reproducer over an input would destroy
    // it. The loop goes over addresses so that the message can tell which of the two it was.
    for (const std::string* input : {&o.capture, &o.library}) {
        if (o.reproducer.empty() || !same_file(o.reproducer, *input)) continue;
        std::fprintf(stderr, "d5813-conform: --reproducer %s is the %s %s: write it elsewhere\n",
                     o.reproducer.c_str(), input == &o.capture ? "capture" : "library",
                     input->c_str());
        return 2;
    }
    FollowRun run(o);
    return run.run();
}

}  // namespace d5813_conform
