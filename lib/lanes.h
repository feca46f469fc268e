// lanes.h: a few SIMD operations on W doubles, the vocabulary of the multi-lane kernels.
// Included inside a namespace under a "#pragma GCC target" region: with LANES_AVX512 defined
// the lanes are AVX-512F registers (W = 8), otherwise AVX2 registers (W = 4).  Every operation
// is one IEEE operation per lane (no fused multiply-add), so a lane computes exactly what the
// same scalar operations give.
#if defined(LANES_AVX512)
struct V {
    static constexpr int W = 8;
    using T = __m512d;
    using M = __mmask8;
    static inline T zero() { return _mm512_setzero_pd(); }
    static inline T set1(double x) { return _mm512_set1_pd(x); }
    static inline T load(const double* p) { return _mm512_loadu_pd(p); }
    static inline void store(double* p, T x) { _mm512_storeu_pd(p, x); }
    // Lanes p[0], p[stride], ..., p[7*stride].
    static inline T gather(const double* p, long long stride)
    {
        // Separate loads: faster than the gather instruction on the cores measured.
        return _mm512_set_pd(p[7 * stride], p[6 * stride], p[5 * stride], p[4 * stride],
                             p[3 * stride], p[2 * stride], p[stride], p[0]);
    }
    static inline T add(T x, T y) { return _mm512_add_pd(x, y); }
    static inline T sub(T x, T y) { return _mm512_sub_pd(x, y); }
    static inline T mul(T x, T y) { return _mm512_mul_pd(x, y); }
    static inline T div(T x, T y) { return _mm512_div_pd(x, y); }
    static inline T sqrt(T x) { return _mm512_mask_sqrt_pd(x, 0xFF, x); }
    static inline T abs(T x) { return _mm512_abs_pd(x); }
    // Lanes where x > y, and x >= y; ordered: false where either is NaN.
    static inline M gt(T x, T y) { return _mm512_cmp_pd_mask(x, y, _CMP_GT_OQ); }
    static inline M ge(T x, T y) { return _mm512_cmp_pd_mask(x, y, _CMP_GE_OQ); }
    // a where the mask is set, b elsewhere.
    static inline T select(M m, T a, T b) { return _mm512_mask_blend_pd(m, b, a); }
    static inline M maskFromBits(int bits) { return static_cast<__mmask8>(bits); }
    // Lane i of the result is lane idx[i] of x (idx[i] in 0..7).
    using I = __m512i;
    static inline I index(const int* idx)
    {
        return _mm512_set_epi64(idx[7], idx[6], idx[5], idx[4], idx[3], idx[2], idx[1], idx[0]);
    }
    static inline T permute(I idx, T x) { return _mm512_mask_permutexvar_pd(x, 0xFF, idx, x); }
    // Stores the lanes of x where keep is set, in order, at dst; returns how many.
    static inline int compressStore(double* dst, int keep, T x)
    {
        const int count = __builtin_popcount(keep);
        _mm512_mask_storeu_pd(dst, static_cast<__mmask8>((1u << count) - 1),
                              _mm512_maskz_compress_pd(static_cast<__mmask8>(keep), x));
        return count;
    }
};
#else
struct V {
    static constexpr int W = 4;
    using T = __m256d;
    using M = __m256d;
    static inline T zero() { return _mm256_setzero_pd(); }
    static inline T set1(double x) { return _mm256_set1_pd(x); }
    static inline T load(const double* p) { return _mm256_loadu_pd(p); }
    static inline void store(double* p, T x) { _mm256_storeu_pd(p, x); }
    static inline T gather(const double* p, long long stride)
    {
        return _mm256_set_pd(p[3 * stride], p[2 * stride], p[stride], p[0]);
    }
    static inline T add(T x, T y) { return _mm256_add_pd(x, y); }
    static inline T sub(T x, T y) { return _mm256_sub_pd(x, y); }
    static inline T mul(T x, T y) { return _mm256_mul_pd(x, y); }
    static inline T div(T x, T y) { return _mm256_div_pd(x, y); }
    static inline T sqrt(T x) { return _mm256_sqrt_pd(x); }
    static inline T abs(T x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }
    static inline M gt(T x, T y) { return _mm256_cmp_pd(x, y, _CMP_GT_OQ); }
    static inline M ge(T x, T y) { return _mm256_cmp_pd(x, y, _CMP_GE_OQ); }
    static inline T select(M m, T a, T b) { return _mm256_blendv_pd(b, a, m); }
    static inline M maskFromBits(int bits)
    {
        return _mm256_castsi256_pd(_mm256_set_epi64x(-(long long)((bits >> 3) & 1),
                                                     -(long long)((bits >> 2) & 1),
                                                     -(long long)((bits >> 1) & 1),
                                                     -(long long)(bits & 1)));
    }
    // Lane i of the result is lane idx[i] of x (idx[i] in 0..3), moved as two 32-bit halves.
    using I = __m256i;
    static inline I index(const int* idx)
    {
        return _mm256_set_epi32(2 * idx[3] + 1, 2 * idx[3], 2 * idx[2] + 1, 2 * idx[2],
                                2 * idx[1] + 1, 2 * idx[1], 2 * idx[0] + 1, 2 * idx[0]);
    }
    static inline T permute(I idx, T x)
    {
        return _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(x), idx));
    }
    static inline int compressStore(double* dst, int keep, T x)
    {
        int idx[4], count = 0;
        for (int i = 0; i < 4; ++i)
            if (keep >> i & 1) idx[count++] = i;
        for (int i = count; i < 4; ++i) idx[i] = 0;
        const T packed = permute(index(idx), x);
        const __m256i store = _mm256_set_epi64x(count > 3 ? -1 : 0, count > 2 ? -1 : 0,
                                                count > 1 ? -1 : 0, count > 0 ? -1 : 0);
        _mm256_maskstore_pd(dst, store, packed);
        return count;
    }
};
#endif
