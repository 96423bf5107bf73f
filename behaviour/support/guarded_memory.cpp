/*
 * Builds test memory whose bounds are enforced by page protection, on Windows and POSIX systems.
 * GuardedBlock maps whole pages, closes the first and the last and places its data against one of
 * them; ReservedRange holds closed address space and opens pages on request. Both own their
 * mapping and release it on destruction.
 */
#include "support/guarded_memory.h"

#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace d5813_test {

std::size_t page_size() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

namespace {

void* map_pages(std::size_t size) {
#if defined(_WIN32)
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
#endif
}

}  // namespace

void set_page_access(void* page, std::size_t size, bool accessible) {
#if defined(_WIN32)
    DWORD old;
    VirtualProtect(page, size, accessible ? PAGE_READWRITE : PAGE_NOACCESS, &old);
#else
    mprotect(page, size, accessible ? PROT_READ | PROT_WRITE : PROT_NONE);
#endif
}

GuardedBlock::GuardedBlock(std::size_t size, Guard guard) : size_(size) {
    const std::size_t page = page_size();
    // Rounded up to whole pages: 30686 bytes with 4096-byte pages give a body of 32768 and, with
    // the two guard pages, a mapping of 40960.
    const std::size_t body = (size + page - 1) / page * page;
    mapping_size_ = body + 2 * page;
    mapping_ = map_pages(mapping_size_);
    if (!mapping_) std::abort();
    auto* base = static_cast<unsigned char*>(mapping_);
    set_page_access(base, page, false);
    set_page_access(base + page + body, page, false);
    // With Guard::after the data ends exactly where the last page begins, so its alignment follows
    // from size; 30686 bytes start at offset 6178, and the 2082 bytes before them stay accessible.
    data_ = guard == Guard::after ? base + page + body - size : base + page;
    std::memset(data_, 0, size);
}

GuardedBlock::~GuardedBlock() {
#if defined(_WIN32)
    VirtualFree(mapping_, 0, MEM_RELEASE);
#else
    munmap(mapping_, mapping_size_);
#endif
}

ReservedRange::ReservedRange(std::size_t size) : size_(size) {
#if defined(_WIN32)
    mapping_ = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
#else
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    mapping_ = p == MAP_FAILED ? nullptr : p;
#endif
}

ReservedRange::~ReservedRange() {
    if (!mapping_) return;
#if defined(_WIN32)
    VirtualFree(mapping_, 0, MEM_RELEASE);
#else
    munmap(mapping_, size_);
#endif
}

void ReservedRange::open(std::size_t offset, std::size_t size) {
    const std::size_t page = page_size();
    const std::size_t first = offset / page * page;
    // Offset 4090 with size 10 touches two 4096-byte pages: first is 0 and end is 8192.
    const std::size_t end = (offset + size + page - 1) / page * page;
    unsigned char* at = data() + first;
#if defined(_WIN32)
    VirtualAlloc(at, end - first, MEM_COMMIT, PAGE_READWRITE);
#else
    mprotect(at, end - first, PROT_READ | PROT_WRITE);
#endif
}

}  // namespace d5813_test
