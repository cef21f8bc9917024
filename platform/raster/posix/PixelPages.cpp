#include "platform/raster/PixelPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

namespace {

// Pixels of images this large sit in 2 MB pages where the kernel offers them: a frame writes
// scattered pixels all over a screen-sized image, and with 4 KB pages nearly each of them
// costs a page walk too.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A mapping of at least bytes, aligned to align (a power of two, a multiple of the page).
void* MapAligned(std::size_t bytes, std::size_t align) {
    const std::size_t reserve = bytes + align;
    void* base = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    const auto first = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t start = (first + align - 1) & ~(std::uintptr_t{align} - 1);
    if (start != first) {
        munmap(base, start - first);
    }
    if (const std::size_t tail = first + reserve - (start + bytes); tail != 0) {
        munmap(reinterpret_cast<void*>(start + bytes), tail);
    }
    return reinterpret_cast<void*>(start);
}

} // namespace

void* MapPixelPages(std::size_t bytes, std::size_t& mappedBytes) {
    const bool huge = bytes >= kHugePage;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t align = huge ? kHugePage : page;
    const std::size_t rounded = (bytes + align - 1) / align * align;
    void* const pixels = MapAligned(rounded, align);
    if (pixels == nullptr) {
        return nullptr;
    }
    if (huge) {
        madvise(pixels, rounded, MADV_HUGEPAGE); // a hint: without it the pages are small
    }
    mappedBytes = rounded;
    return pixels;
}

void UnmapPixelPages(void* pages, std::size_t mappedBytes) noexcept {
    munmap(pages, mappedBytes);
}

} // namespace platform
