/*
 * Finds a pixel by linear probing: the search starts at its hashed home slot and steps on,
 * wrapping at the end, until it meets the position or an empty slot. Find, Set, Assign and Erase
 * all work on the slot this search gives. The table doubles once more than half of it is taken, so
 * a search always reaches an empty slot, and a removal closes its hole instead of marking it.
 */
#include "platform/raster/SparsePixels.h"

namespace platform {

namespace {
// A power of two, which Grow's doubling keeps, so that size - 1 works as the wrapping mask.
constexpr std::size_t kFirstSlots = 2048;

std::uint32_t PositionOf(std::uint64_t slot) {
    return static_cast<std::uint32_t>(slot >> 32);
}
} // namespace

SparsePixels::SparsePixels() : slots_(kFirstSlots, kEmpty), mask_(kFirstSlots - 1) {}

std::size_t SparsePixels::Home(std::uint32_t at) const {
    // Fibonacci hashing: neighbouring pixels land far apart.
    return static_cast<std::size_t>((std::uint64_t{at} * 0x9E3779B97F4A7C15u) >> 40) & mask_;
}

std::size_t SparsePixels::SlotOf(std::uint32_t at) const {
    std::size_t i = Home(at);
    while (slots_[i] != kEmpty && PositionOf(slots_[i]) != at) {
        i = (i + 1) & mask_;
    }
    return i;
}

bool SparsePixels::Find(std::uint32_t at, Colour& colour) const {
    const std::uint64_t slot = slots_[SlotOf(at)];
    if (slot == kEmpty) {
        return false;
    }
    colour = static_cast<Colour>(slot);
    return true;
}

void SparsePixels::Set(std::uint32_t at, Colour colour) {
    const std::size_t i = SlotOf(at);
    const bool added = slots_[i] == kEmpty;
    slots_[i] = std::uint64_t{at} << 32 | colour;
    // Only a new position counts: the 1025th pixel in 2048 slots makes 2050 > 2048 and doubles the
    // table.
    if (added && ++size_ * 2 > slots_.size()) {
        Grow();
    }
}

void SparsePixels::Erase(std::uint32_t at) {
    const std::size_t i = SlotOf(at);
    if (slots_[i] != kEmpty) {
        EraseSlot(i);
    }
}

Colour SparsePixels::Assign(std::uint32_t at, Colour colour, Colour base) {
    const std::size_t i = SlotOf(at);
    if (slots_[i] == kEmpty) {
        if (colour != base) {
            slots_[i] = std::uint64_t{at} << 32 | colour;
            if (++size_ * 2 > slots_.size()) {
                Grow();
            }
        }
        return base;
    }
    const auto before = static_cast<Colour>(slots_[i]);
    if (colour == base) {
        EraseSlot(i);
    } else {
        slots_[i] = std::uint64_t{at} << 32 | colour;
    }
    return before;
}

void SparsePixels::EraseSlot(std::size_t i) {
    // Backward-shift deletion: every later pixel of the run that may sit in the hole moves in,
    // so no search stops early at it.
    for (std::size_t j = (i + 1) & mask_; slots_[j] != kEmpty; j = (j + 1) & mask_) {
        const std::size_t home = Home(PositionOf(slots_[j]));
        // Moves the pixel only if its home is not past the hole, counted with wrap-around. With
        // the hole at 5 and a pixel at 7, home 5 gives 2 >= 2 and it moves; home 6 gives 1 >= 2
        // and it stays, as a search from 6 would miss it at 5.
        if (((j - home) & mask_) >= ((j - i) & mask_)) {
            slots_[i] = slots_[j];
            i = j;
        }
    }
    slots_[i] = kEmpty;
    --size_;
}

void SparsePixels::Clear() {
    if (size_ != 0) {
        slots_.assign(slots_.size(), kEmpty);
        size_ = 0;
    }
}

void SparsePixels::EraseRect(int left, int top, int right, int bottom) {
    if (size_ == 0 || left >= right || top >= bottom) {
        return;
    }
    inside_.clear();
    ForEach([&](std::uint32_t at, Colour) {
        const int x = PackedX(at);
        const int y = PackedY(at);
        if (x >= left && x < right && y >= top && y < bottom) {
            inside_.push_back(at);
        }
    });
    // Erasing shifts slots, so doing it during the walk could skip pixels.
    for (const std::uint32_t at : inside_) {
        Erase(at);
    }
}

void SparsePixels::Grow() {
    std::vector<std::uint64_t> old(slots_.size() * 2, kEmpty);
    old.swap(slots_);
    // Set probes with the new mask and counts each pixel again, so both fields are reset before
    // the refill.
    mask_ = slots_.size() - 1;
    size_ = 0;
    for (const std::uint64_t slot : old) {
        if (slot != kEmpty) {
            Set(PositionOf(slot), static_cast<Colour>(slot));
        }
    }
}

} // namespace platform
