#pragma once
// A rectangle in 16-bit client coordinates.

#include <cstdint>

namespace platform {

struct Rect16 {
    std::int16_t Left;
    std::int16_t Top;
    std::int16_t Right;  // exclusive
    std::int16_t Bottom; // exclusive
};

// Whether (x, y) lies inside the rectangle.
inline bool InRect(const Rect16& rect, int x, int y) {
    return rect.Left <= x && x < rect.Right && rect.Top <= y && y < rect.Bottom;
}

} // namespace platform
