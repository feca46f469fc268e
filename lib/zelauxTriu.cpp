// Completion of a triangle into a full symmetric or Hermitian block, and the move of a
// scattered upper factor into pivot order.
#include "nocontract.h"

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

// The strict lower triangle from the strict upper one, dst(j,c) = f(src(c,j)) for c < j, in
// square tiles of TILE columns: a tile's reads then stride through TILE columns that stay in
// the cache, instead of one cache line and one page per entry for large n.  Each entry is
// written once, so the result does not depend on the order.
constexpr int TILE = 32;
template <typename F>
static void mirrorLower(double* dst, const double* src, int n, F f)
{
    for (int c0 = 0; c0 < n; c0 += TILE) {
        const int c1 = c0 + TILE < n ? c0 + TILE : n;
        for (int j0 = c0; j0 < n; j0 += TILE) {
            const int j1 = j0 + TILE < n ? j0 + TILE : n;
            for (int c = c0; c < c1; ++c) {
                double* colc = dst + static_cast<std::ptrdiff_t>(c) * n;
                for (int j = j0 > c ? j0 : c + 1; j < j1; ++j)
                    colc[j] = f(src[c + static_cast<std::ptrdiff_t>(j) * n]);
            }
        }
    }
}

// Strict lower triangle from the strict upper one: A(j,c) = A(c,j), c < j.
void triu2sym(double* a, int n)
{
    mirrorLower(a, a, n, [](double v) { return v; });
}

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
void triu2herm(double* re, double* im, int n)
{
    triu2sym(re, n);
    for (int c = 0; c < n; ++c) im[c + static_cast<std::ptrdiff_t>(c) * n] = +0.0;
    mirrorLower(im, im, n, [](double v) { return -v; });
}

// Column k of dst, rows 0..k, from column perm[k] of src: one copy of k+1 doubles per column.
void uperm(double* dst, const double* src, const int* perm, int n)
{
    for (int k = 0; k < n; ++k)
        std::memcpy(dst + static_cast<std::ptrdiff_t>(k) * n,
                    src + static_cast<std::ptrdiff_t>(perm[k]) * n,
                    sizeof(double) * static_cast<std::size_t>(k + 1));
}
