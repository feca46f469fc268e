// The blocked Cholesky kernels of every instruction set, and their dispatch by path: the real
// and Hermitian factors without and with pivoting, and the batched factor of small blocks.
#include "nocontract.h"

#include "cholpivot.h"
#include "simd.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

// The kernels of one instruction set, registered by cholKernels.inc.
struct CholKernels {
    int (*nopiv)(double* a, int n, double* w, int threads);
    int (*cnopiv)(double* re, double* im, int n, double* w, int threads);
    int (*pivot)(double* u, int* perm, const double* a, int n, double* d, double* w, int threads);
    int (*cpivot)(double* ure, double* uim, int* perm, const double* are, const double* aim,
                  int n, double* d, double* w, int threads);
    int (*lanes)(double* a, int n, int m);
    int width;
};

#define SIMD_PORTABLE_TOO
#define SIMD_BODY "cholKernels.inc"
#include "eachIsa.inc"

static const CholKernels& on(int path)
{
    switch (path) {
#if SIMD_X86
    case SIMD_AVX512: return avx512::kernels;
    case SIMD_AVX2: return avx2::kernels;
#endif
    default: return portable::kernels;
    }
}

int cholnopivOn(int path, double* a, int n, double* w, int threads)
{
    return on(path).nopiv(a, n, w, threads);
}

int prpicholnopivOn(int path, double* re, double* im, int n, double* w, int threads)
{
    return on(path).cnopiv(re, im, n, w, threads);
}

int cholpivotOn(int path, double* u, int* perm, const double* a, int n, double* d, double* w,
                int threads)
{
    return on(path).pivot(u, perm, a, n, d, w, threads);
}

int prpicholpivotOn(int path, double* ure, double* uim, int* perm, const double* are,
                    const double* aim, int n, double* d, double* w, int threads)
{
    return on(path).cpivot(ure, uim, perm, are, aim, n, d, w, threads);
}

int cholnopivLanesOn(int path, double* a, int n, int m) { return on(path).lanes(a, n, m); }

int cholnopivLanes(int path) { return on(path).width; }
