#pragma once
// Where a frame shows in a window of another size: window pixel (x, y) shows frame pixel
// (x * FrameWidth / WindowWidth, y * FrameHeight / WindowHeight), rounded down.
//
// On a screen of more device pixels per logical one (a HiDPI screen, a scale factor) each
// frame pixel takes a whole block of N x N device pixels, N the largest whole number not above
// the screen's ratio, so that the frames stay sharp and the cube stays at the window's centre.

#include <cmath>
#include <cstdint>
#include <utility>

namespace platform {

struct Scaling {
    int FrameWidth;
    int FrameHeight;
    int WindowWidth;
    int WindowHeight;
};

inline bool Unscaled(const Scaling& s) {
    return s.FrameWidth == s.WindowWidth && s.FrameHeight == s.WindowHeight;
}

// The device pixels a frame pixel takes each way at a device pixel ratio: the largest whole
// number not above it, and at least 1.
inline int WholeScale(double ratio) {
    return ratio >= 2 && ratio < 64 ? static_cast<int>(std::floor(ratio)) : 1;
}

// The frame pixels along one axis of a window side of device pixels at whole pixels each: the
// window's last frame pixel may be cut by its edge.
inline int FrameSide(int windowSide, int whole) {
    return windowSide > 0 ? (windowSide + whole - 1) / whole : 0;
}

// A frame that fills a window of width x height device pixels at whole x whole device pixels
// per frame pixel; its window size is the frame's times whole, past the window's edge by less
// than one block.
inline Scaling BlockScaling(int width, int height, int whole) {
    const int frameWidth = FrameSide(width, whole);
    const int frameHeight = FrameSide(height, whole);
    return {frameWidth, frameHeight, frameWidth * whole, frameHeight * whole};
}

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
