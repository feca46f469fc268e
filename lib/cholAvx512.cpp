// The blocked Cholesky factor on AVX-512 (F and DQ): 8 lanes, panels of 24 columns, tiles of
// 8 rows (24 accumulators), blocks of order up to 8 in registers, and runs of small blocks
// eight at a time, one per lane.  Compiled for AVX-512 by a target region, whatever the
// build's flags; run only when the CPU has it.
#include "cholpaths.h"
#include "cholpivot.h"

#include <cmath>
#include <cstddef>
#include <utility>

#if CHOL_X86
#include <immintrin.h>

// The instruction set has fused multiply-add; products must be rounded before they are
// added, whatever the build's flags.
#pragma GCC optimize("fp-contract=off")
// The compiler's own unpack and permute intrinsics start from an undefined vector.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq")

namespace {
namespace avx512 {

// x (8 vectors) transposed into y: y[k] lane l = x[l] lane k.
inline void transpose8(__m512d* y, const __m512d* x)
{
    __m512d t[8], u[8];
    for (int p = 0; p < 4; ++p) {
        t[2 * p] = _mm512_unpacklo_pd(x[2 * p], x[2 * p + 1]);
        t[2 * p + 1] = _mm512_unpackhi_pd(x[2 * p], x[2 * p + 1]);
    }
    for (int h = 0; h < 2; ++h) {
        u[4 * h + 0] = _mm512_shuffle_f64x2(t[4 * h], t[4 * h + 2], 0x88);
        u[4 * h + 1] = _mm512_shuffle_f64x2(t[4 * h + 1], t[4 * h + 3], 0x88);
        u[4 * h + 2] = _mm512_shuffle_f64x2(t[4 * h], t[4 * h + 2], 0xdd);
        u[4 * h + 3] = _mm512_shuffle_f64x2(t[4 * h + 1], t[4 * h + 3], 0xdd);
    }
    for (int k = 0; k < 4; ++k) {
        y[k] = _mm512_shuffle_f64x2(u[k], u[k + 4], 0x88);
        y[k + 4] = _mm512_shuffle_f64x2(u[k], u[k + 4], 0xdd);
    }
}

struct Isa {
    static constexpr int L = 8, V = 3, MR = 8;
    static constexpr int CV = 2, CMR = 3;
    using T = __m512d;
    static inline T zero() { return _mm512_setzero_pd(); }
    static inline T load(const double* p) { return _mm512_loadu_pd(p); }
    static inline void store(double* p, T x) { _mm512_storeu_pd(p, x); }
    static inline T set1(double x) { return _mm512_set1_pd(x); }
    static inline T add(T x, T y) { return _mm512_add_pd(x, y); }
    static inline T sub(T x, T y) { return _mm512_sub_pd(x, y); }
    static inline T mul(T x, T y) { return _mm512_mul_pd(x, y); }
    static inline T div(T x, T y) { return _mm512_div_pd(x, y); }
    // *p times every lane of x, the operand broadcast by the load itself (no shuffle).
    static inline T mulBroadcast(const double* p, T x)
    {
        T r;
        __asm__("vmulpd %1%{1to8%}, %2, %0" : "=v"(r) : "m"(*p), "v"(x));
        return r;
    }
    static inline T sqrt(T x) { return _mm512_sqrt_pd(x); }
    static inline bool anyNotPositive(T x)
    {
        return _mm512_cmp_pd_mask(x, _mm512_setzero_pd(), _CMP_LE_OQ) != 0;
    }
    // Eight entries of the eight blocks at a time through an in-register transpose; the last
    // chunk of a block is loaded and stored under a mask, so nothing past nn is touched.
    template <int nn>
    static inline void gather(double* buf, const double* a, int m)
    {
#pragma GCC unroll 32
        for (int e = 0; e < nn; e += 8) {
            const int c = nn - e < 8 ? nn - e : 8;
            const __mmask8 mask = static_cast<__mmask8>((1u << c) - 1);
            __m512d x[8], y[8];
#pragma GCC unroll 8
            for (int b = 0; b < 8; ++b)
                x[b] = _mm512_maskz_loadu_pd(mask, a + static_cast<std::ptrdiff_t>(b < m ? b : 0) * nn + e);
            transpose8(y, x);
#pragma GCC unroll 8
            for (int j = 0; j < c; ++j) _mm512_store_pd(buf + (e + j) * 8, y[j]);
        }
    }
    template <int nn>
    static inline void scatter(double* a, const double* buf, int m)
    {
#pragma GCC unroll 32
        for (int e = 0; e < nn; e += 8) {
            const int c = nn - e < 8 ? nn - e : 8;
            const __mmask8 mask = static_cast<__mmask8>((1u << c) - 1);
            __m512d x[8], y[8];
#pragma GCC unroll 8
            for (int j = 0; j < 8; ++j) y[j] = j < c ? _mm512_load_pd(buf + (e + j) * 8) : _mm512_setzero_pd();
            transpose8(x, y);
            if (m == 8) {
#pragma GCC unroll 8
                for (int b = 0; b < 8; ++b)
                    _mm512_mask_storeu_pd(a + static_cast<std::ptrdiff_t>(b) * nn + e, mask, x[b]);
            } else {
                for (int b = 0; b < m; ++b)
                    _mm512_mask_storeu_pd(a + static_cast<std::ptrdiff_t>(b) * nn + e, mask, x[b]);
            }
        }
    }
};

#include "cholblock.h"
#include "cholcblock.h"
#include "cholpblock.h"
#include "cholbatch.h"

// Lane i of x in every lane.
inline __m512d lane(__m512d x, int i) { return _mm512_maskz_permutexvar_pd(0xff, _mm512_set1_epi64(i), x); }

// Blocks of order N <= 8, all in registers, row by row: row i of U is one vector over the
// columns k, t(i,k) = sum over l < i of U(l,i) U(l,k) runs in increasing l with U(l,i)
// broadcast from lane i of row l, and lane i of A(i,:) - t is the pivot A(i,i) - s.  The
// columns come in and go out by masked loads and stores of rows 0..k (an in-register
// transpose turns them into rows and back), so the strict lower triangle is neither read nor
// written; on failure at row kf only the columns before kf and rows 0..kf-1 of column kf go
// out.
template <int N>
int small(double* a)
{
    __m512d col[8], row[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k)
        col[k] = k < N ? _mm512_maskz_loadu_pd(static_cast<__mmask8>((2u << k) - 1), a + k * N)
                       : _mm512_setzero_pd();
    transpose8(row, col);
    int fail = N;
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) {
        __m512d t = _mm512_setzero_pd();
#pragma GCC unroll 8
        for (int l = 0; l < i; ++l) t = _mm512_add_pd(t, _mm512_mul_pd(lane(row[l], i), row[l]));
        const __m512d diff = _mm512_sub_pd(row[i], t);
        const __m512d delta = lane(diff, i);
        if (_mm512_cvtsd_f64(delta) <= 0.0) {
            fail = i;
            break;
        }
        const __m512d r = _mm512_sqrt_pd(delta);
        row[i] = _mm512_mask_blend_pd(static_cast<__mmask8>(1u << i), _mm512_div_pd(diff, r), r);
    }
    transpose8(col, row);
#pragma GCC unroll 8
    for (int k = 0; k < N; ++k) {
        const unsigned rows = k < fail ? k + 1 : k == fail ? k : 0;
        _mm512_mask_storeu_pd(a + k * N, static_cast<__mmask8>((1u << rows) - 1), col[k]);
    }
    return fail < N ? 1 : 0;
}

}  // namespace avx512
}  // namespace

int cholnopivAvx512(double* a, int n, double* w)
{
    switch (n) {
    case 1: return avx512::small<1>(a);
    case 2: return avx512::small<2>(a);
    case 3: return avx512::small<3>(a);
    case 4: return avx512::small<4>(a);
    case 5: return avx512::small<5>(a);
    case 6: return avx512::small<6>(a);
    case 7: return avx512::small<7>(a);
    case 8: return avx512::small<8>(a);
    default: return avx512::factor(a, n, w);
    }
}

int cholnopivLanesAvx512(double* a, int n, int m) { return avx512::lanesFactorN(a, n, m); }

int prpicholnopivAvx512(double* re, double* im, int n, double* w)
{
    return avx512::cFactor(re, im, n, w);
}

int cholpivotAvx512(double* u, int* perm, const double* a, int n, double* d, double* w)
{
    return avx512::pivotFactor(u, perm, a, n, d, w);
}

int prpicholpivotAvx512(double* ure, double* uim, int* perm, const double* are, const double* aim,
                  int n, double* d, double* w)
{
    return avx512::cPivotFactor(ure, uim, perm, are, aim, n, d, w);
}

#pragma GCC pop_options
#endif
