/*
 * Builds the ordered case list and turns one case's run into a status and a report text. The
 * checks a case makes through Ctx only record what they found; none of them ends the case, so a
 * case that cannot go on has to return by itself. When the case returns, run_case weighs that
 * record together with the stack and floating-point faults noted around its calls. The
 * literal-fault hook is one global shared by all contexts.
 */
#include "catalogue/catalogue.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>

#include "catalogue/coverage.h"
#include "catalogue/families.h"
#include "catalogue/stack_call.h"

namespace d5813_conform {

const char* status_name(Status status) {
    switch (status) {
        case Status::pass: return "passed";
        case Status::fail: return "failed";
        case Status::differs: return "differs";
        case Status::crashed: return "crashed";
        case Status::skipped: return "skipped";
    }
    return "?";
}

// Built on the first call and shared from then on, so the references and Case addresses handed out
// stay valid. The order of the adders is the order of the run.
const std::vector<Case>& catalogue() {
    static const std::vector<Case> all = [] {
        std::vector<Case> cases;
        for (auto add :
             {add_export_cases, add_load_cases, add_frame_cases, add_accessor_cases,
              add_distance_cases, add_range_cases, add_event_cases, add_search_cases,
              add_graph_cases, add_graph_scale_cases, add_spectral_cases, add_fpenv_cases}) {
            add(cases);
        }
        return cases;
    }();
    return all;
}

std::vector<std::string> families() {
    std::vector<std::string> names;
    for (const Case& c : catalogue()) {
        // Compares with the last name only, so a family's cases have to stand together: cases of
        // A, A, B, A would give A, B, A.
        if (names.empty() || names.back() != c.family) names.push_back(c.family);
    }
    return names;
}

std::string format_integer(long long v) { return std::to_string(v); }

// The shortest text that reads back as the same double, and its bits.
std::string format_real(double v) {
    // The shortest form of a double fits easily in 64 characters, so the error code can be
    // ignored. to_chars writes no terminator, which is why the result is built from the range up
    // to end. 1.0 becomes "1 [0x3ff0000000000000]".
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    (void)ec;
    char bits[32];
    std::snprintf(bits, sizeof bits, " [0x%016" PRIx64 "]", bits_of(v));
    return std::string(text, end) + bits;
}

std::string format_address(const void* v) {
    if (!v) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(v));
    return text;
}

// Returns false every time, so a check can be written as "condition || fail(...)"; the value texts
// are then built only on a mismatch. A failure after a skip replaces the skip's reason in detail_,
// and run_case ranks the failure first.
bool Ctx::fail(const std::string& what, const std::string& expected, const std::string& got) {
    if (!failed_) {
        failed_ = true;
        detail_ = "call:     " + what + "\nexpected: " + expected + "\ngot:      " + got;
    }
    return false;
}

bool Ctx::eq(const std::string& what, long long got, long long want) {
    ++checks_;
    return got == want || fail(what, format_value(want), format_value(got));
}

// Compares bits, not values: 0.0 and -0.0 do not match, while a NaN matches a NaN with the same
// bits.
bool Ctx::same_bits(const std::string& what, double got, double want) {
    ++checks_;
    return bits_of(got) == bits_of(want) || fail(what, format_value(want), format_value(got));
}

bool Ctx::same_address(const std::string& what, const void* got, const void* want) {
    ++checks_;
    return got == want || fail(what, format_value(want), format_value(got));
}

// Stops at the first byte that differs and reports its offset with both values. With n of 0
// nothing is read and the check holds.
bool Ctx::same_bytes(const std::string& what, const void* got, const void* want, std::size_t n) {
    ++checks_;
    const auto* g = static_cast<const unsigned char*>(got);
    const auto* w = static_cast<const unsigned char*>(want);
    for (std::size_t i = 0; i < n; ++i) {
        if (g[i] != w[i]) {
            char at[96];
            std::snprintf(at, sizeof at, "byte %zu is 0x%02x", i, g[i]);
            char exp[96];
            std::snprintf(exp, sizeof exp, "byte %zu is 0x%02x", i, w[i]);
            return fail(what, exp, at);
        }
    }
    return true;
}

bool Ctx::holds(const std::string& what, bool ok, const std::string& expected,
                const std::string& got) {
    ++checks_;
    return ok || fail(what, expected, got);
}

// The mended result is tested first, so a case where both behaviours agree passes. With want 5 and
// literal 3, a got of 3 is kept as literal and leaves failed_ unset, while a got of 4 fails as "5
// (literal: 3)". Both return false.
bool Ctx::literal(const std::string& what, bool mended, bool lit, const std::string& expected,
                  const std::string& literal_text, const std::string& got) {
    ++checks_;
    if (mended) return true;
    if (!lit) return fail(what, expected + " (literal: " + literal_text + ")", got);
    if (!literal_) {
        literal_ = true;
        literal_detail_ = "call:     " + what + "\nexpected: " + expected +
                          "\nliteral:  " + literal_text + "\ngot:      " + got;
    }
    return false;
}

bool Ctx::eq_or_literal(const std::string& what, long long got, long long want, long long lit) {
    return literal(what, got == want, got == lit, format_value(want), format_value(lit),
                   format_value(got));
}

bool Ctx::address_or_literal(const std::string& what, const void* got, const void* want,
                             const void* lit) {
    return literal(what, got == want, got == lit, format_value(want), format_value(lit),
                   format_value(got));
}

bool Ctx::bits_or_literal(const std::string& what, double got, double want, double lit) {
    return literal(what, bits_of(got) == bits_of(want), bits_of(got) == bits_of(lit),
                   format_value(want), format_value(lit), format_value(got));
}

namespace {
LiteralFaultHook g_literal_fault_hook = nullptr;
}  // namespace

void set_literal_fault_hook(LiteralFaultHook hook) { g_literal_fault_hook = hook; }

// The hook receives the address of the caller's string, which may be a temporary that ends with
// the declaration, so a hook that needs the text later has to copy it. Scopes should not be
// nested: closing an inner one sends null while the outer still lives.
Ctx::LiteralFault::LiteralFault(Ctx&, const std::string& what) {
    if (g_literal_fault_hook) g_literal_fault_hook(&what);
}

Ctx::LiteralFault::~LiteralFault() {
    if (g_literal_fault_hook) g_literal_fault_hook(nullptr);
}

bool Ctx::has(const void* fn, const char* export_name) {
    ++checks_;
    if (fn) return true;
    // Has to run before fail sets failed_; otherwise a missing export could never count as the
    // first failure.
    missing_ = missing_ || !failed_;
    return fail(std::string("bind ") + export_name, "exported", "not exported");
}

void Ctx::skip(const std::string& why) {
    if (!skipped_) {
        skipped_ = true;
        detail_ = why;
    }
}

CaseResult run_case(const Case& c, const Library& library, const Api& api, Host& host) {
    // A fresh case gets memory only, because reset calls into the library and would touch it
    // before the case does.
    if (c.fresh) {
        host.allocate();
    } else {
        host.reset(api);
    }
    Ctx ctx(library, api, host);
    coverage_begin();
    c.run(ctx);
    coverage_end();
    const std::string stack = take_stack_fault();
    // Taken even when a stack fault already decides the result: taking clears the record, and one
    // left behind would be charged to the next case.
    const std::string fp = take_fp_fault();
    // Starts as a pass; the branches below run from the gravest finding to the mildest. A failed
    // check outranks a literal one, and a skip counts only when nothing else was found.
    CaseResult result;
    if (!stack.empty()) {
        // Whatever the case saw, a call that leaves the stack wrong fails it.
        result.status = Status::fail;
        result.detail = "stack:    " + stack;
    } else if (!fp.empty()) {
        // So does one that leaves the host's floating-point control changed.
        result.status = Status::fail;
        result.detail = "fpstate:  " + fp;
    } else if (ctx.failed()) {
        result.status = Status::fail;
        result.detail = ctx.detail();
    } else if (ctx.literal_seen()) {
        // Only a mended case states a literal behaviour.
        result.status = c.mends ? Status::differs : Status::fail;
        result.detail = ctx.literal_detail();
        if (c.mends) result.detail += "\nmends:    " + std::string(c.mends);
    } else if (ctx.skipped()) {
        result.status = Status::skipped;
        result.detail = ctx.detail();
    }
    return result;
}

}  // namespace d5813_conform
