// Double-double addition: (h + l) + y as a high and a low part, one element or a whole array.
#include "nocontract.h"

#include "simd/simd.h"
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

// Every element, on the chosen path (simd/ddsumLanes.cpp).  Each element is a sum of its own,
// so long arrays are shared out among threads in pieces (five arrays of 8 bytes per element
// pass through memory: simdMemoryThreads), with the same bits for every count.
void ddsumArray(double* hi, double* lo, const double* h, const double* l, const double* y, int m)
{
    struct Sums {
        int path;
        double *hi, *lo;
        const double *h, *l, *y;
    } s{simdChosen(), hi, lo, h, l, y};
    simdShareUnits(
        m, int64_t(1) << 16, simdMemoryThreads(40 * static_cast<int64_t>(m)),
        [](void* arg, int64_t i0, int64_t i1) {
            const Sums& s = *static_cast<Sums*>(arg);
            ddsumArrayOn(s.path, s.hi + i0, s.lo + i0, s.h + i0, s.l + i0, s.y + i0,
                         static_cast<int>(i1 - i0));
        },
        &s);
}
