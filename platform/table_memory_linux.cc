#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/table_memory.h"

namespace platform {
namespace {

// The size of a large page on the systems the programs run on. A table
// smaller than one comes from the heap: a large page would hold more memory
// than it saves faults.
constexpr std::size_t LargePage = 2 * 1024 * 1024;

bool isMapped(std::size_t bytes) { return bytes >= LargePage; }

std::size_t mappedLength(std::size_t bytes) { return (bytes + LargePage - 1) / LargePage * LargePage; }

// Large pages need a start on a large page's bound: more is mapped than the
// table needs, and what lies outside the bounds is given back.
void* mapOnLargePages(std::size_t length) {
    void* mapped = mmap(nullptr, length + LargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    auto first = reinterpret_cast<std::uintptr_t>(mapped);
    std::uintptr_t aligned = (first + LargePage - 1) / LargePage * LargePage;
    if (aligned > first) munmap(mapped, aligned - first);
    std::uintptr_t end = first + length + LargePage;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    // Only advice: without large pages the table still works, in small ones.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

void* allocateTableMemory(std::size_t bytes) {
    if (!isMapped(bytes)) return ::operator new(bytes);
    for (;;) {
        if (void* memory = mapOnLargePages(mappedLength(bytes))) return memory;
        // As operator new does, without the exception the programs never
        // catch: with no handler the run ends as an uncaught one would end it.
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) std::abort();
        handler();
    }
}

void freeTableMemory(void* memory, std::size_t bytes) {
    if (!isMapped(bytes)) {
        ::operator delete(memory);
        return;
    }
    munmap(memory, mappedLength(bytes));
}

}  // namespace platform
