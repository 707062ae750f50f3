// The program's heap: a budget of free bytes over the host's allocator.
#include "platform/heap.h"

#include <cstdlib>

#include "platform/machine_state.h"

namespace platform {

using detail::M;

void* GetMem(std::size_t bytes) {
    detail::Touch();
    if (bytes > M.heapFree) return nullptr;
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) M.heapFree -= bytes;
    return block;
}

void FreeMem(void* block, std::size_t bytes) {
    detail::Touch();
    if (block == nullptr) return;
    std::free(block);
    M.heapFree += bytes;
}

std::size_t MemAvail() {
    return M.heapFree;
}

void SetHeapFree(std::size_t bytes) {
    M.heapFree = bytes;
}

}  // namespace platform
