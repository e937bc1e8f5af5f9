// Memory for the tables that grow with the board, a few dozen bytes per
// user. A big table is taken in large pages where the system offers them:
// filling the tables of 100,000 users then costs a handful of page faults
// instead of one for every 4 KiB, which on a virtual machine is most of the
// cost of filling them. The large pages serve the bench's goals for the
// top lists and the callers worst case (docs/developing.md) alone: the
// heap's memory (table_memory_heap.cc) does the same work, only slower.
#pragma once

#include <cstddef>
#include <vector>

namespace platform {

// Memory for `bytes`, as operator new gives it: when none can be had, the
// new-handler is called (and stops the run).
void* allocateTableMemory(std::size_t bytes);
// `bytes` as given when the memory was taken.
void freeTableMemory(void* memory, std::size_t bytes);

template <typename T>
struct TableAllocator {
    using value_type = T;
    TableAllocator() = default;
    template <typename U>
    TableAllocator(const TableAllocator<U>&) {}
    T* allocate(std::size_t count) { return static_cast<T*>(allocateTableMemory(count * sizeof(T))); }
    void deallocate(T* memory, std::size_t count) { freeTableMemory(memory, count * sizeof(T)); }
    friend bool operator==(const TableAllocator&, const TableAllocator&) { return true; }
};

template <typename T>
using Table = std::vector<T, TableAllocator<T>>;

}  // namespace platform
