// cholpivot.h: the start and the pivot choice of the pivoted Cholesky kernels, shared by the
// literal loops and every blocked variant.
#ifndef CHOLPIVOT_H
#define CHOLPIVOT_H

#include <cstddef>

// The work diagonal d = diag(a) and the identity permutation, before step 0.
inline void pivotStart(double* d, int* perm, const double* a, int n)
{
    for (int i = 0; i < n; ++i) {
        d[i] = a[i + static_cast<std::ptrdiff_t>(i) * n];
        perm[i] = i;
    }
}

// Step k's pivot: the largest of d[k..n-1], the lowest position on ties (the comparison is
// strict, so a NaN d[j] is never chosen and a NaN d[k] stays chosen).  The displaced d[k]
// moves to the chosen position m and perm[k], perm[m] swap; returns m, the value in *best.
inline int choosePivot(double* best, double* d, int* perm, int k, int n)
{
    int m = k;
    double b = d[k];
    for (int j = k + 1; j < n; ++j)
        if (d[j] > b) {
            m = j;
            b = d[j];
        }
    d[m] = d[k];
    const int swapped = perm[m];
    perm[m] = perm[k];
    perm[k] = swapped;
    *best = b;
    return m;
}

// Whether a (n by n) equals its transpose bit for bit, so that A(p,q) may be read as A(q,p).
inline bool bitSymmetric(const double* a, int n)
{
    for (int j = 1; j < n; ++j)
        for (int i = 0; i < j; ++i) {
            const double x = a[i + static_cast<std::ptrdiff_t>(j) * n];
            const double y = a[j + static_cast<std::ptrdiff_t>(i) * n];
            unsigned long long bx, by;
            __builtin_memcpy(&bx, &x, sizeof bx);
            __builtin_memcpy(&by, &y, sizeof by);
            if (bx != by) return false;
        }
    return true;
}

// Whether a (n by n) equals minus its transpose bit for bit off the diagonal (the diagonal is
// not read), so that A(p,q) may be read as -A(q,p).
inline bool bitAntisymmetric(const double* a, int n)
{
    for (int j = 1; j < n; ++j)
        for (int i = 0; i < j; ++i) {
            const double x = a[i + static_cast<std::ptrdiff_t>(j) * n];
            const double y = a[j + static_cast<std::ptrdiff_t>(i) * n];
            unsigned long long bx, by;
            __builtin_memcpy(&bx, &x, sizeof bx);
            __builtin_memcpy(&by, &y, sizeof by);
            if (bx != (by ^ 0x8000000000000000ull)) return false;
        }
    return true;
}

#endif
