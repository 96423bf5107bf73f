// The wavelength graphs as SVG: the 1300..1660 nm axis across, and up the
// side the five divisions of the library's graph scale (lower bound and
// step as dg_cdCalcGraphScale / dg_saCalcGraphScale gave them).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace d5813_app {

struct GraphSeries {
    std::string legend;
    std::vector<std::pair<double, double>> points;  // (nm, value)
    bool line = true;
    bool markers = false;
};

struct WavelengthGraph {
    std::string title;
    std::string value_title;  // the vertical axis, with its unit
    double lower = 0.0;       // the library's graph lower bound
    double step = 1.0;        // the library's graph step
    std::vector<GraphSeries> series;
    bool has_cursor = false;
    double cursor_nm = 0.0;
    std::string cursor_legend;
};

// The labels of the six division lines, lower + k * step for k = 0..5,
// with as many decimals as the step and the lower bound need.
std::vector<std::string> division_labels(double lower, double step);

std::string render_svg(const WavelengthGraph& graph);

}  // namespace d5813_app
