#pragma once
// Where a frame shows in a window of another size: window pixel (x, y) shows frame pixel
// (x * FrameWidth / WindowWidth, y * FrameHeight / WindowHeight), rounded down.

#include <cstdint>
#include <utility>

namespace platform {

struct Scaling {
    int FrameWidth;
    int FrameHeight;
    int WindowWidth;
    int WindowHeight;
};

// The frame pixel that window pixel w shows along one axis.
inline std::int64_t FramePixel(std::int64_t w, int frameSize, int windowSize) {
    return w * frameSize / windowSize;
}

// The window pixels [first, end) along one axis that show frame pixels [from, to).
inline std::pair<int, int> WindowSpan(int from, int to, int frameSize, int windowSize) {
    const auto first = [&](int f) {
        return static_cast<int>((std::int64_t{f} * windowSize + frameSize - 1) / frameSize);
    };
    return {first(from), first(to)};
}

// The frame pixels [first, end) along one axis that window pixels [from, to) show.
inline std::pair<int, int> FrameSpan(int from, int to, int frameSize, int windowSize) {
    const std::int64_t first = FramePixel(from, frameSize, windowSize);
    const std::int64_t end = (std::int64_t{to} * frameSize + windowSize - 1) / windowSize;
    return {static_cast<int>(first), static_cast<int>(end)};
}

} // namespace platform
