// The export table as the host binds it: every decorated name, ordinals 1 to
// 79 and the appended ones, the second names at their twin's address, and
// the two different functions named d_mixeventnum.
#include <cstring>
#include <type_traits>

#include "catalogue/coverage.h"
#include "catalogue/families.h"
#include "catalogue/stack_call.h"

namespace d5813_conform {
namespace {

const char* const kTwins[][2] = {{"_dg_saCursolPositionW@12", "_dg_cdCursolPositionW@12"},
                                 {"_dg_saCursolPositionP@8", "_dg_cdCursolPositionP@8"},
                                 {"_dg_saMaxMin@12", "_dg_cdMaxMin@12"}};

// The host's own names are ordinals 1 to 79; later rows are additions of
// this library, which another library need not have.
bool host_name(const ExportRow& row) { return row.ordinal <= 79; }

void every_host_name_resolves(Ctx& c) {
    std::size_t n = 0;
    const ExportRow* rows = export_rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!host_name(rows[i])) continue;
        c.holds(call("bind", rows[i].export_name), c.library.by_name(rows[i]) != nullptr,
                "exported", "not exported");
    }
}

void additions_resolve(Ctx& c) {
    std::size_t n = 0;
    const ExportRow* rows = export_rows(n);
    std::string absent;
    for (std::size_t i = 0; i < n; ++i) {
        if (host_name(rows[i]) || c.library.by_name(rows[i])) continue;
        absent += absent.empty() ? "" : ", ";
        absent += rows[i].export_name;
    }
    if (!absent.empty()) c.skip("additions of DATA5813 not exported: " + absent);
}

void ordinals_name_the_same_function(Ctx& c) {
    if (!Library::has_ordinals()) {
        c.skip("ELF libraries have no ordinals");
        return;
    }
    std::size_t n = 0;
    const ExportRow* rows = export_rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        void* named = c.library.by_name(rows[i]);
        if (!named && !host_name(rows[i])) continue;
        c.same_address(call("ordinal", rows[i].ordinal) + " against " + rows[i].export_name,
                       c.library.by_ordinal(rows[i]), named);
    }
}

void twins_share_one_address(Ctx& c) {
    for (const auto& twin : kTwins) {
        const ExportRow* sa = find_export(twin[0]);
        const ExportRow* cd = find_export(twin[1]);
        if (!c.holds(call("bind", twin[0]), sa && c.library.by_name(*sa), "exported",
                     "not exported"))
            continue;
        c.same_address(std::string(twin[0]) + " against " + twin[1], c.library.by_name(*sa),
                       c.library.by_name(*cd));
    }
    // The table's address under a name of its own, where the library has it.
    if (const ExportRow* named = find_export("_d_mixeventtable@0")) {
        if (void* p = c.library.by_name(*named)) {
            c.same_address("_d_mixeventtable@0 against _d_mixeventnum@0", p,
                           c.library.by_name(*find_export("_d_mixeventnum@0")));
        }
    }
}

void two_mixeventnum_functions(Ctx& c) {
    void* table = c.library.by_name(*find_export("_d_mixeventnum@0"));
    void* entry = c.library.by_name(*find_export("_d_mixeventnum@4"));
    c.holds("bind _d_mixeventnum@0 and _d_mixeventnum@4", table && entry, "both exported",
            std::string(table ? "" : "_d_mixeventnum@0 ") + (entry ? "" : "_d_mixeventnum@4 ") +
                "not exported");
    c.holds("_d_mixeventnum@0 against _d_mixeventnum@4", table != entry, "two functions",
            "one address " + format_value(table));
}

// Arguments no export can come to harm with: zero, and one zeroed block of
// host memory for every address (it holds a record, a caller's array or
// the cell an address goes into).
template <typename T>
T harmless([[maybe_unused]] void* block) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<T>(block);
    } else {
        return T{};
    }
}

template <typename R, typename... A>
void call_harmless(R(D5813_CONFORM_CALL* fn)(A...), [[maybe_unused]] void* block) {
    fn(harmless<A>(block)...);
}

void every_export_pops_its_arguments(Ctx& c) {
    if (!stack_measured()) {
        c.skip("the stack is measured where exports pop their arguments (32-bit Windows)");
        return;
    }
    void* block = c.host.array(65536);
    std::string wrong;
    // Each export once, through the measuring thunk; these calls do not
    // count as the catalogue covering an export.
    coverage_end();
#define D5813_STACK_SURVEY(ordinal, key, export_name, c_name, function, family, result, params, \
                           named, forward, arguments, bytes)                                    \
    if (c.api.key) {                                                                            \
        std::memset(block, 0, 65536);                                                           \
        call_harmless(c.api.key, block);                                                        \
        const std::string fault = take_stack_fault();                                           \
        if (!fault.empty()) wrong += (wrong.empty() ? "" : "; ") + fault;                       \
    }
    D5813_EXPORTS(D5813_STACK_SURVEY)
#undef D5813_STACK_SURVEY
    coverage_begin();
    c.holds("each export once with zero arguments", wrong.empty(),
            "each pops the bytes its name declares", wrong);
}

}  // namespace

void add_export_cases(std::vector<Case>& cases) {
    cases.push_back(
        {"exports", "every host name resolves", nullptr, true, every_host_name_resolves});
    cases.push_back({"exports", "each ordinal names the function of its name", nullptr, true,
                     ordinals_name_the_same_function});
    cases.push_back({"exports", "the dg_sa second names share their dg_cd twin's address", nullptr,
                     true, twins_share_one_address});
    cases.push_back({"exports", "the two d_mixeventnum are different functions", nullptr, true,
                     two_mixeventnum_functions});
    cases.push_back(
        {"exports", "the library's additions resolve", nullptr, true, additions_resolve});
    cases.push_back({"exports", "each export pops the bytes its name declares", nullptr, false,
                     every_export_pops_its_arguments});
}

}  // namespace d5813_conform
