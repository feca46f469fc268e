// cholpivot.h: the start, the pivot choice and the symmetry check of the pivoted Cholesky
// kernels, shared by the literal loops and every blocked variant.
#ifndef CHOLPIVOT_H
#define CHOLPIVOT_H

#include "simd/threads.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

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

// Whether every entry a(j, i) below the diagonal of a (n by n) in columns c0..c0+MIRROR_TILE-1
// equals a(i, j) with the sign bit flipped by `flip` (0, or the sign bit), bit for bit.  In
// square tiles: a tile's reads of the lower triangle stride through MIRROR_TILE columns that
// stay in the cache, where one column-strided pass would miss the cache and the TLB on every
// entry of a large block.
constexpr int MIRROR_TILE = 32;
inline bool bitMirroredStrip(const double* a, int n, unsigned long long flip, int c0)
{
    const int c1 = c0 + MIRROR_TILE < n ? c0 + MIRROR_TILE : n;
    for (int j0 = c0; j0 < n; j0 += MIRROR_TILE) {
        const int j1 = j0 + MIRROR_TILE < n ? j0 + MIRROR_TILE : n;
        unsigned long long differ = 0;
        for (int c = c0; c < c1; ++c) {
            const double* colc = a + static_cast<std::ptrdiff_t>(c) * n;
            for (int j = j0 > c ? j0 : c + 1; j < j1; ++j) {
                unsigned long long up, lo;
                __builtin_memcpy(&up, a + c + static_cast<std::ptrdiff_t>(j) * n, sizeof up);
                __builtin_memcpy(&lo, colc + j, sizeof lo);
                differ |= up ^ lo ^ flip;
            }
        }
        if (differ) return false;
    }
    return true;
}

// The same for the whole of a, its strips of columns shared among up to `threads` threads (the
// longest first); a strip that differs stops the others at their next strip.
inline bool bitMirrored(const double* a, int n, unsigned long long flip, int threads)
{
    struct Check {
        const double* a;
        int n;
        unsigned long long flip;
        std::atomic<bool> differs{false};
    } check{a, n, flip};
    simdShareUnits((n + MIRROR_TILE - 1) / MIRROR_TILE, 1, threads,
                   [](void* arg, int64_t s0, int64_t s1) {
                       Check& c = *static_cast<Check*>(arg);
                       for (int64_t s = s0; s < s1 && !c.differs.load(std::memory_order_relaxed); ++s)
                           if (!bitMirroredStrip(c.a, c.n, c.flip, static_cast<int>(s) * MIRROR_TILE))
                               c.differs.store(true, std::memory_order_relaxed);
                   },
                   &check);
    return !check.differs.load(std::memory_order_relaxed);
}

// Whether a (n by n) equals its transpose bit for bit, so that A(p,q) may be read as A(q,p).
inline bool bitSymmetric(const double* a, int n, int threads = 1) { return bitMirrored(a, n, 0, threads); }

// Whether a (n by n) equals minus its transpose bit for bit off the diagonal (the diagonal is
// not read), so that A(p,q) may be read as -A(q,p).
inline bool bitAntisymmetric(const double* a, int n, int threads = 1)
{
    return bitMirrored(a, n, 0x8000000000000000ull, threads);
}

#endif
