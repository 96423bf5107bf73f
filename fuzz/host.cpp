/*
 * Keeps the fuzzer's side of the memory it shares with the library: guarded records and arrays, a
 * mirror of the slot table, and a byte copy of what each record should hold. An input starts with
 * reset, which registers the records and brings the copies level with them. Later writes reach the
 * copies through registered_call and expect_bytes, or through sync_records after the host's own
 * writes. verify_records aborts on a difference, so an expectation must be stated before it runs.
 */
#include "host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/library_state.h"

namespace d5813_fuzz {

using d5813_test::Guard;
using d5813_test::GuardedBlock;

namespace {

constexpr std::size_t kLogArrayBytes = 64;

// Volatile, so the reads that feed it cannot be optimized away.
volatile uint64_t g_sink;

}  // namespace

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_calls: %s\n", what);
    std::abort();
}

void sink_int(int64_t v) { g_sink = g_sink + static_cast<uint64_t>(v); }
void sink_ptr(const void* p) { g_sink = g_sink + reinterpret_cast<uintptr_t>(p); }
void sink_real(double d) {
    // The raw bits are mixed in, since a NaN added as a double would swallow later values.
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    g_sink = g_sink ^ bits;
}

void touch(void* p, std::size_t n) {
    static std::vector<unsigned char> scratch;
    if (scratch.size() < n) scratch.resize(n);
    // Copying out and back faults unless all n bytes are readable and writable, yet leaves their
    // values unchanged.
    std::memcpy(scratch.data(), p, n);
    std::memcpy(p, scratch.data(), n);
}

Host::Host() {
    d_ini_commem();
    // Slots 0 and 2 end where an inaccessible page begins, 1 and 3 begin
    // right after one; all are exactly as large as the library may touch.
    for (int s = 0; s < kSlots; ++s) {
        records_[s] =
            std::make_unique<GuardedBlock>(kRecordSize, s % 2 == 0 ? Guard::after : Guard::before);
        expected_[s].resize(kRecordSize);
    }
    for (auto& a : arrays_) a = std::make_unique<GuardedBlock>(kLogArrayBytes, Guard::after);
    capa_ = std::make_unique<GuardedBlock>(sizeof(d5813_capa_table), Guard::after);
}

std::byte* Host::record_choice(uint8_t selector) const {
    // Selectors wrap: with four records, 5 is null again and 6 is record 0.
    const int k = selector % (kSlots + 1);
    return k == 0 ? nullptr : record(k - 1);
}

void* Host::array_choice(uint8_t selector) const {
    const int k = selector % (2 * kSlots + 1);
    return k == 0 ? nullptr : arrays_[k - 1]->data();
}

std::byte* Host::slot_record(int32_t slot) const {
    const int s = slot_index(slot);
    return s >= 0 ? reg_[s].record : nullptr;
}

void Host::registered_call(int32_t slot, std::byte* record, void* logdata, void* lindata,
                           const void* result) {
    const int s = slot_index(slot);
    check(result == (s >= 0 ? static_cast<void*>(record) : nullptr),
          "d_SetAddr5813 returns the record for a valid slot, null otherwise");
    if (s < 0) return;
    // A null record empties the slot, dropping its arrays too.
    reg_[s] = record ? Registration{record, logdata, lindata} : Registration{};
    if (!record) return;
    // The record's fields now name these arrays for every slot holding it.
    for (Registration& r : reg_) {
        if (r.record == record) r = reg_[s];
    }
    expect_record_write(record, offsetof(d5813_trace_record, logdata), low32(logdata));
    expect_record_write(record, offsetof(d5813_trace_record, lindata), low32(lindata));
}

void Host::reset() {
    // Zeroing comes before registration, which stores the array addresses in the records; the
    // other order would erase them.
    for (int s = 0; s < kSlots; ++s) std::memset(record(s), 0, kRecordSize);
    for (int s = 0; s < kSlots; ++s) {
        void* log = arrays_[2 * s]->data();
        void* lin = arrays_[2 * s + 1]->data();
        registered_call(s, record(s), log, lin, d_SetAddr5813(s, record(s), log, lin));
    }
    std::memset(capa(), 0, sizeof(d5813_capa_table));
    d_SetCapaAddr5813(capa());

    d5813_test::reset_common_fields();
    // The two big tables only change through writes the fuzzer notes.
    if (tables_dirty) d5813_test::reset_tables();
    tables_dirty = false;
    // Replaces whatever the previous input left in the expected copies.
    sync_records();
}

void Host::sync_records() {
    for (int i = 0; i < kSlots; ++i) std::memcpy(expected_[i].data(), record(i), kRecordSize);
}

void Host::expect_bytes(const std::byte* at, std::size_t offset, const void* value, std::size_t n) {
    for (int i = 0; i < kSlots; ++i) {
        // Matches only a record's start address, so a null changes no copy.
        if (record(i) == at) std::memcpy(expected_[i].data() + offset, value, n);
    }
}

void Host::verify_records(int op) const {
    for (int i = 0; i < kSlots; ++i) {
        if (std::memcmp(record(i), expected_[i].data(), kRecordSize) == 0) continue;
        // The scan needs no bound because memcmp has just found a difference.
        std::size_t at = 0;
        while (record(i)[at] == expected_[i][at]) ++at;
        std::fprintf(stderr, "fuzz_calls: opcode %d left byte %zu of record %d at %d, want %d\n",
                     op, at, i, static_cast<int>(record(i)[at]),
                     static_cast<int>(expected_[i][at]));
        fail("a call wrote a record byte it may not, or not the value it must");
    }
}

Host& host() {
    static Host* h = new Host;  // lives for the whole run
    return *h;
}

}  // namespace d5813_fuzz
