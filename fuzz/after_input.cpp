#include "after_input.h"

namespace d5813_fuzz {

void after_input() {}

}  // namespace d5813_fuzz
