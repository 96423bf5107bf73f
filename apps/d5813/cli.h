// The command line of d5813: the subcommands with their arguments and
// options, the help texts, and the parse into an Invocation. Every message
// is the program's own; a parse failure is a UsageError (exit status 2).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace d5813_app {

// Exit statuses, as --help and the README give them.
constexpr int kStatusDone = 0;
constexpr int kStatusRefused = 1;  // the library refused, or an export does not resolve
constexpr int kStatusBadInput = 2;
constexpr int kStatusWriteFailed =
    74;  // stdout or a file could not be written (sysexits' EX_IOERR)

struct Invocation {
    std::string command;  // "demo" when none is given
    bool json = false;
    bool help = false;                   // help of command, or of the program when command is empty
    bool version = false;                // --version
    std::vector<std::string> arguments;  // positionals, in order
    std::map<std::string, std::string> options;  // "--position" -> its value
};

Invocation parse_command_line(int argc, char** argv);

// The program's help, or the help of one subcommand.
std::string program_help();
std::string command_help(const std::string& command);

}  // namespace d5813_app
