#pragma once
// Single pixels keyed by packed position (PackPixel), each with its colour: the pixels of a
// window that differ from what the rest of it shows (its fill colour or a copied image). An
// open-addressed table, at most half full; it grows with the number of pixels held, not with
// the window, and never in a steady state.

#include "platform/raster/PixelPosition.h"
#include "platform/rtl/Colour.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class SparsePixels {
public:
    SparsePixels();

    // Whether a colour is held for the pixel, and which.
    bool Find(std::uint32_t at, Colour& colour) const;
    void Set(std::uint32_t at, Colour colour);
    void Erase(std::uint32_t at);
    // The pixel's colour from now on, in one search of the table: no entry where it is the
    // colour the pixel shows without one (base). Gives the colour the pixel showed before.
    Colour Assign(std::uint32_t at, Colour colour, Colour base);
    void Clear();
    std::size_t Size() const { return size_; }

    // f(at, colour) for every pixel held, in no particular order.
    template <class F> void ForEach(F&& f) const {
        for (const std::uint64_t slot : slots_) {
            if (slot != kEmpty) {
                f(static_cast<std::uint32_t>(slot >> 32), static_cast<Colour>(slot));
            }
        }
    }
    // Drops every pixel left <= x < right, top <= y < bottom.
    void EraseRect(int left, int top, int right, int bottom);

private:
    // A slot holds the position in its high word and the colour in its low one; no position
    // packs to all ones (coordinates stay below 0x8000).
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

    std::size_t Home(std::uint32_t at) const;
    // The slot that holds the pixel, or the empty one where it would go.
    std::size_t SlotOf(std::uint32_t at) const;
    void EraseSlot(std::size_t slot);
    void Grow();

    std::vector<std::uint64_t> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
    // EraseRect's list of the pixels to drop, kept for the next time.
    std::vector<std::uint32_t> inside_;
};

} // namespace platform
