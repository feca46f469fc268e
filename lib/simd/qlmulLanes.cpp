// qlmul over consecutive Lorentz blocks, by path: runs of equal sizes several blocks at a time
// on AVX2 and AVX-512 (qlmulLanes.inc), long blocks' tails shared among threads there, block by
// block on one thread on the portable path.
#include "nocontract.h"

#include "lorentzThreads.h"
#include "simd.h"
#include "zelaux.h"

#define SIMD_BODY "qlmulLanes.inc"
#include "eachIsa.inc"

void qlmulBlocksOn(int path, double* y, const double* p, const double* z, const double* s,
                   const double* sizes, int nblk, int threads)
{
    switch (path) {
#if SIMD_X86
    case SIMD_AVX512: avx512::qlmulRuns(y, p, z, s, sizes, nblk, threads); return;
    case SIMD_AVX2: avx2::qlmulRuns(y, p, z, s, sizes, nblk, threads); return;
#endif
    default:
        static_cast<void>(threads);  // the plain loops run on the calling thread
        for (int i = 0; i < nblk; ++i) {
            const int n = static_cast<int>(sizes[i]);
            qlmul(y, p, z, n, s[i]);
            p += n;
            z += n;
            y += n;
        }
    }
}
