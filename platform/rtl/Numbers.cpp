#include "platform/rtl/Numbers.h"

namespace platform {

double RoundReal48(Extended value) {
    if (value == 0 || !std::isfinite(value)) {
        return static_cast<double>(value);
    }
    int exponent = 0;
    const Extended mantissa = std::frexp(value, &exponent); // |mantissa| in [0.5, 1)
    // std::round rounds halfway cases away from zero; the scaled mantissa is exact in 64 bits.
    const Extended rounded = std::round(std::ldexp(mantissa, 40));
    return static_cast<double>(std::ldexp(rounded, exponent - 40));
}

} // namespace platform
