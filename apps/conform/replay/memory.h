// A replay's host memory: one allocation per record and capability table
// the capture knows, filled from its image; the library's own areas where
// the replaying library hands them out; a scratch block for the addresses
// the capture does not know. The model beside it is the memory as the
// capture describes it, call by call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capture_file.h"
#include "support/guarded_memory.h"

namespace d5813_conform {

// Whether n bytes at a and at b are the same; every region is compared
// after every call.
bool same_bytes(const unsigned char* a, const unsigned char* b, std::size_t n);

// Where the capture recorded the floating-point control state around a call
// and the captured library left it changed, a line that says so.
void recorded_fp_fault(const d5813_capture::Call& c, const std::string& export_name,
                       std::vector<std::string>& found);

class ReplayMemory {
public:
    ReplayMemory();

    // Where a region lies in this process, or null (a library area not yet
    // handed out, or a region the capture never showed).
    unsigned char* place(uint8_t kind, uint32_t index) const;
    std::size_t size(uint8_t kind) const;

    // An image: a record or capability table gets its allocation, a
    // library area its content once it is known. With check, a known area
    // whose content differs gives the lines that say how.
    std::vector<std::string> image(const d5813_capture::Image& image, bool check);
    // A region no longer followed: a record no slot holds, a capability
    // table replaced. Its memory goes, so a library that still reaches it
    // faults in the call that does.
    void release(const d5813_capture::Release& release);
    // Runs of bytes, into the model and into the memory.
    void write(const std::vector<d5813_capture::Run>& runs);
    void write_model(const std::vector<d5813_capture::Run>& runs) { model.apply(runs); }

    // A library area's address, from an address the library gave for ref;
    // false when ref is no library area or the area is known already. What
    // the model holds of it goes there (with check: after comparing).
    bool learn(const d5813_capture::Ref& ref, uintptr_t address, bool check,
               std::vector<std::string>& differences);
    bool area_known(uint8_t kind) const;
    // Whether the model holds a region of the kind.
    bool holds(uint8_t kind) const;
    // The address of area 0 of a kind (search: the first work area).
    void set_area(uint8_t kind, uintptr_t base);
    // Every region the model holds, written into the memory.
    void write_all();

    uintptr_t address(const d5813_capture::Ref& ref);
    // An address of this process as the capture would name it.
    d5813_capture::Ref ref_of(uintptr_t address) const;

    // Every region that differs from the model, named; at most `limit` lines.
    std::vector<std::string> compare(std::size_t limit) const;
    // The same before call `index` (from 1), each line saying the change
    // was made between it and the call before, outside any call.
    std::vector<std::string> changed_between(uint64_t index, std::size_t limit) const;
    // After call `index` left the memory unlike the model: the model written
    // back, and the memory watched for a while with no call running. What
    // changes then changed between that call and the next, outside any call
    // (a thread of the library's); empty when nothing does.
    std::vector<std::string> changed_after(uint64_t index, std::size_t limit);
    // The bytes before each record and capability table, from the start of
    // its page, hold a pattern (the end meets an inaccessible page): the
    // lines name a region whose pattern a call overwrote, and put it back.
    std::vector<std::string> guard_faults();
    static void fill_guard(unsigned char* data);

private:
    std::vector<std::string> differences(uint8_t kind, uint32_t index,
                                         const d5813_capture::Bytes& bytes,
                                         std::size_t limit) const;

    d5813_capture::Memory model;
    std::map<std::pair<uint8_t, uint32_t>, std::unique_ptr<d5813_test::GuardedBlock>> owned;
    uintptr_t areas[6] = {};  // by kind: mix, graph_data, sa_matrix, search
    std::unique_ptr<d5813_test::GuardedBlock> scratch;
    std::map<uint64_t, uintptr_t> scratch_of;  // an unknown address, and its stand-in here
    std::map<uintptr_t, uint64_t> raw_of;
};

}  // namespace d5813_conform
