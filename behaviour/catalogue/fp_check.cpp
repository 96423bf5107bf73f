/*
 * Compares the control state before and after a call, keeps the first change in g_first until it
 * is taken, and restores the host's state after each change, recorded or not.
 */
#include "catalogue/fp_check.h"

#include <cstdio>

namespace d5813_conform {
namespace {

// A null export_name means no fault is held. The name is not copied, so it must outlive the
// record.
struct Fault {
    const char* export_name = nullptr;
    FpControl before, after;
};
Fault g_first;

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

}  // namespace

std::string fp_change_text(const FpControl& before, const FpControl& after) {
    std::string out;
    // Flags alone do not count: 0x1f80 and 0x1fa0 differ only in 0x20, which the mask removes.
    if ((before.mxcsr & ~kMxcsrFlags) != (after.mxcsr & ~kMxcsrFlags))
        out = "MXCSR " + hex(after.mxcsr) + " (the host's " + hex(before.mxcsr) + ")";
    if (before.x87_cw != after.x87_cw) {
        if (!out.empty()) out += ", ";
        out += "x87 control word " + hex(after.x87_cw) + " (the host's " + hex(before.x87_cw) + ")";
    }
    return out;
}

void note_fp(const char* export_name, const FpControl& before, const FpControl& after) {
    if (same_fp_control(before, after)) return;
    if (!g_first.export_name) g_first = {export_name, before, after};
#if D5813_FP_CHECK
    // Before 0x1f80 and after 0xffa0 give 0x1fa0: the host's control bits with the call's flag.
    const uint32_t mxcsr = (before.mxcsr & ~kMxcsrFlags) | (after.mxcsr & kMxcsrFlags);
    const uint16_t cw = before.x87_cw;
    asm volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
    asm volatile("fldcw %0" : : "m"(cw) : "memory");
#endif
}

std::string take_fp_fault() {
    if (!g_first.export_name) return std::string();
    const Fault f = g_first;
    g_first = Fault{};
    return std::string(f.export_name) + " leaves " + fp_change_text(f.before, f.after);
}

}  // namespace d5813_conform
