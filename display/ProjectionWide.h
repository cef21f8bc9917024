#pragma once
// The double path of the projection on four points at once, in AVX2 registers: the same IEEE
// operations as one point's, lane by lane. x86-64 only; callers check
// platform::WideArithmetic() before they use it.

#include "display/Projection.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cmath>

namespace display {

// detail::RoundSurely on four lanes: the rounded value of a * reciprocal + c, and in ok
// whether it is certain (where RoundSurely gives NaN, ok is clear).
__attribute__((target("avx2,popcnt"), always_inline)) inline __m256d
RoundSurelyWide(__m256d a, __m256d reciprocal, double c, __m256d& ok) {
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
    const __m256d limit = _mm256_set1_pd(1073741824.0);
    const __m256d shifter = _mm256_set1_pd(0x1.8p52);
    const __m256d q = _mm256_mul_pd(a, reciprocal);
    const __m256d x = _mm256_add_pd(q, _mm256_set1_pd(c));
    const __m256d absQ = _mm256_and_pd(q, magnitude);
    const __m256d err = _mm256_mul_pd(
        _mm256_set1_pd(0x1p-48),
        _mm256_add_pd(_mm256_add_pd(absQ, _mm256_set1_pd(std::fabs(c))), _mm256_set1_pd(1.0)));
    const __m256d nearest = _mm256_sub_pd(_mm256_add_pd(x, shifter), shifter);
    const __m256d off = _mm256_and_pd(_mm256_sub_pd(x, nearest), magnitude);
    ok = _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(_mm256_and_pd(x, magnitude), limit, _CMP_LT_OQ),
                                     _mm256_cmp_pd(absQ, limit, _CMP_LT_OQ)),
                       _mm256_cmp_pd(_mm256_sub_pd(_mm256_set1_pd(0.5), off),
                                     _mm256_mul_pd(_mm256_set1_pd(2.0), err), _CMP_GT_OQ));
    return nearest;
}

} // namespace display

#endif
