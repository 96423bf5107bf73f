// d5813: the DATA5813 host program. Plain `d5813` runs the demo session.
//
// Exit status: 0 done, 1 when the library refuses the values (a -1 from a
// lookup) or an export does not resolve, 2 on bad input, 74 when output
// could not be written (cli.h).
#include <exception>
#include <string>
#include <vector>

#include "args.h"
#include "capture/commands.h"
#include "cli.h"
#include "commands.h"
#include "native_text.h"
#include "output/output.h"

namespace {

// Not part of the contract: the program itself failed.
constexpr int kInternalErrorStatus = 70;

void fail_line(const std::string& message) { d5813_app::write_stderr("d5813: " + message + "\n"); }

const std::string* option(const d5813_app::Invocation& inv, const char* flag) {
    const auto found = inv.options.find(flag);
    return found == inv.options.end() ? nullptr : &found->second;
}

int run(int argc, char** argv) {
    using namespace d5813_app;

    // capture and record: tools over files, with a command line of their own.
    int tool_status = 0;
    if (run_capture_tools(argc, argv, tool_status)) return tool_status;

    CommandResult result;
    try {
        const Invocation inv = parse_command_line(argc, argv);
        const std::vector<std::string>& a = inv.arguments;
        if (inv.help) {
            write_stdout(inv.command.empty() ? program_help() : command_help(inv.command));
            return kStatusDone;
        }
        if (inv.version) {
            result = run_version(inv.json);
        } else if (inv.command == "distance") {
            result = run_distance(a[0], a[1], a[2], inv.json);
        } else if (inv.command == "scales") {
            result = run_scales(a[0], inv.json);
        } else if (inv.command == "sampling") {
            result = run_sampling(a[0], a[1], a[2], inv.json);
        } else if (inv.command == "graph-scale") {
            result = run_graph_scale(a[0], a[1], inv.json);
        } else if (inv.command == "wavelength") {
            result = run_wavelength(option(inv, "--position"), option(inv, "--nm"), inv.json);
        } else if (inv.command == "exports") {
            result = run_exports(inv.json);
        } else {
            result = run_demo(inv.json, option(inv, "--svg"));
        }
    } catch (const UsageError& e) {
        fail_line(e.what());
        return kStatusBadInput;
    }
    write_stdout(result.out);
    if (!result.error.empty()) fail_line(result.error);
    return result.status;
}

int run_checked(int argc, char** argv) {
    d5813_app::set_binary_output();
    try {
        const int status = run(argc, argv);
        d5813_app::finish_stdout();
        return status;
    } catch (const d5813_app::WriteError& e) {
        fail_line(e.what());
        return d5813_app::kStatusWriteFailed;
    } catch (const std::exception& e) {
        fail_line(std::string("internal error: ") + e.what());
        return kInternalErrorStatus;
    }
}

}  // namespace

#if defined(_WIN32)
// The UTF-16 command line, so that arguments and paths outside the ANSI code
// page arrive whole; the program works in UTF-8 from here on.
int wmain(int argc, wchar_t** wide_argv) {
    std::vector<std::string> arguments;
    try {
        arguments = d5813_app::utf8_arguments(argc, wide_argv);
    } catch (const std::exception& e) {
        fail_line(std::string("internal error: ") + e.what());
        return kInternalErrorStatus;
    }
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    return run_checked(argc, argv.data());
}
#else
int main(int argc, char** argv) { return run_checked(argc, argv); }
#endif
