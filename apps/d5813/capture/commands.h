// d5813 capture (dump, stats, trim) and d5813 record (show, diff): tools
// over capture files and record images, with a command line of their own.
#pragma once

#include <string>
#include <vector>

#include "../commands.h"

namespace d5813_app {

// True when the command line names capture or record; status is then the
// exit status, the output written.
bool run_capture_tools(int argc, char** argv, int& status);

struct ToolOptions {
    bool json = false;
    std::vector<std::string> positionals;  // after the subcommand word
    std::string export_name, calls, output, slot, at, at_b;
};

CommandResult run_capture_dump(const ToolOptions& o);
CommandResult run_capture_stats(const ToolOptions& o);
CommandResult run_capture_trim(const ToolOptions& o);
CommandResult run_record_show(const ToolOptions& o);
CommandResult run_record_diff(const ToolOptions& o);

}  // namespace d5813_app
