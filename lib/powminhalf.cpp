// Inverse square root of one Lorentz block.
#include "nocontract.h"

#include "simd/simd.h"
#include "zelaux.h"

#include <cmath>
#include <cstddef>

// y = x^(-1/2) for the block x of n >= 1 entries whose determinant root is d:
//   s = (d + d) + x0*sqrt2,  r = sqrt(s),  y0 = x0/(d*r) + sqrt2/r,  y_j = c*x_j with
//   c = -1/(d*r), formed once (a multiplication, not a division, on the tail).
void powminhalf(double* y, const double* x, int n, double d)
{
    double s = (d + d) + x[0] * SQRT2;
    double r = std::sqrt(s);
    y[0] = x[0] / (d * r) + SQRT2 / r;
    double c = -1.0 / (d * r);
    scalarmul(y + 1, x + 1, n - 1, c);
}

// Every block: the context's body (simd/powminhalfLanes.inc), or this loop.
void powminhalfBlocks(double* y, const double* x, const double* d, const double* sizes, int nblk,
                      const callContext& c)
{
    if (c.isa->powminhalfBlocks) {
        c.isa->powminhalfBlocks(y, x, d, sizes, nblk);
        return;
    }
    for (int i = 0; i < nblk; ++i) {
        const int n = static_cast<int>(sizes[i]);
        powminhalf(y, x, n, d[i]);
        x += n;
        y += n;
    }
}
