// Every case of the catalogue against this build's library, bound by name at
// run time as d5813-conform binds it. The library must pass each case as
// written: mended faults included, nothing but platform skips.
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <vector>

#include "catalogue/coverage.h"

namespace d5813_conform {
namespace {

struct Loaded {
    Library library;
    Api api;
    Host host;
};

Loaded& loaded() {
    static Loaded* l = [] {
        auto* p = new Loaded;
        if (p->library.open(D5813_LIBRARY_FILE)) {
            bind(p->library, p->api);
            count_calls(p->api);
        }
        return p;
    }();
    return *l;
}

std::size_t g_cases_run = 0;

class Catalogue : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Catalogue, Passes) {
    Loaded& l = loaded();
    ASSERT_TRUE(l.library.loaded()) << l.library.error();
    const Case& c = catalogue()[GetParam()];
    const CaseResult r = run_case(c, l.library, l.api, l.host);
    ++g_cases_run;
    if (r.status == Status::skipped) GTEST_SKIP() << r.detail;
    EXPECT_EQ(r.status, Status::pass) << c.family << ": " << c.name << "\n" << r.detail;
}

std::string case_name(const ::testing::TestParamInfo<std::size_t>& info) {
    const Case& c = catalogue()[info.param];
    std::string name = std::string(c.family) + "_" + std::to_string(info.param);
    return name;
}

// The cases of a library no call has touched first (one process runs them
// all), then the others, each group in catalogue order.
std::vector<std::size_t> case_order() {
    std::vector<std::size_t> order;
    for (int fresh = 1; fresh >= 0; --fresh) {
        for (std::size_t i = 0; i < catalogue().size(); ++i) {
            if (catalogue()[i].fresh == (fresh == 1)) order.push_back(i);
        }
    }
    return order;
}

INSTANTIATE_TEST_SUITE_P(All, Catalogue, ::testing::ValuesIn(case_order()), case_name);

TEST(CatalogueShape, EveryFamilyHasCasesAndEveryExportIsBound) {
    Loaded& l = loaded();
    ASSERT_TRUE(l.library.loaded()) << l.library.error();
    EXPECT_EQ(families().size(), 12u);
#define D5813_CONFORM_BOUND(ordinal, key, export_name, c_name, function, family, result, params, \
                            named, forward, arguments, bytes)                                    \
    EXPECT_NE(reinterpret_cast<const void*>(l.api.key), nullptr) << export_name;
    D5813_EXPORTS(D5813_CONFORM_BOUND)
#undef D5813_CONFORM_BOUND
}

// Every export of the table is called by some case: an export added to the
// table without cases is named here, once every case has run (the cases of
// a library no call has touched must run first, so this waits for the end).
class EveryExportIsCalled : public ::testing::Environment {
public:
    void TearDown() override {
        if (g_cases_run < catalogue().size()) return;  // a filtered run
        for (const std::string& key : uncovered(call_counts()))
            ADD_FAILURE() << "no catalogue case calls " << key;
    }
};
const auto* const g_every_export = ::testing::AddGlobalTestEnvironment(new EveryExportIsCalled);

}  // namespace
}  // namespace d5813_conform
