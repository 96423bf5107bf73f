// The library's version at run time, from the header's version macros, so a
// host can tell which DLL it loaded.
#include "data5813.h"

extern "C" {

int32_t D5813_CALL d5813_version(void) { return DATA5813_VERSION; }

#ifdef D5813_TEST_EXTRA_EXPORT
// Present only in the table, the header and here, as a new export starts.
int32_t D5813_CALL d5813_extra_probe(int32_t value) { return value; }
#endif

}  // extern "C"
