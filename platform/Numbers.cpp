#include "platform/Numbers.h"

namespace platform {

namespace {

bool WideSupported() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0;
#else
    return false;
#endif
}

bool& WideChosen() {
    static bool chosen = WideSupported();
    return chosen;
}

} // namespace

bool WideArithmetic() {
    return WideChosen();
}

bool UseWideArithmetic(bool wide) {
    WideChosen() = wide && WideSupported();
    return WideChosen();
}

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
