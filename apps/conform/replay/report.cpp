// The replay's result as JSON (docs/capture.md) and as a JUnit suite of
// one case.
#include <cstdio>

#include "catalogue/catalogue.h"
#include "escape.h"
#include "output_file.h"
#include "replay/outcome.h"
#include "replay/text.h"
#include "rows.h"
#include "value_text.h"

namespace d5813_conform {
namespace {

using namespace d5813_capture;

constexpr auto json_text = d5813_text::json_quoted;
constexpr auto xml_text = d5813_text::xml_escaped;

// What the replay found, as text: the divergent call and its differences.
std::string divergence_text(const Capture& cap, const ReplayOutcome& r) {
    if (r.divergent < 0 || static_cast<std::size_t>(r.divergent) >= cap.calls.size())
        return r.load_problem + r.unload_problem;
    const Call& c = cap.calls[static_cast<std::size_t>(r.divergent)];
    std::string s = "call " + std::to_string(c.sequence) + ", thread " +
                    std::to_string(thread_number(cap, c.thread)) + ": " + replay_call_text(c);
    for (const std::string& d : r.differences) s += "\n  " + d;
    return s;
}

}  // namespace

bool write_replay_json(const ReplayOptions& o, const ReplayCapture& loaded, const ReplayOutcome& r,
                       const std::string& verdict, std::string& why) {
    const Capture& cap = loaded.capture;
    std::string s = "{\n  \"mode\": \"replay\",\n  \"capture\": " + json_text(o.capture) +
                    ",\n  \"library\": " + json_text(o.library) +
                    ",\n  \"calls\": " + std::to_string(cap.calls.size()) +
                    ",\n  \"replayed\": " + std::to_string(r.replayed) +
                    ",\n  \"skipped\": " + std::to_string(r.skipped) +
                    ",\n  \"setup\": " + std::to_string(r.setups) +
                    ",\n  \"result\": " + json_text(verdict);
    if (!r.capture_error.empty()) s += ",\n  \"error\": " + json_text(r.capture_error);
    if (!r.library_error.empty()) s += ",\n  \"error\": " + json_text(r.library_error);
    if (loaded.torn) {
        s += ",\n  \"torn_tail\": {\"offset\": " + std::to_string(loaded.torn->offset) +
             ", \"bytes\": " + std::to_string(loaded.torn->bytes) +
             ", \"reason\": " + json_text(loaded.torn->reason) + "}";
    }
    if (r.divergent >= 0 && static_cast<std::size_t>(r.divergent) < cap.calls.size()) {
        const Call& c = cap.calls[static_cast<std::size_t>(r.divergent)];
        const RowInfo* row = row_of(c.ordinal);
        s += ",\n  \"divergence\": {\"sequence\": " + std::to_string(c.sequence) +
             ", \"thread\": " + std::to_string(thread_number(cap, c.thread)) +
             ", \"export\": " + json_text(row ? row->export_name : "") + ", \"arguments\": [";
        for (std::size_t i = 0; i < c.arguments.size(); ++i) {
            const std::string type = row && i < row->arguments.size() ? row->arguments[i].type : "";
            s += (i ? ", " : "") + json_text(argument_text(c, i, type, format_real));
        }
        s += "], \"differences\": [";
        for (std::size_t i = 0; i < r.differences.size(); ++i)
            s += (i ? ", " : "") + json_text(r.differences[i]);
        s += "]}";
    } else if (!r.load_problem.empty() || !r.unload_problem.empty()) {
        s += ",\n  \"problem\": " + json_text(r.load_problem + r.unload_problem);
    }
    s += "\n}\n";
    return write_output(o.json, s, why);
}

bool write_replay_junit(const ReplayOptions& o, const ReplayCapture& loaded, const ReplayOutcome& r,
                        const std::string& verdict, std::string& why) {
    const bool failed = verdict != "agrees";
    const bool error = verdict == "cannot replay" || verdict == "cannot load";
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<testsuites name=\"d5813-conform\" tests=\"1\" failures=\"" +
         std::to_string(failed && !error) + "\" errors=\"" + std::to_string(error) + "\">\n";
    s += "  <testsuite name=\"replay\" tests=\"1\" failures=\"" + std::to_string(failed && !error) +
         "\" errors=\"" + std::to_string(error) + "\">\n";
    s += "    <testcase classname=\"d5813.replay\" name=\"" + xml_text(o.capture) + "\"";
    if (!failed) {
        s += "/>\n";
    } else {
        const std::string what =
            error ? r.capture_error + r.library_error
            : verdict == "compared nothing"
                ? "no call was compared: " + std::to_string(r.skipped) + " skipped"
                : divergence_text(loaded.capture, r);
        s += ">\n      <" + std::string(error ? "error" : "failure") + " message=\"" +
             xml_text(verdict) + "\">" + xml_text(what) + "</" + (error ? "error" : "failure") +
             ">\n    </testcase>\n";
    }
    s += "  </testsuite>\n</testsuites>\n";
    return write_output(o.junit, s, why);
}

}  // namespace d5813_conform
