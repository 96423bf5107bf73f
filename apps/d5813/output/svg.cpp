/*
 * Draws a wavelength graph as one SVG string on a fixed canvas. render_svg appends the parts in
 * painting order, so later ones cover earlier ones: background, title, value axis with its grid,
 * wavelength axis, data clipped to the plot area, then the legend. x_of and the local y_of turn
 * nanometres and values into pixels, and coordinate rounds pixels before they are written. Titles
 * and legends from the caller pass through xml_escaped on their way into the markup.
 */
#include "output/svg.h"

#include <algorithm>
#include <cmath>

#include "escape.h"
#include "output/output.h"

namespace d5813_app {
namespace {

using d5813_text::xml_escaped;

// Pixels. The plot area runs from 90 to 690 across and from 50 to 370 down, so it is 600 wide and
// 320 high, and each of the five divisions is 64 high.
constexpr double kWidth = 720;
constexpr double kHeight = 440;
constexpr double kLeft = 90;
constexpr double kRight = 690;
constexpr double kTop = 50;
constexpr double kBottom = 370;
constexpr double kFirstNm = 1300;
constexpr double kLastNm = 1660;
// The wavelength range must stay a multiple of this for a tick to land on its right end: 360 / 60
// gives 6 steps and 7 ticks.
constexpr double kNmTick = 60;
constexpr int kDivisions = 5;

const char* const kColours[] = {"#1f5fa8", "#c0392b", "#2e8b57"};

// Decimals that write x exactly as its shortest decimal form has them.
int decimals_of(double x) {
    // The shortest form carries no padding zeros, so counting behind the point is enough: 0.25
    // gives "0.25" and 2 decimals, while 3 gives "3", which has no point, and 0.
    const std::string text = real_exact(std::fabs(x));
    if (text.find('e') != std::string::npos) return 0;  // no such graph in a host's range
    const std::size_t point = text.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

// Hundredths of a pixel, in the shortest form ("90", "123.45").
std::string coordinate(double v) { return real_exact(std::round(v * 100) / 100); }

// Linear from the nm range to the plot's width: 1480 nm lies halfway, so it gives 90 + 180 / 360 *
// 600 = 390. Values outside the range give positions outside the plot, which the clip path hides
// in the data group.
double x_of(double nm) { return kLeft + (nm - kFirstNm) / (kLastNm - kFirstNm) * (kRight - kLeft); }

}  // namespace

std::vector<std::string> division_labels(double lower, double step) {
    // The finer of the two numbers decides, so that all labels share one count of decimals. A
    // lower bound of -0.5 with a step of 0.25 needs 2 and gives -0.50, -0.25, 0.00, 0.25, 0.50,
    // 0.75.
    const int decimals = std::max(decimals_of(lower), decimals_of(step));
    std::vector<std::string> labels;
    for (int k = 0; k <= kDivisions; ++k) {
        std::string label = real_fixed(lower + k * step, decimals);
        // True when the label has no nonzero digit and still starts with a minus, as a tiny
        // negative rounding remainder or -0.0 prints. "-0.05" holds a 5 and keeps its sign.
        if (label.find_first_not_of("-0.") == std::string::npos && label[0] == '-') {
            label.erase(0, 1);  // no "-0"
        }
        labels.push_back(label);
    }
    return labels;
}

std::string render_svg(const WavelengthGraph& g) {
    // The value at the plot's upper edge. The step must not be 0, because y_of divides by
    // top_value - lower.
    const double top_value = g.lower + kDivisions * g.step;
    auto y_of = [&](double v) {
        // SVG's y grows downward, so larger values are subtracted from the bottom edge. With lower
        // 10 and step 2 the top is 20, and a value of 15 lands at 370 - 0.5 * 320 = 210.
        return kBottom - (v - g.lower) / (top_value - g.lower) * (kBottom - kTop);
    };
    const std::string w = coordinate(kWidth);
    const std::string h = coordinate(kHeight);
    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
         "\" viewBox=\"0 0 " + w + " " + h +
         "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"13\">\n";
    s += "  <title>" + xml_escaped(g.title) + "</title>\n";
    s += "  <rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n";
    // The data group refers to this clip path by its id, so the two names must change together.
    s += "  <defs><clipPath id=\"plot-area\"><rect x=\"" + coordinate(kLeft) + "\" y=\"" +
         coordinate(kTop) + "\" width=\"" + coordinate(kRight - kLeft) + "\" height=\"" +
         coordinate(kBottom - kTop) + "\"/></clipPath></defs>\n";
    s += "  <text class=\"title\" x=\"" + coordinate((kLeft + kRight) / 2) + "\" y=\"28\"" +
         " text-anchor=\"middle\" font-size=\"15\">" + xml_escaped(g.title) + "</text>\n";

    // Vertical axis: the six lines of the five divisions.
    const std::vector<std::string> labels = division_labels(g.lower, g.step);
    // The data attributes hold the scale in exact form, so a program reading the SVG need not work
    // it out from the labels.
    s += "  <g class=\"value-axis\" data-lower=\"" + real_exact(g.lower) + "\" data-step=\"" +
         real_exact(g.step) + "\" data-divisions=\"" + integer(kDivisions) + "\">\n";
    for (int k = 0; k <= kDivisions; ++k) {
        // Gives 370, 306, 242, 178, 114 and 50 for k = 0..5, the same heights y_of gives for lower
        // + k * step. The bottom line is black as the axis, the others grey.
        const std::string y = coordinate(kBottom - k * (kBottom - kTop) / kDivisions);
        s += "    <line x1=\"" + coordinate(kLeft) + "\" y1=\"" + y + "\" x2=\"" +
             coordinate(kRight) + "\" y2=\"" + y + "\" stroke=\"" +
             (k == 0 ? "#000000" : "#d0d0d0") + "\"/>\n";
        // The text ends 8 pixels left of the axis, and its baseline sits 4 pixels below the line
        // so that the digits look centred on it.
        s += "    <text class=\"value-tick\" x=\"" + coordinate(kLeft - 8) + "\" y=\"" +
             coordinate(kBottom - k * (kBottom - kTop) / kDivisions + 4) +
             "\" text-anchor=\"end\">" + labels[static_cast<std::size_t>(k)] + "</text>\n";
    }
    s += "    <line x1=\"" + coordinate(kLeft) + "\" y1=\"" + coordinate(kTop) + "\" x2=\"" +
         coordinate(kLeft) + "\" y2=\"" + coordinate(kBottom) + "\" stroke=\"#000000\"/>\n";
    const std::string mid_y = coordinate((kTop + kBottom) / 2);
    // The rotation is about the text's own anchor point, so the title turns in place; its y must
    // match the centre given to rotate.
    s += "    <text class=\"value-title\" x=\"24\" y=\"" + mid_y + "\" transform=\"rotate(-90 24 " +
         mid_y + ")\" text-anchor=\"middle\">" + xml_escaped(g.value_title) + "</text>\n";
    s += "  </g>\n";

    // Wavelength axis.
    s += "  <g class=\"wavelength-axis\">\n";
    // The start, the tick and the end are whole numbers, which a double adds exactly, so the <=
    // test reaches 1660.
    for (double nm = kFirstNm; nm <= kLastNm; nm += kNmTick) {
        const std::string x = coordinate(x_of(nm));
        s += "    <line x1=\"" + x + "\" y1=\"" + coordinate(kBottom) + "\" x2=\"" + x +
             "\" y2=\"" + coordinate(kBottom + 5) + "\" stroke=\"#000000\"/>\n";
        s += "    <text class=\"wavelength-tick\" x=\"" + x + "\" y=\"" + coordinate(kBottom + 20) +
             "\" text-anchor=\"middle\">" + real_fixed(nm, 0) + "</text>\n";
    }
    s += "    <text class=\"wavelength-title\" x=\"" + coordinate((kLeft + kRight) / 2) +
         "\" y=\"" + coordinate(kBottom + 44) +
         "\" text-anchor=\"middle\">wavelength (nm)</text>\n";
    s += "  </g>\n";

    // The data, clipped to the plot area.
    s += "  <g class=\"data\" clip-path=\"url(#plot-area)\">\n";
    // Drawn before the series, so that lines and markers lie over the cursor.
    if (g.has_cursor) {
        const std::string x = coordinate(x_of(g.cursor_nm));
        s += "    <line class=\"cursor\" x1=\"" + x + "\" y1=\"" + coordinate(kTop) + "\" x2=\"" +
             x + "\" y2=\"" + coordinate(kBottom) +
             "\" stroke=\"#888888\" stroke-dasharray=\"6 4\"/>\n";
    }
    for (std::size_t n = 0; n < g.series.size(); ++n) {
        const GraphSeries& series = g.series[n];
        // Colours repeat from the fourth series on. The legend picks by the same index, which
        // keeps each entry in its series' colour.
        const char* colour = kColours[n % 3];
        if (series.line && !series.points.empty()) {
            s += "    <polyline class=\"series\" fill=\"none\" stroke=\"" + std::string(colour) +
                 "\" stroke-width=\"2\" points=\"";
            for (std::size_t p = 0; p < series.points.size(); ++p) {
                if (p) s += ' ';
                // Points are joined in the order given, without sorting, so the caller must supply
                // them in wavelength order for a line that runs left to right.
                s += coordinate(x_of(series.points[p].first));
                s += ',';
                s += coordinate(y_of(series.points[p].second));
            }
            s += "\"/>\n";
        }
        if (series.markers) {
            for (const auto& [nm, value] : series.points) {
                s += "    <circle class=\"marker\" cx=\"" + coordinate(x_of(nm)) + "\" cy=\"" +
                     coordinate(y_of(value)) + "\" r=\"5\" fill=\"" + colour + "\"/>\n";
            }
        }
    }
    s += "  </g>\n";

    // Legend, in the plot's upper left corner.
    s += "  <g class=\"legend\">\n";
    // The first entry sits at y = 68 and each following one 20 lower. After the loop y is the next
    // free row, which the cursor's entry takes.
    double y = kTop + 18;
    for (std::size_t n = 0; n < g.series.size(); ++n) {
        const char* colour = kColours[n % 3];
        const std::string ly = coordinate(y);
        if (g.series[n].line) {
            s += "    <line x1=\"" + coordinate(kLeft + 12) + "\" y1=\"" + ly + "\" x2=\"" +
                 coordinate(kLeft + 36) + "\" y2=\"" + ly + "\" stroke=\"" + colour +
                 "\" stroke-width=\"2\"/>\n";
        }
        if (g.series[n].markers) {
            s += "    <circle cx=\"" + coordinate(kLeft + 24) + "\" cy=\"" + ly +
                 "\" r=\"5\" fill=\"" + colour + "\"/>\n";
        }
        s += "    <text class=\"legend-entry\" x=\"" + coordinate(kLeft + 44) + "\" y=\"" +
             coordinate(y + 4) + "\">" + xml_escaped(g.series[n].legend) + "</text>\n";
        y += 20;
    }
    if (g.has_cursor) {
        const std::string ly = coordinate(y);
        s += "    <line x1=\"" + coordinate(kLeft + 12) + "\" y1=\"" + ly + "\" x2=\"" +
             coordinate(kLeft + 36) + "\" y2=\"" + ly +
             "\" stroke=\"#888888\" stroke-dasharray=\"6 4\"/>\n";
        s += "    <text class=\"legend-entry\" x=\"" + coordinate(kLeft + 44) + "\" y=\"" +
             coordinate(y + 4) + "\">" + xml_escaped(g.cursor_legend) + "</text>\n";
    }
    s += "  </g>\n";
    s += "</svg>\n";
    return s;
}

}  // namespace d5813_app
