// The follower's child: reads a capture while the capture library writes
// it, and hands each call to the replay once the call is whole (its return
// frame written; in format 1 its one frame). It ends at the session's end
// frame, at the frame that names the next segment, or when the writer is
// gone and the file no longer grows.
#include "replay/follow.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include "catalogue/catalogue.h"
#include "process/child_process.h"
#include "replay/load.h"
#include "replay/stepper.h"
#include "sides.h"

#if defined(_WIN32)
#include <windows.h>

#include "catalogue/wide_text.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace d5813_conform {
namespace {

using namespace d5813_capture;
using Clock = std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr auto kKeepAlive = std::chrono::seconds(1);

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

enum class Writer { alive, gone, unknown };

// The capture's process, by the id its header gives: only a process of
// this system can be looked for.
Writer writer_state(const Header& h) {
#if defined(_WIN32)
    if (h.os != 1) return Writer::unknown;
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, h.process_id);
    if (!p) return GetLastError() == ERROR_ACCESS_DENIED ? Writer::alive : Writer::gone;
    const DWORD w = WaitForSingleObject(p, 0);
    CloseHandle(p);
    return w == WAIT_TIMEOUT ? Writer::alive : Writer::gone;
#else
    if (h.os != 2 || h.process_id == 0) return Writer::unknown;
    const auto pid = static_cast<pid_t>(h.process_id);
    if (kill(pid, 0) != 0 && errno != EPERM) return Writer::gone;
    // A process that ended and is not yet reaped writes nothing more.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%u/stat", static_cast<unsigned>(h.process_id));
    if (std::FILE* f = std::fopen(path, "r")) {
        char text[512];
        const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        text[n] = '\0';
        const char* close = std::strrchr(text, ')');
        if (close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X')) return Writer::gone;
    }
    return Writer::alive;
#endif
}

// A file read as it grows, with the system's own reads: no stream buffer
// that remembers an end of file.
class Tail {
public:
    ~Tail() {
#if defined(_WIN32)
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
#else
        if (fd_ >= 0) close(fd_);
#endif
    }
    bool open(const std::string& path) {
#if defined(_WIN32)
        h_ = CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return h_ != INVALID_HANDLE_VALUE;
#else
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        return fd_ >= 0;
#endif
    }
    bool is_open() const {
#if defined(_WIN32)
        return h_ != INVALID_HANDLE_VALUE;
#else
        return fd_ >= 0;
#endif
    }
    // What the file holds past what was read; 0 at its end.
    std::size_t read(uint8_t* to, std::size_t n) {
#if defined(_WIN32)
        DWORD got = 0;
        if (!ReadFile(h_, to, static_cast<DWORD>(n), &got, nullptr)) return 0;
        return got;
#else
        for (;;) {
            const ssize_t got = ::read(fd_, to, n);
            if (got < 0 && errno == EINTR) continue;
            return got > 0 ? static_cast<std::size_t>(got) : 0;
        }
#endif
    }

private:
#if defined(_WIN32)
    HANDLE h_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
};

class Follower {
public:
    Follower(const ReplayOptions& o, Side& side, FollowProgress* progress)
        : o_(o),
          stepper_(
              side, [this](uint32_t t) { return thread_number(t); },
              progress ? std::function<void(uint64_t)>([progress](uint64_t seq) {
                  progress->sequence = seq;
                  progress->compared = progress->compared + 1;
                  progress->calls = progress->calls + 1;
              })
                       : nullptr) {
        seeking_ = o.first > 1;
    }

    int run() {
        auto last_growth = Clock::now(), last_line = Clock::now();
        bool gone_once = false;
        while (!file_.open(o_.capture)) {
            if (!o_.follow) return bad("cannot be read");
            keep_alive(last_line);
            std::this_thread::sleep_for(kPoll);
        }
        for (;;) {
            const std::size_t got = read_more();
            if (!frames()) return 1;
            if (done_) break;
            if (got > 0) {
                last_growth = Clock::now();
                gone_once = false;
                continue;
            }
            if (!o_.follow) break;
            const Writer w = header_ ? writer_state(cap_.header) : Writer::unknown;
            // Gone: one more look, for what it wrote last.
            if (w == Writer::gone && gone_once) break;
            gone_once = w == Writer::gone;
            if (w == Writer::unknown && since(last_growth) > o_.idle) break;
            keep_alive(last_line);
            std::this_thread::sleep_for(kPoll);
        }
        if (!done_ && !finish()) return 1;
        report_line("end " + std::to_string(stepper_.ran()) + " " +
                    std::to_string(stepper_.skipped()) + " " + std::to_string(stepper_.setups()));
        return 0;
    }

private:
    static void keep_alive(Clock::time_point& last) {
        if (since(last) < std::chrono::duration<double>(kKeepAlive).count()) return;
        report_line("wait");
        last = Clock::now();
    }

    int bad(const std::string& why) {
        report_line("bad-capture " + channel_field(why));
        return kCannotLoad;
    }

    int thread_number(uint32_t thread) {
        return threads_.emplace(thread, static_cast<int>(threads_.size()) + 1).first->second;
    }

    std::size_t read_more() {
        // Bytes before the frame being read are done with.
        // (A call waiting for its return frame stays.)
        const std::size_t done = held_ == kNone ? at_ : held_;
        if (done > (1u << 20) && !seeking_) {
            buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(done));
            base_ += done;
            at_ -= done;
            if (held_ != kNone) held_ -= done;
        }
        std::size_t total = 0;
        for (;;) {
            const std::size_t was = buf_.size();
            buf_.resize(was + (1 << 16));
            const std::size_t n = file_.read(buf_.data() + was, 1 << 16);
            buf_.resize(was + n);
            total += n;
            if (n == 0 || total >= (16u << 20)) break;
        }
        return total;
    }

    // The whole frames read; false after a divergence or damage (reported).
    bool frames() {
        if (!magic_) {
            if (buf_.size() < sizeof kMagic) return true;
            if (std::memcmp(buf_.data(), kMagic, sizeof kMagic) != 0) {
                bad("not a capture file (no D5813CAP at its start)");
                return false;
            }
            magic_ = true;
            at_ = sizeof kMagic;
        }
        while (!done_ && buf_.size() - at_ >= kFrameOverhead) {
            const uint32_t body = static_cast<uint32_t>(load_le(buf_.data() + at_, 4));
            if (body == 0 || body > kMaxBodyBytes) return true;  // torn, at the end
            if (buf_.size() - at_ - kFrameOverhead < body) return true;
            const uint8_t* p = buf_.data() + at_ + 4;
            // A frame being written: looked at again.
            if (crc32_update(0, p, body) != static_cast<uint32_t>(load_le(p + body, 4)))
                return true;
            if (!frame(at_, body)) return false;
            at_ += body + kFrameOverhead;
        }
        return true;
    }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    bool frame(std::size_t at, uint32_t body) {
        const uint8_t* p = buf_.data() + at + 4;
        if (p[0] == kFrameEnd || p[0] == kFrameNextSegment) {
            if (held_ != kNone) return damaged("a frame before the return of a call");
            if (!step_all()) return false;
            if (p[0] == kFrameEnd) {
                if (body != 9) return damaged("an end frame of " + std::to_string(body) + " bytes");
                report_line("session " + std::to_string(load_le(p + 1, 8)));
            } else {
                if (body < 6) return damaged("a segment frame without a name");
                report_line("next " + std::to_string(load_le(p + 1, 4)) + " " +
                            channel_field(std::string(p + 5, p + body)));
            }
            done_ = true;
            return true;
        }
        // A call waits for its return frame.
        if (p[0] == kFrameCall && header_ && cap_.header.version != kFormatVersionWhole &&
            held_ == kNone) {
            held_ = at;
            return true;
        }
        if (held_ != kNone) {
            const std::size_t call = held_;
            held_ = kNone;
            if (!feed(call)) return false;
        }
        if (!feed(at)) return false;
        if (p[0] == kFrameReturn || p[0] == kFrameCall) return call_whole();
        return true;
    }

    bool feed(std::size_t at) {
        const uint32_t body = static_cast<uint32_t>(load_le(buf_.data() + at, 4));
        try {
            parser_.add(cap_, buf_.data() + at + 4, body, base_ + at);
            if (!header_) {
                header_ = true;
                if (cap_.header.version != kFormatVersion &&
                    cap_.header.version != kFormatVersionWhole) {
                    bad("format version " + std::to_string(cap_.header.version) +
                        ", this runner reads versions " + std::to_string(kFormatVersionWhole) +
                        " and " + std::to_string(kFormatVersion));
                    return false;
                }
            }
        } catch (const CaptureError& e) {
            if (!header_) {
                bad(e.what());
                return false;
            }
            return damaged(std::string("a damaged frame: ") + e.what());
        }
        if (seeking_)
            kept_.insert(kept_.end(), buf_.begin() + static_cast<std::ptrdiff_t>(at),
                         buf_.begin() + static_cast<std::ptrdiff_t>(at + body + 8));
        return true;
    }

    // Damage after the header ends the reading there, as a torn tail.
    bool damaged(const std::string& why) {
        if (!step_all()) return false;
        report_line("torn " + std::to_string(base_ + at_) + " " +
                    std::to_string(buf_.size() - at_) + " " + channel_field(why));
        done_ = true;
        return true;
    }

    bool call_whole() {
        const Call& c = cap_.calls.back();
        thread_number(c.thread);
        if (c.sequence > o_.last) {
            // Past the range: the replay ends before this call.
            cap_.calls.pop_back();
            cap_.frames.pop_back();
            if (!seeking_ && !step_all()) return false;
            done_ = true;
            return true;
        }
        std::string error;
        if (!check_calls(cap_, error)) {
            bad(error);
            return false;
        }
        if (seeking_) {
            if (c.sequence < o_.first) return true;
            return resynchronise();
        }
        return step_all();
    }

    // The calls from o_.first on, after the memory and the library's state
    // as the capture had them when that call began.
    bool resynchronise() {
        seeking_ = false;
        Capture whole = std::move(cap_);
        cap_ = Capture{};
        cap_.header = whole.header;
        whole.raw.assign(kMagic, kMagic + sizeof kMagic);
        whole.raw.insert(whole.raw.end(), kept_.begin(), kept_.end());
        kept_.clear();
        // The offsets of the frames kept, in the bytes kept.
        uint64_t offset = sizeof kMagic;
        for (Frame& f : whole.frames) {
            f.offset = offset;
            offset += f.bytes;
        }
        Capture trimmed;
        try {
            trimmed = parse_capture(trim_capture(whole, o_.first, o_.last));
        } catch (const CaptureError& e) {
            bad(e.what());
            return false;
        }
        for (const Frame& f : trimmed.frames) {
            if (!stepper_.step(trimmed, f)) return false;
        }
        return true;
    }

    bool step_all() {
        if (seeking_) return true;
        for (; stepped_ < cap_.frames.size(); ++stepped_) {
            if (!stepper_.step(cap_, cap_.frames[stepped_])) return false;
        }
        if (held_ == kNone && (cap_.calls.empty() || cap_.calls.back().returned)) {
            // Done with: the parser keeps what later frames refer to.
            cap_.frames.clear();
            cap_.calls.clear();
            cap_.images.clear();
            cap_.releases.clear();
            cap_.notes.clear();
            stepped_ = 0;
        }
        return true;
    }

    // The writer is gone: what it left unfinished.
    bool finish() {
        const std::size_t left = buf_.size() - at_;
        if (held_ != kNone && left == 0) {
            // The call the host ended inside.
            const std::size_t call = held_;
            held_ = kNone;
            if (!feed(call)) return false;
            if (seeking_) {
                const Call& c = cap_.calls.back();
                if (c.sequence >= o_.first) return call_whole();
            }
            thread_number(cap_.calls.back().thread);
            return step_all();
        }
        if (seeking_) {
            // No call from o_.first on: nothing more to compare.
            const Header h = cap_.header;
            cap_ = Capture{};
            cap_.header = h;
            seeking_ = false;
        }
        if (!step_all()) return false;
        if (left == 0 && held_ == kNone) return true;
        // A return frame cut short takes its call into the tail.
        const std::size_t from = held_ != kNone ? held_ : at_;
        const std::size_t bytes = buf_.size() - from;
        std::string why;
        if (left < kFrameOverhead) {
            why = "a frame cut short in its length";
        } else {
            const uint32_t body = static_cast<uint32_t>(load_le(buf_.data() + at_, 4));
            if (body == 0 || body > kMaxBodyBytes)
                why = "a frame length of " + std::to_string(body) + " bytes, which no frame has";
            else if (left - kFrameOverhead < body)
                why = "a frame of " + std::to_string(body + kFrameOverhead + (at_ - from)) +
                      " bytes cut short after " + std::to_string(bytes) + " of them";
            else
                why = "a frame whose checksum does not match";
        }
        if (held_ != kNone && left < kFrameOverhead)
            why = "a frame cut short after " + std::to_string(bytes) + " bytes";
        report_line("torn " + std::to_string(base_ + from) + " " + std::to_string(bytes) + " " +
                    channel_field(why));
        return true;
    }

    const ReplayOptions& o_;
    ReplayStepper stepper_;
    Tail file_;
    Bytes buf_;                 // the file from base_ on
    uint64_t base_ = 0;         // the offset of buf_[0] in the file
    std::size_t at_ = 0;        // the next frame, in buf_
    std::size_t held_ = kNone;  // a call frame waiting for its return
    bool magic_ = false, header_ = false, done_ = false, seeking_ = false;
    FrameParser parser_;
    Capture cap_;
    std::size_t stepped_ = 0;
    Bytes kept_;  // while seeking: the frames read, for the trim
    std::map<uint32_t, int> threads_;
};

}  // namespace

int run_follow_child(const ReplayOptions& o) {
    quiet_faults();
    std::string table_error;
    if (!exports(table_error)) {
        report_line("bad-capture " + channel_field("the export table: " + table_error));
        return kCannotLoad;
    }
    Side side;
    if (!side.library.open(o.library)) {
        report_line("error " + channel_field(side.library.error()));
        return kCannotLoad;
    }
    bind(side.library, side.api);
    SharedMemory memory;
    FollowProgress* progress = nullptr;
    if (!o.shared.empty() && memory.open(o.shared, sizeof(FollowProgress)))
        progress = static_cast<FollowProgress*>(memory.data());
    report_line("loaded");
    Follower follower(o, side, progress);
    const int status = follower.run();
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

}  // namespace d5813_conform
