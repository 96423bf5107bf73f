// The replay's child: loads the library, rebuilds the captured memory and
// runs the calls in sequence order, reporting on its channel the call it
// is in ("call I", I the call's place in the capture), the differences of
// the first call that diverges ("diff I TEXT"), notes, and "end N" when it
// ran N calls without a divergence.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "catalogue/catalogue.h"
#include "catalogue/stack_call.h"
#include "process/child_process.h"
#include "replay/load.h"
#include "replay/memory.h"
#include "replay/replay.h"
#include "replay/stepper.h"
#include "replay/text.h"
#include "rows.h"
#include "sides.h"
#include "value_text.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <atomic>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace d5813_conform {
namespace {

using namespace d5813_capture;
using d5813_test::Guard;
using d5813_test::GuardedBlock;

constexpr std::size_t kMaxLines = 12;

// A caller array of one call, in this process.
struct HostArray {
    const ArrayIn* in = nullptr;
    std::shared_ptr<GuardedBlock> block;  // shared by arrays that overlap in the host
    unsigned char* view = nullptr;        // the first element recorded
    uintptr_t element0 = 0;
    std::size_t element_bytes = 0;
    std::vector<Ref> refs;  // kArrayPointers: what each element holds, as the capture names it
};

#if defined(_WIN32)
// The threads started in this process and not ended, beside the first:
// the loader calls the program's TLS callbacks, as every module's, as each
// thread starts and ends, so counting costs nothing a call.
std::atomic<long> g_more_threads{0};

void NTAPI count_threads(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) g_more_threads.fetch_add(1);
    if (reason == DLL_THREAD_DETACH) g_more_threads.fetch_sub(1);
}
#endif

// Whether this process runs one thread (as far as can be told cheaply: on
// Linux and Windows; elsewhere never said).
bool single_threaded() {
#if defined(__linux__)
    // The links of /proc/self/task: 2 and one a thread.
    static const int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    return fd >= 0 && fstat(fd, &st) == 0 && st.st_nlink == 3;
#elif defined(_WIN32)
    return g_more_threads.load() == 0;
#else
    return false;
#endif
}

// The caller arrays' allocations, kept from call to call: an allocation of
// its own against an inaccessible page costs a mapping and its page faults
// a call. While a call that does not use it runs, a block is inaccessible,
// as one unmapped is, so a library that writes through an array it kept
// still faults.
class BlockPool {
public:
    std::shared_ptr<GuardedBlock> take(std::size_t bytes) {
        std::vector<std::shared_ptr<GuardedBlock>>& resting = resting_[bytes];
        std::vector<std::shared_ptr<GuardedBlock>>& free = free_[bytes];
        std::shared_ptr<GuardedBlock> b;
        if (!resting.empty()) {
            b = std::move(resting.back());
            resting.pop_back();
        } else if (!free.empty()) {
            b = std::move(free.back());
            free.pop_back();
            access(*b, true);
        } else {
            return std::make_shared<GuardedBlock>(bytes, Guard::after);
        }
        std::memset(b->data(), 0, bytes);
        return b;
    }
    // With no thread but this one, nothing runs between two calls but the
    // replay: the blocks the call gives back may stay accessible until the
    // next call takes them (no mapping change a call), and those it does
    // not take are made inaccessible before the library runs.
    void defer(bool alone) { defer_ = alone; }
    void settle() {
        for (auto& [bytes, resting] : resting_) {
            for (std::shared_ptr<GuardedBlock>& b : resting) {
                access(*b, false);
                free_[bytes].push_back(std::move(b));
            }
            resting.clear();
        }
    }
    // Gives the call's blocks back when it ends.
    class Lease {
    public:
        Lease(BlockPool& pool, std::vector<HostArray>& arrays) : pool_(pool), arrays_(arrays) {}
        ~Lease() {
            for (HostArray& a : arrays_) {
                if (a.block && a.block.use_count() == 1) pool_.give(std::move(a.block));
                a.block.reset();
            }
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

    private:
        BlockPool& pool_;
        std::vector<HostArray>& arrays_;
    };

private:
    static constexpr std::size_t kKept = 8;  // of each size
    void give(std::shared_ptr<GuardedBlock> b) {
        std::vector<std::shared_ptr<GuardedBlock>>& free = free_[b->size()];
        std::vector<std::shared_ptr<GuardedBlock>>& resting = resting_[b->size()];
        if (free.size() + resting.size() >= kKept) return;
        if (defer_) {
            resting.push_back(std::move(b));
            return;
        }
        access(*b, false);
        free.push_back(std::move(b));
    }
    // The block's pages: from the start of the first (its data ends at the
    // guard page).
    static void access(GuardedBlock& b, bool accessible) {
        static const std::size_t page = d5813_test::page_size();
        auto* data = static_cast<unsigned char*>(b.data());
        unsigned char* first = data - reinterpret_cast<uintptr_t>(data) % page;
        d5813_test::set_page_access(first, static_cast<std::size_t>(data + b.size() - first),
                                    accessible);
    }
    std::map<std::size_t, std::vector<std::shared_ptr<GuardedBlock>>> free_;
    std::map<std::size_t, std::vector<std::shared_ptr<GuardedBlock>>> resting_;  // accessible
    bool defer_ = false;
};

}  // namespace

#if defined(_WIN32)
// Among the callbacks the C runtime's TLS directory lists (.CRT$XLA to XLZ).
extern "C" __attribute__((section(".CRT$XLD"), used))
const PIMAGE_TLS_CALLBACK d5813_conform_count_threads = count_threads;
#endif

class Replayer {
public:
    explicit Replayer(Side& s) : side(s) {
        for (const RowInfo& row : rows())
            index_of[row.ordinal] = find_export_index(row.key.c_str());
    }

    // The number of calls run, or -1 after a divergence (reported).
    long run(const Capture& c) {
        for (const Frame& f : c.frames) {
            if (!step(c, f)) return -1;
        }
        return static_cast<long>(ran);
    }

    // One frame of the capture; false after a divergence (reported).
    bool step(const Capture& c_, const Frame& f) {
        cap_ = &c_;
        const Capture& cap = c_;
        if (f.type == kFrameImage) {
            const Image& im = cap.images[f.index];
            // An area the capture knows before any call of it hands it
            // out (the search work areas of d_SearworkCopy5813).
            if (!prologue) find_areas(im.kind);
            const std::vector<std::string> found = memory.image(im, !prologue);
            if (!found.empty()) {
                const std::size_t next = next_call(f);
                diverge(next,
                        {"before the call, " + replay_region_name(im.kind, im.index) +
                         " as the library holds it differs from the capture's image:"},
                        found);
                return false;
            }
            return true;
        }
        if (f.type == kFrameRelease) {
            memory.release(cap.releases[f.index]);
            return true;
        }
        if (f.type != kFrameCall) return true;
        const Call& c = cap.calls[f.index];
        const bool setup = (c.flags & kCallSetup) != 0;
        if (prologue && !setup) {
            // The range begins: the library's state is set; its areas
            // get the memory as the range's first call found it.
            prologue = false;
            find_areas(0);
            memory.write_all();
        }
        if (c.flags & (kCallNoLibrary | kCallUnresolved | kCallTruncated)) {
            memory.write(c.host);
            memory.write(c.library);
            ++skipped;
            if (skipped_notes++ < 3) {
                report_line("note " + channel_field("call " + std::to_string(c.sequence) + " (" +
                                                    replay_call_text(c) +
                                                    ") skipped: " + skip_reason(c.flags)));
            }
            return true;
        }
        if (!call(f.index, c, setup)) return false;
        if (setup) {
            ++setups;
        } else {
            ++ran;
        }
        return true;
    }

    // Divergences and the call in progress by sequence number ("call SEQ",
    // "at SEQ THREAD TEXT" then "diff SEQ TEXT"), with threads numbered as
    // `thread` says: a follower's, whose capture is a window of the file.
    std::function<int(uint32_t)> thread;
    // With thread: said of each call compared in place of its line.
    std::function<void(uint64_t)> on_call;

    uint64_t ran = 0, skipped = 0, setups = 0;

private:
    static std::string skip_reason(uint8_t flags) {
        if (flags & kCallNoLibrary) return "no real library ran it in the captured process";
        if (flags & kCallUnresolved) return "the captured process's library lacks the export";
        return "a caller array was recorded only in part";
    }

    std::size_t next_call(const Frame& from) const {
        const Capture& cap = *cap_;
        for (const Frame* f = &from; f != cap.frames.data() + cap.frames.size(); ++f) {
            if (f->type == kFrameCall) return f->index;
        }
        return cap.calls.size();
    }

    void diverge(std::size_t index, const std::vector<std::string>& head,
                 const std::vector<std::string>& lines) {
        std::string at = std::to_string(index);
        if (thread) {
            const Capture& cap = *cap_;
            if (index < cap.calls.size()) {
                const Call& c = cap.calls[index];
                at = std::to_string(c.sequence);
                report_line("at " + at + " " + std::to_string(thread(c.thread)) + " " +
                            channel_field(replay_call_text(c)));
            } else {
                at = "0";
                report_line("at 0 0 -");
            }
        }
        for (const std::string& l : head) report_line("diff " + at + " " + channel_field(l));
        for (const std::string& l : lines) report_line("diff " + at + " " + channel_field(l));
    }

    // Library areas the capture has images of before a call of the range
    // hands them out (a trimmed capture's, or areas a call names by
    // number): the exports that hand them out give them. The others are
    // found as the capture's calls hand them out. `only`: one kind, or 0
    // for every kind the model holds.
    void find_areas(uint8_t only) {
        const uint8_t kinds[] = {kRegionMix, kRegionGraph, kRegionMatrix, kRegionSearch};
        for (std::size_t k = 0; k < std::size(kinds); ++k) {
            if (only != 0 && kinds[k] != only) continue;
            if (memory.area_known(kinds[k]) || (only == 0 && !memory.holds(kinds[k]))) continue;
            const int fn = find_export_index(kAreas[k].key);
            if (fn < 0 || !exports()[static_cast<std::size_t>(fn)].present(side.api)) continue;
            if (unsigned char* at = handed_out(side, fn))
                memory.set_area(kinds[k], reinterpret_cast<uintptr_t>(at));
        }
    }

    bool call(std::size_t index, const Call& c, bool setup) {
        const RowInfo& row = *row_of(c.ordinal);
        const int fn = index_of.count(c.ordinal) ? index_of[c.ordinal] : -1;
        memory.write(c.host);
        if (fn < 0 || !exports()[static_cast<std::size_t>(fn)].present(side.api)) {
            diverge(index, {"the library does not export " + row.export_name}, {});
            return false;
        }
        const Export& e = exports()[static_cast<std::size_t>(fn)];
        blocks.defer(false);
        std::array<Arg, kMaxParams> args{};
        std::vector<HostArray> arrays(c.arguments.size());
        const BlockPool::Lease lease(blocks, arrays);
        for (std::size_t i = 0; i < c.arguments.size() && i < args.size(); ++i) {
            const Value& v = c.arguments[i];
            if (v.kind != kValuePointer) {
                args[i] = {kRaw, v.bits};
                continue;
            }
            const ArrayIn* in = nullptr;
            for (const ArrayIn& a : c.in) {
                if (a.argument == i) in = &a;
            }
            uintptr_t p = memory.address(v.ref);
            if (in && v.ref.kind == kRegionHost) p = build_array(c, i, *in, arrays);
            args[i] = {kRaw, static_cast<uint64_t>(p)};
        }
        if (!thread)
            report_line("call " + std::to_string(index));
        else if (!setup && on_call)
            on_call(c.sequence);
        else if (!setup)
            report_line("call " + std::to_string(c.sequence));
        // The memory as the previous call left it: what changed since was
        // changed outside any call.
        std::vector<std::string> found;
        // Nothing can have changed since the previous call left the memory
        // as the model has it, when no thread of the library was left to
        // change it: that comparison again would cost a call's time.
        const bool quiet = quiet_since_;
        quiet_since_ = false;
        if (!setup && !quiet) found = memory.changed_between(c.sequence, kMaxLines);
        if (!found.empty()) return report(index, found);
        blocks.settle();
        const Obs got = e.call(side, args.data());
        const std::string stack = take_stack_fault();
        if (!stack.empty()) found.push_back("the stack: " + stack);
        const std::string fp = take_fp_fault();
        if (!fp.empty()) found.push_back(kFpFault + fp);
        recorded_fp_fault(c, row.export_name, found);
        for (std::string& line : memory.guard_faults()) found.push_back(std::move(line));
        if (setup) return report(index, found);
        if (!c.returned) return report(index, returned_here());
        compare_result(c, row, got, found);
        for (const ArrayOut& out : c.out) {
            if (out.argument < arrays.size() && arrays[out.argument].in)
                compare_array(out, row, arrays[out.argument], found);
        }
        for (std::size_t i = 0; i < arrays.size(); ++i) {
            if (!arrays[i].in) continue;
            bool listed = false;
            for (const ArrayOut& out : c.out) listed = listed || out.argument == i;
            if (!listed)
                compare_array(ArrayOut{static_cast<uint8_t>(i), arrays[i].in->kind, {}, {}}, row,
                              arrays[i], found);
        }
        memory.write_model(c.library);
        std::vector<std::string> differs = memory.compare(kMaxLines);
        if (!differs.empty()) {
            std::vector<std::string> outside = memory.changed_after(c.sequence, kMaxLines);
            if (!outside.empty()) differs = std::move(outside);
        }
        const bool alone = single_threaded();
        quiet_since_ = differs.empty() && found.empty() && alone;
        blocks.defer(alone);
        for (std::string& line : differs) found.push_back(std::move(line));
        return report(index, found);
    }

    // The capture's last call, which the captured host never returned from,
    // returned here.
    static std::vector<std::string> returned_here() {
        return {"returned here; the captured host ended inside this call"};
    }

    bool report(std::size_t index, const std::vector<std::string>& found) {
        if (found.empty()) return true;
        std::vector<std::string> lines = found;
        if (lines.size() > kMaxLines) lines.resize(kMaxLines);
        diverge(index, {}, lines);
        return false;
    }

    // Where the host had a plain array: [start, end) in the captured process.
    static bool extent(const Call& c, std::size_t i, const ArrayIn& in, uint64_t& start,
                       uint64_t& end) {
        if (in.kind != kArrayBytes || c.arguments[i].ref.kind != kRegionHost) return false;
        const uint64_t raw = c.arguments[i].ref.raw;
        const uint64_t skip = uint64_t{in.first} * in.element_bytes;
        if (raw > UINT64_MAX - skip || raw + skip > UINT64_MAX - in.bytes.size()) return false;
        start = raw + skip;
        end = start + in.bytes.size();
        return true;
    }

    // Argument i's array. Plain arrays that overlapped in the host share one
    // allocation here too, laid out as they were there, so that what the
    // library writes through one shows through the other.
    uintptr_t build_array(const Call& c, std::size_t i, const ArrayIn& in,
                          std::vector<HostArray>& arrays) {
        HostArray& a = arrays[i];
        a.in = &in;
        a.element_bytes = in.kind == kArrayPointers ? sizeof(void*) : in.element_bytes;
        const std::size_t bytes = std::size_t{in.elements} * a.element_bytes;
        uint64_t start = 0, end = 0;
        if (extent(c, i, in, start, end)) {
            // The union of the arrays that overlap this one, and the one of
            // them already built, if any.
            uint64_t lo = start, hi = end;
            for (bool grew = true; grew;) {
                grew = false;
                for (const ArrayIn& other : c.in) {
                    uint64_t s0, e0;
                    if (other.argument >= c.arguments.size() ||
                        !extent(c, other.argument, other, s0, e0) || s0 >= hi || e0 <= lo)
                        continue;
                    if (s0 < lo || e0 > hi) grew = true;
                    lo = std::min(lo, s0);
                    hi = std::max(hi, e0);
                }
            }
            std::shared_ptr<GuardedBlock> block;
            uint64_t block_start = lo;
            for (const HostArray& built : arrays) {
                uint64_t s0, e0;
                if (!built.block || built.in->kind != kArrayBytes ||
                    !extent(c, built.in->argument, *built.in, s0, e0) || s0 >= hi || e0 <= lo)
                    continue;
                block = built.block;
                block_start = s0 - static_cast<uint64_t>(built.view - static_cast<unsigned char*>(
                                                                          built.block->data()));
            }
            if (!block) {
                block = blocks.take(hi > lo ? hi - lo : 1);
                for (const ArrayIn& other : c.in) {
                    uint64_t s0, e0;
                    if (other.argument >= c.arguments.size() || other.bytes.empty() ||
                        !extent(c, other.argument, other, s0, e0) || s0 >= hi || e0 <= lo)
                        continue;
                    std::memcpy(static_cast<unsigned char*>(block->data()) + (s0 - lo),
                                other.bytes.data(), other.bytes.size());
                }
            }
            a.block = block;
            a.view = static_cast<unsigned char*>(block->data()) + (start - block_start);
        } else {
            a.block = blocks.take(bytes ? bytes : 1);
            a.view = static_cast<unsigned char*>(a.block->data());
            if (in.kind == kArrayPointers) {
                a.refs = in.refs;
                for (std::size_t e = 0; e < in.refs.size() && e < in.elements; ++e) {
                    const uintptr_t p = memory.address(in.refs[e]);
                    std::memcpy(a.view + e * sizeof p, &p, sizeof p);
                }
            } else if (!in.bytes.empty()) {
                std::memcpy(a.view, in.bytes.data(), std::min(bytes, in.bytes.size()));
            }
        }
        // Element 0 lies before the elements recorded when the first is above 0.
        a.element0 = reinterpret_cast<uintptr_t>(a.view) - uintptr_t{in.first} * a.element_bytes;
        return a.element0;
    }

    void compare_result(const Call& c, const RowInfo& row, const Obs& got,
                        std::vector<std::string>& found) {
        const Value& want = c.result;
        Value here;
        here.kind = want.kind;
        bool same = true;
        switch (want.kind) {
            case kValueInt:
                // A 16-bit result by its width: the high half of the
                // register is not the library's.
                here.bits = static_cast<uint32_t>(got.v);
                same = row.result == "i16"
                           ? static_cast<uint16_t>(here.bits) == static_cast<uint16_t>(want.bits)
                           : static_cast<uint32_t>(here.bits) == static_cast<uint32_t>(want.bits);
                if (row.result == "i16") {
                    here.bits = static_cast<uint32_t>(static_cast<int32_t>(
                        static_cast<int16_t>(static_cast<uint16_t>(here.bits))));
                }
                break;
            case kValueReal:
                here.bits = got.v;
                same = got.kind == 2 && got.v == want.bits;
                break;
            case kValuePointer: {
                const uintptr_t p = got.region == kNull ? 0 : static_cast<uintptr_t>(got.v);
                std::vector<std::string> area;
                memory.learn(want.ref, p, true, area);
                here.ref = memory.ref_of(p);
                same = here.ref == want.ref;
                for (std::string& l : area) found.push_back("as handed out, " + l);
                break;
            }
            default: return;
        }
        if (!same) {
            const std::string type = row.result == "i16" ? "i16" : "";
            const Value shown =
                row.result == "i16"
                    ? Value{kValueInt, static_cast<uint32_t>(static_cast<int16_t>(want.bits)), {}}
                    : want;
            found.push_back("result: " + replay_value_text(shown, type) + " in the capture, " +
                            replay_value_text(here, type) + " here");
        }
    }

    void compare_array(const ArrayOut& out, const RowInfo& row, HostArray& a,
                       std::vector<std::string>& found) {
        const ArrayIn& in = *a.in;
        const std::string name =
            out.argument < row.arguments.size() ? row.arguments[out.argument].name : "?";
        const std::string type =
            out.argument < row.arguments.size() ? row.arguments[out.argument].type : "";
        unsigned char* base = a.view;
        if (in.kind == kArrayPointers) {
            std::vector<Ref> want = in.refs;
            for (const auto& [element, ref] : out.changed) {
                if (element >= in.first && element - in.first < want.size())
                    want[element - in.first] = ref;
            }
            for (std::size_t e = 0; e < want.size() && found.size() < kMaxLines; ++e) {
                uintptr_t p;
                std::memcpy(&p, base + e * sizeof p, sizeof p);
                std::vector<std::string> area;
                memory.learn(want[e], p, true, area);
                for (std::string& l : area) found.push_back("as handed out, " + l);
                const Ref here = memory.ref_of(p);
                if (!(here == want[e])) {
                    found.push_back(name + "[" + std::to_string(in.first + e) +
                                    "]: " + d5813_capture::ref_text(want[e]) + " in the capture, " +
                                    d5813_capture::ref_text(here) + " here");
                }
            }
            return;
        }
        Bytes want = in.bytes;
        const uint64_t origin = uint64_t{in.first} * in.element_bytes;
        for (const auto& [offset, bytes] : out.runs) {
            if (offset < origin) continue;
            const uint64_t at = offset - origin;
            if (bytes.empty() || at > want.size() || bytes.size() > want.size() - at) continue;
            std::memcpy(want.data() + at, bytes.data(), bytes.size());
        }
        const std::size_t size = a.element_bytes ? a.element_bytes : 1;
        for (std::size_t e = 0; e * size < want.size() && found.size() < kMaxLines; ++e) {
            const std::size_t n = std::min(size, want.size() - e * size);
            if (std::memcmp(want.data() + e * size, base + e * size, n) == 0) continue;
            found.push_back(name + "[" + std::to_string(in.first + e) +
                            "]: " + element_text(type, want.data() + e * size, n, format_real) +
                            " in the capture, " +
                            element_text(type, base + e * size, n, format_real) + " here");
        }
    }

    const Capture* cap_ = nullptr;
    Side& side;
    ReplayMemory memory;
    BlockPool blocks;
    bool quiet_since_ = false;  // the memory as the model has it, and no thread to change it
    std::map<int, int> index_of;
    bool prologue = true;
    std::size_t skipped_notes = 0;
};

ReplayStepper::ReplayStepper(Side& side, std::function<int(uint32_t)> thread,
                             std::function<void(uint64_t)> on_call)
    : impl_(std::make_unique<Replayer>(side)) {
    impl_->thread = std::move(thread);
    impl_->on_call = std::move(on_call);
}
ReplayStepper::~ReplayStepper() = default;
bool ReplayStepper::step(const Capture& cap, const Frame& frame) { return impl_->step(cap, frame); }
uint64_t ReplayStepper::ran() const { return impl_->ran; }
uint64_t ReplayStepper::skipped() const { return impl_->skipped; }
uint64_t ReplayStepper::setups() const { return impl_->setups; }

int run_replay_child(const ReplayOptions& o) {
    quiet_faults();
    ReplayCapture loaded;
    std::string error;
    if (!load_replay_capture(o, loaded, error)) {
        report_line("bad-capture " + channel_field(error));
        return kCannotLoad;
    }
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
    report_line("loaded");
    Replayer replayer(side);
    const long ran = replayer.run(loaded.capture);
    std::fflush(stdout);
    std::fflush(stderr);
    if (ran < 0) return 1;
    report_line("end " + std::to_string(ran) + " " + std::to_string(replayer.skipped) + " " +
                std::to_string(replayer.setups));
    return 0;
}

}  // namespace d5813_conform
