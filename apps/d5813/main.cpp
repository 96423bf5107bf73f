// d5813: the DATA5813 host program. Plain `d5813` runs the demo session.
//
// Exit status: 0 on success, 1 when the library refuses the values (a -1
// from a lookup) or an export does not resolve, 2 on a usage error.
#include <CLI/CLI.hpp>
#include <exception>
#include <string>

#include "args.h"
#include "commands.h"
#include "output.h"

namespace {

constexpr int kUsageStatus = 2;

void fail_line(const std::string& message) { d5813_app::write_stderr("d5813: " + message + "\n"); }

int run(int argc, char** argv) {
    using namespace d5813_app;

    CLI::App app{"d5813: the DATA5813 host program. Without a subcommand it runs `demo`.", "d5813"};
    app.require_subcommand(0, 1);
    app.set_help_all_flag("--help-all", "Print the help of every subcommand and exit");
    bool json = false;
    app.add_flag("--json", json, "Print JSON instead of the report (with no subcommand: the demo)");

    auto json_flag = [&json](CLI::App* sub) {
        sub->add_flag("--json", json, "Print JSON instead of the text");
    };

    CLI::App* demo = app.add_subcommand(
        "demo",
        "An embedded host session: four trace records (1310, 1383, 1550, 1625 nm) registered, "
        "linked conditions and their broadcast, scale and sampling, event tables and the three "
        "extract modes, event positions in km and kft, spectral attenuation in dB/km and the "
        "dispersion graph scale");
    json_flag(demo);

    std::string count, ior, unit;
    CLI::App* distance =
        app.add_subcommand("distance", "Time-of-flight count to distance (d_distiorap, d_disior)");
    distance->add_option("count", count, "Time-of-flight count, signed 32-bit")
        ->type_name("INT32")
        ->required();
    distance
        ->add_option("ior", ior,
                     "Group index of refraction as a decimal with at most 6 decimals, e.g. "
                     "1.4682 (stored in the record as 1468200)")
        ->type_name("INDEX")
        ->required();
    distance->add_option("unit", unit, std::string("Unit: ") + unit_names())
        ->type_name("UNIT")
        ->required();
    json_flag(distance);

    std::string range;
    CLI::App* scales = app.add_subcommand(
        "scales", "Scale list of the range that covers a distance (d2_distrange)");
    scales->add_option("range", range, "Range, signed 32-bit, in the table's unit (cm)")
        ->type_name("INT32")
        ->required();
    json_flag(scales);

    std::string scale, resolution;
    CLI::App* sampling =
        app.add_subcommand("sampling", "Sampling step and point count of a scale (d2_distbun)");
    sampling->add_option("range", range, "Range, signed 32-bit (cm)")
        ->type_name("INT32")
        ->required();
    sampling->add_option("scale", scale, "Scale, signed 32-bit, one of the range's list (cm/div)")
        ->type_name("INT32")
        ->required();
    sampling
        ->add_option("resolution", resolution,
                     "Sampling resolution of the trace (mn_smpres), signed 32-bit (cm)")
        ->type_name("INT32")
        ->required();
    json_flag(sampling);

    std::string max, min;
    CLI::App* graph_scale =
        app.add_subcommand("graph-scale",
                           "Step and lower bound of five divisions over a data range "
                           "(dg_cdMaxMin, dg_cdCalcGraphScale)");
    graph_scale->add_option("max", max, "Upper value of the data range, a real or nan")
        ->type_name("REAL")
        ->required();
    graph_scale->add_option("min", min, "Lower value of the data range, a real or nan")
        ->type_name("REAL")
        ->required();
    json_flag(graph_scale);

    std::string position, nm;
    CLI::App* wavelength = app.add_subcommand(
        "wavelength",
        "Wavelength axis: position to nm (dg_PositionToWavelen) and nm to position "
        "(dg_WavelenToPosition); at least one of the options");
    CLI::Option* position_opt =
        wavelength->add_option("--position", position, "Axis position, signed 16-bit (0..450)")
            ->type_name("INT16");
    CLI::Option* nm_opt =
        wavelength->add_option("--nm", nm, "Wavelength in nm, a finite real")->type_name("REAL");
    json_flag(wavelength);

    CLI::App* exports = app.add_subcommand(
        "exports",
        "The export table with ordinals and whether each name resolves in the loaded "
        "library (exit status 1 if one does not)");
    json_flag(exports);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        write_stdout(app.help());
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        write_stdout(app.help("", CLI::AppFormatMode::All));
        return 0;
    } catch (const CLI::ParseError& e) {
        fail_line(e.what());
        return kUsageStatus;
    }

    CommandResult result;
    try {
        if (*distance) {
            result = run_distance(count, ior, unit, json);
        } else if (*scales) {
            result = run_scales(range, json);
        } else if (*sampling) {
            result = run_sampling(range, scale, resolution, json);
        } else if (*graph_scale) {
            result = run_graph_scale(max, min, json);
        } else if (*wavelength) {
            result = run_wavelength(position_opt->count() ? &position : nullptr,
                                    nm_opt->count() ? &nm : nullptr, json);
        } else if (*exports) {
            result = run_exports(json);
        } else {
            result = run_demo(json);
        }
    } catch (const UsageError& e) {
        fail_line(e.what());
        return kUsageStatus;
    }
    write_stdout(result.out);
    if (!result.error.empty()) fail_line(result.error);
    return result.status;
}

}  // namespace

int main(int argc, char** argv) {
    d5813_app::set_binary_output();
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        fail_line(std::string("internal error: ") + e.what());
        return 70;
    }
}
