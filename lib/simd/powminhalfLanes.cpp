// powminhalf over consecutive Lorentz blocks, by path: runs of equal sizes several blocks at a
// time on AVX2 and AVX-512 (powminhalfLanes.inc), block by block on the portable path.
#include "nocontract.h"

#include "simd.h"
#include "zelaux.h"

#define SIMD_BODY "powminhalfLanes.inc"
#include "eachIsa.inc"

void powminhalfBlocksOn(int path, double* y, const double* x, const double* d,
                        const double* sizes, int nblk)
{
    switch (path) {
#if SIMD_X86
    case SIMD_AVX512: avx512::powminhalfRuns(y, x, d, sizes, nblk); return;
    case SIMD_AVX2: avx2::powminhalfRuns(y, x, d, sizes, nblk); return;
#endif
    default:
        for (int i = 0; i < nblk; ++i) {
            const int n = static_cast<int>(sizes[i]);
            powminhalf(y, x, n, d[i]);
            x += n;
            y += n;
        }
    }
}
