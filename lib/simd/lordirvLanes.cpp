// The direction module's block loop over consecutive Lorentz blocks, by path: runs of equal
// sizes several blocks at a time on AVX2 and AVX-512 (lordirvLanes.inc), long blocks' tails
// shared among threads there, block by block on one thread on the portable path.
#include "nocontract.h"

#include "lorentzThreads.h"
#include "simd.h"
#include "zelaux.h"

#define SIMD_BODY "lordirvLanes.inc"
#include "eachIsa.inc"

void lordirvBlocksOn(int path, double* v, double* w, const double* p, const double* q,
                     const double* r, const double* lambda, const double* sigma, const double* b,
                     const double* e, const double* sizes, int nblk, int threads)
{
    switch (path) {
#if SIMD_X86
    case SIMD_AVX512: avx512::lordirvRuns(v, w, p, q, r, lambda, sigma, b, e, sizes, nblk, threads); return;
    case SIMD_AVX2: avx2::lordirvRuns(v, w, p, q, r, lambda, sigma, b, e, sizes, nblk, threads); return;
#endif
    default:
        static_cast<void>(threads);  // the plain loops run on the calling thread
        for (int i = 0; i < nblk; ++i) {
            const int n = static_cast<int>(sizes[i]);
            const double f = (sigma[i] * SQRT2) + r[0];
            myqlmul(w, r, q, n, sigma[i], f);
            lordirv(v, p, q, r, lambda, n, b[i], w[0], e[i], f);
            p += n;
            q += n;
            r += n;
            w += n;
            lambda += 2;
            v += n - 1;
        }
    }
}
