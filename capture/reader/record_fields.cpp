/*
 * Turns raw bytes of a trace record into readable names and values. A table of fields, joined from
 * the accessor macro list and a short local list, is built on first use and kept in offset order.
 * name_record_bytes walks a byte range against that table, then against the event entries, and
 * reports what neither covers as hex by offset. Values come from field_value, which picks decimal,
 * address or hex dump by the field's type.
 */
#include "record_fields.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "d5813/export_table.h"
#include "data5813.h"

namespace d5813_capture {
namespace {

// Event entry k (from 1) at kEventBase + 152 k: the record's eventtbl holds
// entry 1 at its element 0.
constexpr uint32_t kEventBase = offsetof(d5813_trace_record, eventtbl) - D5813_EVENT_ENTRY_SIZE;
constexpr uint32_t kEventFirst = kEventBase + D5813_EVENT_ENTRY_SIZE;
// One past the last byte of entry D5813_MAX_EVENTS; the + 1 is needed because the base lies one
// entry before the first.
constexpr uint32_t kEventEnd = kEventBase + D5813_EVENT_ENTRY_SIZE * (D5813_MAX_EVENTS + 1);

#define D5813_RECORD_FIELD(name, type)                                                    \
    RecordField {                                                                         \
#name, offsetof(d5813_trace_record, name), sizeof(d5813_trace_record::name), type \
    }

std::vector<RecordField> build() {
    std::vector<RecordField> f;
#define D5813_APP_FIELD(key, field, offset, bytes, linked) \
    f.push_back({#field, offset, bytes, bytes == 2 ? RecordField::kInt16 : RecordField::kInt32});
    D5813_FIELD_ACCESSORS(D5813_APP_FIELD)
#undef D5813_APP_FIELD
    // Fields the table names no accessor of: a field that gets one is the
    // table's, and leaves this list by itself.
    const RecordField others[] = {
        D5813_RECORD_FIELD(linked_cond, RecordField::kInt16),
        D5813_RECORD_FIELD(ior, RecordField::kInt32),
        D5813_RECORD_FIELD(aut_eventsel, RecordField::kInt16),
        D5813_RECORD_FIELD(sa_span, RecordField::kInt32),
        D5813_RECORD_FIELD(sa_loss, RecordField::kInt32),
        D5813_RECORD_FIELD(logdata, RecordField::kAddress),
        D5813_RECORD_FIELD(lindata, RecordField::kAddress),
        D5813_RECORD_FIELD(autodata, RecordField::kBlock),
    };
    for (const RecordField& o : others) {
        // A match on name or on offset is enough to drop the local entry, so one field is not
        // listed twice. f grows as the loop runs, so later entries are also checked against
        // earlier ones of this list.
        const bool named = std::any_of(f.begin(), f.end(), [&](const RecordField& t) {
            return t.name == o.name || t.offset == o.offset;
        });
        if (!named) f.push_back(o);
    }
    std::sort(f.begin(), f.end(),
              [](const RecordField& a, const RecordField& b) { return a.offset < b.offset; });
    return f;
}

#undef D5813_RECORD_FIELD

// Reads in the machine's byte order and widens with the sign, so the two bytes ff ff give -1, not
// 65535. memcpy is used because the offset need not be aligned. There is no bounds check here: the
// caller must know the bytes lie inside r.
int64_t load_signed(const std::vector<uint8_t>& r, uint32_t offset, uint32_t bytes) {
    if (bytes == 2) {
        int16_t v;
        std::memcpy(&v, r.data() + offset, 2);
        return v;
    }
    int32_t v;
    std::memcpy(&v, r.data() + offset, 4);
    return v;
}

}  // namespace

const std::vector<RecordField>& record_fields() {
    // Built once and never changed, so pointers to its elements, such as hit in name_record_bytes,
    // stay valid.
    static const std::vector<RecordField> fields = build();
    return fields;
}

std::string hex_bytes(const uint8_t* p, std::size_t n, std::size_t limit) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n && i < limit; ++i) {
        if (i) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    // The mark shows that bytes were cut: 40 bytes with a limit of 16 print 16 pairs and then the
    // dots.
    if (n > limit) s += " ...";
    return s;
}

std::string field_value(const RecordField& field, const std::vector<uint8_t>& record) {
    if (field.offset + field.bytes > record.size()) return "(beyond the image)";
    switch (field.type) {
        case RecordField::kInt16:
        case RecordField::kInt32:
            return std::to_string(load_signed(record, field.offset, field.bytes));
        case RecordField::kAddress: {
            uint32_t v;
            std::memcpy(&v, record.data() + field.offset, 4);
            static const char* digits = "0123456789abcdef";
            std::string s = "0x";
            // From the top four bits down, so there are eight digits with leading zeros kept:
            // 0x1a2b prints as 0x00001a2b.
            for (int shift = 28; shift >= 0; shift -= 4) s += digits[(v >> shift) & 15];
            return s;
        }
        case RecordField::kBlock: return hex_bytes(record.data() + field.offset, field.bytes, 16);
    }
    return "";
}

std::vector<NamedChange> name_record_bytes(const std::vector<uint8_t>& record,
                                           const std::vector<uint8_t>* before, uint32_t offset,
                                           uint32_t length) {
    std::vector<NamedChange> out;
    // The sum is taken in 64 bits so that a large offset plus length cannot wrap, then cut to the
    // record's size. An offset at or past the end gives an empty result.
    const uint32_t end = std::min<uint64_t>(uint64_t{offset} + length, record.size());
    uint32_t at = offset;
    const auto raw = [&](uint32_t from, uint32_t to, const std::string& where) {
        NamedChange c{where, hex_bytes(record.data() + from, to - from), ""};
        // The old bytes are shown only when the earlier image covers the whole piece; otherwise
        // was stays empty.
        if (before && to <= before->size()) c.was = hex_bytes(before->data() + from, to - from);
        out.push_back(c);
    };
    while (at < end) {
        const RecordField* hit = nullptr;
        for (const RecordField& f : record_fields()) {
            // No break, so where fields overlap the last match in table order wins.
            if (at >= f.offset && at < f.offset + f.bytes) hit = &f;
        }
        if (hit) {
            NamedChange c{hit->name + "@" + std::to_string(hit->offset), field_value(*hit, record),
                          ""};
            if (before) c.was = field_value(*hit, *before);
            out.push_back(c);
            // The field is reported whole even if the range starts or ends inside it, and the walk
            // resumes after its last byte. Each branch of the loop must move at forward like this,
            // or it would not end.
            at = hit->offset + hit->bytes;
            continue;
        }
        if (at >= kEventFirst && at < kEventEnd) {
            // With 152-byte entries, the byte at kEventBase + 305 gives k = 2, and entry 2 starts
            // at kEventBase + 304. That byte is 1 into the entry, so it belongs to event_no; from
            // 2 on it is data.
            const uint32_t k = (at - kEventBase) / D5813_EVENT_ENTRY_SIZE;
            const uint32_t entry = kEventBase + k * D5813_EVENT_ENTRY_SIZE;
            const std::string name = "eventtbl[" + std::to_string(k) + "]";
            if (at < entry + 2) {
                NamedChange c{name + ".event_no@" + std::to_string(entry),
                              std::to_string(load_signed(record, entry, 2)), ""};
                if (before && entry + 2 <= before->size())
                    c.was = std::to_string(load_signed(*before, entry, 2));
                out.push_back(c);
                at = entry + 2;
            } else {
                const uint32_t to = std::min(end, entry + D5813_EVENT_ENTRY_SIZE);
                raw(at, to,
                    name + ".data+" + std::to_string(at - entry - 2) + "@" + std::to_string(at));
                at = to;
            }
            continue;
        }
        // Up to the next named byte.
        uint32_t to = end;
        for (const RecordField& f : record_fields()) {
            // The table may hold fields on both sides of at; the nearest one above it ends the
            // gap.
            if (f.offset > at) to = std::min(to, f.offset);
        }
        // The event table is not among the named fields, so a gap before it has to be stopped
        // here.
        if (at < kEventFirst) to = std::min(to, kEventFirst);
        raw(at, to, std::string("+").append(std::to_string(at)));
        at = to;
    }
    return out;
}

}  // namespace d5813_capture
