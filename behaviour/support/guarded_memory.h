// Host memory that ends where an inaccessible page begins, or begins right
// after one: any access outside it faults at once.
#pragma once

#include <cstddef>

namespace d5813_test {

enum class Guard { after, before };

std::size_t page_size();
// Makes whole pages inaccessible, or accessible again.
void set_page_access(void* page, std::size_t size, bool accessible);

class GuardedBlock {
public:
    GuardedBlock(std::size_t size, Guard guard);
    ~GuardedBlock();
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;

    void* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void* mapping_ = nullptr;
    std::size_t mapping_size_ = 0;
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

// Address space reserved inaccessible, of which only the pages opened are
// accessible: a caller's array far longer than memory, where a write to any
// element the test did not open faults.
class ReservedRange {
public:
    explicit ReservedRange(std::size_t size);  // data() is null if it cannot be had
    ~ReservedRange();
    ReservedRange(const ReservedRange&) = delete;
    ReservedRange& operator=(const ReservedRange&) = delete;

    unsigned char* data() const { return static_cast<unsigned char*>(mapping_); }
    // Makes the pages that cover [offset, offset + size) accessible.
    void open(std::size_t offset, std::size_t size);

private:
    void* mapping_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace d5813_test
