#pragma once
// Heap blocks as the old run-time library handed them out. The old "largest free block" query
// becomes the allocation itself, attempted without throwing.

#include <cstddef>

namespace platform {

// A zero-filled block of bytes, or null when there is not enough memory (or when a test has
// asked for failure). A request for 0 bytes gives null as well.
void* TryAllocateZeroed(std::size_t bytes);

// Releases a block from TryAllocateZeroed; null is ignored.
void ReleaseBlock(void* block);

// Makes every following TryAllocateZeroed fail while set.
void SetAllocationFailureForTesting(bool fail);

} // namespace platform
