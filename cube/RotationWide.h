#pragma once
// cube::ApplyRotation on four points at once, in AVX2 registers: the same IEEE operations as
// one point's, lane by lane (no fused multiply-add). x86-64 only; callers check
// platform::WideArithmetic() before they use it.

#include "cube/Rotation.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace cube {

__attribute__((target("avx2,popcnt"), always_inline)) inline void
RotateWide(__m256d& x, __m256d& y, __m256d& z, const PreparedRotation& r) {
    {
        const __m256d y0 = y;
        const __m256d z0 = z;
        y = _mm256_sub_pd(_mm256_mul_pd(y0, _mm256_set1_pd(r.X.Cosine)),
                          _mm256_mul_pd(z0, _mm256_set1_pd(r.X.Sine)));
        z = _mm256_add_pd(_mm256_mul_pd(y0, _mm256_set1_pd(r.X.Sine)),
                          _mm256_mul_pd(z0, _mm256_set1_pd(r.X.Cosine)));
    }
    if (r.TurnZ) {
        const __m256d x0 = x;
        const __m256d y0 = y;
        x = _mm256_sub_pd(_mm256_mul_pd(x0, _mm256_set1_pd(r.Z.Cosine)),
                          _mm256_mul_pd(y0, _mm256_set1_pd(r.Z.Sine)));
        y = _mm256_add_pd(_mm256_mul_pd(x0, _mm256_set1_pd(r.Z.Sine)),
                          _mm256_mul_pd(y0, _mm256_set1_pd(r.Z.Cosine)));
    }
    if (r.TurnY) {
        const __m256d x0 = x;
        const __m256d z0 = z;
        x = _mm256_add_pd(_mm256_mul_pd(x0, _mm256_set1_pd(r.Y.Cosine)),
                          _mm256_mul_pd(z0, _mm256_set1_pd(r.Y.Sine)));
        z = _mm256_add_pd(
            _mm256_mul_pd(_mm256_xor_pd(x0, _mm256_set1_pd(-0.0)), _mm256_set1_pd(r.Y.Sine)),
            _mm256_mul_pd(z0, _mm256_set1_pd(r.Y.Cosine)));
    }
}

} // namespace cube

#endif
