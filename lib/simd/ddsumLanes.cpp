// Double-double sums of whole arrays, by path: W elements at a time on AVX2 and AVX-512
// (ddsumLanes.inc), element by element on the portable path.
#include "nocontract.h"

#include "simd.h"
#include "zelaux.h"

#define SIMD_BODY "ddsumLanes.inc"
#include "eachIsa.inc"

void ddsumArrayOn(int path, double* hi, double* lo, const double* h, const double* l,
                  const double* y, int m)
{
    switch (path) {
#if SIMD_X86
    case SIMD_AVX512: avx512::ddsum(hi, lo, h, l, y, m); return;
    case SIMD_AVX2: avx2::ddsum(hi, lo, h, l, y, m); return;
#endif
    default:
        for (int i = 0; i < m; ++i) hi[i] = rquaddadd(&lo[i], h[i], l[i], y[i]);
    }
}
