/*
 * Judges a finished run and writes it out as console text, JSON or JUnit XML. The three writers
 * only read the RunReport, take their numbers from the count methods, and share its strict flag,
 * which decides whether differing cases and uncalled exports are failures. Text and JSON state the
 * verdict of conforms(), while JUnit expresses it through failure and error elements and totals.
 * The file writers open their output first, and report success only if closing it succeeds too.
 */
#include "report.h"

#include <algorithm>

#include "escape.h"
#include "output_file.h"

namespace d5813_conform {

// Counts afresh on each call, with no stored totals, so the result follows the current contents of
// `cases`.
int FamilyReport::count(Status s) const {
    return static_cast<int>(std::count_if(cases.begin(), cases.end(),
                                          [s](const CaseReport& c) { return c.status == s; }));
}

int RunReport::count(Status s) const {
    int n = 0;
    for (const FamilyReport& f : families) n += f.count(s);
    return n;
}

// Errors, problems, failed cases and crashes rule out conformance in either mode. Strict adds
// differing cases and uncovered exports. Skipped cases have no effect: a run with 5 passed and 2
// skipped conforms.
bool RunReport::conforms() const {
    return error.empty() && problems.empty() && count(Status::fail) == 0 &&
           count(Status::crashed) == 0 &&
           (!strict || (count(Status::differs) == 0 && uncovered.empty()));
}

namespace {

const char* kDiffers = "differs where DATA5813 mends a fault";

// The test of conforms() for a single case. A status added to one must be added to the other, and
// to the sum behind "and %d more" in write_text, or the details shown will not match the verdict.
bool counts_as_failure(const RunReport& r, Status s) {
    return s == Status::fail || s == Status::crashed || (r.strict && s == Status::differs);
}

// Prints at least one line, even for empty text, and a text ending in a newline gets a last line
// of only the indent. When no newline is left, the npos length makes substr take the rest.
void indent(std::FILE* out, const std::string& text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t nl = text.find('\n', start);
        const std::string line = text.substr(start, nl == std::string::npos ? nl : nl - start);
        std::fprintf(out, "    %s\n", line.c_str());
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
}

// Control characters shown as '?', for one line of a report.
std::string printable(const std::string& text) {
    std::string out;
    // Reading through unsigned char matters: where char is signed, bytes of 0x80 and above would
    // be negative, fall below 0x20 and turn into '?'. As it is, UTF-8 text passes unchanged.
    for (unsigned char ch : text) out += ch < 0x20 || ch == 0x7f ? '?' : static_cast<char>(ch);
    return out;
}

// The first lines of the library's output.
std::string first_lines(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    // Takes at most ten lines, each marked with a bar and cleaned one by one so that the breaks
    // between them survive. For 12 lines of 5 characters and a newline, `start` ends at 60 of 72
    // and the note says 12 bytes more. After a last line without a newline, `start` is one past
    // the size, so no note follows.
    for (int n = 0; n < 10 && start < text.size(); ++n) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        out += (n ? "\n  | " : "  | ") + printable(text.substr(start, nl - start));
        start = nl + 1;
    }
    if (start < text.size()) out += "\n  (" + std::to_string(text.size() - start) + " bytes more)";
    return out;
}

}  // namespace

// Header, table, failures, differences, library output, problems and uncovered exports come in
// that order, with the verdict last. An error or a load fault ends the report early.
void write_text(std::FILE* out, const RunReport& r) {
    std::fprintf(out, "d5813-conform: %s%s\n", r.library.c_str(), r.strict ? " (strict)" : "");
    if (!r.error.empty()) {
        std::fprintf(out, "cannot run: %s\n", r.error.c_str());
        return;
    }
    // `problems` must hold at least one entry whenever load_fault is set, since front() on an
    // empty vector is undefined.
    if (r.load_fault) {
        std::fprintf(out, "%s\n\nresult: does not conform\n", r.problems.front().c_str());
        return;
    }
    std::fprintf(out, "\n%-12s %6s %7s %7s %8s %8s %8s\n", "family", "cases", "passed", "failed",
                 "differs", "crashed", "skipped");
    for (const FamilyReport& f : r.families) {
        std::fprintf(out, "%-12s %6zu %7d %7d %8d %8d %8d\n", f.name.c_str(), f.cases.size(),
                     f.count(Status::pass), f.count(Status::fail), f.count(Status::differs),
                     f.count(Status::crashed), f.count(Status::skipped));
    }
    std::size_t total = 0;
    for (const FamilyReport& f : r.families) total += f.cases.size();
    std::fprintf(out, "%-12s %6zu %7d %7d %8d %8d %8d\n", "total", total, r.count(Status::pass),
                 r.count(Status::fail), r.count(Status::differs), r.count(Status::crashed),
                 r.count(Status::skipped));

    // The first failing case of each family, in full.
    for (const FamilyReport& f : r.families) {
        // Only the first counting case of a family is shown in full, then the loop breaks. `c.c`
        // must point to the case's definition: all three writers read the name through it
        // unchecked.
        for (const CaseReport& c : f.cases) {
            if (!counts_as_failure(r, c.status)) continue;
            std::fprintf(out, "\n%s: %s: %s\n", f.name.c_str(), status_name(c.status), c.c->name);
            indent(out, c.detail);
            if (!c.output.empty()) indent(out, "output of the library:\n" + first_lines(c.output));
            // The same statuses as in counts_as_failure, less the case just shown. With 2 failed,
            // 1 crashed and 3 differing, a plain run says 2 more and a strict one 5.
            const int more = f.count(Status::fail) + f.count(Status::crashed) +
                             (r.strict ? f.count(Status::differs) : 0) - 1;
            if (more > 0) std::fprintf(out, "    (and %d more in %s)\n", more, f.name.c_str());
            break;
        }
    }
    // In a strict run differing cases belong to the failures above, so this list is left out. A
    // case listed here needs `mends` set, as it is printed as a string.
    if (!r.strict && r.count(Status::differs) > 0) {
        std::fprintf(out, "\n%s (not failures; --strict counts them):\n", kDiffers);
        for (const FamilyReport& f : r.families) {
            for (const CaseReport& c : f.cases) {
                if (c.status == Status::differs) {
                    std::fprintf(out, "  %s: %s (mends %s)\n", f.name.c_str(), c.c->name,
                                 c.c->mends);
                }
            }
        }
    }
    // What the library wrote, case by case (in full in the JSON and JUnit
    // reports).
    bool heading = false;
    for (const FamilyReport& f : r.families) {
        for (const CaseReport& c : f.cases) {
            if (c.output.empty()) continue;
            if (!heading) std::fprintf(out, "\nthe library wrote output during:\n");
            heading = true;
            // The excerpt is the first line cut at 60 bytes; npos is larger than 60, so output
            // without a newline is cut the same way. The size printed is that of the whole output.
            const std::size_t nl = c.output.find('\n');
            std::fprintf(out, "  %s: %s: %zu bytes, \"%s\"\n", f.name.c_str(), c.c->name,
                         c.output.size(),
                         printable(c.output.substr(0, std::min<std::size_t>(nl, 60))).c_str());
        }
    }
    for (const std::string& p : r.problems) std::fprintf(out, "\n%s\n", p.c_str());
    // In a plain run the exports are indented under a heading that says they don't count. In a
    // strict run there is no heading, only a blank line, and each export gets an unindented line.
    if (!r.uncovered.empty()) {
        std::fprintf(
            out, "\n%s",
            r.strict ? "" : "exports no case calls (not failures; --strict counts them):\n");
        for (const std::string& key : r.uncovered)
            std::fprintf(out, "%sno case calls %s\n", r.strict ? "" : "  ", key.c_str());
    }
    std::fprintf(out, "\n%s\n", r.conforms() ? "result: conforms" : "result: does not conform");
}

using d5813_text::json_quoted;
using d5813_text::xml_escaped;

// Unlike write_text, this does not stop at an error or a load fault: the error becomes one more
// member and the rest is still written, so a reader finds the same outer keys each time.
bool write_json(const std::string& path, const RunReport& r, std::string& error) {
    std::FILE* out = open_output(path, error);
    if (!out) return false;
    std::fprintf(out, "{\n  \"library\": %s,\n  \"strict\": %s,\n  \"conforms\": %s,\n",
                 json_quoted(r.library).c_str(), r.strict ? "true" : "false",
                 r.conforms() ? "true" : "false");
    // The comma can follow directly because "problems" is always written next.
    if (!r.error.empty()) std::fprintf(out, "  \"error\": %s,\n", json_quoted(r.error).c_str());
    std::fprintf(out, "  \"problems\": [");
    for (std::size_t i = 0; i < r.problems.size(); ++i)
        std::fprintf(out, "%s%s", i ? ", " : "", json_quoted(r.problems[i]).c_str());
    std::fprintf(out, "],\n");
    // null: not judged (a family left out, or a case that did not report).
    std::fprintf(out, "  \"uncovered\": ");
    // An empty array therefore means that the calls were judged and no export was left uncovered,
    // which null does not say.
    if (r.calls_judged) {
        std::fprintf(out, "[");
        for (std::size_t i = 0; i < r.uncovered.size(); ++i)
            std::fprintf(out, "%s%s", i ? ", " : "", json_quoted(r.uncovered[i]).c_str());
        std::fprintf(out, "],\n");
    } else {
        std::fprintf(out, "null,\n");
    }
    std::fprintf(out, "  \"families\": [");
    for (std::size_t i = 0; i < r.families.size(); ++i) {
        const FamilyReport& f = r.families[i];
        std::fprintf(out,
                     "%s\n    {\"name\": %s, \"passed\": %d, \"failed\": %d, \"differs\": %d, "
                     "\"crashed\": %d, \"skipped\": %d, \"cases\": [",
                     i ? "," : "", json_quoted(f.name).c_str(), f.count(Status::pass),
                     f.count(Status::fail), f.count(Status::differs), f.count(Status::crashed),
                     f.count(Status::skipped));
        for (std::size_t k = 0; k < f.cases.size(); ++k) {
            const CaseReport& c = f.cases[k];
            // Separators are written before each element but the first, since JSON allows no
            // trailing comma. The status goes between plain quotes, so status_name must return
            // text that needs no escaping.
            std::fprintf(out, "%s\n      {\"name\": %s, \"status\": \"%s\"", k ? "," : "",
                         json_quoted(c.c->name).c_str(), status_name(c.status));
            // The optional members each bring their own leading comma; name and status always
            // stand before them. A missing key means that the case has no such text.
            if (c.c->mends) std::fprintf(out, ", \"mends\": %s", json_quoted(c.c->mends).c_str());
            if (!c.detail.empty()) {
                std::fprintf(out, ", \"detail\": %s", json_quoted(c.detail).c_str());
            }
            if (!c.output.empty()) {
                std::fprintf(out, ", \"output\": %s", json_quoted(c.output).c_str());
            }
            std::fprintf(out, "}");
        }
        std::fprintf(out, "\n    ]");
        // Output kept for the family as a whole, apart from that of its cases; it follows the
        // closed "cases" array.
        if (!f.output.empty()) std::fprintf(out, ", \"output\": %s", json_quoted(f.output).c_str());
        std::fprintf(out, "}");
    }
    std::fprintf(out, "\n  ]\n}\n");
    // Closing can still fail, for instance when buffered data cannot be written, so its result
    // decides the return value.
    return close_output(out, path, error);
}

// Each case becomes a testcase in its family's suite. Uncovered exports and problems of the run
// have no case, so they get suites of their own at the end.
bool write_junit(const std::string& path, const RunReport& r, std::string& error) {
    std::FILE* out = open_output(path, error);
    if (!out) return false;
    std::size_t total = 0;
    for (const FamilyReport& f : r.families) total += f.cases.size();
    const int uncovered = static_cast<int>(r.uncovered.size());
    const int problems = static_cast<int>(r.problems.size());
    // Crashes are left out because JUnit counts them as errors. Take 2 failed, 1 crashed, 3
    // differing, 1 skipped, 2 uncovered and no problems: a plain run gives 2 failures, 1 error and
    // 4 skipped, a strict one 7 failures, 1 error and 1 skipped.
    const int failures =
        r.count(Status::fail) + problems + (r.strict ? r.count(Status::differs) + uncovered : 0);
    // Without --strict a differing case is a skipped one: not a pass.
    const int skipped = r.count(Status::skipped) + (r.strict ? 0 : r.count(Status::differs));
    // Each uncovered export and each problem is written as a testcase below, so the total has to
    // include them to equal the sum of the suites. `total` held only the families' cases until
    // here.
    total += r.uncovered.size() + r.problems.size();
    std::fprintf(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    std::fprintf(out,
                 "<testsuites name=\"d5813-conform\" tests=\"%zu\" failures=\"%d\" errors=\"%d\" "
                 "skipped=\"%d\">\n",
                 total, failures, r.count(Status::crashed), skipped);
    for (const FamilyReport& f : r.families) {
        // The suite's numbers follow the same strict rule as the totals above; change both
        // together, along with the element chosen for a differing case below.
        std::fprintf(out,
                     "  <testsuite name=\"%s\" tests=\"%zu\" failures=\"%d\" errors=\"%d\" "
                     "skipped=\"%d\">\n",
                     xml_escaped(f.name).c_str(), f.cases.size(),
                     f.count(Status::fail) + (r.strict ? f.count(Status::differs) : 0),
                     f.count(Status::crashed),
                     f.count(Status::skipped) + (r.strict ? 0 : f.count(Status::differs)));
        for (const CaseReport& c : f.cases) {
            std::fprintf(out, "    <testcase classname=\"d5813.%s\" name=\"%s\"",
                         xml_escaped(f.name).c_str(), xml_escaped(c.c->name).c_str());
            const std::string detail = xml_escaped(c.detail);
            // The library's output, and the closing tag.
            const std::string end =
                (c.output.empty()
                     ? std::string()
                     : "      <system-out>" + xml_escaped(c.output) + "</system-out>\n") +
                "    </testcase>\n";
            // The short form has no body, so a passing case that wrote output must take the long
            // way round to keep it.
            if (c.status == Status::pass && c.output.empty()) {
                std::fprintf(out, "/>\n");
                continue;
            }
            std::fprintf(out, ">\n");
            // A differing case appears below as either a failure or a skipped one; this property
            // keeps it distinguishable from real ones. It is written ahead of the result element.
            if (c.status == Status::differs) {
                std::fprintf(out,
                             "      <properties><property name=\"d5813.status\" "
                             "value=\"differs\"/></properties>\n");
            }
            switch (c.status) {
                case Status::pass: std::fprintf(out, "%s", end.c_str()); break;
                case Status::fail:
                    std::fprintf(out, "      <failure message=\"failed\">%s</failure>\n%s",
                                 detail.c_str(), end.c_str());
                    break;
                case Status::crashed:
                    std::fprintf(out, "      <error message=\"crashed\">%s</error>\n%s",
                                 detail.c_str(), end.c_str());
                    break;
                case Status::differs:
                    // The element's name depends on strict, and the opening and closing tags must
                    // pick it by the same test or the XML is not well formed.
                    std::fprintf(out, "      <%s message=\"%s%s\">%s</%s>\n%s",
                                 r.strict ? "failure" : "skipped", kDiffers,
                                 r.strict ? "" : " (not a failure; --strict counts it)",
                                 detail.c_str(), r.strict ? "failure" : "skipped", end.c_str());
                    break;
                case Status::skipped:
                    // The detail goes into an attribute here, not an element body as for the other
                    // statuses, so its escaping has to cover quotes as well.
                    std::fprintf(out, "      <skipped message=\"%s\"/>\n%s", detail.c_str(),
                                 end.c_str());
                    break;
            }
        }
        std::fprintf(out, "  </testsuite>\n");
    }
    // Exports no case calls, one test case each.
    if (uncovered > 0) {
        std::fprintf(out, "  <testsuite name=\"coverage\" tests=\"%d\" failures=\"%d\">\n",
                     uncovered, r.strict ? uncovered : 0);
        for (const std::string& key : r.uncovered) {
            const std::string name = xml_escaped("no case calls " + key);
            if (r.strict) {
                std::fprintf(
                    out,
                    "    <testcase classname=\"d5813.coverage\" name=\"%s\">\n      <failure "
                    "message=\"%s\"/>\n    </testcase>\n",
                    name.c_str(), name.c_str());
            } else {
                std::fprintf(out,
                             "    <testcase classname=\"d5813.coverage\" name=\"%s\">\n      "
                             "<system-out>not a failure; --strict counts it</system-out>\n    "
                             "</testcase>\n",
                             name.c_str());
            }
        }
        std::fprintf(out, "  </testsuite>\n");
    }
    // Failures of the run outside its cases.
    if (problems > 0) {
        std::fprintf(out, "  <testsuite name=\"run\" tests=\"%d\" failures=\"%d\">\n", problems,
                     problems);
        for (const std::string& p : r.problems) {
            std::fprintf(out,
                         "    <testcase classname=\"d5813.run\" name=\"%s\">\n      <failure "
                         "message=\"%s\"/>\n    </testcase>\n",
                         xml_escaped(p).c_str(), xml_escaped(p).c_str());
        }
        std::fprintf(out, "  </testsuite>\n");
    }
    std::fprintf(out, "</testsuites>\n");
    return close_output(out, path, error);
}

}  // namespace d5813_conform
