#include "report.h"

#include <algorithm>

namespace d5813_conform {

int FamilyReport::count(Status s) const {
    return static_cast<int>(std::count_if(cases.begin(), cases.end(),
                                          [s](const CaseReport& c) { return c.status == s; }));
}

int RunReport::count(Status s) const {
    int n = 0;
    for (const FamilyReport& f : families) n += f.count(s);
    return n;
}

bool RunReport::conforms() const {
    return error.empty() && count(Status::fail) == 0 && count(Status::crashed) == 0 &&
           (!strict || (count(Status::differs) == 0 && uncovered.empty()));
}

namespace {

const char* kDiffers = "differs where DATA5813 mends a fault";

bool counts_as_failure(const RunReport& r, Status s) {
    return s == Status::fail || s == Status::crashed || (r.strict && s == Status::differs);
}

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

}  // namespace

void write_text(std::FILE* out, const RunReport& r) {
    std::fprintf(out, "d5813-conform: %s%s\n", r.library.c_str(), r.strict ? " (strict)" : "");
    if (!r.error.empty()) {
        std::fprintf(out, "cannot run: %s\n", r.error.c_str());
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
        for (const CaseReport& c : f.cases) {
            if (!counts_as_failure(r, c.status)) continue;
            std::fprintf(out, "\n%s: %s: %s\n", f.name.c_str(), status_name(c.status), c.c->name);
            indent(out, c.detail);
            const int more = f.count(Status::fail) + f.count(Status::crashed) +
                             (r.strict ? f.count(Status::differs) : 0) - 1;
            if (more > 0) std::fprintf(out, "    (and %d more in %s)\n", more, f.name.c_str());
            break;
        }
    }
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
    if (!r.uncovered.empty()) {
        std::fprintf(
            out, "\n%s",
            r.strict ? "" : "exports no case calls (not failures; --strict counts them):\n");
        for (const std::string& key : r.uncovered)
            std::fprintf(out, "%sno case calls %s\n", r.strict ? "" : "  ", key.c_str());
    }
    std::fprintf(out, "\n%s\n", r.conforms() ? "result: conforms" : "result: does not conform");
}

namespace {

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (unsigned char ch : s) {
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if (ch < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", ch);
                    out += esc;
                } else {
                    out += static_cast<char>(ch);
                }
        }
    }
    return out + "\"";
}

std::string xml_text(const std::string& s) {
    std::string out;
    for (unsigned char ch : s) {
        switch (ch) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default:
                if (ch < 0x20 && ch != '\n' && ch != '\t')
                    out += '?';
                else
                    out += static_cast<char>(ch);
        }
    }
    return out;
}

}  // namespace

bool write_json(const std::string& path, const RunReport& r) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::fprintf(out, "{\n  \"library\": %s,\n  \"strict\": %s,\n  \"conforms\": %s,\n",
                 json_string(r.library).c_str(), r.strict ? "true" : "false",
                 r.conforms() ? "true" : "false");
    if (!r.error.empty()) std::fprintf(out, "  \"error\": %s,\n", json_string(r.error).c_str());
    // null: not judged (a family left out, or a case that did not report).
    std::fprintf(out, "  \"uncovered\": ");
    if (r.calls_judged) {
        std::fprintf(out, "[");
        for (std::size_t i = 0; i < r.uncovered.size(); ++i)
            std::fprintf(out, "%s%s", i ? ", " : "", json_string(r.uncovered[i]).c_str());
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
                     i ? "," : "", json_string(f.name).c_str(), f.count(Status::pass),
                     f.count(Status::fail), f.count(Status::differs), f.count(Status::crashed),
                     f.count(Status::skipped));
        for (std::size_t k = 0; k < f.cases.size(); ++k) {
            const CaseReport& c = f.cases[k];
            std::fprintf(out, "%s\n      {\"name\": %s, \"status\": \"%s\"", k ? "," : "",
                         json_string(c.c->name).c_str(), status_name(c.status));
            if (c.c->mends) std::fprintf(out, ", \"mends\": %s", json_string(c.c->mends).c_str());
            if (!c.detail.empty()) {
                std::fprintf(out, ", \"detail\": %s", json_string(c.detail).c_str());
            }
            std::fprintf(out, "}");
        }
        std::fprintf(out, "\n    ]}");
    }
    std::fprintf(out, "\n  ]\n}\n");
    return std::fclose(out) == 0;
}

bool write_junit(const std::string& path, const RunReport& r) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::size_t total = 0;
    for (const FamilyReport& f : r.families) total += f.cases.size();
    const int uncovered = static_cast<int>(r.uncovered.size());
    const int failures =
        r.count(Status::fail) + (r.strict ? r.count(Status::differs) + uncovered : 0);
    total += r.uncovered.size();
    std::fprintf(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    std::fprintf(out,
                 "<testsuites name=\"d5813-conform\" tests=\"%zu\" failures=\"%d\" errors=\"%d\" "
                 "skipped=\"%d\">\n",
                 total, failures, r.count(Status::crashed), r.count(Status::skipped));
    for (const FamilyReport& f : r.families) {
        std::fprintf(out,
                     "  <testsuite name=\"%s\" tests=\"%zu\" failures=\"%d\" errors=\"%d\" "
                     "skipped=\"%d\">\n",
                     xml_text(f.name).c_str(), f.cases.size(),
                     f.count(Status::fail) + (r.strict ? f.count(Status::differs) : 0),
                     f.count(Status::crashed), f.count(Status::skipped));
        for (const CaseReport& c : f.cases) {
            std::fprintf(out, "    <testcase classname=\"d5813.%s\" name=\"%s\"",
                         xml_text(f.name).c_str(), xml_text(c.c->name).c_str());
            const std::string detail = xml_text(c.detail);
            switch (c.status) {
                case Status::pass: std::fprintf(out, "/>\n"); break;
                case Status::fail:
                    std::fprintf(
                        out, ">\n      <failure message=\"failed\">%s</failure>\n    </testcase>\n",
                        detail.c_str());
                    break;
                case Status::crashed:
                    std::fprintf(
                        out, ">\n      <error message=\"crashed\">%s</error>\n    </testcase>\n",
                        detail.c_str());
                    break;
                case Status::differs:
                    if (r.strict) {
                        std::fprintf(out,
                                     ">\n      <failure message=\"%s\">%s</failure>\n    "
                                     "</testcase>\n",
                                     kDiffers, detail.c_str());
                    } else {
                        std::fprintf(out,
                                     ">\n      <system-out>%s:\n%s</system-out>\n    </testcase>\n",
                                     kDiffers, detail.c_str());
                    }
                    break;
                case Status::skipped:
                    std::fprintf(out, ">\n      <skipped message=\"%s\"/>\n    </testcase>\n",
                                 detail.c_str());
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
            const std::string name = xml_text("no case calls " + key);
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
    std::fprintf(out, "</testsuites>\n");
    return std::fclose(out) == 0;
}

}  // namespace d5813_conform
