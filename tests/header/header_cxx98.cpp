// The public header in a C++98 translation unit, as older host code builds it.
#include "data5813.h"

int d5813_header_cxx98_probe();
int d5813_header_cxx98_probe() {
    void* table = d_mixeventnum();
    return table ? d_mixeventnum(0) : static_cast<int>(sizeof(d5813_trace_record));
}
