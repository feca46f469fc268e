// Completion of a triangle into a full symmetric or Hermitian block, and the move of a
// scattered upper factor into pivot order, from another array or in place.
#include "nocontract.h"

#include "simd/threads.h"
#include "zelaux.h"

#include <cstddef>
#include <cstring>

// Strict upper triangle from the strict lower one: A(c,j) = A(j,c), c < j.
void tril2sym(double* a, int n)
{
    for (int c = 0; c < n - 1; ++c) {
        const double* colc = a + static_cast<std::ptrdiff_t>(c) * n;
        for (int j = c + 1; j < n; ++j) a[c + static_cast<std::ptrdiff_t>(j) * n] = colc[j];
    }
}

// The strict lower triangle from the strict upper one, dst(j,c) = F()(src(c,j)) for c < j, in
// square tiles of TILE columns: a tile's reads then stride through TILE columns that stay in
// the cache, instead of one cache line and one page per entry for large n.  Each entry is
// written once, from an entry no one writes, so the result does not depend on the order, and
// large blocks share out their columns of tiles among `threads` threads.
constexpr int TILE = 32;
template <typename F>
static void mirrorLower(double* dst, const double* src, int n, int threads)
{
    struct Mirror {
        double* dst;
        const double* src;
        int n;
    } m{dst, src, n};
    const int64_t tiles = (n + TILE - 1) / TILE;
    simdShareUnits(
        tiles, 1, threads,
        [](void* arg, int64_t t0, int64_t t1) {
            const Mirror& m = *static_cast<Mirror*>(arg);
            const int n = m.n;
            for (int c0 = static_cast<int>(t0) * TILE; c0 < t1 * TILE && c0 < n; c0 += TILE) {
                const int c1 = c0 + TILE < n ? c0 + TILE : n;
                for (int j0 = c0; j0 < n; j0 += TILE) {
                    const int j1 = j0 + TILE < n ? j0 + TILE : n;
                    for (int c = c0; c < c1; ++c) {
                        double* colc = m.dst + static_cast<std::ptrdiff_t>(c) * n;
                        for (int j = j0 > c ? j0 : c + 1; j < j1; ++j)
                            colc[j] = F()(m.src[c + static_cast<std::ptrdiff_t>(j) * n]);
                    }
                }
            }
        },
        &m);
}

// What mirrorLower writes: the entry itself, or the entry negated (only the sign bit flips).
namespace {
struct Same {
    double operator()(double v) const { return v; }
};
struct Negated {
    double operator()(double v) const { return -v; }
};
}  // namespace

// The threads of a pass over a block of order n within the context: a mirror reads and
// writes half the block, the move into pivot order reads and writes the upper triangle.
static int blockThreads(int n, const callContext& c)
{
    const int t = memoryThreads(4 * static_cast<int64_t>(n) * n);
    return t < c.threads ? t : c.threads;
}

// Strict lower triangle from the strict upper one: A(j,c) = A(c,j), c < j.
void triu2sym(double* a, int n) { mirrorLower<Same>(a, a, n, 1); }
void triu2sym(double* a, int n, const callContext& c) { mirrorLower<Same>(a, a, n, blockThreads(n, c)); }

// Hermitian completion from the lower triangles; the imaginary diagonal becomes +0 and the
// upper imaginary triangle the negated lower one (the negation only flips the sign bit).
void tril2herm(double* re, double* im, int n)
{
    tril2sym(re, n);
    for (int c = 0; c < n; ++c) {
        const double* colc = im + static_cast<std::ptrdiff_t>(c) * n;
        im[c + static_cast<std::ptrdiff_t>(c) * n] = +0.0;
        for (int j = c + 1; j < n; ++j) im[c + static_cast<std::ptrdiff_t>(j) * n] = -colc[j];
    }
}

// Hermitian completion from the upper triangles; the imaginary diagonal becomes +0 and the
// lower imaginary triangle the negated upper one.
static void triu2hermOn(double* re, double* im, int n, int threads)
{
    mirrorLower<Same>(re, re, n, threads);
    for (int c = 0; c < n; ++c) im[c + static_cast<std::ptrdiff_t>(c) * n] = +0.0;
    mirrorLower<Negated>(im, im, n, threads);
}
void triu2herm(double* re, double* im, int n) { triu2hermOn(re, im, n, 1); }
void triu2herm(double* re, double* im, int n, const callContext& c)
{
    triu2hermOn(re, im, n, blockThreads(n, c));
}

// Column k of dst, rows 0..k, from column perm[k] of src: one copy of k+1 doubles per column,
// the columns of large blocks shared out among `threads` threads.
static void upermOn(double* dst, const double* src, const int* perm, int n, int threads)
{
    struct Move {
        double* dst;
        const double* src;
        const int* perm;
        int n;
    } m{dst, src, perm, n};
    simdShareUnits(
        n, 64, threads,
        [](void* arg, int64_t k0, int64_t k1) {
            const Move& m = *static_cast<Move*>(arg);
            for (int64_t k = k0; k < k1; ++k)
                std::memcpy(m.dst + k * m.n, m.src + static_cast<std::ptrdiff_t>(m.perm[k]) * m.n,
                            sizeof(double) * static_cast<std::size_t>(k + 1));
        },
        &m);
}

void uperm(double* dst, const double* src, const int* perm, int n) { upermOn(dst, src, perm, n, 1); }
void uperm(double* dst, const double* src, const int* perm, int n, const callContext& c)
{
    upermOn(dst, src, perm, n, blockThreads(n, c));
}

// Column k of u, rows 0..k, from column perm[k] of u, in place: each cycle of perm is followed
// once per band of BAND rows, its leader's rows held aside in hold while the cycle moves every
// other column one step, and the bands are shared out among `threads` threads (a band writes
// only its own rows, and each cycle writes every column it reads after reading it).  The
// leaders, the first index of each cycle, are found first: the cycle's other entries of perm
// are marked by flipping their bits (~q), which are flipped back at the end.
constexpr int BAND = 64;
static void upermInPlaceOn(double* u, int* perm, int n, double* hold, int threads)
{
    for (int j = 0; j < n; ++j)
        if (perm[j] >= 0)
            for (int m = perm[j]; m != j; m = ~perm[m]) perm[m] = ~perm[m];
    struct Move {
        double* u;
        const int* perm;
        double* hold;
        int n;
    } m{u, perm, hold, n};
    simdShareUnits(
        (n + BAND - 1) / BAND, 1, threads,
        [](void* arg, int64_t b0, int64_t b1) {
            const Move& m = *static_cast<Move*>(arg);
            const std::ptrdiff_t n = m.n;
            const int r0 = static_cast<int>(b0) * BAND;
            const int r1 = b1 * BAND < n ? static_cast<int>(b1) * BAND : m.n;
            double* held = m.hold + r0;
            // Rows r0..min(k, r1 - 1) of column k from `from`: none when k < r0.
            auto move = [&](int k, const double* from) {
                const int rows = (k + 1 < r1 ? k + 1 : r1) - r0;
                if (rows > 0) std::memcpy(m.u + k * n + r0, from, sizeof(double) * static_cast<size_t>(rows));
            };
            for (int lead = 0; lead < n; ++lead) {
                if (m.perm[lead] < 0 || m.perm[lead] == lead) continue;
                std::memcpy(held, m.u + lead * n + r0, sizeof(double) * static_cast<size_t>(r1 - r0));
                int k = lead;
                for (int q = m.perm[k]; q != lead; k = q, q = ~m.perm[q]) move(k, m.u + q * n + r0);
                move(k, held);
            }
        },
        &m);
    for (int j = 0; j < n; ++j)
        if (perm[j] < 0) perm[j] = ~perm[j];
}

void upermInPlace(double* u, int* perm, int n, double* hold) { upermInPlaceOn(u, perm, n, hold, 1); }
void upermInPlace(double* u, int* perm, int n, double* hold, const callContext& c)
{
    upermInPlaceOn(u, perm, n, hold, blockThreads(n, c));
}

void blockcopy(double* dst, const double* src, int64_t count, const callContext& c)
{
    simdCopy(dst, src, count, c.threads);
}
