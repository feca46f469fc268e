// Inverse square root of one Lorentz block.
#include "fastpaths.h"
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

// The multi-lane variants (lorentzlanes.h), compiled for AVX2 and AVX-512F by target regions
// whatever the build's flags, and run only when the CPU has the instructions.
#if FAST_X86
#define LANES_BODY "lorentzlanes.h"
#include "lanesvariants.h"
#undef LANES_BODY
#endif

// powminhalf over consecutive blocks.
void powminhalfBlocks(double* y, const double* x, const double* d, const double* sizes, int nblk,
                      int path)
{
#if FAST_X86
    if (path == FAST_PATH_AVX512 && fastPathAvailable(path)) {
        avx512::powminhalfRuns(y, x, d, sizes, nblk);
        return;
    }
    if (path == FAST_PATH_AVX2 && fastPathAvailable(path)) {
        avx2::powminhalfRuns(y, x, d, sizes, nblk);
        return;
    }
#else
    (void)path;
#endif
    for (int i = 0; i < nblk; ++i) {
        const int n = static_cast<int>(sizes[i]);
        powminhalf(y, x, n, d[i]);
        x += n;
        y += n;
    }
}
