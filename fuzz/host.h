// The host the fuzzer plays: four records hemmed in by inaccessible pages,
// their data arrays, a capability table, and for each record the bytes the
// calls so far may have left in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "data5813.h"
#include "input.h"
#include "support/guarded_memory.h"

namespace d5813_fuzz {

constexpr std::size_t kRecordSize = D5813_RECORD_MIN_SIZE;

struct Registration {
    std::byte* record = nullptr;
    void* logdata = nullptr;
    void* lindata = nullptr;
};

class Host {
public:
    Host();

    std::byte* record(int i) const { return static_cast<std::byte*>(records_[i]->data()); }
    std::byte* capa() const { return static_cast<std::byte*>(capa_->data()); }

    // 0: null, 1..4: record 0..3.
    std::byte* record_choice(uint8_t selector) const;
    // 0: null, 1..8: one of the host's data arrays.
    void* array_choice(uint8_t selector) const;

    const Registration& registered(int slot) const { return reg_[slot]; }
    // The record registered in the slot a slot argument names, or null.
    std::byte* slot_record(int32_t slot) const;

    // What a d_SetAddr5813 call that returned result means for the slot
    // table and the records.
    void registered_call(int32_t slot, std::byte* record, void* logdata, void* lindata,
                         const void* result);

    // Every input starts here: zeroed records in slots 0..3, a zeroed
    // capability table, the common block and the work areas back at zero.
    void reset();

    // --- What the library may write into the records ---
    //
    // expected_[i] is record i as the calls so far may have left it. The
    // host's own writes re-copy it; a call that writes a record states the
    // bytes it must have written.
    void sync_records();

    template <typename T>
    void expect_record_write(const std::byte* at, std::size_t offset, T value) {
        expect_bytes(at, offset, &value, sizeof value);
    }
    void expect_bytes(const std::byte* at, std::size_t offset, const void* value, std::size_t n);

    // After every call: every record byte as expected.
    void verify_records(int op) const;

    // The mixed event table or a search area holds something a reset must
    // clear.
    bool tables_dirty = true;

private:
    std::unique_ptr<d5813_test::GuardedBlock> records_[kSlots];
    std::unique_ptr<d5813_test::GuardedBlock> arrays_[2 * kSlots];
    std::unique_ptr<d5813_test::GuardedBlock> capa_;
    Registration reg_[kSlots];
    std::vector<std::byte> expected_[kSlots];
};

Host& host();

}  // namespace d5813_fuzz
