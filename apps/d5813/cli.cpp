/*
 * Parses the command line and writes the help texts, both from one table of subcommands.
 * parse_command_line walks the words once, finds the subcommand in the table, checks options
 * against its entry as they come, and checks the number of arguments at the end. Argument values
 * stay as text here; their ranges are for the subcommands to check. A bad line leaves as a
 * UsageError whose message is built from the same table, so help, usage lines and errors agree
 * when an entry changes.
 */
#include "cli.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <system_error>

#include "args.h"

namespace d5813_app {
namespace {

// A required positional argument; its place in the command's list is its place on the command
// line.
struct Argument {
    const char* name;  // as the help and the messages name it
    const char* help;
};

// An option that takes a value. Switches such as --json are handled in the parse itself and are
// not listed in the table.
struct ValueOption {
    const char* flag;  // "--position"
    const char* metavar;
    const char* help;
};

// One subcommand. The parse compares the number of words with arguments.size(), so an optional
// positional cannot be expressed here.
struct Command {
    const char* name;
    const char* summary;  // one line for the program's help
    const char* text;     // the command's own help, after the usage line
    std::vector<Argument> arguments;
    std::vector<ValueOption> options;
    // capture and record: groups of tools over files with a command line of
    // their own (apps/d5813/capture/commands.cpp), here so that every list of the
    // subcommands names them.
    bool tool_group = false;
};

// Built at the first call and constant from then on, which lets find_command hand out pointers
// into it. The order of the entries is the order in the help and in the list of names.
const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"demo",
         "a host session over four trace records (the default)",
         "An embedded host session: four trace records (1310, 1383, 1550 and\n"
         "1625 nm), linked conditions and their broadcast, scales and sampling,\n"
         "event tables through the three extract modes, event positions in km\n"
         "and kft, spectral attenuation in dB/km, the dispersion curve and the\n"
         "graph scales of both wavelength graphs.\n",
         {},
         {{"--svg", "DIR",
           "also write spectral.svg and dispersion.svg into DIR (created\n"
           "if missing); the report or JSON is printed as without it"}}},
        {"distance",
         "time-of-flight count to distance (d_distiorap, d_disior)",
         "Converts a time-of-flight count to a distance with the given group\n"
         "index of refraction (d_distiorap), and to the base distance in cm\n"
         "(d_disior).\n",
         {{"COUNT", "time-of-flight count, -2147483648..2147483647 (100 ps of round trip)"},
          {"IOR",
           "group index of refraction, 0.000001..2147.483647 with at most 6\n"
           "decimals (1.4682 is stored as ior 1468200)"},
          {"UNIT", "km, m, kft, ft, mile or cm"}},
         {}},
        {"scales",
         "the scale list of the range that covers a distance (d2_distrange)",
         "The scales of the range that covers RANGE (d2_distrange), largest\n"
         "first. A range above 40000000 cm is refused (status 1).\n",
         {{"RANGE", "distance in cm, -2147483648..2147483647"}},
         {}},
        {"sampling",
         "sampling step and point count of a scale (d2_distbun)",
         "Sampling step and point count of SCALE within RANGE for a trace whose\n"
         "sampling resolution is RESOLUTION (d2_distbun). A range above every\n"
         "range of the table, or a scale not in the range's list, is refused\n"
         "(status 1).\n",
         {{"RANGE", "distance in cm, -2147483648..2147483647"},
          {"SCALE", "cm per division, -2147483648..2147483647"},
          {"RESOLUTION", "the trace's mn_smpres in cm, -2147483648..2147483647"}},
         {}},
        {"graph-scale",
         "step and lower bound of five divisions (dg_cdCalcGraphScale)",
         "Step and lower bound of the five divisions of a wavelength graph over\n"
         "the data range MAX, MIN (dg_cdMaxMin, dg_cdCalcGraphScale).\n",
         {{"MAX", "upper value of the data range, a finite real not below MIN, or nan"},
          {"MIN", "lower value of the data range, a finite real or nan"}},
         {}},
        {"wavelength",
         "the wavelength axis, position to nm and back",
         "Axis position to wavelength (dg_PositionToWavelen) and wavelength to\n"
         "axis position (dg_WavelenToPosition); give one option or both.\n",
         {},
         {{"--position", "P", "axis position, 0..450 (1300 + 0.8 P nm)"},
          {"--nm", "NM",
           "wavelength in nm, a finite real (outside 1300..1660 the position\n"
           "lies outside 0..450)"}}},
        {"exports",
         "the export table and whether each name resolves",
         "The export table with ordinals, and whether each name resolves in the\n"
         "library this process loaded (status 1 if one does not).\n",
         {},
         {}},
        {"capture", "dump, stats and trim of a capture file (capture --help)", "", {}, {}, true},
        {"record", "show and diff trace records by named field (record --help)", "", {}, {}, true},
    };
    return table;
}

// Matches the full name, without abbreviations. The result points into the static table and is
// null for an unknown name.
const Command* find_command(const std::string& name) {
    for (const Command& c : commands()) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

std::string command_names() {
    std::string names;
    for (const Command& c : commands()) names += (names.empty() ? "" : ", ") + std::string(c.name);
    return names;
}

// Arguments stand bare because they are required, options in brackets: "d5813 wavelength
// [--position P] [--nm NM] [--json]".
std::string usage_line(const Command& c) {
    std::string line = std::string("d5813 ") + c.name;
    for (const Argument& a : c.arguments) line += std::string(" ") + a.name;
    for (const ValueOption& o : c.options) {
        line += std::string(" [") + o.flag + " " + o.metavar + "]";
    }
    return line + " [--json]";
}

// "  name  text" with continuation lines of text indented under its start.
std::string entry(const std::string& name, std::size_t width, const std::string& text) {
    // The text column: two spaces, the name padded to width, two more spaces.
    const std::string pad(width + 4, ' ');
    // The name must not be longer than width, or the unsigned subtraction wraps. With width 8,
    // "demo" gets 8 - 4 + 2 = 6 spaces, so the text starts at column 12, the same as pad.
    std::string out = "  " + name + std::string(width - name.size() + 2, ' ');
    for (const char ch : text) {
        out += ch;
        if (ch == '\n') out += pad;
    }
    return out + "\n";
}

// Ends both kinds of help. The numbers repeat the kStatus constants in cli.h, so the two have to
// change together.
const char* const kStatusText =
    "Exit status:\n"
    "   0  done\n"
    "   1  the library refused: a lookup returned -1, or an export does not\n"
    "      resolve in the loaded library\n"
    "   2  bad input: an unknown subcommand or option, a missing or extra\n"
    "      argument, a value outside the range its help names, or an --svg\n"
    "      directory that cannot be written; nothing is printed on stdout\n"
    "  74  the output could not be written: stdout or an --svg file (a full\n"
    "      disk, a closed stdout); one line on stderr\n";

bool looks_like_option(const std::string& token) {
    // Negative numbers are values ("-1573948", "-3.5", "-inf"), for the
    // argument's own check to accept or refuse.
    if (token.size() < 2 || token[0] != '-') return false;
    // The number must take up the whole token: "-5" is a value, while "-5x" stops at the x and
    // counts as an option. A lone "-" was already let through above as an argument.
    double value = 0.0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    return !(result.ec == std::errc{} && result.ptr == token.data() + token.size());
}

}  // namespace

// Options may stand before, between or after the arguments, but a subcommand's own options come
// after its name, since they are looked up in its entry.
Invocation parse_command_line(int argc, char** argv) {
    Invocation inv;
    const Command* command = nullptr;
    // The first word that is not an option names the subcommand; the
    // others are its arguments.
    auto positional = [&](const std::string& token) {
        if (command) {
            inv.arguments.push_back(token);
            return;
        }
        command = find_command(token);
        if (!command) {
            throw UsageError("unknown subcommand '" + token + "'; the subcommands are " +
                             command_names());
        }
        if (command->tool_group) {
            // Only behind "--" does a group's word reach this parse.
            throw UsageError(std::string(command->name) +
                             ": its words go before any '--'; see d5813 " + command->name +
                             " --help");
        }
        // Set from the table once the word is accepted. Until then it stays empty, which is how
        // help without a subcommand is told apart.
        inv.command = command->name;
    };
    bool options_ended = false;  // after "--", even "--json" is an argument
    for (int k = 1; k < argc; ++k) {
        const std::string token = argv[k];
        // Checked first, so that a second "--" is itself an argument.
        if (options_ended) {
            positional(token);
        } else if (token == "--") {
            options_ended = true;
        } else if (token == "--json") {
            inv.json = true;
        } else if (token == "--help" || token == "-h") {
            // Only noted here, and the loop goes on: an unknown option later on the line is still
            // refused.
            inv.help = true;
        } else if (token == "--version" && !command) {
            // Known before a subcommand only. After one it falls through to the option lookup and
            // is refused there.
            inv.version = true;
        } else if (looks_like_option(token)) {
            if (!command) throw UsageError("unknown option '" + token + "'; see d5813 --help");
            // Without an equals sign find gives npos, and substr then takes the whole token as the
            // flag.
            const std::size_t equals = token.find('=');
            const std::string flag = token.substr(0, equals);
            const auto& options = command->options;
            const auto found = std::find_if(options.begin(), options.end(),
                                            [&](const ValueOption& o) { return flag == o.flag; });
            if (found == options.end()) {
                throw UsageError(std::string(command->name) + ": unknown option '" + flag +
                                 "'; see d5813 " + command->name + " --help");
            }
            std::string value;
            // An empty value, as in "--nm=", is passed on as an empty string.
            if (equals != std::string::npos) {
                value = token.substr(equals + 1);
            } else if (k + 1 < argc) {
                // Takes the next word whatever it looks like, so a negative number needs no equals
                // sign, and "--nm --json" makes "--json" the value.
                value = argv[++k];
            } else {
                throw UsageError(std::string(command->name) + ": " + flag + " needs a value (" +
                                 found->metavar + ")");
            }
            // emplace refuses a key that is present, so a repeat is caught in either spelling,
            // "--nm 1310" or "--nm=1310".
            if (!inv.options.emplace(flag, value).second) {
                throw UsageError(std::string(command->name) + ": " + flag + " given twice");
            }
        } else {
            positional(token);
        }
    }
    // Returns before the argument count is checked, so "distance --help" works without its three
    // arguments.
    if (inv.help || inv.version) return inv;
    // Covers a bare "d5813" and "d5813 --json". Options of demo need its name: without a
    // subcommand, --svg was refused in the loop.
    if (!command) {
        inv.command = "demo";
        return inv;
    }
    const std::size_t wanted = command->arguments.size();
    if (inv.arguments.size() < wanted) {
        // The number of words given is also the index of the first one missing: "distance 1000
        // 1.4682" has two, so entry 2, UNIT, is named.
        throw UsageError(std::string(command->name) + ": missing " +
                         command->arguments[inv.arguments.size()].name +
                         " (usage: " + usage_line(*command) + ")");
    }
    if (inv.arguments.size() > wanted) {
        throw UsageError(std::string(command->name) + ": unexpected argument '" +
                         inv.arguments[wanted] + "' (usage: " + usage_line(*command) + ")");
    }
    return inv;
}

std::string program_help() {
    std::string out =
        "Usage: d5813 [SUBCOMMAND] [ARGUMENTS] [--json]\n"
        "       d5813 --version [--json]\n"
        "       d5813 [SUBCOMMAND] --help\n"
        "\n"
        "The DATA5813 host program: a host session and calculators over the\n"
        "library. Without a subcommand it runs demo.\n"
        "\n"
        "Subcommands:\n";
    // Measured over the full table before the first entry is written, since entry needs a width
    // that no name exceeds. The widest now is "graph-scale" with 11.
    std::size_t width = 0;
    for (const Command& c : commands()) width = std::max(width, std::string(c.name).size());
    for (const Command& c : commands()) out += entry(c.name, width, c.summary);
    out +=
        "\n"
        "Options:\n"
        "  --json     print one JSON document instead of the report (docs/json.md)\n"
        "  --version  print the version of the loaded library and of the header\n"
        "             d5813 was built with\n"
        "  --help     print this help, or with a subcommand its own help\n"
        "  --         end of the options: every word after it is the subcommand\n"
        "             or an argument, even one that starts with '-'\n"
        "\n";
    return out + kStatusText;
}

std::string command_help(const std::string& name) {
    const Command* c = find_command(name);
    // Tool groups have no help text in this table, so they get the program's help, as does an
    // unknown name.
    if (!c || c->tool_group) return program_help();
    std::string out = "Usage: " + usage_line(*c) + "\n\n" + c->text;
    // One width serves arguments and options, so both lists line up. It starts at the length of
    // --json, which is printed for every subcommand.
    std::size_t width = std::string("--json").size();
    for (const Argument& a : c->arguments) width = std::max(width, std::string(a.name).size());
    for (const ValueOption& o : c->options) {
        // The 1 is the space between flag and metavar: "--position P" takes 10 + 1 + 1 = 12.
        width = std::max(width, std::string(o.flag).size() + 1 + std::string(o.metavar).size());
    }
    // The heading is left out when there are no arguments. The options block needs no such test,
    // because --json is in it.
    if (!c->arguments.empty()) {
        out += "\nArguments:\n";
        for (const Argument& a : c->arguments) out += entry(a.name, width, a.help);
    }
    out += "\nOptions:\n";
    for (const ValueOption& o : c->options) {
        out += entry(std::string(o.flag) + " " + o.metavar, width, o.help);
    }
    out += entry("--json", width, "print one JSON document instead of the report");
    return out + "\n" + kStatusText;
}

}  // namespace d5813_app
