// In front of the capture library the inputs' calls go to its capture file,
// many megabytes a second: every so often the file is emptied, which the
// capture does not notice (it writes on at its offset, into a sparse file).
#include <unistd.h>

#include <cstdlib>

#include "after_input.h"

namespace d5813_fuzz {

void after_input() {
    static unsigned inputs = 0;
    if (++inputs % 256 != 0) return;
    if (const char* file = std::getenv("D5813_CAPTURE")) {
        if (truncate(file, 0) != 0) return;
    }
}

}  // namespace d5813_fuzz
