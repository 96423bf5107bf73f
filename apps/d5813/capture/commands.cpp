#include "capture/commands.h"

#include <charconv>

#include "args.h"
#include "cli.h"
#include "output/output.h"

namespace d5813_app {
namespace {

struct Tool {
    const char* group;
    const char* name;
    const char* usage;
    const char* text;
    int positionals;
    std::vector<std::string> options;  // value options it takes
    CommandResult (*run)(const ToolOptions&);
};

const std::vector<Tool>& tools() {
    static const std::vector<Tool> table = {
        {"capture",
         "dump",
         "d5813 capture dump FILE [--export NAME] [--json]",
         "Prints a capture as a relay log: every call with its arguments and\n"
         "result, what the host wrote before it and what the library wrote\n"
         "during it (record fields by name), and the caller arrays in and out\n"
         "(an argument array:i32[17], its elements by type, each changed one as\n"
         "scales[2] = 5000 (was 0)). Text from the file that is not UTF-8 shows as\n"
         "\\xNN.\n"
         "A torn tail (a capture cut short) is reported after the whole calls.\n"
         "A segmented capture (D5813_CAPTURE_SEGMENT) is read from the segment\n"
         "named on, the first for all of it, through every segment after it.\n"
         "  --export NAME  only the calls of this export (decorated name,\n"
         "                 C name or table key)\n",
         1,
         {"--export"},
         run_capture_dump},
        {"capture",
         "stats",
         "d5813 capture stats FILE [--json]",
         "Counts the calls, frame bytes and time in the real library of every\n"
         "export in a capture (of a segmented one, in all its segments).\n",
         1,
         {},
         run_capture_stats},
        {"capture",
         "trim",
         "d5813 capture trim FILE --calls A-B|A-|N -o OUT [--json]",
         "Writes the calls A to B (sequence numbers; A- to the end, N the one\n"
         "call) as a capture of their own that still replays: the memory as call A\n"
         "found it becomes the images, and the calls before A that set the\n"
         "library's own state (registrations, the current slot, the graph state)\n"
         "come first, flagged setup. OUT may not be FILE (by any path or link).\n",
         1,
         {"--calls", "-o"},
         run_capture_trim},
        {"record",
         "show",
         "d5813 record show FILE [--slot S] [--at SEQ] [--json]",
         "Prints a trace record by named field: from a capture, the record of\n"
         "slot S (default 0) as call SEQ found it (default: the end of the\n"
         "capture); or a raw record file of at least 30686 bytes.\n",
         1,
         {"--slot", "--at"},
         run_record_show},
        {"record",
         "diff",
         "d5813 record diff A B [--slot S] [--at SEQ] [--at-b SEQ] [--json]",
         "Compares two records by named field: each of A and B a capture or a\n"
         "raw record file. --slot applies to both captures, --at to A and\n"
         "--at-b to B (default: --at).\n",
         2,
         {"--slot", "--at", "--at-b"},
         run_record_diff},
    };
    return table;
}

// The exit statuses every subcommand of capture and record has.
const char* kStatuses =
    "\nExit status: 0 done (a capture with a torn tail included), 2 bad usage or a\n"
    "file that cannot be used (not there, a directory, not a capture or record,\n"
    "no such call or record, an output that is the input), 74 when the output\n"
    "(standard output, or the file of -o) cannot be written. Each failure is one\n"
    "line naming the file.\n";

std::string group_help(const std::string& group) {
    std::string out = "Usage:\n";
    for (const Tool& t : tools()) {
        if (group == t.group) out += std::string("  ") + t.usage + "\n";
    }
    return out + "\nd5813 " + group + " SUBCOMMAND --help describes each.\n" + kStatuses;
}

std::string* option_slot(ToolOptions& o, const std::string& flag) {
    if (flag == "--export") return &o.export_name;
    if (flag == "--calls") return &o.calls;
    if (flag == "-o" || flag == "--output") return &o.output;
    if (flag == "--slot") return &o.slot;
    if (flag == "--at") return &o.at;
    if (flag == "--at-b") return &o.at_b;
    return nullptr;
}

}  // namespace

bool run_capture_tools(int argc, char** argv, int& status) {
    int word = 1;
    while (word < argc && argv[word][0] == '-' && std::string(argv[word]) != "--") ++word;
    if (word >= argc) return false;
    const std::string group = argv[word];
    if (group != "capture" && group != "record") return false;

    ToolOptions o;
    bool help = false;
    const Tool* tool = nullptr;
    std::vector<std::string> rest;
    try {
        for (int k = 1; k < argc; ++k) {
            const std::string token = argv[k];
            if (k == word) continue;
            if (token == "--json") {
                o.json = true;
            } else if (token == "--help" || token == "-h") {
                help = true;
            } else if (token.size() > 1 && token[0] == '-') {
                const std::size_t equals = token.find('=');
                const std::string flag = token.substr(0, equals);
                std::string* slot = option_slot(o, flag);
                if (!slot) throw UsageError(group + ": unknown option '" + flag + "'");
                if (equals != std::string::npos) {
                    *slot = token.substr(equals + 1);
                } else if (k + 1 < argc) {
                    *slot = argv[++k];
                } else {
                    throw UsageError(group + ": " + flag + " needs a value");
                }
                rest.push_back(flag);
            } else if (!tool) {
                for (const Tool& t : tools()) {
                    if (group == t.group && token == t.name) tool = &t;
                }
                if (!tool) {
                    throw UsageError(group + ": unknown subcommand '" + token + "' (" +
                                     (group == "capture" ? "dump, stats or trim" : "show or diff") +
                                     ")");
                }
            } else {
                o.positionals.push_back(token);
            }
        }
        if (help) {
            write_stdout(tool ? std::string("Usage: ") + tool->usage + "\n\n" + tool->text +
                                    kStatuses
                              : group_help(group));
            status = kStatusDone;
            return true;
        }
        if (!tool) throw UsageError(group + ": missing subcommand; see d5813 " + group + " --help");
        const std::string name = group + " " + tool->name;
        for (const std::string& flag : rest) {
            bool known = false;
            for (const std::string& f : tool->options)
                known |= f == flag || (f == "-o" && flag == "--output");
            if (!known) throw UsageError(name + ": " + flag + " does not apply");
        }
        if (static_cast<int>(o.positionals.size()) != tool->positionals) {
            throw UsageError(name + ": " +
                             (static_cast<int>(o.positionals.size()) < tool->positionals
                                  ? std::string("missing FILE")
                                  : "unexpected argument '" + o.positionals.back() + "'") +
                             " (usage: " + tool->usage + ")");
        }
        const CommandResult r = tool->run(o);
        write_stdout(r.out);
        if (!r.error.empty()) write_stderr("d5813: " + r.error + "\n");
        status = r.status;
    } catch (const UsageError& e) {
        write_stderr(std::string("d5813: ") + e.what() + "\n");
        status = kStatusBadInput;
    }
    return true;
}

}  // namespace d5813_app
