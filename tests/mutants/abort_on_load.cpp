// Fault: the library aborts while it loads, before any call.
#include <cstdlib>

#include "mutant.h"

namespace {

struct AbortAtLoad {
    AbortAtLoad() { std::abort(); }
};
const AbortAtLoad g_abort;

}  // namespace
