#include "differential.h"

#include <cstdio>

namespace d5813_conform {

int run_differential(const std::string&, const std::string&, unsigned long long, unsigned long long,
                     const std::string&) {
    std::fprintf(stderr, "d5813-conform: --against is not available in this build\n");
    return 2;
}

}  // namespace d5813_conform
