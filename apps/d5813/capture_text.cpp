/*
 * Turns captured values and changed byte runs into text and JSON. name_run picks a layout by the
 * run's region kind: records go to name_record_bytes, while mix, graph and search regions go
 * through cells, which widens a run to whole cells and renders them from the new and the old
 * image. Other kinds come out as hex. Without a new image there is nothing to decode, so the run's
 * own bytes are shown.
 */
#include "capture_text.h"

#include <cstring>

#include "output.h"
#include "record_fields.h"

namespace d5813_app {
namespace {

using namespace d5813_capture;

// memcpy instead of a cast, because the offset need not be aligned. The bytes are read in the
// machine's own order, and the caller must make sure that two bytes exist there.
int16_t as16(const Bytes& b, std::size_t at) {
    int16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

// A region laid out in fixed cells (mix entries, doubles, words): the cells
// a run touches.
template <typename Name, typename Show>
std::vector<RunItem> cells(const Run& run, const Bytes& now, const Bytes* before, uint32_t first,
                           uint32_t size, Name name, Show show) {
    std::vector<RunItem> out;
    const uint64_t end = uint64_t{run.offset} + run.bytes.size();
    if (run.offset < first) {
        out.push_back({"+0", hex_bytes(run.bytes.data(), first - run.offset), ""});
    }
    // Rounds the start down to a cell boundary, so a cell changed only in its middle is still
    // shown whole: with first 0 and size 4, two bytes at offset 7 give the cells at 4 and 8. A
    // cell that would pass the end of now is left out.
    for (uint64_t at = run.offset < first ? first : first + (run.offset - first) / size * size;
         at < end && at + size <= now.size(); at += size) {
        RunItem item{name(static_cast<uint32_t>(at)), show(now, static_cast<uint32_t>(at)), ""};
        if (before) item.was = show(*before, static_cast<uint32_t>(at));
        out.push_back(item);
    }
    return out;
}

}  // namespace

std::string value_text(const Value& v, const std::string& type) {
    return d5813_capture::value_text(v, type, real_exact);
}

Json value_json(const Value& v, const std::string& type) {
    switch (v.kind) {
        case kValueInt:
            // The bits go through uint16_t so that the sign comes back from the low half: 0xFFFF
            // becomes -1.
            if (type == "i16") return static_cast<int16_t>(static_cast<uint16_t>(v.bits));
            return static_cast<int32_t>(static_cast<uint32_t>(v.bits));
        case kValueReal: {
            double d;
            std::memcpy(&d, &v.bits, 8);
            return json_real(d);
        }
        case kValuePointer: return ref_text(v.ref);
        default: return nullptr;
    }
}

std::vector<RunItem> name_run(const Run& run, const Bytes* after, const Bytes* before) {
    if (!after) {
        return {
            {"+" + std::to_string(run.offset), hex_bytes(run.bytes.data(), run.bytes.size()), ""}};
    }
    const Bytes& now = *after;
    switch (run.kind) {
        case kRegionRecord: {
            std::vector<RunItem> out;
            for (const NamedChange& c : name_record_bytes(now, before, run.offset,
                                                          static_cast<uint32_t>(run.bytes.size())))
                out.push_back({c.where, c.value, c.was});
            return out;
        }
        case kRegionMix:
            // A run that touches the count is split: mix_count becomes one item, and the bytes
            // from offset 2 go through name_run again, which then takes the cells path. A run of 5
            // bytes at offset 1 leaves 4 bytes, the first two fields of entry[0].
            if (run.offset < 2) {
                std::vector<RunItem> out{{"mix_count", std::to_string(as16(now, 0)),
                                          before ? std::to_string(as16(*before, 0)) : ""}};
                if (run.offset + run.bytes.size() > 2) {
                    Run rest = run;
                    rest.offset = 2;
                    rest.bytes.erase(rest.bytes.begin(), rest.bytes.begin() + (2 - run.offset));
                    for (RunItem& i : name_run(rest, after, before)) out.push_back(i);
                }
                return out;
            }
            return cells(
                run, now, before, 2, 2,
                [](uint32_t at) {
                    static const char* names[] = {"trace_no", "event_no", "mix_no"};
                    // Entries are three int16 fields, 6 bytes, after the 2-byte count: at 12 gives
                    // 10 / 6 = 1 and 10 % 6 / 2 = 2, so entry[1].mix_no.
                    return "entry[" + std::to_string((at - 2) / 6) + "]." + names[(at - 2) % 6 / 2];
                },
                [](const Bytes& b, uint32_t at) { return std::to_string(as16(b, at)); });
        case kRegionGraph:
            return cells(
                run, now, before, 0, 8,
                [](uint32_t at) { return "graph_data[" + std::to_string(at / 8) + "]"; },
                [](const Bytes& b, uint32_t at) {
                    double d;
                    std::memcpy(&d, b.data() + at, 8);
                    return real_exact(d);
                });
        case kRegionSearch:
            return cells(
                run, now, before, 0, 4,
                [](uint32_t at) { return "word[" + std::to_string(at / 4) + "]"; },
                [](const Bytes& b, uint32_t at) {
                    int32_t w;
                    std::memcpy(&w, b.data() + at, 4);
                    return std::to_string(w);
                });
        default: {
            RunItem item{"+" + std::to_string(run.offset),
                         hex_bytes(run.bytes.data(), run.bytes.size()), ""};
            // was stays empty when the old image does not reach the end of the run, since the copy
            // would read past it.
            if (before && run.offset + run.bytes.size() <= before->size())
                item.was = hex_bytes(before->data() + run.offset, run.bytes.size());
            return {item};
        }
    }
}

std::string export_text(uint16_t ordinal) {
    const RowInfo* row = row_of(ordinal);
    return row ? row->export_name : "#" + std::to_string(ordinal);
}

std::vector<std::string> flag_names(uint8_t flags) {
    std::vector<std::string> names;
    if (flags & kCallSetup) names.push_back("setup");
    if (flags & kCallNoLibrary) names.push_back("no-library");
    if (flags & kCallTruncated) names.push_back("truncated");
    if (flags & kCallUnresolved) names.push_back("unresolved");
    return names;
}

}  // namespace d5813_app
