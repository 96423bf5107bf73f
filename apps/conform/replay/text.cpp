/*
 * Turns raw replay data into readable lines: regions, values, calls, and the places where two
 * copies of a region disagree. name_differences drives the comparison: it walks both copies byte
 * by byte, gathers nearby differences into one run, and hands the run to a namer chosen by the
 * region's kind. Records go through the capture library's field names, regions of fixed cells
 * through name_cells, and other kinds are shown as plain bytes. The helpers take byte ranges as
 * [from, to) and append to one shared list, which name_differences finally cuts to its limit.
 */
#include "replay/text.h"

#include <cstring>

#include "catalogue/catalogue.h"
#include "record_fields.h"
#include "rows.h"
#include "value_text.h"

namespace d5813_conform {
namespace {

using namespace d5813_capture;

std::string bytes_text(const unsigned char* p, std::size_t n) {
    return d5813_capture::hex_bytes(p, n, 16);
}

// Reads a signed 16-bit value when `bytes` is 2 and a signed 32-bit one for any other width, in
// the host's byte order. Copying with memcpy lets `p` be unaligned, as mix entries starting at
// offset 2 may be.
int64_t load_signed(const unsigned char* p, int bytes) {
    if (bytes == 2) {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One item of a difference: where, and the two values.
std::string item(const std::string& region, const std::string& where, const std::string& capture,
                 const std::string& here) {
    return region + ", " + where + ": " + capture + " in the capture, " + here + " here";
}

// `to` is exclusive but the text is inclusive: 4 and 8 give "bytes 4..7", while 4 and 5 give "byte
// 4".
std::string range_text(std::size_t from, std::size_t to) {
    return to - from == 1 ? "byte " + std::to_string(from)
                          : "bytes " + std::to_string(from) + ".." + std::to_string(to - 1);
}

// A record's differing bytes [from, to), by field.
void name_record(const std::string& region, const Bytes& capture, const Bytes& here,
                 std::size_t from, std::size_t to, std::vector<std::string>& out) {
    // `here` goes in first, so each change carries the replay's text in `value` and the capture's
    // in `was`; item() below takes them the other way round.
    const auto named = d5813_capture::name_record_bytes(here, &capture, static_cast<uint32_t>(from),
                                                        static_cast<uint32_t>(to - from));
    for (const d5813_capture::NamedChange& c : named) {
        std::string where = c.where;
        const std::size_t at = where.rfind('@');
        // A place starting with '+' is an offset without a field name. Its length is worked out
        // from the hex text, three characters a byte less the last separator: "+12" with 8
        // characters gives (8 + 1) / 3 = 3, so "bytes 12..14". Otherwise the text after the last
        // '@' moves into brackets: "ior@26720" becomes "ior (26720)".
        if (!where.empty() && where[0] == '+') {
            const std::size_t start = std::stoul(where.substr(1));
            where = range_text(start, start + (c.value.size() + 1) / 3);
        } else if (at != std::string::npos) {
            where = where.substr(0, at) + " (" + where.substr(at + 1) + ")";
        }
        if (c.value != c.was) out.push_back(item(region, where, c.was, c.value));
    }
}

// A region of fixed cells: cell `size` bytes from `first` on.
template <typename Name, typename Show>
void name_cells(const std::string& region, const Bytes& capture, const Bytes& here,
                std::size_t from, std::size_t to, std::size_t first, std::size_t size, Name name,
                Show show, std::vector<std::string>& out) {
    // Bytes ahead of the first cell belong to no cell and are shown raw; `from` then moves past
    // them. If the run ends before `first`, the loop below has nothing to do.
    if (from < first) {
        const std::size_t end = to < first ? to : first;
        out.push_back(item(region, range_text(from, end),
                           bytes_text(capture.data() + from, end - from),
                           bytes_text(here.data() + from, end - from)));
        from = end;
    }
    // Rounds down to the start of the cell holding `from`, so a run that begins inside a cell
    // still shows the whole cell. With first 2, size 6 and from 9, it starts at 2 + 7 / 6 * 6 = 8.
    // The size check keeps `show` from reading past the end of the region.
    for (std::size_t at = from < first ? first : first + (from - first) / size * size;
         at < to && at + size <= here.size(); at += size) {
        // The comparison is between the shown texts, so a cell that the run covers but that reads
        // the same on both sides adds no line.
        const std::string a = show(capture.data() + at), b = show(here.data() + at);
        if (a != b) out.push_back(item(region, name(at), a, b));
    }
}

}  // namespace

// The index is printed only for kinds whose name includes it; for the mix table, graph and matrix
// it is ignored. An unlisted kind comes out as numbers, so kind 40 with index 1 would read "region
// 40.1".
std::string replay_region_name(uint8_t kind, uint32_t index) {
    switch (kind) {
        case kRegionRecord: return "record " + std::to_string(index);
        case kRegionMix: return "mixed event table";
        case kRegionGraph: return "graph_data";
        case kRegionMatrix: return "sa_matrix";
        case kRegionSearch: return "search work area " + std::to_string(index);
        case kRegionCapa: return "capability table " + std::to_string(index);
        default: return "region " + std::to_string(kind) + "." + std::to_string(index);
    }
}

std::string replay_value_text(const Value& v, const std::string& type) {
    return v.kind == kValueNone ? "void" : value_text(v, type, format_real);
}

std::string replay_call_text(const Call& call) {
    // An ordinal without a catalogue row is still printable: it shows as "#" and its number, and
    // `types` stays empty.
    const RowInfo* row = row_of(call.ordinal);
    std::string s = row ? row->export_name : std::string("#").append(std::to_string(call.ordinal));
    std::vector<std::string> types;
    if (row) {
        for (const Argument& a : row->arguments) types.push_back(a.type);
    }
    return s + "(" + arguments_text(call, types, format_real) + ")";
}

std::vector<std::string> name_differences(uint8_t kind, uint32_t index, const Bytes& capture,
                                          const unsigned char* here_bytes, std::size_t limit) {
    // The replay's side has no length of its own: the caller must supply at least capture.size()
    // readable bytes. Equal sizes let one index serve both copies below.
    const Bytes here(here_bytes, here_bytes + capture.size());
    const std::string region = replay_region_name(kind, index);
    std::vector<std::string> out;
    std::size_t i = 0;
    const std::size_t n = capture.size();
    while (i < n && out.size() < limit) {
        while (i < n && capture[i] == here[i]) ++i;
        if (i == n) break;
        // A run of differences, with short equal stretches inside it.
        std::size_t end = i + 1, equal = 0;
        // The run closes after eight equal bytes in a row, and `end` stays just past the last
        // difference. Differences at 10 and 15 make one run [10, 16); at 10 and 19 they make two.
        // Eight is also the widest cell used below, so two runs never share a cell and none is
        // reported twice.
        for (std::size_t k = end; k < n && equal < 8; ++k) {
            if (capture[k] == here[k]) {
                ++equal;
            } else {
                equal = 0;
                end = k + 1;
            }
        }
        switch (kind) {
            case kRegionRecord: name_record(region, capture, here, i, end, out); break;
            case kRegionMix:
                // The mix table starts with a two-byte count, followed by six-byte entries. A run
                // touching the count reports it as a number; if the run goes on, `i` moves to 2 so
                // that the entries don't show the count's bytes again.
                if (i < 2) {
                    out.push_back(item(region, "mix count",
                                       std::to_string(load_signed(capture.data(), 2)),
                                       std::to_string(load_signed(here.data(), 2))));
                    // Leaves the switch, not the loop; the scan goes on from `end`.
                    if (end <= 2) break;
                    i = 2;
                }
                name_cells(
                    region, capture, here, i, end, 2, 6,
                    [](std::size_t at) { return "entry " + std::to_string((at - 2) / 6); },
                    [](const unsigned char* p) {
                        return std::to_string(load_signed(p, 2)) + "/" +
                               std::to_string(load_signed(p + 2, 2)) + "/" +
                               std::to_string(load_signed(p + 4, 2));
                    },
                    out);
                break;
            case kRegionGraph:
                name_cells(
                    region, capture, here, i, end, 0, 8,
                    [](std::size_t at) { return "point " + std::to_string(at / 8); },
                    [](const unsigned char* p) {
                        double d;
                        std::memcpy(&d, p, 8);
                        return format_real(d);
                    },
                    out);
                break;
            case kRegionSearch:
                name_cells(
                    region, capture, here, i, end, 0, 4,
                    [](std::size_t at) { return "word " + std::to_string(at / 4); },
                    [](const unsigned char* p) { return std::to_string(load_signed(p, 4)); }, out);
                break;
            // Kinds without a cell layout here, the matrix and capability tables among them, are
            // shown as the run's raw bytes.
            default:
                out.push_back(item(region, range_text(i, end),
                                   bytes_text(capture.data() + i, end - i),
                                   bytes_text(here.data() + i, end - i)));
        }
        i = end;
    }
    // One run can add several lines after the loop's check of the limit, so the surplus is cut
    // here.
    if (out.size() > limit) out.resize(limit);
    return out;
}

}  // namespace d5813_conform
