// Time of flight to distance. Every product and quotient is rounded to a
// double in the order written: modules compare these results bit for bit.
#include "memory/record_access.h"
#include "memory/slots.h"

extern "C" {

double D5813_CALL d_disior(d5813_arg16 slot, int32_t t) {
    const std::byte* record = d5813::slot_record(slot);
    if (!record) return 0.0;
    const int32_t ior = d5813::load<int32_t>(record, offsetof(d5813_trace_record, ior));
    const double a = static_cast<double>(t) * 1.5;  // cm one way per step at index 1
    const double b = static_cast<double>(ior) * 0.000001;
    return a / b;  // ior 0: IEEE infinity, or NaN for t 0
}

double D5813_CALL d_distiorap(d5813_arg16 slot, int32_t t, d5813_arg16 unit) {
    const double cm = d_disior(slot, t);
    switch (d5813::low16(unit)) {
        case 0: return cm * 0.00001;                   // km
        case 1: return cm * 0.01;                      // m
        case 2: return (cm * 3.2808399) * 0.00001;     // kft
        case 3: return (cm * 3.2808399) * 0.01;        // ft
        case 4: return (cm * 0.000001) * 6.213711922;  // mile
        default: return cm;
    }
}

}  // extern "C"
