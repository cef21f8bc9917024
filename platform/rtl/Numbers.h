#pragma once
// Number helpers of the old run-time library: 80-bit extended arithmetic, rounding to the
// nearest integer with ties to even, and the 6-byte real of the angle table and star scale.

#include <cmath>
#include <cstdint>

namespace platform {

// x87 extended precision with g++ on x86-64.
using Extended = long double;

// Round to nearest, ties to even (the default rounding mode), of an extended value, as a
// 64-bit integer. The caller keeps the value within range; a NaN or an infinity gives the
// platform's "indefinite integer" without trapping.
inline std::int64_t RoundEven64(Extended value) {
    return std::llrint(value);
}

// The old Round: a 32-bit integer, ties to even.
inline std::int32_t RoundEven(Extended value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(RoundEven64(value)));
}

// The low 16 bits of an integer, as a signed 16-bit value.
inline std::int16_t Low16(std::int64_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// The value as a 6-byte real would store it: 40 significant bits (1 implicit, 39 fraction),
// rounded to nearest with ties away from zero.
double RoundReal48(Extended value);

} // namespace platform
