/*
 * Registers a fresh guarded block in each slot, between two runs of the same reset.
 */
#include "support/library_fixture.h"

#include "support/library_state.h"

namespace d5813_test {

void reset_library_state() {
    for (int s = 0; s < 4; ++s) d_SetAddr5813(s, nullptr, nullptr, nullptr);
    d_SetCapaAddr5813(nullptr);
    reset_common_fields();
    reset_tables();
}

void LibraryTest::SetUp() {
    reset_library_state();
    for (int s = 0; s < 4; ++s) {
        blocks_[s] =
            std::make_unique<GuardedBlock>(kRecordSize, s % 2 == 0 ? Guard::after : Guard::before);
        d_SetAddr5813(s, blocks_[s]->data(), nullptr, nullptr);
    }
}

// Runs before blocks_ is destroyed, so no slot keeps the address of a block that is gone.
void LibraryTest::TearDown() { reset_library_state(); }

}  // namespace d5813_test
