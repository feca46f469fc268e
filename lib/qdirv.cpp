// Per-block routines of the Lorentz direction module: the scaled block w, the direction v and
// the in-place division that finishes v.  Every formula is evaluated in the order written, with
// each product rounded before it is added.
#include "nocontract.h"

#include "simd/simd.h"
#include "zelaux.h"

#include <cmath>
#include <cstddef>

#include <cstring>

// w = P(r^1/2) q for one block of n >= 1 entries, given sigma and f = (sigma*sqrt2) + r[0].
void myqlmul(double* w, const double* r, const double* q, int n, double sigma, double f)
{
    w[0] = realdot(r, q, n) / SQRT2;
    const double rho = (w[0] + sigma * q[0]) / f;
    scalarmul(w + 1, r + 1, n - 1, rho);
    addscalarmul(w + 1, q + 1, n - 1, sigma);
}

// v = (p2 - beta*q2 + gamma*r2) / ((lambda2 - lambda1)*b) for one block of n >= 1 entries
// (n - 1 outputs); all zeros, reading nothing else, unless lambda1 < lambda2.
void lordirv(double* v, const double* p, const double* q, const double* r, const double* lambda,
             int n, double b, double c, double e, double f)
{
    const double lambda1 = lambda[0];
    const double lambda2 = lambda[1];
    // Ordered comparison: a NaN in the pair does not take the zero branch.
    if (lambda1 >= lambda2) {
        fzeros(v, n - 1);
        return;
    }
    const double t = (e * SQRT2) + c;
    const double g = realdot(r, p, n) / SQRT2;
    const double h = (lambda1 + lambda2) / SQRT2;
    const double m = q[0];
    const double o = p[0];
    if (n > 1) std::memcpy(v, p + 1, sizeof(double) * static_cast<size_t>(n - 1));

    const double beta = ((e * h) + g) / t;
    subscalarmul(v, q + 1, n - 1, beta);

    const double gamma =
        (g * ((b * SQRT2) - m) + (c * (o - h * b) + ((o * SQRT2) - h * m) * e)) / (t * f);
    addscalarmul(v, r + 1, n - 1, gamma);

    isscalardiv(v, n - 1, (lambda2 - lambda1) * b);
}

// x[j] = x[j]/s, j = 0..n-1, one division per entry: groups of 4, then at most one of 2 and 1.
void isscalardiv(double* x, int n, double s)
{
    int j = 0;
    for (; j < n - 3; j += 4) {
        x[j] = x[j] / s;
        x[j + 1] = x[j + 1] / s;
        x[j + 2] = x[j + 2] / s;
        x[j + 3] = x[j + 3] / s;
    }
    if (j < n - 1) {
        x[j] = x[j] / s;
        x[j + 1] = x[j + 1] / s;
        j += 2;
    }
    if (j < n) x[j] = x[j] / s;
}

// Every block: the context's body (simd/lordirvLanes.inc), long blocks on its threads, or
// this loop on the calling thread.
void lordirvBlocks(double* v, double* w, const double* p, const double* q, const double* r,
                   const double* lambda, const double* sigma, const double* b, const double* e,
                   const double* sizes, int nblk, const callContext& c)
{
    if (c.isa->lordirvBlocks) {
        c.isa->lordirvBlocks(v, w, p, q, r, lambda, sigma, b, e, sizes, nblk, c.threads);
        return;
    }
    for (int i = 0; i < nblk; ++i) {
        const int n = static_cast<int>(sizes[i]);
        const double f = (sigma[i] * SQRT2) + r[0];
        myqlmul(w, r, q, n, sigma[i], f);
        lordirv(v, p, q, r, lambda, n, b[i], w[0], e[i], f);
        p += n;
        q += n;
        r += n;
        w += n;
        lambda += 2;
        v += n - 1;
    }
}
