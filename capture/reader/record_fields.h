// The trace record by named field, for the capture and record subcommands:
// the accessor fields of the export table, the fields the host writes for
// the library (linked_cond, ior, sa_span, ...), and the event entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace d5813_capture {

struct RecordField {
    std::string name;
    uint32_t offset;
    uint32_t bytes;
    enum Type { kInt16, kInt32, kAddress, kBlock } type;
};

// In offset order.
const std::vector<RecordField>& record_fields();

// The value of a field in a record image (which holds it whole).
std::string field_value(const RecordField& field, const std::vector<uint8_t>& record);

// The bytes [offset, offset + length) of a record, named: one item per field
// or event entry they touch, and the bytes between named fields by offset.
// With before, each item shows the value it replaced.
struct NamedChange {
    std::string where;  // "mcond_pulse@1008", "eventtbl[3].event_no@1480", "+27000"
    std::string value;
    std::string was;  // empty without before
};
std::vector<NamedChange> name_record_bytes(const std::vector<uint8_t>& record,
                                           const std::vector<uint8_t>* before, uint32_t offset,
                                           uint32_t length);

std::string hex_bytes(const uint8_t* p, std::size_t n, std::size_t limit = 32);

}  // namespace d5813_capture
