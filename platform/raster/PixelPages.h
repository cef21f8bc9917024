#pragma once
// Pixel memory for large images straight from the system's pages, given back whole when the
// image goes.

#include <cstddef>

namespace platform {

// At least bytes of zero-filled, writable pages; mappedBytes is set to the length to give back.
// Null (mappedBytes untouched) when the system has none.
void* MapPixelPages(std::size_t bytes, std::size_t& mappedBytes);

// Gives back pages from MapPixelPages, with the length it set.
void UnmapPixelPages(void* pages, std::size_t mappedBytes) noexcept;

} // namespace platform
