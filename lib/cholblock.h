// cholblock.h: the blocked strict-order in-place Cholesky factor, written once over a small
// vector interface and compiled once per instruction set.  A source includes it inside its
// own namespace, after defining there a struct Isa with
//   L (lanes per vector), V (vectors per panel row), MR (rows per register tile), type T,
//   zero(), load(p), store(p, x), set1(x), add(x, y), sub(x, y), mul(x, y), div(x, y),
//   mulBroadcast(p, x) (x times *p in every lane)
// where add, sub, mul and div are single IEEE operations per lane (no fused multiply-add).
// mulBroadcast lets an instruction set take the scalar straight from memory into the multiply
// (AVX-512's embedded broadcast): the inner loops are limited by issue slots, and a separate
// broadcast instruction per row of the tile costs more than the extra loads.
//
// Order of operations.  For k > i, U(i,k) = (A(i,k) - t) / U(i,i) with
// t = sum over l < i of U(l,i) U(l,k), added term by term in increasing l from +0.0, and
// U(k,k) = sqrt(A(k,k) - s) with s the same sum for i = k (the literal loop's
// s = U(i,k)^2 + s, i = 0..k-1).  Different entries' sums are independent, so a register tile
// runs MR rows i times L*V columns k side by side; each lane is one literal sum.
//
// Layout.  Columns are factored a panel of W = L*V at a time (left-looking).  The panel's rows
// 0..j1-1 are copied to the scratch P, row l at P + l*W, so that one row of U for W columns
// is one contiguous vector operand; the other operand, U(l,i) for the tile's rows i, is
// broadcast from column i of a (contiguous in l) or, inside the diagonal block, from P.  The
// panel is written back to a only once its diagonal block succeeded, so on failure at
// column k the later columns of a still hold the input.
#ifndef CHOLBLOCK_H
#define CHOLBLOCK_H

#define CHOL_INLINE inline __attribute__((always_inline))

constexpr int W = Isa::L * Isa::V;
static_assert(W <= CHOL_MAXPANEL, "panel wider than the scratch allows");
using T = Isa::T;

CHOL_INLINE std::ptrdiff_t idx(int i, int j, int n)
{
    return static_cast<std::ptrdiff_t>(i) + static_cast<std::ptrdiff_t>(j) * n;
}

// Rows i0..i0+R-1 (all above the panel, i0 + R <= j0) of the panel: the sums over l < i0 in
// registers, then each row in turn finishes l = i0..i-1 from the rows just solved and is
// divided by U(i,i) into P.
template <int R>
void offTile(double* P, const double* a, int n, int i0)
{
    const double* b[R];
    for (int r = 0; r < R; ++r) b[r] = a + idx(0, i0 + r, n);
    T acc[R][Isa::V];
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 8
        for (int v = 0; v < Isa::V; ++v) acc[r][v] = Isa::zero();
    const double* p = P;
    for (int l = 0; l < i0; ++l, p += W) {
        T x[Isa::V];
#pragma GCC unroll 8
        for (int v = 0; v < Isa::V; ++v) x[v] = Isa::load(p + v * Isa::L);
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r)
#pragma GCC unroll 8
            for (int v = 0; v < Isa::V; ++v)
                acc[r][v] = Isa::add(acc[r][v], Isa::mulBroadcast(b[r] + l, x[v]));
    }
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
#pragma GCC unroll 16
        for (int q = 0; q < r; ++q) {
            const double* pq = P + static_cast<std::ptrdiff_t>(i0 + q) * W;
            const T u = Isa::set1(b[r][i0 + q]);
#pragma GCC unroll 8
            for (int v = 0; v < Isa::V; ++v)
                acc[r][v] = Isa::add(acc[r][v], Isa::mul(u, Isa::load(pq + v * Isa::L)));
        }
        double* pi = P + static_cast<std::ptrdiff_t>(i0 + r) * W;
        const T d = Isa::set1(b[r][i0 + r]);
#pragma GCC unroll 8
        for (int v = 0; v < Isa::V; ++v)
            Isa::store(pi + v * Isa::L, Isa::div(Isa::sub(Isa::load(pi + v * Isa::L), acc[r][v]), d));
    }
}

// Rows j0+c0..j0+c0+R-1 of the diagonal block: their sums over l < j0 (the rows above the
// panel), stored in the tile buffer S, row c at S + c*W.
template <int R>
void diagTile(double* S, const double* P, int j0, int c0)
{
    T acc[R][Isa::V];
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 8
        for (int v = 0; v < Isa::V; ++v) acc[r][v] = Isa::zero();
    const double* p = P;
    for (int l = 0; l < j0; ++l, p += W) {
        T x[Isa::V];
#pragma GCC unroll 8
        for (int v = 0; v < Isa::V; ++v) x[v] = Isa::load(p + v * Isa::L);
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r)
#pragma GCC unroll 8
            for (int v = 0; v < Isa::V; ++v)
                acc[r][v] = Isa::add(acc[r][v], Isa::mulBroadcast(p + c0 + r, x[v]));
    }
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 8
        for (int v = 0; v < Isa::V; ++v) Isa::store(S + (c0 + r) * W + v * Isa::L, acc[r][v]);
}

// Runs a tile routine over rows [from, to) in tiles of MR rows, then at most one tile each of
// the smaller power-of-two heights.
template <int MR, typename F>
CHOL_INLINE void overRowsBy(int from, int to, F tile)
{
    int i = from;
    for (; i + MR <= to; i += MR) tile.template run<MR>(i);
    if (MR > 8 && i + 8 <= to) { tile.template run<(MR > 8 ? 8 : 1)>(i); i += 8; }
    if (MR > 4 && i + 4 <= to) { tile.template run<(MR > 4 ? 4 : 1)>(i); i += 4; }
    if (MR > 2 && i + 2 <= to) { tile.template run<(MR > 2 ? 2 : 1)>(i); i += 2; }
    if (i < to) tile.template run<1>(i);
}

template <typename F>
CHOL_INLINE void overRows(int from, int to, F tile)
{
    overRowsBy<Isa::MR>(from, to, tile);
}

struct OffRows {
    double* P;
    const double* a;
    int n;
    template <int R> CHOL_INLINE void run(int i0) { offTile<R>(P, a, n, i0); }
};

struct DiagRows {
    double* S;
    const double* P;
    int j0;
    template <int R> CHOL_INLINE void run(int c0) { diagTile<R>(S, P, j0, c0 - j0); }
};

// Columns j0..j0+c-1 of the panel (rows 0..their diagonal) and rows 0..j0+c-1 of column
// j0+c, back from P into a.
CHOL_INLINE void writeBack(double* a, int n, const double* P, int j0, int c, bool partialLast)
{
    for (int cc = 0; cc <= c; ++cc) {
        const int rows = j0 + cc + (cc == c && partialLast ? 0 : 1);
        double* col = a + idx(0, j0 + cc, n);
        for (int l = 0; l < rows; ++l) col[l] = P[static_cast<std::ptrdiff_t>(l) * W + cc];
    }
}

// One panel, columns j0..j0+wj-1.  Returns 1 at the first column whose pivot is not positive.
inline int panel(double* a, int n, double* P, int j0, int wj)
{
    const int j1 = j0 + wj;
    // The panel's upper part into P; entries below the diagonal and past wj are zero.
    for (std::ptrdiff_t e = 0; e < static_cast<std::ptrdiff_t>(j1) * W; ++e) P[e] = 0.0;
    for (int c = 0; c < wj; ++c) {
        const double* col = a + idx(0, j0 + c, n);
        for (int l = 0; l <= j0 + c; ++l) P[static_cast<std::ptrdiff_t>(l) * W + c] = col[l];
    }
    // Rows above the panel, U(0..j0-1, panel).
    overRows(0, j0, OffRows{P, a, n});
    // The diagonal block: the sums over the rows above it in tiles, then row by row.
    alignas(64) double S[W * W];
    overRows(j0, j1, DiagRows{S, P, j0});
    alignas(64) double t[W], q[W];
    for (int c = 0; c < wj; ++c) {
        const int i = j0 + c;
        double* pi = P + static_cast<std::ptrdiff_t>(i) * W;
        T acc[Isa::V];
        for (int v = 0; v < Isa::V; ++v) acc[v] = Isa::load(S + c * W + v * Isa::L);
        for (int l = j0; l < i; ++l) {
            const double* pl = P + static_cast<std::ptrdiff_t>(l) * W;
            const T u = Isa::set1(pl[c]);
            for (int v = 0; v < Isa::V; ++v)
                acc[v] = Isa::add(acc[v], Isa::mul(u, Isa::load(pl + v * Isa::L)));
        }
        for (int v = 0; v < Isa::V; ++v) Isa::store(t + v * Isa::L, acc[v]);
        const double delta = pi[c] - t[c];
        if (delta <= 0.0) {
            writeBack(a, n, P, j0, c, true);
            return 1;
        }
        const double r = std::sqrt(delta);
        const T d = Isa::set1(r);
        for (int v = 0; v < Isa::V; ++v)
            Isa::store(q + v * Isa::L, Isa::div(Isa::sub(Isa::load(pi + v * Isa::L), acc[v]), d));
        pi[c] = r;
        for (int cc = c + 1; cc < wj; ++cc) pi[cc] = q[cc];
    }
    writeBack(a, n, P, j0, wj - 1, false);
    return 0;
}

// The whole factor, panel after panel.
inline int factor(double* a, int n, double* P)
{
    for (int j0 = 0; j0 < n; j0 += W) {
        const int wj = n - j0 < W ? n - j0 : W;
        if (panel(a, n, P, j0, wj)) return 1;
    }
    return 0;
}

#endif
