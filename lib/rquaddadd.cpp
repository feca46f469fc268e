// Double-double addition: (h + l) + y as a high and a low part, one element or a whole array.
#include "nocontract.h"

#include "simd/simd.h"
#include "simd/threads.h"
#include "zelaux.h"

#include <cmath>
#include <cstdint>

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

// Every element: the context's body (simd/ddsumLanes.inc) over the whole vectors, and this
// loop for the rest (all of it where the table has no body).  Each element is a sum of its
// own, so long arrays are shared out among threads in pieces (five arrays of 8 bytes per
// element pass through memory), with the same bits for every count.
void ddsumArray(double* hi, double* lo, const double* h, const double* l, const double* y, int m,
                const callContext& c)
{
    struct Sums {
        int (*lanes)(double*, double*, const double*, const double*, const double*, int);
        double *hi, *lo;
        const double *h, *l, *y;
    } s{c.isa->ddsumArray, hi, lo, h, l, y};
    const int64_t bytes = 40 * static_cast<int64_t>(m);
    simdShareUnits(
        m, int64_t(1) << 16, memoryThreads(bytes) < c.threads ? memoryThreads(bytes) : c.threads,
        [](void* arg, int64_t i0, int64_t i1) {
            const Sums& s = *static_cast<const Sums*>(arg);
            int i = static_cast<int>(i0);
            if (s.lanes) i += s.lanes(s.hi + i0, s.lo + i0, s.h + i0, s.l + i0, s.y + i0, static_cast<int>(i1 - i0));
            for (; i < i1; ++i) s.hi[i] = rquaddadd(&s.lo[i], s.h[i], s.l[i], s.y[i]);
        },
        &s);
}
