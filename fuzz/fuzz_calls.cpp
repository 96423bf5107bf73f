// Drives every export in whatever order and with whatever arguments the input
// spells, the way a careless host would: four records hemmed in by
// inaccessible pages, caller arrays of exactly the size each call needs, and
// event tables, the mixed event table and the capability table filled from
// the input.
//
// Beyond "no fault": after every call each record must equal a copy that only
// the writes the call is entitled to (a field, its linked broadcast,
// logdata/lindata, autodata) have updated, with the values they must hold.
// Every extract is compared, element by element, with a small model of the
// three modes. Its caller arrays for counts no heap block holds, or with
// starts far below zero, are reserved address space in which only the pages
// of the elements the model expects (and the page on either side of the
// array's start, where a wrapped offset lands) are accessible.
//
// Input: a run of calls. Each call is an opcode byte followed by its
// arguments in the export's order, little-endian: 4 bytes for every 32-bit
// argument place (slots, 16-bit values and set flags included, so
// out-of-range values come through whole), 8 bytes of raw bits for a double
// (NaN payloads and infinities included), 1 byte to choose a caller array, a
// cell or a host object (0 chooses null), followed by the array's bytes when
// the call reads it (an array of a call with a set flag). Past the end of the
// input every read gives 0.
//
// Opcode byte k: below the number of exports, the export of ordinal k + 1
// (src/exports.table); the six highest bytes (kFirstHostWrite to 255) the
// host's own writes into its memory (host_writes.h); any other byte calls
// nothing. A new export takes the next byte and leaves every other opcode
// as it was, so saved inputs keep their meaning. fuzz/make_corpus.py writes
// the seeds in this format from the same table.
//
// Each input starts from the same state: zeroed records registered in slots
// 0..3, a zeroed capability table registered, the common block and the work
// areas back at zero. A reproducer therefore replays on its own.
#include <cstddef>
#include <cstdint>

#include "after_input.h"
#include "dispatch.h"
#include "host.h"
#include "host_writes.h"
#include "input.h"

using namespace d5813_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::vector<Export>& table = exports();
    const int count = static_cast<int>(table.size());
    host().reset();
    Input in(data, size);
    while (in.more()) {
        const int op = in.u8();
        if (op < count) {
            if (call_export(in, table[op])) host().tables_dirty = true;
        } else if (op >= kFirstHostWrite) {
            host_write(in, op - kFirstHostWrite);
            // The host's own writes change the records as they please.
            host().sync_records();
        } else {
            continue;
        }
        host().verify_records(op);
    }
    after_input();
    return 0;
}
