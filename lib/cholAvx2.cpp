// The blocked Cholesky factor on AVX2: 4 lanes, panels of 8 columns, tiles of 4 rows
// (8 accumulators, leaving room in 16 registers), and runs of small blocks four at a time.
// Compiled for AVX2 by a target region, whatever the build's flags; run only when the CPU
// has it.
#include "cholpaths.h"
#include "cholpivot.h"

#include <cmath>
#include <cstddef>
#include <utility>

#if CHOL_X86
#include <immintrin.h>

#pragma GCC optimize("fp-contract=off")
#pragma GCC push_options
#pragma GCC target("avx2")

namespace {
namespace avx2 {

struct Isa {
    static constexpr int L = 4, V = 2, MR = 4;
    static constexpr int CV = 2, CMR = 1;
    using T = __m256d;
    static inline T zero() { return _mm256_setzero_pd(); }
    static inline T load(const double* p) { return _mm256_loadu_pd(p); }
    static inline void store(double* p, T x) { _mm256_storeu_pd(p, x); }
    static inline T set1(double x) { return _mm256_set1_pd(x); }
    static inline T add(T x, T y) { return _mm256_add_pd(x, y); }
    static inline T sub(T x, T y) { return _mm256_sub_pd(x, y); }
    static inline T mul(T x, T y) { return _mm256_mul_pd(x, y); }
    static inline T div(T x, T y) { return _mm256_div_pd(x, y); }
    static inline T mulBroadcast(const double* p, T x) { return _mm256_mul_pd(_mm256_set1_pd(*p), x); }
    static inline T sqrt(T x) { return _mm256_sqrt_pd(x); }
    static inline bool anyNotPositive(T x)
    {
        return _mm256_movemask_pd(_mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_LE_OQ)) != 0;
    }
    template <int nn>
    static inline void gather(double* buf, const double* a, int m) { laneGather<nn, L>(buf, a, m); }
    template <int nn>
    static inline void scatter(double* a, const double* buf, int m) { laneScatter<nn, L>(a, buf, m); }
};

#include "cholblock.h"
#include "cholcblock.h"
#include "cholpblock.h"
#include "cholbatch.h"

}  // namespace avx2
}  // namespace

int cholnopivAvx2(double* a, int n, double* w) { return avx2::factor(a, n, w); }

int cholnopivLanesAvx2(double* a, int n, int m) { return avx2::lanesFactorN(a, n, m); }

int prpicholnopivAvx2(double* re, double* im, int n, double* w)
{
    return avx2::cFactor(re, im, n, w);
}

int cholpivotAvx2(double* u, int* perm, const double* a, int n, double* d, double* w)
{
    return avx2::pivotFactor(u, perm, a, n, d, w);
}

int prpicholpivotAvx2(double* ure, double* uim, int* perm, const double* are, const double* aim,
                  int n, double* d, double* w)
{
    return avx2::cPivotFactor(ure, uim, perm, are, aim, n, d, w);
}

#pragma GCC pop_options
#endif
