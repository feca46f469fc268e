// Plain loops for the backward block pattern: random symmetric patterns, their symbolic
// Cholesky factor and fundamental supernodes, and the rows a backward solve reaches, found by
// walking the supernodal tree for every supernode and every column.  Written from the
// definitions, without calling the library.
#ifndef REFERENCE_SNODE_REF_H
#define REFERENCE_SNODE_REF_H

#include <algorithm>
#include <random>
#include <vector>

namespace ref {

// A sparse pattern in compressed columns, 0-based, rows ascending within a column.
struct Pattern {
    int m = 0, n = 0;
    std::vector<int> jc{0};
    std::vector<int> ir;
    int nnz() const { return jc.back(); }
};

// From column-indexed booleans: a[j][i] for row i of column j.
inline Pattern fromDense(const std::vector<std::vector<bool>>& a, int m, int n)
{
    Pattern p;
    p.m = m;
    p.n = n;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < m; ++i)
            if (a[j][i]) p.ir.push_back(i);
        p.jc.push_back((int)p.ir.size());
    }
    return p;
}

// An m-by-n pattern, each entry present with probability density.
inline Pattern randomPattern(int m, int n, double density, std::mt19937& rng)
{
    std::bernoulli_distribution on(density);
    std::vector<std::vector<bool>> a(n, std::vector<bool>(m, false));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) a[j][i] = on(rng);
    return fromDense(a, m, n);
}

// The symmetric pattern of a random sparse SPD matrix of order m: the full diagonal and each
// off-diagonal pair with probability density.
inline std::vector<std::vector<bool>> randomSpd(int m, double density, std::mt19937& rng)
{
    std::bernoulli_distribution on(density);
    std::vector<std::vector<bool>> a(m, std::vector<bool>(m, false));
    for (int j = 0; j < m; ++j) {
        a[j][j] = true;
        for (int i = j + 1; i < m; ++i) a[j][i] = a[i][j] = on(rng);
    }
    return a;
}

// The lower triangular pattern of the Cholesky factor of a (no cancellation): eliminating
// column k joins every pair of its rows below k.
inline Pattern symbolicCholesky(std::vector<std::vector<bool>> a)
{
    const int m = (int)a.size();
    for (int k = 0; k < m; ++k)
        for (int i = k + 1; i < m; ++i)
            if (a[k][i])
                for (int j = k + 1; j <= i; ++j)
                    if (a[k][j]) a[j][i] = true;
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < j; ++i) a[j][i] = false;
    return fromDense(a, m, m);
}

// Fundamental supernodes of the factor L, 0-based starts with m appended: column j + 1 joins
// the supernode of j when it is j's parent and only child and its pattern is j's minus row j.
inline std::vector<int> fundamentalSupernodes(const Pattern& L)
{
    const int m = L.m;
    std::vector<int> parent(m, -1), children(m, 0);
    for (int j = 0; j < m; ++j)
        if (L.jc[j + 1] - L.jc[j] > 1) {
            parent[j] = L.ir[L.jc[j] + 1];
            ++children[parent[j]];
        }
    std::vector<int> xsuper{0};
    for (int j = 1; j < m; ++j) {
        const int prev = j - 1;
        const bool join = parent[prev] == j && children[j] == 1 &&
                          L.jc[j + 1] - L.jc[j] == L.jc[j] - L.jc[prev] - 1;
        if (!join) xsuper.push_back(j);
    }
    if (m > 0) xsuper.push_back(m);
    return xsuper;
}

// Every column its own supernode.
inline std::vector<int> singletonSupernodes(int m)
{
    std::vector<int> xsuper;
    for (int j = 0; j <= m; ++j) xsuper.push_back(j);
    return xsuper;
}

inline int supernodeOf(const std::vector<int>& xsuper, int row)
{
    int s = 0;
    while (xsuper[s + 1] <= row) ++s;
    return s;
}

// snode[r] and below[s]: the supernode of the first row of L's column xsuper[s] that lies past
// the supernode, or nsuper for a root.
inline void supernodeMaps(std::vector<int>& snode, std::vector<int>& below, const Pattern& L,
                          const std::vector<int>& xsuper)
{
    const int nsuper = (int)xsuper.size() - 1;
    snode.assign(L.m, 0);
    for (int r = 0; r < L.m; ++r) snode[r] = supernodeOf(xsuper, r);
    below.assign(nsuper, nsuper);
    for (int s = 0; s < nsuper; ++s) {
        const int c = xsuper[s];
        for (int k = L.jc[c]; k < L.jc[c + 1]; ++k)
            if (L.ir[k] >= xsuper[s + 1]) {
                below[s] = supernodeOf(xsuper, L.ir[k]);
                break;
            }
    }
}

// The rows each column of B reaches: a supernode with a hit somewhere up its below-chain in
// full; otherwise, when the column has rows in it, from its first row to the column's last
// row in it.
inline Pattern backwardReach(const Pattern& L, const std::vector<int>& xsuper, const Pattern& B)
{
    std::vector<int> snode, below;
    supernodeMaps(snode, below, L, xsuper);
    const int nsuper = (int)xsuper.size() - 1;
    Pattern out;
    out.m = B.m;
    out.n = B.n;
    for (int j = 0; j < B.n; ++j) {
        std::vector<int> lastRow(nsuper, -1);
        for (int k = B.jc[j]; k < B.jc[j + 1]; ++k)
            lastRow[snode[B.ir[k]]] = std::max(lastRow[snode[B.ir[k]]], B.ir[k]);
        for (int s = 0; s < nsuper; ++s) {
            bool ancestorHit = false;
            for (int t = below[s]; t < nsuper && !ancestorHit; t = below[t])
                ancestorHit = lastRow[t] >= 0;
            const int end = ancestorHit ? xsuper[s + 1] : lastRow[s] + 1;
            for (int r = xsuper[s]; r < end; ++r) out.ir.push_back(r);
        }
        out.jc.push_back((int)out.ir.size());
    }
    return out;
}

}  // namespace ref

#endif
