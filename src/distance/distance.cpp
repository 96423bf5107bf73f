// Time of flight to distance, in centimetres or in the unit asked for.
#include "abi/float_env.h"
#include "distance/base_distance.h"
#include "memory/record_access.h"
#include "memory/slots.h"

namespace d5813 {
namespace {

double distance_cm(d5813_arg16 slot, int32_t t) {
    const std::byte* record = slot_record(slot);
    return record ? base_distance_cm(record, t) : 0.0;
}

double distance_in_unit(d5813_arg16 slot, int32_t t, d5813_arg16 unit) {
    const double cm = distance_cm(slot, t);
    switch (low16(unit)) {
        case 0: return cm * 0.00001;                   // km
        case 1: return cm * 0.01;                      // m
        case 2: return (cm * 3.2808399) * 0.00001;     // kft
        case 3: return (cm * 3.2808399) * 0.01;        // ft
        case 4: return (cm * 0.000001) * 6.213711922;  // mile
        default: return cm;
    }
}

}  // namespace
}  // namespace d5813

extern "C" {

double D5813_CALL d_disior(d5813_arg16 slot, int32_t t) {
    return D5813_IN_DEFAULT_ENV(d5813::distance_cm, slot, t);
}

double D5813_CALL d_distiorap(d5813_arg16 slot, int32_t t, d5813_arg16 unit) {
    return D5813_IN_DEFAULT_ENV(d5813::distance_in_unit, slot, t, unit);
}

}  // extern "C"
