// Double-double addition: (h + l) + y as a high and a low part, one element or a whole array.
#include "fastpaths.h"
#include "zelaux.h"

#include <cmath>

// Returns s and stores low such that s + low carries (h + l) + y; no renormalisation.  The
// branch depends on |y| and |h| only: |y| > |h| (false with a NaN) folds the error of y + h
// into l; otherwise y joins l first and both correction terms are added.
double rquaddadd(double* low, double h, double l, double y)
{
    double s;
    if (std::fabs(y) > std::fabs(h)) {
        s = y + h;
        const double e = h - (s - y);
        *low = l + e;
    } else {
        const double t = l + y;
        s = h + t;
        *low = (l - (t - y)) + (t - (s - h));
    }
    return s;
}

// The SIMD variants evaluate both branches in every lane and keep one per lane by the same
// strict, ordered comparison: a NaN in h or y selects the second branch, as in rquaddadd.
// Both branches are plain IEEE adds and subtractions, so each lane holds rquaddadd's bits.
#if FAST_X86
#define LANES_BODY "ddlanes.h"
#include "lanesvariants.h"
#undef LANES_BODY
#endif

void ddsumArray(double* hi, double* lo, const double* h, const double* l, const double* y, int m,
                int path)
{
#if FAST_X86
    if (path == FAST_PATH_AVX512 && fastPathAvailable(path)) {
        avx512::ddsum(hi, lo, h, l, y, m);
        return;
    }
    if (path == FAST_PATH_AVX2 && fastPathAvailable(path)) {
        avx2::ddsum(hi, lo, h, l, y, m);
        return;
    }
#else
    (void)path;
#endif
    for (int i = 0; i < m; ++i) hi[i] = rquaddadd(&lo[i], h[i], l[i], y[i]);
}
