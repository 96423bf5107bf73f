// d5813_bench: every export family of the library against its reference and
// an empty call, then the trace-mix numbers against the nested scans; both
// loaded at run time and called through pointers resolved by name. Tables
// are printed as Markdown.
//
//   d5813_bench            the full run
//   d5813_bench --check    the short run of the test command: every check,
//                          and a speed check with a wide margin
//   --filter TEXT          only the cases whose name contains TEXT (the
//                          trace-mix comparison runs for a prefix of
//                          "trace-mix numbers")
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "cases.h"

#if !defined(D5813_LIBRARY_FILE)
#define D5813_LIBRARY_FILE "DATA5813.dll"
#define D5813_REFERENCE_FILE "d5813_reference.dll"
#endif

namespace {

using namespace d5813_bench;

// The check's margins: gross, since a net figure of a few cycles moves with
// every interrupt on a shared machine.
constexpr double kCheckGrossRatio = 1.75;
// The environment guard alone is some twenty cycles net, steady enough for a
// net margin: a guard with a second read of MXCSR on every call reads 2.
constexpr double kCheckGuardNetRatio = 1.5;
const char* const kGuardFamily = "environment guard";
constexpr double kCheckTraceMixSpeedup = 20.0;

const char* target() {
#if defined(_WIN32)
    return sizeof(void*) == 4 ? "i686 Windows DLL" : "x64 Windows DLL";
#else
    return sizeof(void*) == 8 ? "x86-64 Linux shared library" : "i686 Linux shared library";
#endif
}

std::string fixed(double v) {
    char b[32];
    std::snprintf(b, sizeof b, v < 10 ? "%.2f" : v < 1000 ? "%.1f" : "%.0f", v);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    bool check = false;
    std::string filter;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (std::strcmp(argv[i], "--filter") == 0 && i + 1 < argc) {
            filter = argv[++i];
        } else {
            std::printf("usage: d5813_bench [--check] [--filter TEXT]\n");
            return 2;
        }
    }
    const Settings settings = check ? Settings{2e4, 21} : Settings{1e5, 201};
    const Settings slow = check ? Settings{1e4, 5} : Settings{1e5, 41};  // calls of over 0.1 ms

    World w(D5813_LIBRARY_FILE, D5813_REFERENCE_FILE);
    std::vector<Case> cases = export_cases(w);
    std::vector<TraceMixRun> runs = trace_mix_runs(w);
    if (!w.ready()) {
        std::printf("cannot bind: library: %s; reference: %s\n", w.lib.missing().c_str(),
                    w.ref.missing().c_str());
        return 1;
    }

    const double cycle = cycle_ns();
    std::printf("%s, %s run; one cycle %.3f ns (%.2f GHz); medians of %d interleaved rounds\n\n",
                target(), check ? "check" : "full", cycle, 1.0 / cycle, settings.rounds);
    std::printf(
        "| call | library ns | reference ns | empty call ns | gross ratio | net ratio | "
        "net difference, cycles |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");

    bool ok = true;
    std::map<std::string, double> worst;  // family -> largest net ratio
    std::vector<std::string> families;
    for (Case& c : cases) {
        if (!filter.empty() && c.name.find(filter) == std::string::npos) continue;
        c.setup();
        const std::string diff = c.check();
        if (!diff.empty()) {
            std::printf("| %s | CHECK FAILED: %s |\n", c.name.c_str(), diff.c_str());
            ok = false;
            continue;
        }
        c.setup();
        const Body bodies[3] = {c.lib, c.ref, c.empty};
        double ns[3];
        time_interleaved(bodies, 3, settings, ns);
        if (ns[0] > 1e5) time_interleaved(bodies, 3, slow, ns);
        // Over the check's margin, the call is timed again before it counts:
        // a slow library stays slow, an interrupt on a shared machine does not.
        const bool guard = c.family == kGuardFamily;
        auto over = [&] {
            const double net = std::max(ns[0] - ns[2], 0.0) / std::max(ns[1] - ns[2], cycle);
            return ns[0] > kCheckGrossRatio * ns[1] || (guard && net > kCheckGuardNetRatio);
        };
        for (int again = 0; check && over() && again < 2; ++again) {
            time_interleaved(bodies, 3, ns[0] > 1e5 ? slow : settings, ns);
        }
        const double lib_net = std::max(ns[0] - ns[2], 0.0);
        const double ref_net = std::max(ns[1] - ns[2], cycle);
        const double net = lib_net / ref_net;
        const double gross = ns[0] / ns[1];
        const bool slow_call = check && over();
        std::printf("| %s | %s | %s | %s | %.2f | %.2f%s | %+.1f |\n", c.name.c_str(),
                    fixed(ns[0]).c_str(), fixed(ns[1]).c_str(), fixed(ns[2]).c_str(), gross, net,
                    slow_call ? " TOO SLOW" : "", (lib_net - ref_net) / cycle);
        ok = ok && !slow_call;
        if (!worst.count(c.family)) families.push_back(c.family);
        worst[c.family] = std::max(worst[c.family], net);
        std::fflush(stdout);
    }

    std::printf("\n| family | largest net ratio |\n|---|---:|\n");
    for (const std::string& f : families) std::printf("| %s | %.2f |\n", f.c_str(), worst[f]);

    const bool mix_runs = filter.empty() || std::string("trace-mix numbers").find(filter) == 0;
    if (!mix_runs) runs.clear();
    if (mix_runs) {
        std::printf(
            "\nTrace-mix numbers (dg_GetEventTable, mode 2, entries and wavelengths null), "
            "net of the empty call\n\n");
        std::printf(
            "| table | events | hit share | library ns | reference ns | scan in order ns | "
            "scan from the end ns | vs in order | vs from the end |\n");
        std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    }
    for (TraceMixRun& r : runs) {
        w.lib.set_mix(r.rows);
        w.ref.set_mix(r.rows);
        const std::string diff = r.check();
        if (!diff.empty()) {
            std::printf("| %s | %d | %.0f%% | CHECK FAILED: %s |\n", r.table.c_str(), r.events,
                        100 * r.hit, diff.c_str());
            ok = false;
            continue;
        }
        double ns[5];
        time_interleaved(r.bodies, 5, slow, ns);
        double net[4];
        for (int b = 0; b < 4; ++b) net[b] = std::max(ns[b] - ns[4], cycle);
        const double in_order = net[2] / net[0], from_end = net[3] / net[0];
        const bool big = r.table.rfind("random", 0) == 0 && r.hit == 1.0;
        const bool slow_call = check && big && in_order < kCheckTraceMixSpeedup;
        std::printf("| %s, %d entries | %d | %.0f%% | %s | %s | %s | %s | %.1f | %.1f%s |\n",
                    r.table.c_str(), static_cast<int>(r.rows.size()), r.events, 100 * r.hit,
                    fixed(net[0]).c_str(), fixed(net[1]).c_str(), fixed(net[2]).c_str(),
                    fixed(net[3]).c_str(), in_order, from_end, slow_call ? " TOO SLOW" : "");
        ok = ok && !slow_call;
        std::fflush(stdout);
    }
    if (check) std::printf("\n%s\n", ok ? "bench check passed" : "bench check FAILED");
    return ok ? 0 : 1;
}
