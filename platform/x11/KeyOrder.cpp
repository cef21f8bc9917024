/*
 * A stable counting sort from the lowest digit up: one sweep finds the largest x and y, a second
 * fills the histograms of the five digits, and then up to five passes scatter the keys back and
 * forth between the two buffers. Each pass that runs swaps the buffers, so the result must be
 * taken from the returned pointer. The x and y counts are members so that their storage is reused.
 */
#include "platform/x11/KeyOrder.h"

#include <algorithm>
#include <utility>

namespace platform {

std::uint64_t* KeyOrder::Order(std::uint64_t* keys, std::uint64_t* spare, std::size_t count) {
    if (count == 0) {
        return keys;
    }
    std::uint32_t maxX = 0;
    std::uint32_t maxY = 0;
    for (std::size_t i = 0; i < count; ++i) {
        maxX = std::max(maxX, static_cast<std::uint32_t>(keys[i] & 0xFFFFu));
        maxY = std::max(maxY, static_cast<std::uint32_t>(keys[i] >> 16 & 0xFFFFu));
    }
    xCounts_.assign(maxX + 1, 0);
    yCounts_.assign(maxY + 1, 0);
    std::uint32_t colourCounts[3][256] = {};
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t key = keys[i];
        ++xCounts_[key & 0xFFFFu];
        ++yCounts_[key >> 16 & 0xFFFFu];
        ++colourCounts[0][key >> 32 & 0xFFu];
        ++colourCounts[1][key >> 40 & 0xFFu];
        ++colourCounts[2][key >> 48 & 0xFFu];
    }
    const auto pass = [&](std::uint32_t* at, std::size_t values, int shift, std::uint32_t mask) {
        if (at[keys[0] >> shift & mask] == count) {
            return; // a digit all keys share
        }
        // Counts become starting places: 2, 0, 3 turn into 0, 2, 2.
        std::uint32_t sum = 0;
        for (std::size_t v = 0; v < values; ++v) {
            sum += std::exchange(at[v], sum);
        }
        for (std::size_t i = 0; i < count; ++i) {
            spare[at[keys[i] >> shift & mask]++] = keys[i];
        }
        std::swap(keys, spare);
    };
    pass(xCounts_.data(), xCounts_.size(), 0, 0xFFFFu);
    pass(yCounts_.data(), yCounts_.size(), 16, 0xFFFFu);
    for (int b = 0; b < 3; ++b) {
        pass(colourCounts[b], 256, 32 + 8 * b, 0xFFu);
    }
    return keys;
}

} // namespace platform
