// The behaviour catalogue: every export family's cases with their expected
// values, written once, run by the unit tests and by d5813-conform against
// any library bound by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "catalogue/api.h"
#include "catalogue/host.h"
#include "catalogue/library.h"
#include "support/vectors.h"

namespace d5813_conform {

enum class Status { pass, fail, differs, crashed, skipped };
const char* status_name(Status status);

class Ctx;

struct Case {
    const char* family;
    const char* name;
    // Null for a case of the literal behaviour. Otherwise the fault of the
    // literal behaviour that DATA5813 mends here. The case states what the
    // literal behaviour gives (Ctx::literal, Ctx::LiteralFault): a library
    // that does exactly that differs from the case without failing it; any
    // other result, or a fault anywhere else, fails.
    const char* mends;
    // Needs a library that no call has touched yet.
    bool fresh;
    void (*run)(Ctx&);
};

// All cases, family by family, in the order they run.
const std::vector<Case>& catalogue();
// The families in catalogue order.
std::vector<std::string> families();

// Text of a call, for reports: call("d_disior", 0, 1) is "d_disior(0, 1)".
std::string format_integer(long long v);
std::string format_real(double v);
std::string format_address(const void* v);
template <typename T>
std::string format_value(const T& v) {
    if constexpr (std::is_same_v<T, std::nullptr_t>) {
        return format_address(nullptr);
    } else if constexpr (std::is_pointer_v<T> &&
                         std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>) {
        return v;
    } else if constexpr (std::is_pointer_v<T>) {
        return format_address(static_cast<const void*>(v));
    } else if constexpr (std::is_array_v<T>) {
        return format_address(static_cast<const void*>(&v[0]));
    } else if constexpr (std::is_floating_point_v<T>) {
        return format_real(v);
    } else if constexpr (std::is_integral_v<T>) {
        return format_integer(static_cast<long long>(v));
    } else {
        return std::string(v);
    }
}
inline void append_args(std::string&) {}
template <typename T, typename... Rest>
void append_args(std::string& out, const T& first, const Rest&... rest) {
    out += format_value(first);
    if (sizeof...(rest) > 0) out += ", ";
    append_args(out, rest...);
}
template <typename... Args>
std::string call(const char* name, const Args&... args) {
    std::string out = name;
    out += '(';
    append_args(out, args...);
    out += ')';
    return out;
}

using d5813_test::bits_of;
using d5813_test::from_bits;

// One case being run: the bound exports, the host's memory, and the first
// check that did not hold.
class Ctx {
public:
    Ctx(const Library& library, const Api& api, Host& host)
        : library(library), api(api), host(host) {}

    const Library& library;
    const Api& api;
    Host& host;

    // Each check returns whether it held; the first one that did not is
    // kept in full (call, expected, got, bit patterns for reals).
    bool eq(const std::string& what, long long got, long long want);
    bool same_bits(const std::string& what, double got, double want);
    bool same_address(const std::string& what, const void* got, const void* want);
    bool same_bytes(const std::string& what, const void* got, const void* want, std::size_t n);
    bool holds(const std::string& what, bool ok, const std::string& expected,
               const std::string& got);
    // A check of a mended case: the mended result passes, the literal one
    // makes the case differ, anything else fails it.
    bool literal(const std::string& what, bool mended, bool literal, const std::string& expected,
                 const std::string& literal_text, const std::string& got);
    bool eq_or_literal(const std::string& what, long long got, long long want, long long lit);
    bool address_or_literal(const std::string& what, const void* got, const void* want,
                            const void* lit);
    bool bits_or_literal(const std::string& what, double got, double want, double lit);

    // While one lives, the calls a mended case makes may fault: with the
    // literal behaviour they access memory the case does not own (a null
    // record, past a caller's array), which the guarded host memory turns
    // into a fault. Such a fault is the literal behaviour; one outside the
    // scope, or of another kind, is a crash.
    class LiteralFault {
    public:
        LiteralFault(Ctx& c, const std::string& what);
        ~LiteralFault();
        LiteralFault(const LiteralFault&) = delete;
        LiteralFault& operator=(const LiteralFault&) = delete;
    };
    // Fails the case unless the export is bound.
    bool has(const void* fn, const char* export_name);
    // Leaves the case out (an addition this library makes is absent).
    void skip(const std::string& why);

    bool failed() const { return failed_; }
    // A check found the literal behaviour (and none failed).
    bool literal_seen() const { return literal_; }
    const std::string& literal_detail() const { return literal_detail_; }
    // The first failure was an export the library does not have.
    bool missing_export() const { return missing_; }
    bool skipped() const { return skipped_; }
    const std::string& detail() const { return detail_; }
    int checks() const { return checks_; }

private:
    bool fail(const std::string& what, const std::string& expected, const std::string& got);
    bool failed_ = false;
    bool literal_ = false;
    std::string literal_detail_;
    bool missing_ = false;
    bool skipped_ = false;
    int checks_ = 0;
    std::string detail_;
};

// The runner learns of each literal-fault scope: what the calls in it do
// with the literal behaviour when it opens, null when it closes. Unset, the
// scopes only mark the code.
using LiteralFaultHook = void (*)(const std::string* what);
void set_literal_fault_hook(LiteralFaultHook hook);

struct CaseResult {
    Status status = Status::pass;
    std::string detail;
};

// Runs one case on a bound library. Host memory and the library's shared
// state are put back to their load-time values first, unless the case needs
// a library no call has touched (then the caller provides one).
CaseResult run_case(const Case& c, const Library& library, const Api& api, Host& host);

}  // namespace d5813_conform
