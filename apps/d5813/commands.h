// The subcommands. Each fills out (a report, or JSON with json set) and
// returns the exit status; a refusal by the library goes to error as one line.
#pragma once

#include <string>

namespace d5813_app {

struct CommandResult {
    std::string out;
    std::string error;  // one line, without the program name, when status != 0
    int status = 0;
};

// With svg_dir set, the two wavelength graphs are also written there.
CommandResult run_demo(bool json, const std::string* svg_dir);
CommandResult run_distance(const std::string& count, const std::string& ior,
                           const std::string& unit, bool json);
CommandResult run_scales(const std::string& range, bool json);
CommandResult run_sampling(const std::string& range, const std::string& scale,
                           const std::string& resolution, bool json);
CommandResult run_graph_scale(const std::string& max, const std::string& min, bool json);
CommandResult run_wavelength(const std::string* position, const std::string* nm, bool json);
CommandResult run_exports(bool json);
CommandResult run_version(bool json);

}  // namespace d5813_app
