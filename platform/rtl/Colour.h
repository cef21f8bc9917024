#pragma once

#include <cstdint>

namespace platform {

// The old platform's colour value: 0x00BBGGRR, red in the low byte. Black is 0.
using Colour = std::uint32_t;

inline constexpr Colour kBlack = 0x000000;

// 0x00BBGGRR to the 0xFFRRGGBB of a 32-bit RGB image, and back.
// Both swap the outer two of the low three bytes, as one byte swap and a shift.
constexpr std::uint32_t ToArgb(Colour c) {
    return 0xFF000000u | (__builtin_bswap32(c) >> 8);
}
constexpr Colour FromArgb(std::uint32_t argb) {
    return __builtin_bswap32(argb) >> 8;
}

} // namespace platform
