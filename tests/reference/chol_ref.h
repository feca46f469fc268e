// Plain reference evaluations of the dense Cholesky kernels: the same formulas in the same order
// of operations, written as straightforward loops with every inner product summed inline from
// +0.0 in increasing index order.  A fast kernel must match these bit for bit.
#ifndef TESTS_REFERENCE_CHOL_REF_H
#define TESTS_REFERENCE_CHOL_REF_H

#include <cmath>
#include <cstddef>

namespace ref {

// Entry (i, j) of a column-major block with leading dimension n.
inline std::size_t at(int i, int j, int n)
{
    return static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(n);
}

// In-place upper factor of a real symmetric block; 1 on a pivot v <= 0.
inline int cholnopiv(double* a, int n)
{
    for (int k = 0; k < n; ++k) {
        double s = 0.0;
        for (int i = 0; i < k; ++i) {
            double t = 0.0;
            for (int l = 0; l < i; ++l) t = t + a[at(l, i, n)] * a[at(l, k, n)];
            a[at(i, k, n)] = (a[at(i, k, n)] - t) / a[at(i, i, n)];
            s = a[at(i, k, n)] * a[at(i, k, n)] + s;
        }
        double delta = a[at(k, k, n)] - s;
        if (delta <= 0.0) return 1;
        a[at(k, k, n)] = std::sqrt(delta);
    }
    return 0;
}

// In-place upper factor of a Hermitian pair (re, im); 1 on a pivot v <= 0.
inline int prpicholnopiv(double* re, double* im, int n)
{
    for (int k = 0; k < n; ++k) {
        double s = 0.0;
        for (int i = 0; i < k; ++i) {
            double t1 = 0.0, t2 = 0.0, t3 = 0.0, t4 = 0.0;
            for (int l = 0; l < i; ++l) t1 = t1 + re[at(l, i, n)] * re[at(l, k, n)];
            for (int l = 0; l < i; ++l) t2 = t2 + im[at(l, i, n)] * im[at(l, k, n)];
            re[at(i, k, n)] = (re[at(i, k, n)] - (t2 + t1)) / re[at(i, i, n)];
            s = re[at(i, k, n)] * re[at(i, k, n)] + s;
            for (int l = 0; l < i; ++l) t3 = t3 + im[at(l, i, n)] * re[at(l, k, n)];
            for (int l = 0; l < i; ++l) t4 = t4 + re[at(l, i, n)] * im[at(l, k, n)];
            im[at(i, k, n)] = ((t3 - t4) + im[at(i, k, n)]) / re[at(i, i, n)];
            s = im[at(i, k, n)] * im[at(i, k, n)] + s;
        }
        double delta = re[at(k, k, n)] - s;
        if (delta <= 0.0) return 1;
        re[at(k, k, n)] = std::sqrt(delta);
    }
    return 0;
}

// Symmetric pivoting: row k of the factor goes into column perm[k] of u, rows 0..k.
inline int cholpivot(double* u, int* perm, const double* a, int n, double* d)
{
    if (n <= 0) return 0;
    for (int i = 0; i < n; ++i) d[i] = a[at(i, i, n)];
    for (int i = 0; i < n; ++i) perm[i] = i;
    for (int k = 0; k < n; ++k) {
        int m = k;
        for (int j = k + 1; j < n; ++j)
            if (d[j] > d[m]) m = j;
        double best = d[m];
        d[m] = d[k];
        int p = perm[m];
        perm[m] = perm[k];
        perm[k] = p;
        if (best <= 0.0) return 1;
        double r = std::sqrt(best);
        u[at(k, p, n)] = r;
        for (int j = k + 1; j < n; ++j) {
            int q = perm[j];
            double t = 0.0;
            for (int l = 0; l < k; ++l) t = t + u[at(l, p, n)] * u[at(l, q, n)];
            double x = (a[at(p, q, n)] - t) / r;
            u[at(k, q, n)] = x;
            d[j] = d[j] - x * x;
        }
    }
    return 0;
}

// Hermitian symmetric pivoting; the diagonal r goes into the real factor only.
inline int prpicholpivot(double* ure, double* uim, int* perm, const double* are,
                         const double* aim, int n, double* d)
{
    if (n <= 0) return 0;
    for (int i = 0; i < n; ++i) d[i] = are[at(i, i, n)];
    for (int i = 0; i < n; ++i) perm[i] = i;
    for (int k = 0; k < n; ++k) {
        int m = k;
        for (int j = k + 1; j < n; ++j)
            if (d[j] > d[m]) m = j;
        double best = d[m];
        d[m] = d[k];
        int p = perm[m];
        perm[m] = perm[k];
        perm[k] = p;
        if (best <= 0.0) return 1;
        double r = std::sqrt(best);
        ure[at(k, p, n)] = r;
        for (int j = k + 1; j < n; ++j) {
            int q = perm[j];
            double t1 = 0.0, t2 = 0.0, t3 = 0.0, t4 = 0.0;
            for (int l = 0; l < k; ++l) t1 = t1 + ure[at(l, p, n)] * ure[at(l, q, n)];
            for (int l = 0; l < k; ++l) t2 = t2 + uim[at(l, p, n)] * uim[at(l, q, n)];
            double xre = (are[at(p, q, n)] - (t2 + t1)) / r;
            ure[at(k, q, n)] = xre;
            d[j] = d[j] - xre * xre;
            for (int l = 0; l < k; ++l) t3 = t3 + uim[at(l, p, n)] * ure[at(l, q, n)];
            for (int l = 0; l < k; ++l) t4 = t4 + ure[at(l, p, n)] * uim[at(l, q, n)];
            double xim = ((t3 - t4) + aim[at(p, q, n)]) / r;
            uim[at(k, q, n)] = xim;
            d[j] = d[j] - xim * xim;
        }
    }
    return 0;
}

}  // namespace ref

#endif
