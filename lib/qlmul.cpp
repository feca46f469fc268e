// The scaling map of a Lorentz block applied to a vector: y = P(p^(1/2)) z when p lies inside
// the cone and s is its determinant root.
#include "nocontract.h"

#include "simd/simd.h"
#include "zelaux.h"

#include <cmath>
#include <cstddef>

// First stage: t = (p2.z2)/((s*sqrt2) + p0), y0 = s*t, y_j = s*z_j; returns alpha = (t + z0)/sqrt2.
double qscale(double* y, const double* p, const double* z, int n, double s)
{
    double t = realdot(p + 1, z + 1, n - 1) / ((s * SQRT2) + p[0]);
    y[0] = s * t;
    scalarmul(y + 1, z + 1, n - 1, s);
    return (t + z[0]) / SQRT2;
}

// y = qscale(p, z, s) + alpha*p over all n entries.
void qlmul(double* y, const double* p, const double* z, int n, double s)
{
    double alpha = qscale(y, p, z, n, s);
    addscalarmul(y, p, n, alpha);
}

// Every block: the context's body (simd/qlmulLanes.inc), long blocks on its threads, or this
// loop on the calling thread.
void qlmulBlocks(double* y, const double* p, const double* z, const double* s,
                 const double* sizes, int nblk, const callContext& c)
{
    if (c.isa->qlmulBlocks) {
        c.isa->qlmulBlocks(y, p, z, s, sizes, nblk, c.threads);
        return;
    }
    for (int i = 0; i < nblk; ++i) {
        const int n = static_cast<int>(sizes[i]);
        qlmul(y, p, z, n, s[i]);
        p += n;
        z += n;
        y += n;
    }
}
