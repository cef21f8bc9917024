#pragma once

#include <cstdint>

namespace platform {

// The old platform's colour value: 0x00BBGGRR, red in the low byte. Black is 0.
using Colour = std::uint32_t;

inline constexpr Colour kBlack = 0x000000;

// 0x00BBGGRR to the 0xFFRRGGBB of a 32-bit RGB image, and back.
constexpr std::uint32_t ToArgb(Colour c) {
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr Colour FromArgb(std::uint32_t argb) {
    return ((argb & 0xFFu) << 16) | (argb & 0xFF00u) | ((argb >> 16) & 0xFFu);
}

} // namespace platform
