// Plain element-by-element loops for the shared vector kernels and the Lorentz block routines
// of lornegroot and lorwmul: the reference the unrolled (and any faster) kernels must match
// bit for bit.  Written from the formulas, without calling the library.
#ifndef REFERENCE_VECTOR_REF_H
#define REFERENCE_VECTOR_REF_H

#include <cmath>

namespace ref {

constexpr double SQRT2 = 1.4142135623730951;

inline void scalarmul(double* r, const double* x, int n, double a)
{
    for (int i = 0; i < n; ++i) r[i] = a * x[i];
}
inline void addscalarmul(double* r, const double* x, int n, double a)
{
    for (int i = 0; i < n; ++i) r[i] = r[i] + a * x[i];
}
inline void subscalarmul(double* r, const double* x, int n, double a)
{
    for (int i = 0; i < n; ++i) r[i] = r[i] - a * x[i];
}
inline double realdot(const double* x, const double* y, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i) s = s + x[i] * y[i];
    return s;
}
inline double realssqr(const double* x, int n) { return realdot(x, x, n); }
inline void realHadamard(double* z, const double* x, const double* y, int n)
{
    for (int i = 0; i < n; ++i) z[i] = x[i] * y[i];
}
inline void realHadadiv(double* z, const double* x, const double* y, int n)
{
    for (int i = 0; i < n; ++i) z[i] = x[i] / y[i];
}
inline void fzeros(double* x, int n)
{
    for (int i = 0; i < n; ++i) x[i] = 0.0;
}

// Inverse square root of one block, in the written order.
inline void powminhalf(double* y, const double* x, int n, double d)
{
    double s = (d + d) + x[0] * SQRT2;
    double r = std::sqrt(s);
    y[0] = x[0] / (d * r) + SQRT2 / r;
    double c = -1.0 / (d * r);
    for (int j = 1; j < n; ++j) y[j] = c * x[j];
}

// The scaling map of p (determinant root s) applied to z, in the written order.
inline void qlmul(double* y, const double* p, const double* z, int n, double s)
{
    double t = 0.0;
    for (int j = 1; j < n; ++j) t = t + p[j] * z[j];
    t = t / ((s * SQRT2) + p[0]);
    double alpha = (t + z[0]) / SQRT2;
    y[0] = s * t + alpha * p[0];
    for (int j = 1; j < n; ++j) y[j] = s * z[j] + alpha * p[j];
}

}  // namespace ref

#endif
