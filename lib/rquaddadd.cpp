// Double-double addition of one element: (h + l) + y as a high and a low part.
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
