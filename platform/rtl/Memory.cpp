/*
 * Hands out calloc blocks, with one process-wide flag that makes requests fail.
 */
#include "platform/rtl/Memory.h"

#include <cstdlib>

namespace platform {

namespace {
bool failAllocation = false;
} // namespace

void* TryAllocateZeroed(std::size_t bytes) {
    // calloc may return a non-null pointer for 0 bytes, so that case is settled here.
    if (failAllocation || bytes == 0) {
        return nullptr;
    }
    return std::calloc(1, bytes);
}

void ReleaseBlock(void* block) {
    std::free(block);
}

void SetAllocationFailureForTesting(bool fail) {
    failAllocation = fail;
}

} // namespace platform
