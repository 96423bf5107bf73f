// The regions the capture shadows, and the exact comparison of each with
// its shadow: every byte the host or the library changed is found, with no
// hash in between.
#include <emmintrin.h>

#include <cstring>

#include "state.h"

namespace d5813cap {
namespace {

using namespace d5813_capture;

// Blocks of 256 bytes compared as one: equal memory is the common case.
bool block_equal(const unsigned char* a, const unsigned char* b) {
    __m128i acc = _mm_setzero_si128();
    for (int k = 0; k < 256; k += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        acc = _mm_or_si128(acc, _mm_xor_si128(x, y));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(acc, _mm_setzero_si128())) == 0xffff;
}

// First index from i on where a and b differ, or n.
std::size_t first_difference(const unsigned char* a, const unsigned char* b, std::size_t i,
                             std::size_t n) {
#if !defined(_WIN32)
    // The C library's comparison is the machine's fastest (AVX2 and wider where
    // there is one); the Windows build links no C library.
    constexpr std::size_t kChunk = 4096;
    while (i + kChunk <= n && std::memcmp(a + i, b + i, kChunk) == 0) i += kChunk;
#endif
    while (i + 256 <= n && block_equal(a + i, b + i)) i += 256;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Runs closer than this are written as one: the equal bytes between cost
// less than the run header they save.
constexpr std::size_t kJoinGap = 12;

}  // namespace

Ref resolve(uint64_t address) {
    if (address == 0) return {kRegionNull, 0, 0, 0};
    const Session& s = g_session;
    for (int i = 0; i <= kCapaRegion; ++i) {
        const Region& r = s.regions[i];
        if (r.live && address >= r.base && address - r.base < r.size)
            return {r.kind, r.index, static_cast<uint32_t>(address - r.base), 0};
    }
    const auto in = [&](uintptr_t base, uint32_t size) {
        return base != 0 && address >= base && address - base < size;
    };
    if (in(s.mix, kMixBytes)) return {kRegionMix, 0, static_cast<uint32_t>(address - s.mix), 0};
    if (in(s.graph, kGraphBytes))
        return {kRegionGraph, 0, static_cast<uint32_t>(address - s.graph), 0};
    if (in(s.matrix, kMatrixBytes))
        return {kRegionMatrix, 0, static_cast<uint32_t>(address - s.matrix), 0};
    if (in(s.search, kSearchBytes * kSearchAreas)) {
        const uint64_t off = address - s.search;
        return {kRegionSearch, static_cast<uint32_t>(off / kSearchBytes),
                static_cast<uint32_t>(off % kSearchBytes), 0};
    }
    return {kRegionHost, 0, 0, address};
}

void put_ref(Buffer& out, const Ref& ref) {
    out.u8(ref.kind);
    if (ref.kind == kRegionNull) return;
    if (ref.kind == kRegionHost) {
        out.u64(ref.raw);
        return;
    }
    out.u32(ref.index);
    out.u32(ref.offset);
}

void make_known(int at, uint8_t kind, uint32_t index, uintptr_t base, uint32_t size) {
    Region& r = g_session.regions[at];
    if (r.live) forget(at);
    auto* shadow = static_cast<unsigned char*>(os::allocate(size));
    if (!shadow) {
        stop_capture("out of memory for a shadow copy");
        return;
    }
    std::memcpy(shadow, reinterpret_cast<const void*>(base), size);
    r = {kind, index, base, size, shadow, true, kind == kRegionRecord || kind == kRegionSearch};
    put_image(g_session.images, r);
}

void put_image(Buffer& out, const Region& r) {
    const unsigned char* shadow = r.shadow;
    const uint32_t size = r.size;
    const std::size_t start = out.begin_frame();
    out.u8(kFrameImage);
    out.u8(r.kind);
    out.u32(r.index);
    out.u32(size);
    out.u64(r.base);
    // The image as runs of its nonzero bytes: most of a fresh record or of
    // the mixed event table is zero.
    const std::size_t runs_at = out.size();
    out.u32(0);
    uint32_t runs = 0;
    std::size_t i = 0;
    while (i < size) {
        while (i < size && shadow[i] == 0) ++i;
        if (i == size) break;
        std::size_t end = i + 1;
        std::size_t zeros = 0;
        for (std::size_t k = end; k < size && zeros < kJoinGap; ++k) {
            if (shadow[k] == 0) {
                ++zeros;
            } else {
                zeros = 0;
                end = k + 1;
            }
        }
        out.u32(static_cast<uint32_t>(i));
        out.u32(static_cast<uint32_t>(end - i));
        out.bytes(shadow + i, end - i);
        ++runs;
        i = end;
    }
    out.patch32(runs_at, runs);
    out.end_frame(start);
}

void know_area(const Ref& ref) {
    Session& s = g_session;
    switch (ref.kind) {
        case kRegionMix:
            if (!s.regions[kMixRegion].live)
                make_known(kMixRegion, kRegionMix, 0, s.mix, kMixBytes);
            break;
        case kRegionGraph:
            if (!s.regions[kGraphRegion].live)
                make_known(kGraphRegion, kRegionGraph, 0, s.graph, kGraphBytes);
            break;
        case kRegionMatrix:
            if (!s.regions[kMatrixRegion].live)
                make_known(kMatrixRegion, kRegionMatrix, 0, s.matrix, kMatrixBytes);
            break;
        case kRegionSearch: {
            const int at = kSearchRegion0 + static_cast<int>(ref.index);
            if (!s.regions[at].live)
                make_known(at, kRegionSearch, ref.index, s.search + ref.index * kSearchBytes,
                           kSearchBytes);
            break;
        }
        default: break;
    }
}

void forget(int at) {
    Region& r = g_session.regions[at];
    if (!r.live) return;
    Buffer& out = g_session.after;
    const std::size_t start = out.begin_frame();
    out.u8(kFrameRelease);
    out.u8(r.kind);
    out.u32(r.index);
    out.end_frame(start);
    os::release(r.shadow);
    r = Region{};
}

uint32_t put_changes(Buffer& out, int at, uint32_t from, uint32_t to) {
    Region& r = g_session.regions[at];
    if (!r.live) return 0;
    if (to > r.size) to = r.size;
    uint32_t runs = 0;
    const auto* now = reinterpret_cast<const unsigned char*>(r.base);
    unsigned char* was = r.shadow;
    std::size_t i = first_difference(now, was, from, to);
    while (i < to) {
        // The run ends where kJoinGap equal bytes in a row begin.
        std::size_t end = i + 1;
        std::size_t equal = 0;
        for (std::size_t k = end; k < to && equal < kJoinGap; ++k) {
            if (now[k] == was[k]) {
                ++equal;
            } else {
                equal = 0;
                end = k + 1;
            }
        }
        out.u8(r.kind);
        out.u32(r.index);
        out.u32(static_cast<uint32_t>(i));
        out.u32(static_cast<uint32_t>(end - i));
        // Through the shadow: what is written is what the next comparison starts from.
        std::memcpy(was + i, now + i, end - i);
        out.bytes(was + i, end - i);
        ++runs;
        i = first_difference(now, was, end, to);
    }
    return runs;
}

}  // namespace d5813cap
