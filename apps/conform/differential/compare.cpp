/*
 * Each step runs on the library first and on the other second, and the run stops at the first
 * disagreement in result, memory, stack or fp state. replay() drives this: it resets both sides,
 * compares them once in full, then for each step checks the records, applies the step to each side
 * and calls compare(). Shrinking runs ever shorter candidates through the same replay, so they all
 * begin from a reset. Where the run has got to is kept in process-wide state: a Progress, a step
 * counter and, when one is set, a cell shared with the parent process.
 */
#include "differential/compare.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "catalogue/stack_call.h"
#include "record_fields.h"

namespace d5813_conform {
namespace {

// Relaxed order is enough here, since the count publishes no other data. The steps of shrinking
// replays are counted too.
std::atomic<unsigned long long> g_steps{0};
// Not owned. While it is null, the functions that record progress here do nothing, so replay()
// also works without a parent watching.
SharedProgress* g_cell = nullptr;

void at_step(SharedProgress::Where where, std::size_t index, const Step& step) {
    if (!g_cell) return;
    // The step is copied only for the first side, as the other side then runs the same one. It is
    // written before `where`, so that `where` names a side only once the step and index belong to
    // it.
    if (where == SharedProgress::library) {
        std::memcpy(&g_cell->step, &step, sizeof step);
        g_cell->index = static_cast<uint32_t>(index);
    }
    g_cell->where = where;
    // Moves twice for each step, once per side, so a call stuck on either side leaves it standing
    // still.
    g_cell->calls = g_cell->calls + 1;
}

void setting_up() {
    if (!g_cell) return;
    g_cell->where = SharedProgress::setting_up;
    g_cell->calls = g_cell->calls + 1;
}

bool has_flag(const Export& e) {
    for (const Param& p : e.params) {
        if (p.role == Role::set || p.role == Role::gset) return true;
    }
    return false;
}

// A read-back call on one side: its result and the bytes it wrote into the
// caller's arrays.
struct Read {
    Obs result;
    std::vector<unsigned char> bytes;
};

// The byte arrays live until the call has returned and are joined in parameter order, so the bytes
// of two sides line up and can be compared as one block.
Read read_back(const Side& s, const Export& e) {
    std::array<Arg, kMaxParams> args{};
    std::array<std::vector<unsigned char>, kMaxParams> arrays;
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        const Param& p = e.params[i];
        if (!p.pointer()) continue;
        args[i].region = kNull;
        // Only an array of fixed size gets storage, zeroed so that bytes the call leaves alone are
        // equal on both sides. An array whose length comes from a count argument stays null,
        // because that count is passed as zero.
        if (p.element_bytes > 0 && p.count_arg < 0) {
            arrays[i].assign(p.elements * p.element_bytes, 0);
            args[i].region = kRaw;
            args[i].v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(arrays[i].data()));
        }
    }
    Read r;
    r.result = e.call(s, args.data());
    for (const auto& a : arrays) r.bytes.insert(r.bytes.end(), a.begin(), a.end());
    return r;
}

// The first record byte that differs between the sides, by field: a
// difference found before a call is none of that call's doing.
std::string records_differ(const Side& a, const Side& b) {
    // From the last record down: the first one compare() looks at after the
    // call is the last one looked at here.
    for (int r = kBuffer0 - 1; r >= kRecord0; --r) {
        const unsigned char* x = a.base[r];
        const unsigned char* y = b.base[r];
        if (!x || !y || std::memcmp(x, y, region_bytes(r)) == 0) continue;
        // Needs no bound: memcmp has just found a difference within the region.
        std::size_t i = 0;
        while (x[i] == y[i]) ++i;
        std::string field = "byte " + std::to_string(i);
        for (const d5813_capture::RecordField& f : d5813_capture::record_fields()) {
            // Finds the field that covers the byte: a field at offset 4 of 4 bytes covers bytes 4
            // to 7, so byte 5 is reported under its name. Blocks are passed over, and a byte no
            // other field covers keeps its number and gets its hex values below.
            if (i >= f.offset && i < f.offset + f.bytes &&
                f.type != d5813_capture::RecordField::kBlock) {
                const std::vector<uint8_t> xs(x, x + region_bytes(r)), ys(y, y + region_bytes(r));
                field = f.name + " (" + d5813_capture::field_value(f, xs) + " in the library, " +
                        d5813_capture::field_value(f, ys) + " in the other)";
                break;
            }
        }
        if (field.rfind("byte ", 0) == 0) {
            char text[64];
            std::snprintf(text, sizeof text, " (0x%02x in the library, 0x%02x in the other)", x[i],
                          y[i]);
            field += text;
        }
        return std::string(region_name(r)) + ", " + field;
    }
    return "";
}

}  // namespace

std::string changed_outside_calls(Side& a, Side& b, std::size_t after) {
    if (records_differ(a, b).empty()) return "";
    // The other side's records made the library's again: memory that keeps
    // changing with no call running is changed outside any call.
    for (int r = kRecord0; r < kBuffer0; ++r) {
        // This overwrites the other side's records, so a later comparison needs a reset to mean
        // anything about the calls made before.
        if (a.base[r] && b.base[r]) std::memcpy(b.base[r], a.base[r], region_bytes(r));
    }
    // Looks up to 50 times, at least a millisecond apart, and returns at the first change. A
    // change that takes longer to show is not reported.
    for (int waited = 0; waited < 50; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::string changed = records_differ(a, b);
        if (!changed.empty()) {
            return changed + " changed " +
                   (after == 0 ? std::string("between the runner's setup and call 1")
                               : "between calls " + std::to_string(after) + " and " +
                                     std::to_string(after + 1)) +
                   kOutsideCalls;
        }
    }
    return "";
}

const std::vector<int>& read_backs() {
    // Built on first use and kept, as indices in exports() and not as pointers.
    static const std::vector<int> rows = [] {
        std::vector<int> out;
        const std::vector<Export>& all = exports();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const Export& e = all[i];
            const std::string family = e.family;
            if ((family == "common" || family == "graphs") && has_flag(e) && !e.twin())
                out.push_back(static_cast<int>(i));
        }
        return out;
    }();
    return rows;
}

std::string compare(Side& a, Side& b, const Step* step, bool full) {
    auto region = [&](int r) -> std::string {
        const unsigned char* x = a.base[r];
        const unsigned char* y = b.base[r];
        // A region that neither side has counts as equal; one that only one side has is a
        // difference in itself.
        if (!x || !y) return x == y ? "" : std::string(region_name(r)) + ": handed out by one only";
        if (std::memcmp(x, y, region_bytes(r)) == 0) return "";
        std::size_t i = 0;
        while (x[i] == y[i]) ++i;
        char text[160];
        std::snprintf(text, sizeof text, "%s byte %zu: 0x%02x in the library, 0x%02x in the other",
                      region_name(r), i, x[i], y[i]);
        return text;
    };
    for (int r = kRecord0; r < kBuffer0; ++r) {
        std::string d = region(r);
        if (!d.empty()) return d;
    }
    // The areas after every call, except the big tables (the mixed event
    // table and the search work table: full comparisons only).
    for (int r = kArea0; r < kRegions; ++r) {
        if (region_bytes(r) > 4096) continue;
        std::string d = region(r);
        if (!d.empty()) return d;
    }
    if (step && step->fn >= 0) {
        const Export& e = exports()[static_cast<std::size_t>(step->fn)];
        for (std::size_t i = 0; i < e.params.size(); ++i) {
            const int r = step->args[i].region;
            // Limited to the caller's buffers: the records and small areas were compared above,
            // and null or raw arguments have no region to compare.
            if (r >= kBuffer0 && r < kCapa) {
                std::string d = region(r);
                if (!d.empty()) return d;
            }
        }
    }
    if (!full) return "";
    for (int r = kBuffer0; r < kRegions; ++r) {
        std::string d = region(r);
        if (!d.empty()) return d;
    }
    // Last, because these are real calls into both libraries, while the checks above only read
    // memory. An export that either side lacks is skipped.
    for (int fn : read_backs()) {
        const Export& e = exports()[static_cast<std::size_t>(fn)];
        if (!e.present(a.api) || !e.present(b.api)) continue;
        const Read x = read_back(a, e), y = read_back(b, e);
        if (!(x.result == y.result)) {
            return std::string(e.key) + " reads " + describe(x.result) + " in the library, " +
                   describe(y.result) + " in the other";
        }
        if (x.bytes != y.bytes) return std::string(e.key) + " reads other values into its arrays";
    }
    return "";
}

Progress& progress() {
    static Progress p;
    return p;
}

unsigned long long steps_run() { return g_steps.load(std::memory_order_relaxed); }

void share_progress(SharedProgress* cell) { g_cell = cell; }
SharedProgress* shared_progress() { return g_cell; }

std::size_t replay(Side& a, Side& b, const std::vector<Step>& steps, int full_every,
                   std::string& what) {
    Progress& at = progress();
    setting_up();
    reset(a);
    // Taken after each reset, before the other side runs, so that the text can name the side at
    // fault.
    const std::string fp_a = take_fp_fault();
    reset(b);
    const std::string fp_b = take_fp_fault();
    const std::string stack = take_stack_fault();
    if (!stack.empty()) {
        what = kStackFault + stack + " while the runner sets up";
        return 0;
    }
    if (!fp_a.empty() || !fp_b.empty()) {
        what = kFpFault + (fp_a.empty() ? fp_b + " in the other" : fp_a + " in the library") +
               " while the runner sets up";
        // Trouble in the setup returns 0, the same index as a difference at the first step. Only
        // the text in `what` tells the two apart.
        return 0;
    }
    what = compare(a, b, nullptr, true);
    if (!what.empty()) {
        what += kAfterSetup;
        return 0;
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Points into the caller's vector, so it is good only as long as that vector lives.
        at.step = &steps[i];
        at.index = i;
        g_steps.fetch_add(1, std::memory_order_relaxed);
        // The memory as the previous call left it: a change since then was
        // made outside any call (a thread of the library's, say).
        const std::string changed = records_differ(a, b);
        if (!changed.empty()) {
            // Steps are indexed from 0 but reported from 1: at i = 3, three calls have been made
            // and the text says between calls 3 and 4. Step i itself has not run on either side.
            what =
                changed + " changed " +
                (i == 0 ? std::string("between the runner's setup and call 1")
                        : "between calls " + std::to_string(i) + " and " + std::to_string(i + 1)) +
                kOutsideCalls;
            return i;
        }
        at.side = "the library";
        at_step(SharedProgress::library, i, steps[i]);
        const Obs x = apply(a, steps[i]);
        // Checked before the other side runs, so a fault is put down to the right library and the
        // step is not tried on the other.
        std::string stack = take_stack_fault();
        if (!stack.empty()) {
            what = kStackFault + stack + " in the library";
            return i;
        }
        std::string fp = take_fp_fault();
        if (!fp.empty()) {
            what = kFpFault + fp + " in the library";
            return i;
        }
        at.side = "the other";
        at_step(SharedProgress::other, i, steps[i]);
        const Obs y = apply(b, steps[i]);
        stack = take_stack_fault();
        if (!stack.empty()) {
            what = kStackFault + stack + " in the other";
            return i;
        }
        fp = take_fp_fault();
        if (!fp.empty()) {
            what = kFpFault + fp + " in the other";
            return i;
        }
        // The results come before the memory, so a step that differs in both is reported by its
        // result.
        if (!(x == y)) {
            what = "returns " + describe(x) + " in the library, " + describe(y) + " in the other";
            return i;
        }
        // With `full_every` 3 and 8 steps, the full comparison follows steps 3, 6 and 8. The last
        // step always gets one, so a difference in the big tables cannot go unseen at the end; 0
        // and 1 mean every step.
        const bool full = full_every <= 1 || (i + 1) % static_cast<std::size_t>(full_every) == 0 ||
                          i + 1 == steps.size();
        what = compare(a, b, &steps[i], full);
        if (!what.empty()) return i;
    }
    return steps.size();
}

namespace {

// Drops the half-open range [from, to): of five steps, from 1 to 3 leaves steps 0, 3 and 4.
std::vector<Step> without(const std::vector<Step>& steps, std::size_t from, std::size_t to) {
    std::vector<Step> out(steps.begin(), steps.begin() + static_cast<long>(from));
    out.insert(out.end(), steps.begin() + static_cast<long>(to), steps.end());
    return out;
}

}  // namespace

std::vector<Step> shrink_by(const Trial& trial, std::vector<Step> steps, std::string& what,
                            bool by_export, std::size_t budget, bool& exhausted) {
    std::size_t trials = 0;
    exhausted = false;
    std::string w;
    // Keeps a candidate that still diverges, up to the step that shows it.
    auto keeps = [&](std::vector<Step>& candidate) {
        // The flag is set only when a further candidate is wanted after the budget is spent, so a
        // search that needs exactly `budget` trials is not called exhausted.
        if (budget > 0 && trials == budget) {
            exhausted = true;
            return false;
        }
        ++trials;
        const std::size_t at = trial(candidate, w);
        if (at >= candidate.size()) return false;
        // The steps after the one that diverged are dropped as well, so one trial can remove more
        // than its chunk.
        candidate.resize(at + 1);
        steps = std::move(candidate);
        // Changes only with the steps, so it describes the sequence that is returned. That may be
        // another difference than the one the search began with.
        what = w;
        return true;
    };
    if (by_export) {
        // A divergence that needs many calls of some exports loses the
        // others in a few trials. The last step stays.
        std::vector<int> kinds;
        for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
            if (std::find(kinds.begin(), kinds.end(), steps[i].fn) == kinds.end())
                kinds.push_back(steps[i].fn);
        }
        for (int fn : kinds) {
            std::vector<Step> candidate;
            for (std::size_t i = 0; i < steps.size(); ++i) {
                if (steps[i].fn != fn || i + 1 == steps.size()) candidate.push_back(steps[i]);
            }
            // An earlier cut may already have removed all calls of this kind, and then there is
            // nothing to try.
            if (candidate.size() < steps.size()) keeps(candidate);
            if (exhausted) return steps;
        }
    }
    // With 9 steps the chunk is 4: if removing steps 0 to 3 still diverges, 5 remain and the next
    // try at i = 0 removes all but the last. Then chunks of 2 and 1 follow.
    for (std::size_t chunk = steps.size() / 2; chunk >= 1; chunk /= 2) {
        for (std::size_t i = 0; i + 1 < steps.size();) {
            // The end is held short of the last step, which shows the divergence. At least one
            // step is always removed, so a kept candidate is shorter and the loop ends.
            std::vector<Step> candidate = without(steps, i, std::min(i + chunk, steps.size() - 1));
            // After a successful cut i stays put, since other steps have moved into its place.
            if (!keeps(candidate)) i += chunk;
            if (exhausted) return steps;
        }
    }
    return steps;
}

std::vector<Step> shrink(Side& a, Side& b, std::vector<Step> steps, std::string& what) {
    bool exhausted = false;
    // Full comparison after every step finds a difference at the earliest step that shows it,
    // which gives the shortest cut. The budget of 0 sets no limit on trials, so `exhausted` stays
    // false and is not passed on.
    return shrink_by([&](const std::vector<Step>& candidate,
                         std::string& w) { return replay(a, b, candidate, 1, w); },
                     std::move(steps), what, false, 0, exhausted);
}

}  // namespace d5813_conform
