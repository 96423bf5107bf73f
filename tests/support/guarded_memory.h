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

}  // namespace d5813_test
