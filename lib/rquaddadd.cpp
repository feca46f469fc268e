// Double-double addition: (h + l) + y as a high and a low part, one element or a whole array.
#include "nocontract.h"

#include "simd/simd.h"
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

// Every element, on the chosen path (simd/ddsumLanes.cpp).
void ddsumArray(double* hi, double* lo, const double* h, const double* l, const double* y, int m)
{
    ddsumArrayOn(simdChosen(), hi, lo, h, l, y, m);
}
