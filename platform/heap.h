// The program's heap in conventional memory: allocations can fail, and a failed one is reported,
// not thrown. Tests shrink the heap to reach the out-of-memory paths.
#pragma once

#include <cstddef>

namespace platform {

// Returns a block of `bytes`, or nullptr when the heap has no room.
void* GetMem(std::size_t bytes);
// Gives a block back. One taken before the last machine reset is freed without adding to the
// budget the reset has set.
void FreeMem(void* block, std::size_t bytes);

// Bytes still free.
std::size_t MemAvail();

// Sets the bytes still free (tests).
void SetHeapFree(std::size_t bytes);

}  // namespace platform
