// Fault: entries copied back first, wrong for an array below its source.
#include "entries_one_way.h"

const bool d5813_mutant::kFrontFirst = false;
