#include "platform/raster/PixelPages.h"

#include <windows.h>

namespace platform {

// Large pages need a privilege that ordinary users lack: the pages are the system's usual ones.
void* MapPixelPages(std::size_t bytes, std::size_t& mappedBytes) {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    const std::size_t rounded = (bytes + page - 1) / page * page;
    void* const pixels = VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (pixels == nullptr) {
        return nullptr;
    }
    mappedBytes = rounded;
    return pixels;
}

void UnmapPixelPages(void* pages, std::size_t /*mappedBytes*/) noexcept {
    VirtualFree(pages, 0, MEM_RELEASE); // a reservation goes back whole
}

} // namespace platform
