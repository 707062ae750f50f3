// The program's heap: a budget of free bytes over the host's allocator.
//
// Each block carries, in front of what the program sees, the run of the machine it was taken in.
// A block that outlives its run (a program ended with a screen still saved) and is given back in
// a later one returns its memory to the host but nothing to the new run's budget, which a reset
// has already made whole.
#include "platform/heap.h"

#include <cstdint>
#include <cstdlib>

#include "platform/machine_state.h"

namespace platform {

using detail::M;

namespace {

struct alignas(std::max_align_t) BlockHeader {
    std::uint64_t run;
};

}  // namespace

void* GetMem(std::size_t bytes) {
    detail::Touch();
    if (bytes > M.heapFree) return nullptr;
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + bytes));
    if (header == nullptr) return nullptr;
    header->run = M.heapRun;
    M.heapFree -= bytes;
    return header + 1;
}

void FreeMem(void* block, std::size_t bytes) {
    detail::Touch();
    if (block == nullptr) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->run == M.heapRun) M.heapFree += bytes;
    std::free(header);
}

std::size_t MemAvail() {
    return M.heapFree;
}

void SetHeapFree(std::size_t bytes) {
    M.heapFree = bytes;
}

}  // namespace platform
