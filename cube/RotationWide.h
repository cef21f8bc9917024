#pragma once
// cube::ApplyRotation on four points at once, in AVX2 registers: the same IEEE operations as
// one point's, lane by lane (no fused multiply-add). x86-64 only; callers check
// platform::WideArithmetic() before they use it.

#include "cube/Rotation.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace cube {

// Four points' coordinates into three registers, lane k from point k.
__attribute__((target("avx2,popcnt"), always_inline)) inline void
LoadWide(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3, __m256d& x,
         __m256d& y, __m256d& z) {
    x = _mm256_set_pd(p3.X, p2.X, p1.X, p0.X);
    y = _mm256_set_pd(p3.Y, p2.Y, p1.Y, p0.Y);
    z = _mm256_set_pd(p3.Z, p2.Z, p1.Z, p0.Z);
}

// The four points in three registers, point k from lane k.
__attribute__((target("avx2,popcnt"), always_inline)) inline void
StoreWide(__m256d x, __m256d y, __m256d z, Point3& p0, Point3& p1, Point3& p2, Point3& p3) {
    alignas(32) double xs[4];
    alignas(32) double ys[4];
    alignas(32) double zs[4];
    _mm256_store_pd(xs, x);
    _mm256_store_pd(ys, y);
    _mm256_store_pd(zs, z);
    p0 = {xs[0], ys[0], zs[0]};
    p1 = {xs[1], ys[1], zs[1]};
    p2 = {xs[2], ys[2], zs[2]};
    p3 = {xs[3], ys[3], zs[3]};
}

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
