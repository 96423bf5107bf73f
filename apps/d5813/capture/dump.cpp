// d5813 capture dump, stats and trim.
#include <map>
#include <string_view>

#include "capture/commands.h"
#include "capture/text.h"
#include "cli.h"
#include "output/output.h"
#include "record_fields.h"

namespace d5813_app {
namespace {

using namespace d5813_capture;

CommandResult bad(const std::string& command, const std::string& message) {
    return {"", command + ": " + message, kStatusBadInput};
}

std::string six(uint64_t seq) {
    std::string s = std::to_string(seq);
    return s.size() < 6 ? std::string(6 - s.size(), '0') + s : s;
}

std::string os_name(const Header& h) {
    const std::string os = h.os == 1 ? "Windows" : h.os == 2 ? "Linux" : "unknown system";
    return os + " " + std::to_string(h.word_size * 8) + "-bit";
}

std::string hex32(uint32_t v) {
    static const char* digits = "0123456789abcdef";
    std::string s = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) s += digits[(v >> shift) & 15];
    return s;
}

Json header_json(const Header& h) {
    Json j{
        {"format_version", h.version},
        {"system", h.os == 1 ? "windows" : "linux"},
        {"word_size", h.word_size},
        {"process_id", h.process_id},
        {"host", shown_text(h.host)},
        {"table_hash", hex32(h.table_hash)},
        {"table_matches", h.table_hash == this_table_hash()},
        {"real_library", Json{{"path", shown_text(h.real_path)},
                              {"loaded", h.real_loaded},
                              {"bytes", h.real_size},
                              {"crc32", hex32(h.real_crc)},
                              {"version", h.has_version ? Json(h.real_version) : Json(nullptr)}}}};
    return j;
}

std::string header_text(const std::string& file, const Header& h) {
    std::string out = "capture " + file + ": format " + std::to_string(h.version) + ", " +
                      os_name(h) + ", process " + std::to_string(h.process_id) + "\n";
    out += "  host     " + shown_text(h.host) + "\n";
    out += "  library  " + shown_text(h.real_path);
    if (h.real_loaded) {
        out += " (" + std::to_string(h.real_size) + " bytes, crc32 " + hex32(h.real_crc);
        if (h.has_version) out += ", version " + std::to_string(h.real_version);
        out += ")";
    } else {
        out += " (not loaded)";
    }
    out += "\n  table    " + hex32(h.table_hash) +
           (h.table_hash == this_table_hash() ? ", this program's\n"
                                              : ", not this program's (another export table)\n");
    return out;
}

// The torn tail, then a segment that could not follow: how the reading ended early.
std::string torn_text(const Capture& c) {
    std::string out;
    if (c.torn) {
        out += "torn tail at byte " + std::to_string(c.torn->offset) +
               (c.torn->segment.empty() ? "" : " of " + shown_text(c.torn->segment)) + ": " +
               std::to_string(c.torn->bytes) + " bytes skipped (" + c.torn->reason + ")\n";
    }
    if (c.segment_problem) out += "the capture ends here: " + shown_text(*c.segment_problem) + "\n";
    return out;
}

Json torn_json(const Capture& c) {
    if (!c.torn) return nullptr;
    Json t{{"offset", c.torn->offset}, {"bytes", c.torn->bytes}, {"reason", c.torn->reason}};
    if (!c.torn->segment.empty()) t["segment"] = shown_text(c.torn->segment);
    return t;
}

// The files of a segmented capture, its session's end, and why it stopped early.
void segments_json(const Capture& c, Json& doc) {
    Json files = Json::array();
    for (const SegmentRead& s : c.segments) files.push_back(shown_text(s.path));
    doc["segments"] = files;
    doc["session_end"] = c.end_calls ? Json(*c.end_calls) : Json(nullptr);
    doc["segment_problem"] =
        c.segment_problem ? Json(shown_text(*c.segment_problem)) : Json(nullptr);
}

bool read(const std::string& command, const std::string& path, Capture& out, CommandResult& fail) {
    try {
        out = read_capture(path);
        return true;
    } catch (const CaptureError& e) {
        fail = bad(command, path + ": " + e.what());
        return false;
    }
}

// The type of argument i of a row ("" when the table lacks it).
std::string arg_type(const RowInfo* row, std::size_t i) {
    return row && i < row->arguments.size() ? row->arguments[i].type : "";
}

std::string result_type(const RowInfo* row) {
    if (!row) return "";
    return row->result == "int16_t" ? "i16" : row->result;
}

bool matches(const RowInfo* row, const std::string& name) {
    return name.empty() ||
           (row && (row->export_name == name || row->c_name == name || row->key == name));
}

// Runs named against the memory: before is the region's content before them.
Json runs_json(const std::vector<Run>& runs, Memory& m) {
    Json list = Json::array();
    for (const Run& r : runs) {
        const Bytes* now = m.region(r.kind, r.index);
        Bytes before = now ? *now : Bytes{};
        m.apply(std::vector<Run>{r});
        Json fields = Json::array();
        for (const RunItem& i : name_run(r, m.region(r.kind, r.index), now ? &before : nullptr)) {
            if (i.value == i.was) continue;  // written as it was
            fields.push_back(Json{{"field", i.where}, {"value", i.value}, {"was", i.was}});
        }
        list.push_back(Json{{"region", region_name(r.kind, r.index)},
                            {"offset", r.offset},
                            {"bytes", r.bytes.size()},
                            {"fields", fields}});
    }
    return list;
}

std::string runs_text(const std::string& prefix, const char* who, const std::vector<Run>& runs,
                      Memory& m) {
    std::string out;
    for (const Run& r : runs) {
        const Bytes* now = m.region(r.kind, r.index);
        Bytes before = now ? *now : Bytes{};
        m.apply(std::vector<Run>{r});
        for (const RunItem& i : name_run(r, m.region(r.kind, r.index), now ? &before : nullptr)) {
            if (i.value == i.was) continue;  // written as it was
            out += prefix + "  " + who + " " + region_name(r.kind, r.index) + " " + i.where +
                   " = " + i.value + (i.was.empty() ? "" : " (was " + i.was + ")") + "\n";
        }
    }
    return out;
}

// The call's Ret line; the call the capture ends in never returned.
std::string return_text(const std::string& prefix, const std::string& name, const Call& c,
                        const RowInfo* row) {
    if (!c.returned) return prefix + " (no return: the host ended inside this call)\n";
    return prefix + " Ret  " + name + "() retval=" +
           (c.result.kind == kValueNone ? "void" : value_text(c.result, result_type(row))) + "\n";
}

// The array in of argument i, if any.
const ArrayIn* array_of(const Call& c, std::size_t i) {
    for (const ArrayIn& a : c.in) {
        if (a.argument == i) return &a;
    }
    return nullptr;
}

}  // namespace

CommandResult run_capture_dump(const ToolOptions& o) {
    CommandResult r;
    Capture cap;
    if (!read("capture dump", o.positionals[0], cap, r)) return r;
    if (!o.export_name.empty() && !row_named(o.export_name))
        return bad("capture dump", "--export: no export named '" + o.export_name + "'");
    std::map<uint32_t, int> threads;
    const auto thread = [&](uint32_t id) {
        return threads.emplace(id, static_cast<int>(threads.size()) + 1).first->second;
    };
    Memory m;
    std::string text = header_text(o.positionals[0], cap.header);
    Json calls = Json::array();
    Json images = Json::array();
    Json notes = Json::array();
    std::size_t segment = 1;
    for (std::size_t fi = 0; fi < cap.frames.size(); ++fi) {
        const Frame& f = cap.frames[fi];
        while (segment < cap.segments.size() && cap.segments[segment].first_frame == fi) {
            if (o.export_name.empty()) {
                text += "       Segment " + std::to_string(segment + 1) + ": " +
                        shown_text(cap.segments[segment].path) + "\n";
            }
            ++segment;
        }
        if (f.type == kFrameEnd) {
            if (o.export_name.empty())
                text += "       End of the session: " + std::to_string(*cap.end_calls) + " calls\n";
            continue;
        }
        if (f.type == kFrameImage) {
            const Image& im = cap.images[f.index];
            m.apply(im);
            if (o.export_name.empty()) {
                text += "       Image " + region_name(im.kind, im.index) + ": " +
                        std::to_string(im.bytes.size()) + " bytes\n";
            }
            images.push_back(
                Json{{"region", region_name(im.kind, im.index)}, {"bytes", im.bytes.size()}});
            continue;
        }
        if (f.type == kFrameRelease) {
            const Release& rel = cap.releases[f.index];
            m.apply(rel);
            if (o.export_name.empty())
                text += "       Release " + region_name(rel.kind, rel.index) + "\n";
            continue;
        }
        if (f.type == kFrameNote) {
            const std::string note = shown_text(cap.notes[f.index]);
            if (o.export_name.empty()) text += "       Note " + note + "\n";
            notes.push_back(note);
            continue;
        }
        if (f.type != kFrameCall) continue;
        const Call& c = cap.calls[f.index];
        const RowInfo* row = row_of(c.ordinal);
        const bool shown = matches(row, o.export_name);
        const std::string prefix = six(c.sequence) + " t" + std::to_string(thread(c.thread));
        const std::string name = export_text(c.ordinal);
        Json host = runs_json(c.host, m);
        std::string host_text;
        std::string args;
        Json args_json = Json::array();
        for (std::size_t i = 0; i < c.arguments.size(); ++i) {
            const ArrayIn* in = array_of(c, i);
            if (in && c.arguments[i].kind == kValuePointer &&
                c.arguments[i].ref.kind == kRegionHost) {
                // A caller array: its own notation, not unknown host memory.
                const std::string a = array_argument_text(*in, arg_type(row, i));
                args += (i ? ", " : "") + a;
                args_json.push_back(a);
                continue;
            }
            args += (i ? ", " : "") + value_text(c.arguments[i], arg_type(row, i));
            args_json.push_back(value_json(c.arguments[i], arg_type(row, i)));
        }
        std::string body;
        for (const ArrayIn& a : c.in) {
            const std::string an = row && a.argument < row->arguments.size()
                                       ? row->arguments[a.argument].name
                                       : "arg" + std::to_string(a.argument);
            body += prefix + "  in  " + an + "[" + std::to_string(a.elements) +
                    "]: " + array_in_text(a, arg_type(row, a.argument)) + "\n";
        }
        const std::string lib_text =
            (c.flags & kCallSetup) ? "" : runs_text(prefix, "lib ", c.library, m);
        std::string out_text;
        for (const ArrayOut& a : c.out) {
            const std::string an = row && a.argument < row->arguments.size()
                                       ? row->arguments[a.argument].name
                                       : "arg" + std::to_string(a.argument);
            for (const std::string& line :
                 array_out_lines(array_of(c, a.argument), a, an, arg_type(row, a.argument)))
                out_text += prefix + "  out " + line + "\n";
        }
        m.register_slots(c);
        if (!shown) continue;
        std::string flags;
        for (const std::string& fl : flag_names(c.flags)) flags += " [" + fl + "]";
        for (const auto& item : host) {
            for (const auto& fld : item["fields"]) {
                const std::string was = fld["was"];
                host_text += prefix + "  host " + item["region"].get<std::string>() + " " +
                             fld["field"].get<std::string>() + " = " +
                             fld["value"].get<std::string>() +
                             (was.empty() ? "" : " (was " + was + ")") + "\n";
            }
        }
        text += host_text + prefix + " Call " + name + "(" + args + ")" + flags + "\n" + body +
                lib_text + out_text + return_text(prefix, name, c, row);
        Json lib = Json::array();
        for (const Run& run : c.library) {
            lib.push_back(Json{{"region", region_name(run.kind, run.index)},
                               {"offset", run.offset},
                               {"bytes", run.bytes.size()}});
        }
        calls.push_back(Json{{"sequence", c.sequence},
                             {"thread", thread(c.thread)},
                             {"export", name},
                             {"ordinal", c.ordinal},
                             {"flags", flag_names(c.flags)},
                             {"arguments", args_json},
                             {"result", value_json(c.result, result_type(row))},
                             {"host_writes", host},
                             {"library_writes", lib},
                             {"arrays_in", c.in.size()},
                             {"arrays_out", c.out.size()},
                             {"start_ns", c.start_ns},
                             {"duration_ns", c.duration_ns},
                             {"returned", c.returned}});
    }
    text += torn_text(cap);
    if (o.json) {
        Json doc = json_document("capture dump");
        doc["file"] = shown_text(o.positionals[0]);
        doc["header"] = header_json(cap.header);
        doc["images"] = images;
        doc["notes"] = notes;
        doc["calls"] = calls;
        doc["torn_tail"] = torn_json(cap);
        segments_json(cap, doc);
        r.out = json_text(doc);
    } else {
        r.out = text;
    }
    return r;
}

CommandResult run_capture_stats(const ToolOptions& o) {
    CommandResult r;
    Capture cap;
    if (!read("capture stats", o.positionals[0], cap, r)) return r;
    struct Count {
        uint64_t calls = 0, bytes = 0, ns = 0;
    };
    std::map<uint16_t, Count> per;
    uint64_t call_bytes = 0, image_bytes = 0, calls = 0;
    for (const Frame& f : cap.frames) {
        if (f.type == kFrameImage || f.type == kFrameRelease) image_bytes += f.bytes;
        if (f.type != kFrameCall) continue;
        const Call& c = cap.calls[f.index];
        Count& n = per[c.ordinal];
        ++n.calls;
        n.bytes += f.bytes;
        n.ns += c.duration_ns;
        call_bytes += f.bytes;
        ++calls;
    }
    const uint64_t file_bytes = cap.raw.size();
    const auto per_call = [&](uint64_t b) {
        return calls ? real_fixed(double(b) / double(calls), 1) : "0";
    };
    if (o.json) {
        Json doc = json_document("capture stats");
        doc["file"] = shown_text(o.positionals[0]);
        Json list = Json::array();
        for (const auto& [ordinal, n] : per) {
            list.push_back(Json{{"export", export_text(ordinal)},
                                {"ordinal", ordinal},
                                {"calls", n.calls},
                                {"bytes", n.bytes},
                                {"time_ns", n.ns}});
        }
        doc["exports"] = list;
        doc["calls"] = calls;
        doc["call_bytes"] = call_bytes;
        doc["image_bytes"] = image_bytes;
        doc["file_bytes"] = file_bytes;
        doc["torn_tail"] = torn_json(cap);
        segments_json(cap, doc);
        r.out = json_text(doc);
        return r;
    }
    Table t({{"export", Table::Align::left},
             {"ordinal", Table::Align::right},
             {"calls", Table::Align::right},
             {"bytes", Table::Align::right},
             {"bytes/call", Table::Align::right},
             {"time ns", Table::Align::right},
             {"ns/call", Table::Align::right}});
    for (const auto& [ordinal, n] : per) {
        t.add_row({export_text(ordinal), std::to_string(ordinal), std::to_string(n.calls),
                   std::to_string(n.bytes), real_fixed(double(n.bytes) / double(n.calls), 1),
                   std::to_string(n.ns), real_fixed(double(n.ns) / double(n.calls), 1)});
    }
    const std::string in_segments =
        cap.segments.size() > 1 ? " in " + std::to_string(cap.segments.size()) + " segments" : "";
    r.out = "capture " + o.positionals[0] + ": " + std::to_string(calls) + " calls, " +
            std::to_string(file_bytes) + " bytes" + in_segments + "\n" + t.render() +
            "\n  calls   " + std::to_string(call_bytes) + " bytes, " + per_call(call_bytes) +
            " per call\n  images  " + std::to_string(image_bytes) + " bytes\n  in all  " +
            per_call(file_bytes) + " bytes per call\n" + torn_text(cap);
    return r;
}

CommandResult run_capture_trim(const ToolOptions& o) {
    CommandResult r;
    if (o.calls.empty()) return bad("capture trim", "missing --calls A-B");
    if (o.output.empty()) return bad("capture trim", "missing -o OUT");
    uint64_t first = 0, last = 0;
    if (!parse_call_range(o.calls, first, last))
        return bad("capture trim",
                   "--calls: expected A-B, A- or N with 1 <= A <= B, got '" + o.calls + "'");
    if (same_file(o.positionals[0], o.output))
        return bad("capture trim", o.output + " is the input file " + o.positionals[0] +
                                       ": write the trimmed capture to another");
    Capture cap;
    if (!read("capture trim", o.positionals[0], cap, r)) return r;
    Bytes out;
    try {
        out = trim_capture(cap, first, last);
    } catch (const CaptureError& e) {
        return bad("capture trim", e.what());
    }
    // A failed write throws WriteError, naming the file: status 74.
    write_file(o.output, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
    const Capture trimmed = parse_capture(out);
    uint64_t calls = 0, setup = 0;
    for (const Call& c : trimmed.calls) {
        (c.flags & kCallSetup ? setup : calls)++;
        if (!(c.flags & kCallSetup)) last = c.sequence;  // "A-": the last call there is
    }
    if (o.json) {
        Json doc = json_document("capture trim");
        doc["file"] = shown_text(o.positionals[0]);
        doc["output"] = shown_text(o.output);
        doc["first"] = first;
        doc["last"] = last;
        doc["calls"] = calls;
        doc["setup_calls"] = setup;
        doc["images"] = trimmed.images.size();
        doc["bytes"] = out.size();
        r.out = json_text(doc);
    } else {
        r.out = "wrote " + o.output + ": calls " + std::to_string(first) + "-" +
                std::to_string(last) + " (" + std::to_string(calls) + " calls after " +
                std::to_string(setup) + " setup calls and " +
                std::to_string(trimmed.images.size()) + " images), " + std::to_string(out.size()) +
                " bytes\n";
    }
    return r;
}

}  // namespace d5813_app
