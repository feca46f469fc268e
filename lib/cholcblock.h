// cholcblock.h: the blocked strict-order in-place factor of a Hermitian pair (re, im), the
// complex counterpart of cholblock.h, included after it inside the same namespace.  The Isa
// struct also gives CV (vectors per complex panel row) and CMR (rows per complex tile).
//
// Order of operations.  For k > i, with every sum over l < i added term by term in increasing
// l from +0.0:
//   t1 = sum re(l,i) re(l,k), t2 = sum im(l,i) im(l,k),  Re U(i,k) = (re(i,k) - (t2 + t1)) / U(i,i)
//   t3 = sum im(l,i) re(l,k), t4 = sum re(l,i) im(l,k),  Im U(i,k) = ((t3 - t4) + im(i,k)) / U(i,i)
// (re(l,k) and im(l,k), l < i, already holding U).  The four sums of one entry are independent
// of each other and of the other entries', so a tile runs them side by side in four
// accumulators per lane.  The pivot sum s of column k interleaves the squares,
// s = Re U(i,k)^2 + s, s = Im U(i,k)^2 + s for i = 0..k-1, which is no single dot product: it
// runs as its own scalar chain once column k is complete above the diagonal.
//
// Layout as in the real factor: panels of WC = L*CV columns, rows 0..j1-1 of the panel's real
// and imaginary parts copied row by row to Pre and Pim, written back only once the panel's
// diagonal block succeeded.  The imaginary diagonal is neither read nor written.
#ifndef CHOLCBLOCK_H
#define CHOLCBLOCK_H

constexpr int WC = Isa::L * Isa::CV;
static_assert(WC <= CHOL_MAXCPANEL, "complex panel wider than the scratch allows");

// Rows i0..i0+R-1 (all above the panel) of the complex panel.
template <int R>
void cOffTile(double* Pre, double* Pim, const double* re, const double* im, int n, int i0)
{
    constexpr int V = Isa::CV, L = Isa::L;
    const double* br[R];
    const double* bi[R];
    for (int r = 0; r < R; ++r) {
        br[r] = re + idx(0, i0 + r, n);
        bi[r] = im + idx(0, i0 + r, n);
    }
    T a1[R][V], a2[R][V], a3[R][V], a4[R][V];
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) a1[r][v] = a2[r][v] = a3[r][v] = a4[r][v] = Isa::zero();
    const double* pr = Pre;
    const double* pm = Pim;
    for (int l = 0; l < i0; ++l, pr += WC, pm += WC) {
        T xr[V], xi[V];
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            xr[v] = Isa::load(pr + v * L);
            xi[v] = Isa::load(pm + v * L);
        }
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r) {
            const double* ur = br[r] + l;
            const double* ui = bi[r] + l;
#pragma GCC unroll 8
            for (int v = 0; v < V; ++v) {
                a1[r][v] = Isa::add(a1[r][v], Isa::mulBroadcast(ur, xr[v]));
                a2[r][v] = Isa::add(a2[r][v], Isa::mulBroadcast(ui, xi[v]));
                a3[r][v] = Isa::add(a3[r][v], Isa::mulBroadcast(ui, xr[v]));
                a4[r][v] = Isa::add(a4[r][v], Isa::mulBroadcast(ur, xi[v]));
            }
        }
    }
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
#pragma GCC unroll 16
        for (int q = 0; q < r; ++q) {
            const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(i0 + q) * WC;
            const T ur = Isa::set1(br[r][i0 + q]), ui = Isa::set1(bi[r][i0 + q]);
#pragma GCC unroll 8
            for (int v = 0; v < V; ++v) {
                const T xr = Isa::load(Pre + o + v * L), xi = Isa::load(Pim + o + v * L);
                a1[r][v] = Isa::add(a1[r][v], Isa::mul(ur, xr));
                a2[r][v] = Isa::add(a2[r][v], Isa::mul(ui, xi));
                a3[r][v] = Isa::add(a3[r][v], Isa::mul(ui, xr));
                a4[r][v] = Isa::add(a4[r][v], Isa::mul(ur, xi));
            }
        }
        const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(i0 + r) * WC;
        const T d = Isa::set1(br[r][i0 + r]);
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            double* qr = Pre + o + v * L;
            double* qi = Pim + o + v * L;
            Isa::store(qr, Isa::div(Isa::sub(Isa::load(qr), Isa::add(a2[r][v], a1[r][v])), d));
            Isa::store(qi, Isa::div(Isa::add(Isa::sub(a3[r][v], a4[r][v]), Isa::load(qi)), d));
        }
    }
}

// Rows j0+c0..j0+c0+R-1 of the complex diagonal block: their four sums over l < j0, stored in
// S1..S4, row c at c*WC.
template <int R>
void cDiagTile(double* S, const double* Pre, const double* Pim, int j0, int c0)
{
    constexpr int V = Isa::CV, L = Isa::L;
    T a1[R][V], a2[R][V], a3[R][V], a4[R][V];
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) a1[r][v] = a2[r][v] = a3[r][v] = a4[r][v] = Isa::zero();
    const double* pr = Pre;
    const double* pm = Pim;
    for (int l = 0; l < j0; ++l, pr += WC, pm += WC) {
        T xr[V], xi[V];
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            xr[v] = Isa::load(pr + v * L);
            xi[v] = Isa::load(pm + v * L);
        }
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r) {
            const double* ur = pr + c0 + r;
            const double* ui = pm + c0 + r;
#pragma GCC unroll 8
            for (int v = 0; v < V; ++v) {
                a1[r][v] = Isa::add(a1[r][v], Isa::mulBroadcast(ur, xr[v]));
                a2[r][v] = Isa::add(a2[r][v], Isa::mulBroadcast(ui, xi[v]));
                a3[r][v] = Isa::add(a3[r][v], Isa::mulBroadcast(ui, xr[v]));
                a4[r][v] = Isa::add(a4[r][v], Isa::mulBroadcast(ur, xi[v]));
            }
        }
    }
    constexpr int SS = WC * WC;
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            double* s = S + (c0 + r) * WC + v * L;
            Isa::store(s, a1[r][v]);
            Isa::store(s + SS, a2[r][v]);
            Isa::store(s + 2 * SS, a3[r][v]);
            Isa::store(s + 3 * SS, a4[r][v]);
        }
}

struct COffRows {
    double *Pre, *Pim;
    const double *re, *im;
    int n;
    template <int R> CHOL_INLINE void run(int i0) { cOffTile<R>(Pre, Pim, re, im, n, i0); }
};

struct CDiagRows {
    double* S;
    const double *Pre, *Pim;
    int j0;
    template <int R> CHOL_INLINE void run(int c0) { cDiagTile<R>(S, Pre, Pim, j0, c0 - j0); }
};

// Columns j0..j0+c of the complex panel back from (Pre, Pim): rows 0..diagonal of the real
// parts (rows 0..diagonal-1 of column j0+c when partialLast), rows above the diagonal of the
// imaginary parts.
CHOL_INLINE void cWriteBack(double* re, double* im, int n, const double* Pre, const double* Pim,
                            int j0, int c, bool partialLast)
{
    for (int cc = 0; cc <= c; ++cc) {
        const int rows = j0 + cc;
        const int rowsRe = rows + (cc == c && partialLast ? 0 : 1);
        double* cr = re + idx(0, j0 + cc, n);
        double* ci = im + idx(0, j0 + cc, n);
        for (int l = 0; l < rowsRe; ++l) cr[l] = Pre[static_cast<std::ptrdiff_t>(l) * WC + cc];
        for (int l = 0; l < rows; ++l) ci[l] = Pim[static_cast<std::ptrdiff_t>(l) * WC + cc];
    }
}

// One complex panel, columns j0..j0+wj-1.  Returns 1 at the first column whose pivot is not
// positive.
inline int cPanel(double* re, double* im, int n, double* Pre, double* Pim, int j0, int wj)
{
    constexpr int V = Isa::CV, L = Isa::L;
    const int j1 = j0 + wj;
    for (std::ptrdiff_t e = 0; e < static_cast<std::ptrdiff_t>(j1) * WC; ++e) Pre[e] = Pim[e] = 0.0;
    for (int c = 0; c < wj; ++c) {
        const double* cr = re + idx(0, j0 + c, n);
        const double* ci = im + idx(0, j0 + c, n);
        for (int l = 0; l <= j0 + c; ++l) Pre[static_cast<std::ptrdiff_t>(l) * WC + c] = cr[l];
        for (int l = 0; l < j0 + c; ++l) Pim[static_cast<std::ptrdiff_t>(l) * WC + c] = ci[l];
    }
    overRowsBy<Isa::CMR>(0, j0, COffRows{Pre, Pim, re, im, n});
    constexpr int SS = WC * WC;
    alignas(64) double S[4 * SS];
    overRowsBy<Isa::CMR>(j0, j1, CDiagRows{S, Pre, Pim, j0});
    for (int c = 0; c < wj; ++c) {
        const int i = j0 + c;
        double* qr = Pre + static_cast<std::ptrdiff_t>(i) * WC;
        double* qi = Pim + static_cast<std::ptrdiff_t>(i) * WC;
        T a1[V], a2[V], a3[V], a4[V];
        for (int v = 0; v < V; ++v) {
            a1[v] = Isa::load(S + c * WC + v * L);
            a2[v] = Isa::load(S + SS + c * WC + v * L);
            a3[v] = Isa::load(S + 2 * SS + c * WC + v * L);
            a4[v] = Isa::load(S + 3 * SS + c * WC + v * L);
        }
        for (int l = j0; l < i; ++l) {
            const double* pr = Pre + static_cast<std::ptrdiff_t>(l) * WC;
            const double* pm = Pim + static_cast<std::ptrdiff_t>(l) * WC;
            const T ur = Isa::set1(pr[c]), ui = Isa::set1(pm[c]);
            for (int v = 0; v < V; ++v) {
                const T xr = Isa::load(pr + v * L), xi = Isa::load(pm + v * L);
                a1[v] = Isa::add(a1[v], Isa::mul(ur, xr));
                a2[v] = Isa::add(a2[v], Isa::mul(ui, xi));
                a3[v] = Isa::add(a3[v], Isa::mul(ui, xr));
                a4[v] = Isa::add(a4[v], Isa::mul(ur, xi));
            }
        }
        // Column i is complete above its diagonal: its pivot sum, in the literal order.
        double s = 0.0;
        for (int l = 0; l < i; ++l) {
            const double x = Pre[static_cast<std::ptrdiff_t>(l) * WC + c];
            const double y = Pim[static_cast<std::ptrdiff_t>(l) * WC + c];
            s = x * x + s;
            s = y * y + s;
        }
        const double delta = qr[c] - s;
        if (delta <= 0.0) {
            cWriteBack(re, im, n, Pre, Pim, j0, c, true);
            return 1;
        }
        const double r = std::sqrt(delta);
        const T d = Isa::set1(r);
        alignas(64) double nr[WC], ni[WC];
        for (int v = 0; v < V; ++v) {
            Isa::store(nr + v * L,
                       Isa::div(Isa::sub(Isa::load(qr + v * L), Isa::add(a2[v], a1[v])), d));
            Isa::store(ni + v * L,
                       Isa::div(Isa::add(Isa::sub(a3[v], a4[v]), Isa::load(qi + v * L)), d));
        }
        qr[c] = r;
        for (int cc = c + 1; cc < wj; ++cc) {
            qr[cc] = nr[cc];
            qi[cc] = ni[cc];
        }
    }
    cWriteBack(re, im, n, Pre, Pim, j0, wj - 1, false);
    return 0;
}

// The whole complex factor, panel after panel; scratch w of 2 * n * WC doubles.
inline int cFactor(double* re, double* im, int n, double* w)
{
    double* Pre = w;
    double* Pim = w + static_cast<std::ptrdiff_t>(n) * WC;
    for (int j0 = 0; j0 < n; j0 += WC) {
        const int wj = n - j0 < WC ? n - j0 : WC;
        if (cPanel(re, im, n, Pre, Pim, j0, wj)) return 1;
    }
    return 0;
}

#endif
