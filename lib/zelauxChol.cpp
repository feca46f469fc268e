// Dense Cholesky factorizations of one real symmetric or complex Hermitian block, without and
// with symmetric diagonal pivoting.  Every inner product is one realdot over two contiguous
// column prefixes of the upper factor.  A pivot v fails when v <= 0; a NaN pivot passes and
// its NaN square root spreads into the factor.
#include "zelaux.h"
#include "cholpaths.h"

#include <cmath>
#include <cstddef>

// Products are rounded before they are added, whatever the build's flags.
#pragma GCC optimize("fp-contract=off")

namespace {

inline double* column(double* a, int j, int n) { return a + static_cast<std::ptrdiff_t>(j) * n; }
inline const double* column(const double* a, int j, int n)
{
    return a + static_cast<std::ptrdiff_t>(j) * n;
}

}  // namespace

// In-place upper factor, column by column: U(i,k) = (A(i,k) - U(:,i)'U(:,k)) / U(i,i).
int cholnopivLiteral(double* a, int n)
{
    for (int k = 0; k < n; ++k) {
        double* ak = column(a, k, n);
        double s = 0.0;
        for (int i = 0; i < k; ++i) {
            const double* ai = column(a, i, n);
            const double t = realdot(ai, ak, i);
            const double u = (ak[i] - t) / ai[i];
            ak[i] = u;
            s = u * u + s;
        }
        const double delta = ak[k] - s;
        if (delta <= 0.0) return 1;
        ak[k] = std::sqrt(delta);
    }
    return 0;
}

namespace {

using NopivFn = int (*)(double*, int, double*);

NopivFn chooseNopiv()
{
    switch (cholPathChosen()) {
#if CHOL_X86
    case CHOL_PATH_AVX512: return cholnopivAvx512;
    case CHOL_PATH_AVX2: return cholnopivAvx2;
#endif
    default: return cholnopivPortable;
    }
}

// Below this order the literal loops beat the blocked path's setup.
constexpr int NOPIV_LITERAL_BELOW = 0;
// cholnopiv without scratch takes the blocked path while its scratch fits this stack buffer.
constexpr int NOPIV_STACK_DOUBLES = 4096;

}  // namespace

bool cholPathAvailable(int path)
{
    switch (path) {
    case CHOL_PATH_PORTABLE: return true;
#if CHOL_X86
    case CHOL_PATH_AVX2: __builtin_cpu_init(); return __builtin_cpu_supports("avx2");
    case CHOL_PATH_AVX512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
#endif
    default: return false;
    }
}

int cholPathChosen()
{
    static const int path = cholPathAvailable(CHOL_PATH_AVX512) ? CHOL_PATH_AVX512
                            : cholPathAvailable(CHOL_PATH_AVX2) ? CHOL_PATH_AVX2
                                                                : CHOL_PATH_PORTABLE;
    return path;
}

int cholnopivScratch(int n) { return n > 0 ? n * CHOL_MAXPANEL : 0; }

int cholnopivw(double* a, int n, double* w)
{
    static const NopivFn fast = chooseNopiv();
    if (n <= 0) return 0;
    if (n < NOPIV_LITERAL_BELOW) return cholnopivLiteral(a, n);
    return fast(a, n, w);
}

int cholnopiv(double* a, int n)
{
    if (n <= 0) return 0;
    if (cholnopivScratch(n) > NOPIV_STACK_DOUBLES) return cholnopivLiteral(a, n);
    double w[NOPIV_STACK_DOUBLES];
    return cholnopivw(a, n, w);
}

// In-place Hermitian upper factor from A(i,k) = sum over l <= i of conj(U(l,i)) U(l,k).
int prpicholnopiv(double* re, double* im, int n)
{
    for (int k = 0; k < n; ++k) {
        double* rk = column(re, k, n);
        double* ik = column(im, k, n);
        double s = 0.0;
        for (int i = 0; i < k; ++i) {
            const double* ri = column(re, i, n);
            const double* ii = column(im, i, n);
            const double t1 = realdot(ri, rk, i);
            const double t2 = realdot(ii, ik, i);
            const double ure = (rk[i] - (t2 + t1)) / ri[i];
            rk[i] = ure;
            s = ure * ure + s;
            const double t3 = realdot(ii, rk, i);
            const double t4 = realdot(ri, ik, i);
            const double uim = ((t3 - t4) + ik[i]) / ri[i];
            ik[i] = uim;
            s = uim * uim + s;
        }
        const double delta = rk[k] - s;
        if (delta <= 0.0) return 1;
        rk[k] = std::sqrt(delta);
    }
    return 0;
}

// Pivoted factor: step k takes the largest remaining work diagonal (lowest position on ties)
// and writes row k of the factor into the columns named by the permutation.
int cholpivot(double* u, int* perm, const double* a, int n, double* d)
{
    if (n <= 0) return 0;
    for (int i = 0; i < n; ++i) {
        d[i] = a[i + static_cast<std::ptrdiff_t>(i) * n];
        perm[i] = i;
    }
    for (int k = 0; k < n; ++k) {
        int m = k;
        double best = d[k];
        for (int j = k + 1; j < n; ++j)
            if (d[j] > best) {
                m = j;
                best = d[j];
            }
        d[m] = d[k];
        const int swapped = perm[m];
        perm[m] = perm[k];
        perm[k] = swapped;
        const int p = perm[k];
        if (best <= 0.0) return 1;
        const double r = std::sqrt(best);
        double* up = column(u, p, n);
        const double* ap = a + p;
        up[k] = r;
        for (int j = k + 1; j < n; ++j) {
            const int q = perm[j];
            double* uq = column(u, q, n);
            const double x = (ap[static_cast<std::ptrdiff_t>(q) * n] - realdot(up, uq, k)) / r;
            uq[k] = x;
            d[j] = d[j] - x * x;
        }
    }
    return 0;
}

// Hermitian pivoted factor; the diagonal r goes to the real factor only.
int prpicholpivot(double* ure, double* uim, int* perm, const double* are, const double* aim,
                  int n, double* d)
{
    if (n <= 0) return 0;
    for (int i = 0; i < n; ++i) {
        d[i] = are[i + static_cast<std::ptrdiff_t>(i) * n];
        perm[i] = i;
    }
    for (int k = 0; k < n; ++k) {
        int m = k;
        double best = d[k];
        for (int j = k + 1; j < n; ++j)
            if (d[j] > best) {
                m = j;
                best = d[j];
            }
        d[m] = d[k];
        const int swapped = perm[m];
        perm[m] = perm[k];
        perm[k] = swapped;
        const int p = perm[k];
        if (best <= 0.0) return 1;
        const double r = std::sqrt(best);
        double* rp = column(ure, p, n);
        double* ip = column(uim, p, n);
        rp[k] = r;
        for (int j = k + 1; j < n; ++j) {
            const int q = perm[j];
            const std::ptrdiff_t pq = p + static_cast<std::ptrdiff_t>(q) * n;
            double* rq = column(ure, q, n);
            double* iq = column(uim, q, n);
            const double t1 = realdot(rp, rq, k);
            const double t2 = realdot(ip, iq, k);
            const double xre = (are[pq] - (t2 + t1)) / r;
            rq[k] = xre;
            d[j] = d[j] - xre * xre;
            const double t3 = realdot(ip, rq, k);
            const double t4 = realdot(rp, iq, k);
            const double xim = ((t3 - t4) + aim[pq]) / r;
            iq[k] = xim;
            d[j] = d[j] - xim * xim;
        }
    }
    return 0;
}
