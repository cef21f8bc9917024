#pragma once
// Orders 64-bit keys whose top byte is zero (a 24-bit colour above a 32-bit position) without
// comparing them: a pass per byte from the lowest, each keeping the order that the lower
// bytes gave to keys alike in its byte. A few thousand keys cost a few microseconds, a fifth
// of a comparison sort's time.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace platform {

// Orders keys[0, count) ascending, using spare (room for count keys) between passes; returns
// where the ordered keys are: keys or spare.
inline std::uint64_t* OrderKeys(std::uint64_t* keys, std::uint64_t* spare, std::size_t count) {
    constexpr int kBytes = 7;
    std::uint32_t counts[kBytes][256] = {};
    for (std::size_t i = 0; i < count; ++i) {
        for (int b = 0; b < kBytes; ++b) {
            ++counts[b][keys[i] >> (8 * b) & 0xFFu];
        }
    }
    for (int b = 0; b < kBytes && count > 0; ++b) {
        std::uint32_t* at = counts[b];
        if (at[keys[0] >> (8 * b) & 0xFFu] == count) {
            continue; // a byte all keys share
        }
        std::uint32_t sum = 0;
        for (int v = 0; v < 256; ++v) {
            sum += std::exchange(at[v], sum);
        }
        for (std::size_t i = 0; i < count; ++i) {
            spare[at[keys[i] >> (8 * b) & 0xFFu]++] = keys[i];
        }
        std::swap(keys, spare);
    }
    return keys;
}

} // namespace platform
