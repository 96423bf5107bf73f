#include "replay/load.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "d5813/export_rows.h"
#include "rows.h"

namespace d5813_conform {
namespace {

using namespace d5813_capture;

std::string hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(v));
    return text;
}

// Whether the capture's table is this runner's, or its first rows: a
// library of an earlier version, with fewer additions.
bool table_is_prefix(uint32_t hash) {
    std::vector<d5813_table::Row> prefix;
    for (const d5813_table::Row& row : d5813_table::kRows) {
        prefix.push_back(row);
        if (table_hash(prefix) == hash) return true;
    }
    return false;
}

// A table of another version: ordinals 1-79 are the host's names, and an
// addition is appended, never moved or reused, so an ordinal both tables
// have names one export in both (check_calls holds each call to a row of
// this table with its number of arguments).
void check_table(const Capture& c, std::string& note) {
    const uint32_t ours = this_table_hash();
    if (c.header.table_hash == ours || table_is_prefix(c.header.table_hash)) return;
    note = "the capture's export table is not this runner's (fingerprint " +
           hex32(c.header.table_hash) + ", this runner's " + hex32(ours) +
           "): its calls are replayed by ordinal";
}

// The bytes of one element of an argument's array as the captured process
// laid it out, by the row's role (0: not fixed by the role, a buffer).
uint32_t element_bytes(const Argument& a, uint8_t word_size) {
    if (a.kind == d5813_args::Role::cell) return word_size;
    if (a.kind != d5813_args::Role::array) return 0;
    switch (a.element) {
        case d5813_args::Element::i16: return 2;
        case d5813_args::Element::i32: return 4;
        case d5813_args::Element::f64: return 8;
        case d5813_args::Element::entry: return 152;
        case d5813_args::Element::ptr: return word_size;
        case d5813_args::Element::none: break;
    }
    return 0;
}

}  // namespace

bool check_calls(const Capture& c, std::string& error) {
    for (const Call& call : c.calls) {
        const RowInfo* row = row_of(call.ordinal);
        if (!row) {
            error = "call " + std::to_string(call.sequence) + " is of ordinal " +
                    std::to_string(call.ordinal) + ", which this runner's table lacks";
            return false;
        }
        if (row->arguments.size() != call.arguments.size()) {
            error = "call " + std::to_string(call.sequence) + " passes " +
                    std::to_string(call.arguments.size()) + " arguments to " + row->export_name +
                    ", whose row has " + std::to_string(row->arguments.size());
            return false;
        }
        // A caller array is built as the row lays it out: its elements must
        // be of that size, or the library would run past it.
        for (const ArrayIn& a : call.in) {
            const Argument& arg = row->arguments[a.argument];
            const uint32_t want = element_bytes(arg, c.header.word_size);
            if ((want != 0 && a.element_bytes != want) || a.element_bytes == 0) {
                error = "call " + std::to_string(call.sequence) + " records " + arg.name +
                        " with elements of " + std::to_string(a.element_bytes) + " bytes, " +
                        (want ? "its row's are " + std::to_string(want) : std::string("none"));
                return false;
            }
        }
    }
    return true;
}

bool load_replay_capture(const ReplayOptions& o, ReplayCapture& out, std::string& error) {
    try {
        Capture whole = read_capture(o.capture);
        if (whole.header.version != kFormatVersion && whole.header.version != kFormatVersionWhole) {
            error = "format version " + std::to_string(whole.header.version) +
                    ", this runner reads versions " + std::to_string(kFormatVersionWhole) +
                    " and " + std::to_string(kFormatVersion);
            return false;
        }
        if (!check_calls(whole, error)) return false;
        check_table(whole, out.note);
        // A segment that could not follow: the replay is of the segments before it.
        if (whole.segment_problem)
            out.note += (out.note.empty() ? "" : "\nnote: ") +
                        std::string("the capture ends early: ") + *whole.segment_problem;
        out.torn = whole.torn;
        if (o.first == 0 && o.last == UINT64_MAX) {
            out.capture = std::move(whole);
        } else {
            const uint64_t first = o.first == 0 ? 1 : o.first;
            out.capture = parse_capture(trim_capture(whole, first, o.last));
        }
        return true;
    } catch (const CaptureError& e) {
        error = e.what();
        return false;
    } catch (const std::exception& e) {
        // Memory the file's counts ask for, say: still one line.
        error = std::string("cannot be read: ") + e.what();
        return false;
    }
}

}  // namespace d5813_conform
