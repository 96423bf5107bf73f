// The caller arrays of one call: where each lies, which of its elements the
// real library can write, and their recording. The capture reads and writes
// only what the real library may: an element it cannot reach is never
// touched, whatever the arguments say, and its recorded bytes are zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state.h"

namespace d5813cap {

// One argument's array: elements first .. first + elements - 1 of size
// bytes each from base (the address of element first).
struct ArrayExtent {
    bool active = false;
    bool pointers = false;
    uintptr_t base = 0;
    uint32_t first = 0;
    uint32_t elements = 0;
    uint32_t size = 0;
    // The elements the library can reach: runs [begin, end) relative to
    // first, in the run table; every element when dense.
    bool dense = true;
    std::size_t runs_at = 0;
    uint32_t runs = 0;
    std::size_t scratch_at = 0;  // the bytes before the call
};

// Decides the call's arrays before anything of them is read. forwarded:
// whether the call reaches the real library at all.
void plan_arrays(int ordinal, const Arguments& args, bool forwarded, uint8_t& flags);
// Argument i's array, or null.
const ArrayExtent* array_of(int i);
// The arrays as the call finds them (docs/capture.md, "array in").
void put_arrays_in(Buffer& out);
// The arrays as put_arrays_in found them, each whole (no delta): a call a
// new segment begins with.
void put_arrays_whole(Buffer& out);
// What the call left in them ("array out"); keeps their images for the next
// call's deltas.
void put_arrays_out(Buffer& out);
// Forgets the images kept for deltas (a session's end).
void release_arrays();

// recorder.cpp: the region of the record of a slot argument, or -1; the
// current slot as the real library names it (-1 when unknown).
int slot_region(uint64_t slot_argument);
int32_t current_slot();

}  // namespace d5813cap
