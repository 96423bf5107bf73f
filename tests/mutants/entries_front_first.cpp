// Fault: entries copied front first, wrong for an array above its source.
#include "entries_one_way.h"

const bool d5813_mutant::kFrontFirst = true;
