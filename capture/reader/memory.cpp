// The memory a capture describes, call by call.
#include <cstring>

#include "capture_file.h"
#include "rows.h"

namespace d5813_capture {

void Memory::apply(const Image& image) {
    // A later image of the same region replaces its content and address whole, whatever runs were
    // applied before it.
    regions[{image.kind, image.index}] = image.bytes;
    addresses[{image.kind, image.index}] = image.address;
}

void Memory::apply(const Release& release) {
    regions.erase({release.kind, release.index});
    addresses.erase({release.kind, release.index});
}

void Memory::apply(const std::vector<Run>& runs) {
    for (const Run& r : runs) {
        auto found = regions.find({r.kind, r.index});
        // Runs of a region with no image yet, or one already released, are passed over.
        if (found == regions.end()) continue;
        // The offset is tested before it is subtracted from the size, so the difference cannot
        // wrap. A run that would pass the region's end is dropped whole, not clipped.
        Bytes& b = found->second;
        // An empty run changes nothing (and its bytes have no address).
        if (r.bytes.empty() || r.offset > b.size() || r.bytes.size() > b.size() - r.offset)
            continue;
        std::memcpy(b.data() + r.offset, r.bytes.data(), r.bytes.size());
    }
}

void Memory::register_slots(const Call& call) {
    const RowInfo* row = row_of(call.ordinal);
    if (!row || row->key != "d_SetAddr5813" || call.arguments.size() < 2) return;
    // The slot is the low 16 bits, taken as signed: 0x00010002 is slot 2, and 0xffff is -1 and
    // refused.
    const auto slot = static_cast<int16_t>(static_cast<uint16_t>(call.arguments[0].bits));
    if (slot < 0 || slot > 3) return;
    const Ref& record = call.arguments[1].ref;
    // An address outside the known records, null included, leaves the slot without a record.
    slot_record[slot] = record.kind == kRegionRecord ? static_cast<int64_t>(record.index) : -1;
}

const Bytes* Memory::region(uint8_t kind, uint32_t index) const {
    const auto found = regions.find({kind, index});
    return found == regions.end() ? nullptr : &found->second;
}

Memory memory_at(const Capture& capture, std::optional<uint64_t> until) {
    Memory m;
    for (const Frame& f : capture.frames) {
        switch (f.type) {
            case kFrameImage: m.apply(capture.images[f.index]); break;
            case kFrameRelease: m.apply(capture.releases[f.index]); break;
            case kFrameCall: {
                const Call& c = capture.calls[f.index];
                // The order matters: host writes come first, then the stop at `until`, then the
                // library's writes and the slot registration, which belong to the time after the
                // call's entry.
                m.apply(c.host);
                if (until && c.sequence == *until) return m;
                // A setup call leaves the regions as they are here but still registers its slot.
                if (!(c.flags & kCallSetup)) m.apply(c.library);
                m.register_slots(c);
                break;
            }
            default: break;
        }
    }
    return m;
}

}  // namespace d5813_capture
