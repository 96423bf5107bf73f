// The calculator subcommands: one library call each on the values given,
// with a zeroed record in slot 0 where the call reads a trace.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "commands.h"
#include "data5813.h"
#include "host.h"
#include "output/json_doc.h"
#include "output/output.h"

namespace d5813_app {
namespace {

// "name  value" lines with the values in one column.
class Fields {
public:
    void add(std::string name, std::string value) {
        lines_.emplace_back(std::move(name), std::move(value));
    }
    // Two passes: the first finds the longest name, the second pads to it plus two spaces. With
    // ior and distance as names, ior is followed by 8 - 3 + 2 = 7 spaces. The width is never below
    // a name's size, so the subtraction cannot wrap.
    std::string render() const {
        std::size_t width = 0;
        for (const auto& line : lines_) width = std::max(width, line.first.size());
        std::string out;
        for (const auto& [name, value] : lines_) {
            out += name + std::string(width - name.size() + 2, ' ') + value + "\n";
        }
        return out;
    }

private:
    std::vector<std::pair<std::string, std::string>> lines_;
};

}  // namespace

CommandResult run_distance(const std::string& count_text, const std::string& ior_text,
                           const std::string& unit_text, bool json) {
    // All three values are converted before the record is set up, so a usage error leaves nothing
    // half done; with several bad values the first in this order is named.
    const int32_t count = parse_int32("count", count_text);
    const int32_t ior = parse_index_of_refraction("ior", ior_text);
    const DistanceUnit unit = parse_unit("unit", unit_text);

    // Slot 0 has to have its record, with ior set, before the two calls below: they are given the
    // slot number but not the index.
    HostRecords host(1);
    host.record(0).ior = ior;  // the host fills wlninfo itself
    const double distance = d_distiorap(0, count, unit.code);
    const double cm = d_disior(0, count);

    if (json) {
        Json j = json_document("distance");
        j["count"] = count;
        j["ior"] = ior;
        j["unit"] = unit.name;
        j["unit_code"] = unit.code;
        j["distance"] = json_real(distance);
        j["cm"] = json_real(cm);
        return {json_text(j), "", 0};
    }
    Fields f;
    f.add("count", integer(count));
    f.add("ior", integer(ior) + " (index x 1e6)");
    f.add("unit", std::string(unit.name) + " (unit code " + integer(unit.code) + ")");
    f.add("distance", real_exact(distance) + " " + unit.name + " (d_distiorap)");
    f.add("base", real_exact(cm) + " cm (d_disior)");
    return {f.render(), "", 0};
}

CommandResult run_scales(const std::string& range_text, bool json) {
    const int32_t range = parse_int32("range", range_text);
    // This command sets up no HostRecords, and initialises the library itself before the first
    // call.
    d_ini_commem();
    std::array<int32_t, 17> list{};
    const int16_t status = d2_distrange(range, list.data());
    std::vector<int32_t> scales;
    for (const int32_t scale : list) {
        // The list ends at the first -1 or after all 17 entries; on a failed status nothing is
        // taken from it, and scales stays empty.
        if (status != 0 || scale == -1) break;
        scales.push_back(scale);
    }
    CommandResult result;
    if (status != 0) {
        result.error = "range: " + integer(range) +
                       " is above every range of the table (d2_distrange returned " +
                       integer(status) + ")";
        result.status = 1;
    }
    // JSON is produced on failure as well, with a null list and the status, beside the error text
    // and exit status 1; the text form prints nothing then.
    if (json) {
        Json j = json_document("scales");
        j["range"] = range;
        j["status"] = status;
        j["list"] = status == 0 ? Json(list) : Json(nullptr);
        j["scales"] = scales;
        result.out = json_text(j);
    } else if (status == 0) {
        result.out = "scales of range " + integer(range) + " (d2_distrange " + integer(status) +
                     "), largest first:\n";
        Table table({{"#", Table::Align::right}, {"scale", Table::Align::right}});
        for (std::size_t k = 0; k < scales.size(); ++k) {
            table.add_row({integer(static_cast<int64_t>(k)), integer(scales[k])});
        }
        result.out += table.render();
    }
    return result;
}

CommandResult run_sampling(const std::string& range_text, const std::string& scale_text,
                           const std::string& resolution_text, bool json) {
    const int32_t range = parse_int32("range", range_text);
    const int32_t scale = parse_int32("scale", scale_text);
    const int32_t resolution = parse_int32("resolution", resolution_text);

    HostRecords host(1);
    // These two calls leave state in the library: d2_distbun() takes neither the slot nor the
    // resolution, so they have to come before it.
    d2_dw_current(0, 1);
    d2_mn_smpres(0, resolution, 1);
    int32_t out[3] = {0, 0, 0};
    const int16_t status = d2_distbun(range, scale, out);

    CommandResult result;
    if (status != 0) {
        std::array<int32_t, 17> list{};
        // To name the wrong argument the range is tried alone: if d2_distrange() refuses it, the
        // message blames the range, otherwise the scale. The list is only scratch space here.
        result.error =
            d2_distrange(range, list.data()) != 0
                ? "range: " + integer(range) + " is above every range of the table"
                : "scale: " + integer(scale) + " is not a scale of range " + integer(range);
        result.error += " (d2_distbun returned " + integer(status) + ")";
        result.status = 1;
    }
    if (json) {
        Json j = json_document("sampling");
        j["range"] = range;
        j["scale"] = scale;
        j["resolution"] = resolution;
        j["status"] = status;
        // Null rather than a number on failure, so that a reader cannot take the initial zeros for
        // a result.
        j["step"] = status == 0 ? Json(out[1]) : Json(nullptr);
        j["points"] = status == 0 ? Json(out[2]) : Json(nullptr);
        result.out = json_text(j);
    } else if (status == 0) {
        Fields f;
        f.add("range", integer(range));
        f.add("scale", integer(out[0]));
        // Read back from the library with a last argument of 0, so this line shows the value it
        // holds; the JSON form gives the value typed.
        f.add("resolution", integer(d2_mn_smpres(0, 0, 0)));
        f.add("sampling step", integer(out[1]) + " (d2_distbun)");
        f.add("points", integer(out[2]));
        result.out = f.render();
    }
    return result;
}

CommandResult run_graph_scale(const std::string& max_text, const std::string& min_text, bool json) {
    // nan is accepted for either limit and passes the order test below, since a comparison with
    // NaN is false.
    double max = parse_real("max", max_text, true);
    double min = parse_real("min", min_text, true);
    // A range upside down is a mistake in the call, not a range: the library
    // would still give a scale for it. NaN keeps its documented meaning.
    if (max < min) throw UsageError("max", "a real not below MIN (" + min_text + ")", max_text);
    d_ini_commem();
    // The last argument selects the direction: 1 stores the pair, 0 reads it back. Reading into
    // fresh variables makes the output report what the library kept.
    dg_cdMaxMin(&max, &min, 1);
    double stored_max = 0.0;
    double stored_min = 0.0;
    dg_cdMaxMin(&stored_max, &stored_min, 0);
    double step = 0.0;
    double lower = 0.0;
    // Takes no range of its own, only the two outputs, so the store above has to come first.
    dg_cdCalcGraphScale(&step, &lower);
    if (json) {
        Json j = json_document("graph-scale");
        j["max"] = json_real(stored_max);
        j["min"] = json_real(stored_min);
        j["step"] = json_real(step);
        j["lower_bound"] = json_real(lower);
        return {json_text(j), "", 0};
    }
    Fields f;
    f.add("max", real_exact(stored_max));
    f.add("min", real_exact(stored_min));
    f.add("step", real_exact(step) + " (dg_cdCalcGraphScale)");
    f.add("lower bound", real_exact(lower));
    return {f.render(), "", 0};
}

CommandResult run_wavelength(const std::string* position_text, const std::string* nm_text,
                             bool json) {
    // A null pointer means the option was not given. One is enough, and both may be given, in
    // which case the position comes first in the text.
    if (!position_text && !nm_text) {
        throw UsageError("wavelength: expected --position <position> or --nm <wavelength>");
    }
    // Convert both arguments before anything is printed.
    const int16_t position = position_text ? parse_axis_position("position", *position_text) : 0;
    const double nm = nm_text ? parse_real("nm", *nm_text, false) : 0.0;
    d_ini_commem();
    // Both forms are filled as the conversions run, and the return statement picks one of them.
    Json j = json_document("wavelength");
    Fields f;
    if (position_text) {
        const double wavelength = dg_PositionToWavelen(position);
        j["position_to_nm"] = {{"position", position}, {"nm", json_real(wavelength)}};
        f.add("position " + integer(position),
              real_exact(wavelength) + " nm (dg_PositionToWavelen)");
    }
    if (nm_text) {
        const int32_t to_position = dg_WavelenToPosition(nm);
        j["nm_to_position"] = {{"nm", json_real(nm)}, {"position", to_position}};
        f.add(real_exact(nm) + " nm",
              "position " + integer(to_position) + " (dg_WavelenToPosition)");
    }
    return {json ? json_text(j) : f.render(), "", 0};
}

}  // namespace d5813_app
