// cholpblock.h: the blocked strict-order pivoted factors, real and Hermitian, included after
// cholblock.h inside the same namespace.
//
// Order of operations.  Step k's entries are x = (A(p,q) - t) / r with t = sum over l < k of
// U(l,p) U(l,q), term by term in increasing l from +0.0 (four such sums for a Hermitian
// block).  Those sums are split at the start k0 of the current block of CHOL_PIVBLOCK steps:
// the part over l < k0 is kept for every pair of remaining positions in G, which is carried
// forward once per block by a blocked product that adds the block's terms to each entry in
// increasing l (so every entry stays one literal chain); the step then continues its chain
// term by term over l = k0..k-1 from the block's rows.  The pivot choice, the swaps and the
// downdates of d are the literal ones, step by step.
//
// Layout.  Everything in the scratch is held by pivot position, not by column index: G row by
// row (row a holds entries b >= a; the real and the two symmetric Hermitian sums keep only
// that triangle, the mixed Hermitian sum G3(a,b) = sum Uim(l,a) Ure(l,b) keeps both, since
// the fourth sum is G3(b,a)), the block's rows of U, and A(p, .) gathered for step k.  The
// swap of step k exchanges positions k and m in all of them.  Rows have leading dimension
// n + CHOL_MAXPANEL, so a vector over the last columns may run into the padding.
//
// The including source includes cholpivot.h and <utility> first, outside its namespace.
//
// A(p,q) is read at index p + n q as written, which strides through memory; when the input is
// bit for bit symmetric (imaginary part antisymmetric), checked once per call, it is read from
// column p instead: the same value, contiguous.
#ifndef CHOLPBLOCK_H
#define CHOLPBLOCK_H

// G(a, b) += sum over l < kb of X[l][a] Y[l][b], in increasing l, for rows a0..a0+R-1 and
// columns c0..c1-1 (in vectors of W, the last one running into the padding).
template <int R>
void gUpdate(double* G, const double* X, const double* Y, std::ptrdiff_t ld, int kb, int a0,
             int c0, int c1)
{
    constexpr int V = Isa::V, L = Isa::L;
    for (int b = c0; b < c1; b += W) {
        T acc[R][V];
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r)
#pragma GCC unroll 8
            for (int v = 0; v < V; ++v) acc[r][v] = Isa::load(G + (a0 + r) * ld + b + v * L);
        for (int l = 0; l < kb; ++l) {
            const double* x = X + l * ld + a0;
            const double* y = Y + l * ld + b;
            T yv[V];
#pragma GCC unroll 8
            for (int v = 0; v < V; ++v) yv[v] = Isa::load(y + v * L);
#pragma GCC unroll 16
            for (int r = 0; r < R; ++r)
#pragma GCC unroll 8
                for (int v = 0; v < V; ++v)
                    acc[r][v] = Isa::add(acc[r][v], Isa::mulBroadcast(x + r, yv[v]));
        }
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r)
#pragma GCC unroll 8
            for (int v = 0; v < V; ++v) Isa::store(G + (a0 + r) * ld + b + v * L, acc[r][v]);
    }
}

// Rows [from, n) of G carried over the block's kb rows: from the diagonal on when upper,
// every column from `from` on otherwise.
struct GRows {
    double* G;
    const double *X, *Y;
    std::ptrdiff_t ld;
    int kb, from, n;
    bool upper;
    template <int R> CHOL_INLINE void run(int a0)
    {
        gUpdate<R>(G, X, Y, ld, kb, a0, upper ? a0 : from, n);
    }
};

CHOL_INLINE void gCarry(double* G, const double* X, const double* Y, std::ptrdiff_t ld, int kb,
                        int from, int n, bool upper)
{
    overRows(from, n, GRows{G, X, Y, ld, kb, from, n, upper});
}

// Exchanges positions k < m in the upper triangle of G, for the positions after k.
CHOL_INLINE void swapUpper(double* G, std::ptrdiff_t ld, int k, int m, int n)
{
    for (int i = k + 1; i < m; ++i) std::swap(G[k * ld + i], G[i * ld + m]);
    for (int i = m + 1; i < n; ++i) std::swap(G[k * ld + i], G[m * ld + i]);
}

// Exchanges positions k < m in rows and columns of the full G, for the positions from k on.
CHOL_INLINE void swapFull(double* G, std::ptrdiff_t ld, int k, int m, int n)
{
    for (int i = k; i < n; ++i) std::swap(G[k * ld + i], G[m * ld + i]);
    for (int i = k; i < n; ++i) std::swap(G[i * ld + k], G[i * ld + m]);
}

// Exchanges positions k and m in the block's rows 0..kk-1.
CHOL_INLINE void swapRows(double* U, std::ptrdiff_t ld, int kk, int k, int m)
{
    for (int l = 0; l < kk; ++l) std::swap(U[l * ld + k], U[l * ld + m]);
}

CHOL_INLINE std::ptrdiff_t pivotLd(int n) { return static_cast<std::ptrdiff_t>(n) + CHOL_MAXPANEL; }

// Real pivoted factor; scratch w of (n + CHOL_PIVBLOCK + 1) (n + CHOL_MAXPANEL) doubles.
inline int pivotFactor(double* u, int* perm, const double* a, int n, double* d, double* w)
{
    constexpr int L = Isa::L;
    if (n <= 0) return 0;
    for (int i = 0; i < n; ++i) {
        d[i] = a[i + static_cast<std::ptrdiff_t>(i) * n];
        perm[i] = i;
    }
    const std::ptrdiff_t ld = pivotLd(n);
    double* G = w;
    double* Ub = G + n * ld;
    double* ar = Ub + CHOL_PIVBLOCK * ld;
    for (std::ptrdiff_t e = 0; e < (n + CHOL_PIVBLOCK) * ld; ++e) w[e] = 0.0;
    const bool sym = bitSymmetric(a, n);
    for (int k0 = 0; k0 < n; k0 += CHOL_PIVBLOCK) {
        const int kb = n - k0 < CHOL_PIVBLOCK ? n - k0 : CHOL_PIVBLOCK;
        for (int kk = 0; kk < kb; ++kk) {
            const int k = k0 + kk;
            double best;
            const int m = choosePivot(&best, d, perm, k, n);
            if (m != k) {
                swapUpper(G, ld, k, m, n);
                swapRows(Ub, ld, kk, k, m);
            }
            if (best <= 0.0) return 1;
            const int p = perm[k];
            const double r = std::sqrt(best);
            u[k + static_cast<std::ptrdiff_t>(p) * n] = r;
            const double* ap = a + static_cast<std::ptrdiff_t>(p) * n;
            if (sym)
                for (int j = k + 1; j < n; ++j) ar[j] = ap[perm[j]];
            else
                for (int j = k + 1; j < n; ++j) ar[j] = a[p + static_cast<std::ptrdiff_t>(perm[j]) * n];
            const double* gk = G + k * ld;
            double* uk = Ub + kk * ld;
            const T rv = Isa::set1(r);
            int j = k + 1;
            for (; j + 4 * L <= n; j += 4 * L) {
                T acc[4];
                for (int v = 0; v < 4; ++v) acc[v] = Isa::load(gk + j + v * L);
                for (int l = 0; l < kk; ++l) {
                    const T c = Isa::set1(Ub[l * ld + k]);
                    for (int v = 0; v < 4; ++v)
                        acc[v] = Isa::add(acc[v], Isa::mul(c, Isa::load(Ub + l * ld + j + v * L)));
                }
                for (int v = 0; v < 4; ++v) {
                    const T x = Isa::div(Isa::sub(Isa::load(ar + j + v * L), acc[v]), rv);
                    Isa::store(uk + j + v * L, x);
                    Isa::store(d + j + v * L, Isa::sub(Isa::load(d + j + v * L), Isa::mul(x, x)));
                }
            }
            for (; j + L <= n; j += L) {
                T acc = Isa::load(gk + j);
                for (int l = 0; l < kk; ++l)
                    acc = Isa::add(acc, Isa::mul(Isa::set1(Ub[l * ld + k]), Isa::load(Ub + l * ld + j)));
                const T x = Isa::div(Isa::sub(Isa::load(ar + j), acc), rv);
                Isa::store(uk + j, x);
                Isa::store(d + j, Isa::sub(Isa::load(d + j), Isa::mul(x, x)));
            }
            for (; j < n; ++j) {
                double t = gk[j];
                for (int l = 0; l < kk; ++l) t = t + Ub[l * ld + k] * Ub[l * ld + j];
                const double x = (ar[j] - t) / r;
                uk[j] = x;
                d[j] = d[j] - x * x;
            }
            for (int jj = k + 1; jj < n; ++jj) u[k + static_cast<std::ptrdiff_t>(perm[jj]) * n] = uk[jj];
        }
        if (k0 + kb < n) gCarry(G, Ub, Ub, ld, kb, k0 + kb, n, true);
    }
    return 0;
}

// Hermitian pivoted factor; scratch w of (3n + 2 CHOL_PIVBLOCK + 3) (n + CHOL_MAXPANEL)
// doubles.
inline int cPivotFactor(double* ure, double* uim, int* perm, const double* are,
                        const double* aim, int n, double* d, double* w)
{
    constexpr int L = Isa::L;
    if (n <= 0) return 0;
    for (int i = 0; i < n; ++i) {
        d[i] = are[i + static_cast<std::ptrdiff_t>(i) * n];
        perm[i] = i;
    }
    const std::ptrdiff_t ld = pivotLd(n);
    double* G1 = w;
    double* G2 = G1 + n * ld;
    double* G3 = G2 + n * ld;
    double* Ubr = G3 + n * ld;
    double* Ubi = Ubr + CHOL_PIVBLOCK * ld;
    double* xr = Ubi + CHOL_PIVBLOCK * ld;
    double* xi = xr + ld;
    double* g4 = xi + ld;
    for (std::ptrdiff_t e = 0; e < (3 * n + 2 * CHOL_PIVBLOCK) * ld; ++e) w[e] = 0.0;
    const bool sym = bitSymmetric(are, n) && bitAntisymmetric(aim, n);
    for (int k0 = 0; k0 < n; k0 += CHOL_PIVBLOCK) {
        const int kb = n - k0 < CHOL_PIVBLOCK ? n - k0 : CHOL_PIVBLOCK;
        for (int kk = 0; kk < kb; ++kk) {
            const int k = k0 + kk;
            double best;
            const int m = choosePivot(&best, d, perm, k, n);
            if (m != k) {
                swapUpper(G1, ld, k, m, n);
                swapUpper(G2, ld, k, m, n);
                swapFull(G3, ld, k, m, n);
                swapRows(Ubr, ld, kk, k, m);
                swapRows(Ubi, ld, kk, k, m);
            }
            if (best <= 0.0) return 1;
            const int p = perm[k];
            const double r = std::sqrt(best);
            ure[k + static_cast<std::ptrdiff_t>(p) * n] = r;
            const std::ptrdiff_t pn = static_cast<std::ptrdiff_t>(p) * n;
            if (sym)
                for (int j = k + 1; j < n; ++j) {
                    xr[j] = are[perm[j] + pn];
                    xi[j] = -aim[perm[j] + pn];
                }
            else
                for (int j = k + 1; j < n; ++j) {
                    const std::ptrdiff_t pq = p + static_cast<std::ptrdiff_t>(perm[j]) * n;
                    xr[j] = are[pq];
                    xi[j] = aim[pq];
                }
            for (int j = k + 1; j < n; ++j) g4[j] = G3[j * ld + k];
            const double* g1 = G1 + k * ld;
            const double* g2 = G2 + k * ld;
            const double* g3 = G3 + k * ld;
            double* ukr = Ubr + kk * ld;
            double* uki = Ubi + kk * ld;
            const T rv = Isa::set1(r);
            int j = k + 1;
            for (; j + L <= n; j += L) {
                T a1 = Isa::load(g1 + j), a2 = Isa::load(g2 + j), a3 = Isa::load(g3 + j),
                  a4 = Isa::load(g4 + j);
                for (int l = 0; l < kk; ++l) {
                    const T cr = Isa::set1(Ubr[l * ld + k]), ci = Isa::set1(Ubi[l * ld + k]);
                    const T yr = Isa::load(Ubr + l * ld + j), yi = Isa::load(Ubi + l * ld + j);
                    a1 = Isa::add(a1, Isa::mul(cr, yr));
                    a2 = Isa::add(a2, Isa::mul(ci, yi));
                    a3 = Isa::add(a3, Isa::mul(ci, yr));
                    a4 = Isa::add(a4, Isa::mul(cr, yi));
                }
                const T x = Isa::div(Isa::sub(Isa::load(xr + j), Isa::add(a2, a1)), rv);
                Isa::store(ukr + j, x);
                T dj = Isa::sub(Isa::load(d + j), Isa::mul(x, x));
                const T y = Isa::div(Isa::add(Isa::sub(a3, a4), Isa::load(xi + j)), rv);
                Isa::store(uki + j, y);
                dj = Isa::sub(dj, Isa::mul(y, y));
                Isa::store(d + j, dj);
            }
            for (; j < n; ++j) {
                double t1 = g1[j], t2 = g2[j], t3 = g3[j], t4 = g4[j];
                for (int l = 0; l < kk; ++l) {
                    const double cr = Ubr[l * ld + k], ci = Ubi[l * ld + k];
                    const double yr = Ubr[l * ld + j], yi = Ubi[l * ld + j];
                    t1 = t1 + cr * yr;
                    t2 = t2 + ci * yi;
                    t3 = t3 + ci * yr;
                    t4 = t4 + cr * yi;
                }
                const double x = (xr[j] - (t2 + t1)) / r;
                ukr[j] = x;
                d[j] = d[j] - x * x;
                const double y = ((t3 - t4) + xi[j]) / r;
                uki[j] = y;
                d[j] = d[j] - y * y;
            }
            for (int jj = k + 1; jj < n; ++jj) {
                const std::ptrdiff_t at = k + static_cast<std::ptrdiff_t>(perm[jj]) * n;
                ure[at] = ukr[jj];
                uim[at] = uki[jj];
            }
        }
        if (k0 + kb < n) {
            gCarry(G1, Ubr, Ubr, ld, kb, k0 + kb, n, true);
            gCarry(G2, Ubi, Ubi, ld, kb, k0 + kb, n, true);
            gCarry(G3, Ubi, Ubr, ld, kb, k0 + kb, n, false);
        }
    }
    return 0;
}

#endif
