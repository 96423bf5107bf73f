// Data ranges (graph_max, graph_min) for the graph scale that sit on its
// decision points, and reals around the other thresholds a real argument
// meets: the wavelength axis and the int32 range of a cut.
#pragma once

#include <cstdint>

namespace d5813_conform {

struct Rng;

struct DataRange {
    double max;
    double min;
};

// A fifth of the range at, or the next double beside, 1, 2 or 5 times a
// power of ten; a top (lower + 5 steps) at or beside the maximum; ranges
// whose difference overflows or is subnormal; NaNs and infinities; quotients
// beyond int32.
DataRange gen_data_range(Rng& g);

// A real from the edges of the real arguments: axis wavelengths and the
// doubles beside them, the ends of the int32 range after the axis
// conversion, the decision points of the scale, and the special values.
double gen_edge_real(Rng& g);

// A wavelength for export `fn`: half the time the next whole nanometre of
// the axis and one beyond each end (1299..1661 nm, in an order of the
// seed's, one sweep per export), else a wavelength the header or a host
// names, or the double beside it, or any real.
double gen_wavelength(Rng& g, int fn);

}  // namespace d5813_conform
