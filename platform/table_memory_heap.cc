#include <new>

#include "platform/table_memory.h"

namespace platform {

// Where large pages cannot be asked for (Windows gives them only to a
// privilege a sysop's account does not hold), the tables come from the heap.
void* allocateTableMemory(std::size_t bytes) { return ::operator new(bytes); }

void freeTableMemory(void* memory, std::size_t) { ::operator delete(memory); }

}  // namespace platform
