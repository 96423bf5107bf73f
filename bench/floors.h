// Floors: what each library call cannot avoid doing (the loads, stores,
// copies and arithmetic its result needs) and nothing else. They live in a
// shared library of their own, built without link-time optimisation, so a
// floor is reached through the same kind of call as the export it is set
// against and the compiler sees into neither.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data5813.h"

namespace d5813_bench {

// Addresses and single fields through the bench's own copy of the slot table.
void* floor_address(d5813_trace_record* const* records, int32_t slot);
void* floor_array_address(void* const* arrays, int32_t slot);
int32_t floor_load32(d5813_trace_record* const* records, int32_t slot);
void floor_store32(d5813_trace_record* const* records, int32_t slot, int32_t value);
void floor_store32_x4(d5813_trace_record* const* records, int32_t value);
int16_t floor_load16(const int16_t* field);
void floor_store16(int16_t* field, int32_t value);
void floor_register(void** slot_entry, d5813_trace_record* record, void* logdata, void* lindata);

// Fixed-size copies.
void floor_copy64(void* dst, const void* src);
void floor_copy68(void* dst, const void* src);
void floor_copy1032(void* dst, const void* src);
void floor_copy3608(void* dst, const void* src);

// Arithmetic.
double floor_distance_km(d5813_trace_record* const* records, int32_t slot, int32_t t);
void floor_sampling(d5813_trace_record* const* records, int32_t slot, int32_t scale,
                    int32_t* result);
int16_t floor_find32(const int32_t* list, uint32_t count, int32_t key);
void floor_graph_scale(const double* max, const double* min, double* step, double* lower);
void floor_spectral_att(d5813_trace_record* const* records, double* att);
int32_t floor_wavelen_to_position(double wavelength);
double floor_position_to_wavelen(int32_t position);
void floor_load2_store2(const double* from, double* a, double* b);
void floor_store_double(double* field, double value);
void* floor_indexed_address(void* base, int32_t index, int32_t stride);

// Event extracts: the outputs of count elements and, in the trace-mix mode,
// one read of every mix entry.
void floor_trace_addr(const d5813_trace_record* record, int32_t count, void** entries,
                      int16_t* numbers, int32_t* wavelens);
void floor_trace_copy(const d5813_trace_record* record, int32_t count, void* entries,
                      int16_t* numbers, int32_t* wavelens);
void floor_mixed_addr(d5813_trace_record* const* records, const d5813_mix_table* mix, int32_t count,
                      void** entries, int16_t* numbers, int32_t* wavelens);
void floor_mixed_copy(d5813_trace_record* const* records, const d5813_mix_table* mix, int32_t count,
                      void* entries, int16_t* numbers, int32_t* wavelens);
void floor_trace_mix_addr(const d5813_trace_record* record, int16_t current,
                          const d5813_mix_table* mix, int32_t count, void** entries,
                          int16_t* numbers, int32_t* wavelens);
void floor_trace_mix_copy(const d5813_trace_record* record, int16_t current,
                          const d5813_mix_table* mix, int32_t count, void* entries,
                          int16_t* numbers, int32_t* wavelens);

// The trace-mix mode's plain rule (every event against every mix entry),
// behind a call like the library's.
void nested_trace_mix(const d5813_mix_table* mix, int16_t current, const int16_t* event_nos,
                      int32_t count, int16_t* numbers);

}  // namespace d5813_bench
