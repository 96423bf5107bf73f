// A growing byte buffer for the frames the capture library writes: plain
// memory from the operating system, no C++ library, constant-initialised so
// that it is usable from the first call. A failed growth leaves it marked
// failed; the frame is then dropped and the capture stops.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../format.h"
#include "platform.h"

namespace d5813cap {

class Buffer {
public:
    void clear() { size_ = 0; }
    // Drops what was written from offset on.
    void truncate(std::size_t offset) {
        if (offset < size_) size_ = offset;
    }
    // Gives the memory back (the end of a session).
    void free_memory() {
        os::release(data_);
        *this = Buffer{};
    }
    std::size_t size() const { return size_; }
    const unsigned char* data() const { return data_; }
    unsigned char* at(std::size_t offset) { return data_ + offset; }
    bool failed() const { return failed_; }

    // Room for n more bytes, counted as written; null when memory ran out.
    unsigned char* extend(std::size_t n) {
        if (failed_) return nullptr;
        if (n > capacity_ - size_) {
            std::size_t want = capacity_ ? capacity_ : 4096;
            while (want - size_ < n) {
                if (want > (std::size_t{1} << 30)) {
                    failed_ = true;
                    return nullptr;
                }
                want *= 2;
            }
            auto* grown = static_cast<unsigned char*>(os::allocate(want));
            if (!grown) {
                failed_ = true;
                return nullptr;
            }
            for (std::size_t i = 0; i < size_; ++i) grown[i] = data_[i];
            os::release(data_);
            data_ = grown;
            capacity_ = want;
        }
        unsigned char* p = data_ + size_;
        size_ += n;
        return p;
    }

    void put(uint64_t v, int bytes) {
        if (unsigned char* p = extend(static_cast<std::size_t>(bytes)))
            d5813_capture::store_le(p, v, bytes);
    }
    void u8(uint64_t v) { put(v, 1); }
    void u16(uint64_t v) { put(v, 2); }
    void u32(uint64_t v) { put(v, 4); }
    void u64(uint64_t v) { put(v, 8); }
    void bytes(const void* src, std::size_t n) {
        if (unsigned char* p = extend(n)) {
            const auto* s = static_cast<const unsigned char*>(src);
            for (std::size_t i = 0; i < n; ++i) p[i] = s[i];
        }
    }
    void text(const char* s) {
        std::size_t n = 0;
        while (s[n] != 0 && n < 0xffff) ++n;
        u16(n);
        bytes(s, n);
    }
    void patch32(std::size_t offset, uint32_t v) {
        if (!failed_) d5813_capture::store_le(data_ + offset, v, 4);
    }

    // Starts a frame: the length is filled in by end_frame().
    std::size_t begin_frame() {
        const std::size_t start = size_;
        u32(0);
        return start;
    }
    void end_frame(std::size_t start) {
        if (failed_) return;
        const std::size_t body = size_ - start - 4;
        d5813_capture::store_le(data_ + start, body, 4);
        u32(d5813_capture::crc32_update(0, data_ + start + 4, body));
    }

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool failed_ = false;
};

}  // namespace d5813cap
