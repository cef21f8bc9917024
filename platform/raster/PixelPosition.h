#pragma once
// A pixel's position packed into one word, (y << 16) | x, for x and y in 0..65535: lists of
// changed pixels stay small, and on a little-endian machine the word is the X server's point.

#include <cstdint>

namespace platform {

inline constexpr std::uint32_t PackPixel(int x, int y) {
    return static_cast<std::uint32_t>(y) << 16 | static_cast<std::uint32_t>(x);
}
inline constexpr int PackedX(std::uint32_t packed) {
    return static_cast<int>(packed & 0xFFFF);
}
inline constexpr int PackedY(std::uint32_t packed) {
    return static_cast<int>(packed >> 16);
}

} // namespace platform
