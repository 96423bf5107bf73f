/*
 * Turns captured call data into text: caller arrays as a call found and left them, single values,
 * the changed bytes of a region, export ordinals and call flags. Typed arrays pass through typed
 * and the shared element_real formatter, and fall back to hex when the element size does not fit
 * the type. Byte runs go to name_run, which picks a layout by region kind and hands the layouts of
 * fixed cells to cells. Nothing is kept between calls, so the functions have no required order.
 */
#include "capture/text.h"

#include <cstring>

#include "output/output.h"
#include "record_fields.h"

namespace d5813_app {
namespace {

using namespace d5813_capture;

// Copies the bytes instead of casting the pointer, because at need not be aligned for an int16_t.
// The caller makes sure that two bytes exist there.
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
    // Widened before the addition, so that an offset near the 32-bit limit cannot wrap.
    const uint64_t end = uint64_t{run.offset} + run.bytes.size();
    if (run.offset < first) {
        out.push_back({"+0", hex_bytes(run.bytes.data(), first - run.offset), ""});
    }
    // Rounds the start down to a cell border, since a run may begin inside a cell: with first 2
    // and size 2, offset 13 gives 2 + 11 / 2 * 2 = 12. The second condition drops a cell that the
    // region's end cuts short, because show reads a whole one.
    for (uint64_t at = run.offset < first ? first : first + (run.offset - first) / size * size;
         at < end && at + size <= now.size(); at += size) {
        RunItem item{name(static_cast<uint32_t>(at)), show(now, static_cast<uint32_t>(at)), ""};
        // Read at the same offset as now, so before has to reach as far as now does.
        if (before) item.was = show(*before, static_cast<uint32_t>(at));
        out.push_back(item);
    }
    return out;
}

// A double of a caller array as the relay log shows it: a NaN's payload is
// in its bits only.
std::string element_real(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return d != d ? real_exact(d) + " [" + hex64(bits) + "]" : real_exact(d);
}

// Whether elements of that size show by the type.
bool typed(const std::string& type, std::size_t size) {
    // Type and size must agree: an i32* with elements of 2 bytes is shown as hex. Size 0 fits no
    // type, which keeps 0 out of the loops and divisions by size in the callers.
    return (type == "i16*" && size == 2) || (type == "i32*" && size == 4) ||
           (type == "f64*" && size == 8);
}

}  // namespace

std::string array_in_text(const ArrayIn& a, const std::string& type) {
    // Longer lists are cut: 17 elements print as 16 and an ellipsis. An array that falls back to
    // hex is handed on whole.
    constexpr std::size_t kShown = 16;
    std::string s;
    if (a.kind == kArrayPointers) {
        for (std::size_t i = 0; i < a.refs.size() && i < kShown; ++i)
            s.append(i ? " " : "").append(ref_text(a.refs[i]));
        return s + (a.refs.size() > kShown ? " ..." : "");
    }
    const std::size_t size = a.element_bytes;
    if (!typed(type, size)) return hex_bytes(a.bytes.data(), a.bytes.size());
    // Counts whole elements, so 10 bytes of i32 print as two numbers.
    for (std::size_t e = 0; (e + 1) * size <= a.bytes.size() && e < kShown; ++e)
        s.append(e ? " " : "")
            .append(element_text(type, a.bytes.data() + e * size, size, element_real));
    return s + (a.bytes.size() > kShown * size ? " ..." : "");
}

std::vector<std::string> array_out_lines(const ArrayIn* in, const ArrayOut& out,
                                         const std::string& name, const std::string& type) {
    std::vector<std::string> lines;
    // The element number counts from the start of the caller's array, while in->refs begins at
    // in->first: with first 3, element 5 is compared with refs[2].
    for (const auto& [element, ref] : out.changed) {
        std::string line = name + "[" + std::to_string(element) + "] = " + ref_text(ref);
        if (in && element >= in->first && element - in->first < in->refs.size()) {
            const Ref& was = in->refs[element - in->first];
            // Storing the pointer that was already there is no change and gets no line.
            if (was == ref) continue;
            line += " (was " + ref_text(was) + ")";
        }
        lines.push_back(line);
    }
    // Without the array as the call found it there are no elements to compare, so the runs print
    // as hex at their byte offsets.
    const std::size_t size = in ? in->element_bytes : 0;
    if (!in || in->kind != kArrayBytes || !typed(type, size)) {
        for (const auto& [off, bytes] : out.runs)
            lines.push_back(name + "+" + std::to_string(off) + ": " +
                            hex_bytes(bytes.data(), bytes.size()));
        return lines;
    }
    // The elements as the call left them, from what it found and the runs.
    const uint64_t origin = uint64_t{in->first} * size;
    // Begins as a copy and takes the runs in their order, so the later one wins where two overlap.
    Bytes after = in->bytes;
    std::vector<std::pair<uint32_t, Bytes>> outside;
    std::vector<bool> touched(after.size() / size, false);
    for (const auto& [off, bytes] : out.runs) {
        // The tests depend on their order: the first keeps off - origin from wrapping below 0, the
        // second does the same for the room left. A run that sticks out is put aside whole. For
        // i32 with first 3, origin is 12, and a run at 20 lands at byte 8 of the copy, which is
        // element 5 of the caller's array.
        if (off < origin || off - origin > after.size() ||
            bytes.size() > after.size() - (off - origin)) {
            outside.emplace_back(off, bytes);
            continue;
        }
        const uint64_t at = off - origin;
        // An empty vector may have a null data pointer, which memcpy must not get even for 0
        // bytes.
        if (!bytes.empty()) std::memcpy(after.data() + at, bytes.data(), bytes.size());
        // A run may cover parts of elements: 4 bytes at 6 with size 4 touch elements 1 and 2.
        for (uint64_t e = at / size; e < touched.size() && e * size < at + bytes.size(); ++e)
            touched[e] = true;
    }
    for (std::size_t e = 0; e < touched.size(); ++e) {
        // Bytes are compared, not values, so going from 0.0 to -0.0 counts as a change and
        // rewriting the same bytes does not.
        if (!touched[e] ||
            std::memcmp(after.data() + e * size, in->bytes.data() + e * size, size) == 0)
            continue;
        std::string value = element_text(type, after.data() + e * size, size, element_real);
        std::string was = element_text(type, in->bytes.data() + e * size, size, element_real);
        if (value == was && type == "f64*") {
            // Two doubles that print alike: their bits tell them apart.
            uint64_t a, b;
            std::memcpy(&a, after.data() + e * size, 8);
            std::memcpy(&b, in->bytes.data() + e * size, 8);
            value += " [" + hex64(a) + "]";
            was += " [" + hex64(b) + "]";
        }
        lines.push_back(name + "[" + std::to_string(in->first + e) + "] = " + value + " (was " +
                        was + ")");
    }
    for (const auto& [off, bytes] : outside)
        lines.push_back(name + "+" + std::to_string(off) + ": " +
                        hex_bytes(bytes.data(), bytes.size()));
    return lines;
}

std::string value_text(const Value& v, const std::string& type) {
    return d5813_capture::value_text(v, type, real_exact);
}

// Integers are cut to their width before the sign is taken: bits 0xffff give -1 as i16, but 65535
// for another integer type, which reads 32 bits. A kind without a case becomes null.
Json value_json(const Value& v, const std::string& type) {
    switch (v.kind) {
        case kValueInt:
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
    // Without the region's bytes no field can be read whole, so the run's own bytes are shown at
    // their offset.
    if (!after) {
        return {{std::string("+").append(std::to_string(run.offset)),
                 hex_bytes(run.bytes.data(), run.bytes.size()), ""}};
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
            // The region starts with a two-byte count, shown whole even if one of its bytes
            // changed. A run that goes on past it is split: 5 bytes at offset 1 give mix_count and
            // a second call with 4 bytes at offset 2, which cannot enter this branch again.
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
                    // An entry is three int16 values, 6 bytes. Offset 10 lies 8 bytes past the
                    // count: 8 / 6 gives entry 1, and 8 % 6 / 2 gives name 1, event_no.
                    static const char* names[] = {"trace_no", "event_no", "mix_no"};
                    return std::string("entry[")
                        .append(std::to_string((at - 2) / 6))
                        .append("].")
                        .append(names[(at - 2) % 6 / 2]);
                },
                [](const Bytes& b, uint32_t at) { return std::to_string(as16(b, at)); });
        case kRegionGraph:
            return cells(
                run, now, before, 0, 8,
                [](uint32_t at) {
                    return std::string("graph_data[").append(std::to_string(at / 8)).append("]");
                },
                [](const Bytes& b, uint32_t at) {
                    double d;
                    std::memcpy(&d, b.data() + at, 8);
                    return real_exact(d);
                });
        case kRegionSearch:
            return cells(
                run, now, before, 0, 4,
                [](uint32_t at) {
                    return std::string("word[").append(std::to_string(at / 4)).append("]");
                },
                [](const Bytes& b, uint32_t at) {
                    int32_t w;
                    std::memcpy(&w, b.data() + at, 4);
                    return std::to_string(w);
                });
        default: {
            RunItem item{std::string("+").append(std::to_string(run.offset)),
                         hex_bytes(run.bytes.data(), run.bytes.size()), ""};
            // The old bytes are shown when before holds the full run; otherwise was stays empty.
            if (before && run.offset + run.bytes.size() <= before->size())
                item.was = hex_bytes(before->data() + run.offset, run.bytes.size());
            return {item};
        }
    }
}

std::string export_text(uint16_t ordinal) {
    const RowInfo* row = row_of(ordinal);
    // Appended, not "#" + a temporary: GCC 12 takes that for an overlapping
    // copy (-Wrestrict, a false positive).
    return row ? row->export_name : std::string("#").append(std::to_string(ordinal));
}

// Flags can combine, and their names come in this fixed order. A bit without a name here adds
// nothing, and 0 gives an empty list.
std::vector<std::string> flag_names(uint8_t flags) {
    std::vector<std::string> names;
    if (flags & kCallSetup) names.push_back("setup");
    if (flags & kCallNoLibrary) names.push_back("no-library");
    if (flags & kCallTruncated) names.push_back("truncated");
    if (flags & kCallUnresolved) names.push_back("unresolved");
    return names;
}

}  // namespace d5813_app
