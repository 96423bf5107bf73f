#include "replay/memory.h"

#include <cstring>

#if defined(_WIN32) && defined(__SSE2__)
#include <immintrin.h>
#endif

#include "record_fields.h"
#include "replay/text.h"

namespace d5813_conform {
namespace {

using namespace d5813_capture;
using d5813_test::Guard;
using d5813_test::GuardedBlock;

// Stand-ins for the addresses the capture does not know, each with room of
// its own: the library never reads there, a bad one finds zeros.
constexpr std::size_t kScratchSlot = 1024;
constexpr std::size_t kScratchSlots = 64;

// Also the bounds check for areas: place, set_area, area_known and learn ask it before they index
// with a kind.
bool library_area(uint8_t kind) { return kind >= kRegionMix && kind <= kRegionSearch; }

#if defined(_WIN32) && defined(__SSE2__)
// 64 bytes at a time, their differences gathered before one test: wine's
// memcmp goes a byte at a time. With AVX2 where the processor has it.
bool same_tail(const unsigned char* a, const unsigned char* b, std::size_t n) {
    for (; n != 0; --n) {
        if (*a++ != *b++) return false;
    }
    return true;
}

bool same_sse2(const unsigned char* a, const unsigned char* b, std::size_t n) {
    // Takes whole blocks of 64 and leaves at most 63 bytes to same_tail. The loads are unaligned
    // ones, so a and b may start anywhere.
    for (; n >= 64; a += 64, b += 64, n -= 64) {
        __m128i any = _mm_setzero_si128();
        for (std::size_t i = 0; i < 64; i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            any = _mm_or_si128(any, _mm_xor_si128(x, y));
        }
        // A byte of any is zero only if its four pairs of bytes agreed, so all 16 mask bits set
        // (0xffff) means the block is the same.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xffff) return false;
    }
    return same_tail(a, b, n);
}

// The attribute allows AVX2 instructions in this function alone, so it may run only after
// same_bytes has asked the processor. With n = 200, one block of 128 is compared here, then
// same_sse2 takes one of 64 and same_tail the last 8.
__attribute__((target("avx2"))) bool same_avx2(const unsigned char* a, const unsigned char* b,
                                               std::size_t n) {
    for (; n >= 128; a += 128, b += 128, n -= 128) {
        __m256i any = _mm256_setzero_si256();
        for (std::size_t i = 0; i < 128; i += 32) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
            const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
            any = _mm256_or_si256(any, _mm256_xor_si256(x, y));
        }
        if (!_mm256_testz_si256(any, any)) return false;
    }
    return same_sse2(a, b, n);
}
#endif

}  // namespace

bool same_bytes(const unsigned char* a, const unsigned char* b, std::size_t n) {
#if defined(_WIN32) && defined(__SSE2__)
    // Asked once and kept, as the comparison runs for each region after each call.
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2 ? same_avx2(a, b, n) : same_sse2(a, b, n);
#else
    // The C library's, faster than any loop here.
    return std::memcmp(a, b, n) == 0;
#endif
}

ReplayMemory::ReplayMemory()
    : scratch(std::make_unique<GuardedBlock>(kScratchSlot * kScratchSlots, Guard::after)) {}

std::size_t ReplayMemory::size(uint8_t kind) const {
    switch (kind) {
        case kRegionRecord: return kRecordBytes;
        case kRegionMix: return kMixBytes;
        case kRegionGraph: return kGraphBytes;
        case kRegionMatrix: return kMatrixBytes;
        case kRegionSearch: return kSearchBytes;
        case kRegionCapa: return kCapaBytes;
        default: return 0;
    }
}

// A base of 0 means the area is not known yet. Only the search kind has several areas, laid end to
// end kSearchBytes apart; the other library kinds have index 0 alone.
unsigned char* ReplayMemory::place(uint8_t kind, uint32_t index) const {
    if (library_area(kind)) {
        if (areas[kind] == 0) return nullptr;
        if (kind == kRegionSearch) {
            if (index >= kSearchAreas) return nullptr;
            return reinterpret_cast<unsigned char*>(areas[kind] + uintptr_t{index} * kSearchBytes);
        }
        return index == 0 ? reinterpret_cast<unsigned char*>(areas[kind]) : nullptr;
    }
    const auto found = owned.find({kind, index});
    return found == owned.end() ? nullptr : static_cast<unsigned char*>(found->second->data());
}

bool ReplayMemory::area_known(uint8_t kind) const { return library_area(kind) && areas[kind] != 0; }

bool ReplayMemory::holds(uint8_t kind) const {
    for (const auto& entry : model.regions) {
        if (entry.first.first == kind) return true;
    }
    return false;
}

// Replaces a base already known, unlike learn, and copies nothing: the model's content gets there
// with a later image or write_all.
void ReplayMemory::set_area(uint8_t kind, uintptr_t base) {
    if (library_area(kind)) areas[kind] = base;
}

std::vector<std::string> ReplayMemory::image(const Image& im, bool check) {
    model.apply(im);
    Bytes& bytes = model.regions[{im.kind, im.index}];
    // The model's bytes are brought to the region's full size, as the copies and comparisons take
    // their length from them.
    if (bytes.size() != size(im.kind)) bytes.resize(size(im.kind));
    std::vector<std::string> found;
    unsigned char* at = place(im.kind, im.index);
    if (library_area(im.kind)) {
        if (!at) return found;  // when the library hands it out
        if (check) found = differences(im.kind, im.index, bytes, 8);
    } else if (!at) {
        // Host memory: kept to the end, as a library may keep its address.
        auto block = std::make_unique<GuardedBlock>(bytes.size(), Guard::after);
        // The address stays good after the move into owned below: only the pointer to the block
        // moves, not its memory.
        at = static_cast<unsigned char*>(block->data());
        fill_guard(at);
        owned[{im.kind, im.index}] = std::move(block);
    }
    std::memcpy(at, bytes.data(), bytes.size());
    return found;
}

void ReplayMemory::release(const Release& release) {
    model.apply(release);
    owned.erase({release.kind, release.index});
}

void ReplayMemory::write(const std::vector<Run>& runs) {
    model.apply(runs);
    for (const Run& r : runs) {
        unsigned char* at = place(r.kind, r.index);
        // The offset is tested before it is subtracted, so the unsigned difference cannot wrap. In
        // a region of 100 bytes, 10 bytes at offset 90 are written and 11 are left out.
        if (!at || r.bytes.empty() || r.offset > size(r.kind) ||
            r.bytes.size() > size(r.kind) - r.offset)
            continue;
        std::memcpy(at + r.offset, r.bytes.data(), r.bytes.size());
    }
}

bool ReplayMemory::learn(const Ref& ref, uintptr_t address, bool check,
                         std::vector<std::string>& found) {
    if (!library_area(ref.kind) || areas[ref.kind] != 0 || address == 0) return false;
    // Works back from the address to area 0: for search index 2 and offset 16, it takes off 16 and
    // then two times kSearchBytes.
    uintptr_t base = address - ref.offset;
    if (ref.kind == kRegionSearch) base -= uintptr_t{ref.index} * kSearchBytes;
    // Set before the loop, as place gives null for the kind until its base is known.
    areas[ref.kind] = base;
    for (auto& [key, bytes] : model.regions) {
        if (key.first != ref.kind) continue;
        unsigned char* at = place(key.first, key.second);
        if (!at) continue;
        if (check) {
            for (std::string& line : differences(key.first, key.second, bytes, 8))
                found.push_back(std::move(line));
        }
        std::memcpy(at, bytes.data(), bytes.size());
    }
    return true;
}

void ReplayMemory::write_all() {
    for (const auto& [key, bytes] : model.regions) {
        unsigned char* at = place(key.first, key.second);
        if (!at) continue;
        if (key.first != kRegionRecord) {
            std::memcpy(at, bytes.data(), bytes.size());
            continue;
        }
        // The addresses a record holds (logdata, lindata) stay as this
        // process's registration left them: the captured ones are of
        // another process.
        std::size_t from = 0;
        // Copies the gaps between the address fields, which relies on the fields coming in
        // ascending offset. With 4-byte addresses at 8 and 20, it copies 0 to 7 and 12 to 19, and
        // the copy after the loop takes 24 to the end.
        for (const d5813_capture::RecordField& f : d5813_capture::record_fields()) {
            if (f.type != d5813_capture::RecordField::kAddress || f.offset < from) continue;
            std::memcpy(at + from, bytes.data() + from, f.offset - from);
            from = f.offset + f.bytes;
        }
        std::memcpy(at + from, bytes.data() + from, bytes.size() - from);
    }
}

uintptr_t ReplayMemory::address(const Ref& ref) {
    if (ref.kind == kRegionNull) return 0;
    if (ref.kind == kRegionHost) {
        const auto found = scratch_of.find(ref.raw);
        if (found != scratch_of.end()) return found->second;
        const uintptr_t at = reinterpret_cast<uintptr_t>(scratch->data()) +
                             (scratch_of.size() % kScratchSlots) * kScratchSlot;
        scratch_of[ref.raw] = at;
        raw_of[at] = ref.raw;
        return at;
    }
    if (unsigned char* at = place(ref.kind, ref.index)) {
        // An offset equal to the size is let through: an end pointer is a valid address to pass.
        if (ref.offset <= size(ref.kind)) return reinterpret_cast<uintptr_t>(at) + ref.offset;
    }
    // A region this process does not have: the scratch block stands in.
    return address(Ref{kRegionHost, 0, 0, 0});
}

Ref ReplayMemory::ref_of(uintptr_t p) const {
    if (p == 0) return {};
    for (const auto& [key, block] : owned) {
        const auto base = reinterpret_cast<uintptr_t>(block->data());
        // The end of a block counts as part of it, to match address. Search areas below cannot do
        // so, since the end of one is the start of the next: kSearchBytes + 4 is index 1, offset
        // 4.
        if (p >= base && p - base <= block->size())
            return {key.first, key.second, static_cast<uint32_t>(p - base), 0};
    }
    for (uint8_t kind = kRegionMix; kind <= kRegionSearch; ++kind) {
        const uintptr_t base = areas[kind];
        if (base == 0 || p < base) continue;
        const uintptr_t off = p - base;
        if (kind == kRegionSearch) {
            if (off < uintptr_t{kSearchBytes} * kSearchAreas)
                return {kind, static_cast<uint32_t>(off / kSearchBytes),
                        static_cast<uint32_t>(off % kSearchBytes), 0};
        } else if (off < size(kind)) {
            return {kind, 0, static_cast<uint32_t>(off), 0};
        }
    }
    // Only the exact start of a scratch slot turns back into its captured address; any other
    // unknown pointer is returned as its own value.
    const auto found = raw_of.find(p);
    if (found != raw_of.end()) return {kRegionHost, 0, 0, found->second};
    return {kRegionHost, 0, 0, static_cast<uint64_t>(p)};
}

std::vector<std::string> ReplayMemory::differences(uint8_t kind, uint32_t index, const Bytes& bytes,
                                                   std::size_t limit) const {
    const unsigned char* at = place(kind, index);
    if (!at || same_bytes(at, bytes.data(), bytes.size())) return {};
    Bytes here(at, at + bytes.size());
    if (kind == kRegionRecord) {
        // An address the library keeps (logdata, lindata) is this process's
        // stand-in for the captured one: the same when it stands for it.
        for (const d5813_capture::RecordField& f : d5813_capture::record_fields()) {
            if (f.type != d5813_capture::RecordField::kAddress || f.offset + 4 > here.size())
                continue;
            uint32_t ours, theirs;
            std::memcpy(&ours, here.data() + f.offset, 4);
            std::memcpy(&theirs, bytes.data() + f.offset, 4);
            for (const auto& [stand_in, raw] : raw_of) {
                if (static_cast<uint32_t>(stand_in) == ours && static_cast<uint32_t>(raw) == theirs)
                    std::memcpy(here.data() + f.offset, &theirs, 4);
            }
        }
        if (here == bytes) return {};
    }
    return name_differences(kind, index, bytes, here.data(), limit);
}

std::vector<std::string> ReplayMemory::compare(std::size_t limit) const {
    std::vector<std::string> out;
    for (const auto& [key, bytes] : model.regions) {
        // Each region gets what is left of the limit: with 8 and 5 lines found, the next may give
        // 3. The break below keeps the subtraction from wrapping.
        for (std::string& line : differences(key.first, key.second, bytes, limit - out.size()))
            out.push_back(std::move(line));
        if (out.size() >= limit) break;
    }
    return out;
}

}  // namespace d5813_conform
