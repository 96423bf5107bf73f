// d5813 record show and diff: a trace record by named field, from a capture
// or a raw record file.
#include <charconv>
#include <cstring>

#include "capture/commands.h"
#include "capture/text.h"
#include "cli.h"
#include "data5813.h"
#include "output/output.h"
#include "record_fields.h"

namespace d5813_app {
namespace {

using namespace d5813_capture;

constexpr uint32_t kRecordBytes = d5813_capture::kRecordBytes;

// What one file argument came to: load fills it whole on success, and the show and diff commands
// read the record from it and name it in their output.
struct Source {
    Bytes record;
    std::string text;  // "slot 0 (record#2) at call 000123 of FILE", or the file
    Json json;
    bool capture = false;  // a raw record has no slots and no calls to pick
};

// An option that picks a slot or a call of a raw record file is refused,
// not ignored.
bool picks_in_raw(const std::string& command, const std::string& flag, const std::string& value,
                  const Source& s, std::string& error) {
    // An empty value means the option was not given. This needs a source that load has filled,
    // since it reads both capture and text.
    if (value.empty() || s.capture) return false;
    error = command + ": " + flag + " picks from a capture; " + s.text + " is a raw record";
    return true;
}

// Takes the whole string or nothing: "12x" stops at the x and is refused, as are an empty string,
// a sign, a leading blank and a number too large for 64 bits.
bool parse_number(const std::string& s, uint64_t& v) {
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && res.ec == std::errc{} && res.ptr == s.data() + s.size();
}

// The record that path names; false with error set when there is none.
bool load(const std::string& command, const std::string& path, const std::string& slot_text,
          const std::string& at_text, Source& out, std::string& error) {
    Bytes data;
    try {
        data = read_file(path);
    } catch (const CaptureError& e) {
        error = command + ": " + path + ": " + e.what();
        return false;
    }
    if (!is_capture(data)) {
        // A raw record may be longer than needed: the first kRecordBytes are kept and the rest is
        // cut off, so later code can index the record without checking its size.
        if (data.size() < kRecordBytes) {
            error = command + ": " + path + " is neither a capture nor a record (" +
                    std::to_string(data.size()) + " bytes, a record has at least " +
                    std::to_string(kRecordBytes) + ")";
            return false;
        }
        data.resize(kRecordBytes);
        out = {data, path, Json{{"file", shown_text(path)}, {"slot", nullptr}, {"at", nullptr}},
               false};
        // A raw record returns before the slot and call texts are even parsed. The commands refuse
        // them afterwards through picks_in_raw.
        return true;
    }
    uint64_t slot = 0;
    // Slot 0 is the default. The upper limit matters beyond the message, because the number
    // indexes slot_record below.
    if (!slot_text.empty() && (!parse_number(slot_text, slot) || slot > 3)) {
        error = command + ": --slot: expected 0..3, got '" + slot_text + "'";
        return false;
    }
    std::optional<uint64_t> at;
    if (!at_text.empty()) {
        uint64_t v = 0;
        // Zero is refused along with text that is not a number; leaving the option out is how the
        // end of the capture is chosen.
        if (!parse_number(at_text, v) || v == 0) {
            error = command + ": --at: expected a call's sequence number, got '" + at_text + "'";
            return false;
        }
        at = v;
    }
    Capture cap;
    try {
        cap = parse_capture(std::move(data));
    } catch (const CaptureError& e) {
        error = command + ": " + path + ": " + e.what();
        return false;
    }
    // The number must be that of a call in this capture; one that falls in a gap or past the last
    // call is an error and is not moved to a neighbour.
    if (at) {
        bool found = false;
        for (const Call& c : cap.calls) found |= c.sequence == *at;
        if (!found) {
            error = command + ": " + path + " has no call " + std::to_string(*at);
            return false;
        }
    }
    // Memory as the chosen call found it, or at the end of the capture when at is empty.
    const Memory m = memory_at(cap, at);
    // The slot holds the number of a record region, not the record itself. A negative number means
    // that none is registered, and image then stays null, as it does when the region is not there.
    const int64_t record = m.slot_record[slot];
    const Bytes* image =
        record >= 0 ? m.region(kRegionRecord, static_cast<uint32_t>(record)) : nullptr;
    const std::string when = at ? "as call " + std::to_string(*at) + " found it" : "at the end";
    if (image && image->size() != kRecordBytes) image = nullptr;  // the reader holds none else
    if (!image) {
        error =
            command + ": slot " + std::to_string(slot) + " holds no record " + when + " in " + path;
        return false;
    }
    // The bytes are copied, because the capture and the memory built from it end with this
    // function.
    out.record = *image;
    out.text = "slot " + std::to_string(slot) + " (" +
               region_name(kRegionRecord, static_cast<uint32_t>(record)) + ") " + when + " in " +
               path;
    out.json =
        Json{{"file", shown_text(path)}, {"slot", slot}, {"at", at ? Json(*at) : Json(nullptr)}};
    out.capture = true;
    return true;
}

}  // namespace

CommandResult run_record_show(const ToolOptions& o) {
    CommandResult r;
    Source s;
    // The order matters: load must succeed before picks_in_raw may look at the source, and ||
    // stops at the first failure, so r.error keeps the message of that one.
    if (!load("record show", o.positionals[0], o.slot, o.at, s, r.error) ||
        picks_in_raw("record show", "--slot", o.slot, s, r.error) ||
        picks_in_raw("record show", "--at", o.at, s, r.error)) {
        r.status = kStatusBadInput;
        return r;
    }
    Table t({{"field", Table::Align::left},
             {"offset", Table::Align::right},
             {"value", Table::Align::left}});
    Json fields = Json::array();
    for (const RecordField& f : record_fields()) {
        const std::string v = field_value(f, s.record);
        t.add_row({f.name, std::to_string(f.offset), v});
        fields.push_back(Json{{"field", f.name}, {"offset", f.offset}, {"value", v}});
    }
    // Event entries that hold anything.
    Json events = Json::array();
    std::string event_text;
    // Starts at entry 1, so entry 0 is not listed. Entry k begins at 1024 + k *
    // D5813_EVENT_ENTRY_SIZE, and the record must reach past the end of entry D5813_MAX_EVENTS.
    for (uint32_t k = 1; k <= D5813_MAX_EVENTS; ++k) {
        const uint32_t at = 1024 + D5813_EVENT_ENTRY_SIZE * k;
        bool any = false;
        // A single nonzero byte is enough to list the entry, so one whose event_no is 0 still
        // shows if other bytes are set.
        for (uint32_t i = 0; i < D5813_EVENT_ENTRY_SIZE; ++i) any |= s.record[at + i] != 0;
        if (!any) continue;
        int16_t no;
        // Copied out because the record is a plain byte buffer with no promise of alignment. These
        // two bytes are event_no, and the hex text below starts right after them.
        std::memcpy(&no, s.record.data() + at, 2);
        events.push_back(Json{{"entry", k}, {"offset", at}, {"event_no", no}});
        event_text += "  eventtbl[" + std::to_string(k) + "]@" + std::to_string(at) + " event_no " +
                      std::to_string(no) + ": " +
                      hex_bytes(s.record.data() + at + 2, D5813_EVENT_ENTRY_SIZE - 2, 16) + "\n";
    }
    if (o.json) {
        Json doc = json_document("record show");
        doc["source"] = s.json;
        doc["fields"] = fields;
        doc["events"] = events;
        r.out = json_text(doc);
    } else {
        r.out = "record of " + s.text + "\n" + t.render() +
                (event_text.empty() ? "  no event entries\n" : "event entries:\n" + event_text);
    }
    return r;
}

CommandResult run_record_diff(const ToolOptions& o) {
    CommandResult r;
    Source a, b;
    // B falls back to --at when --at-b is not given. With a raw A and a captured B, --at 5 alone
    // is accepted because it picks in B; adding --at-b 7 leaves --at with only the raw A to pick
    // from, so it is refused.
    if (!load("record diff", o.positionals[0], o.slot, o.at, a, r.error) ||
        !load("record diff", o.positionals[1], o.slot, o.at_b.empty() ? o.at : o.at_b, b,
              r.error) ||
        // --slot applies to whichever is a capture, --at to A and (without
        // --at-b) to B, --at-b to B: each must pick in one of them.
        (!a.capture && picks_in_raw("record diff", "--slot", o.slot, b, r.error)) ||
        ((!o.at_b.empty() || !b.capture) &&
         picks_in_raw("record diff", "--at", o.at, a, r.error)) ||
        picks_in_raw("record diff", "--at-b", o.at_b, b, r.error)) {
        r.status = kStatusBadInput;
        return r;
    }
    Json diffs = Json::array();
    std::string text;
    uint32_t i = 0;
    // Both records have exactly kRecordBytes bytes, as load ensures, so one index serves both.
    while (i < kRecordBytes) {
        if (a.record[i] == b.record[i]) {
            ++i;
            continue;
        }
        // Extends over the whole run of differing bytes. If bytes 10, 11 and 14 differ, the runs
        // are 10 with length 2 and 14 with length 1. The byte at i differs, so a run has at least
        // one byte and the outer loop moves on.
        uint32_t end = i;
        while (end < kRecordBytes && a.record[end] != b.record[end]) ++end;
        // B is passed as the current record and A as the earlier one, so was comes from A and
        // value from B.
        for (const NamedChange& c : name_record_bytes(b.record, &a.record, i, end - i)) {
            diffs.push_back(Json{{"field", c.where}, {"a", c.was}, {"b", c.value}});
            text += "  " + c.where + ": " + c.was + " -> " + c.value + "\n";
        }
        // Named items may reach past the run: go on after the last byte named.
        i = end;
    }
    if (o.json) {
        Json doc = json_document("record diff");
        doc["a"] = a.json;
        doc["b"] = b.json;
        doc["differences"] = diffs;
        r.out = json_text(doc);
    } else {
        // Differences are reported in the text or JSON alone; r.status is not set for them.
        r.out = "record diff\n  a: " + a.text + "\n  b: " + b.text + "\n" +
                (text.empty() ? "  the records are the same\n" : text);
    }
    return r;
}

}  // namespace d5813_app
