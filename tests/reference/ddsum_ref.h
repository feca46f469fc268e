// Plain evaluation of the double-double sum (h + l) + y, element by element.
#ifndef REF_DDSUM_REF_H
#define REF_DDSUM_REF_H

#include <cmath>
#include <vector>

namespace ref {

inline double rquaddadd(double* low, double h, double l, double y)
{
    if (std::fabs(y) > std::fabs(h)) {
        double s = y + h;
        *low = l + (h - (s - y));
        return s;
    }
    double t = l + y;
    double s = h + t;
    *low = (l - (t - y)) + (t - (s - h));
    return s;
}

// High and low parts for the first m entries of h, l and y.
inline void ddsum(std::vector<double>& hi, std::vector<double>& lo, const double* h,
                  const double* l, const double* y, int m)
{
    hi.assign(m, 0.0);
    lo.assign(m, 0.0);
    for (int i = 0; i < m; ++i) hi[i] = rquaddadd(&lo[i], h[i], l[i], y[i]);
}

}  // namespace ref

#endif
