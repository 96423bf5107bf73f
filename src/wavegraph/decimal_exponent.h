// The integer part of log10(d), cut toward zero, decided exactly.
#pragma once

namespace d5813 {

// For a positive finite d: floor(log10 d) when d >= 1, ceil(log10 d) below 1.
// The result is that of an infinitely precise logarithm, so it matches an
// extended-precision one wherever that one is right, and does not depend on
// the width of long double or the x87 precision control.
int decimal_exponent(double d);

}  // namespace d5813
