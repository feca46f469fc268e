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

// Strict lower triangle from the strict upper one: A(j,c) = A(c,j), c < j.
void triu2sym(double* a, int n)
{
    for (int c = 0; c < n - 1; ++c) {
        double* colc = a + static_cast<std::ptrdiff_t>(c) * n;
        for (int j = c + 1; j < n; ++j) colc[j] = a[c + static_cast<std::ptrdiff_t>(j) * n];
    }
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
    for (int c = 0; c < n; ++c) {
        double* colc = im + static_cast<std::ptrdiff_t>(c) * n;
        colc[c] = +0.0;
        for (int j = c + 1; j < n; ++j) colc[j] = -im[c + static_cast<std::ptrdiff_t>(j) * n];
    }
}

// Column k of dst, rows 0..k, from column perm[k] of src: one copy of k+1 doubles per column.
void uperm(double* dst, const double* src, const int* perm, int n)
{
    for (int k = 0; k < n; ++k)
        std::memcpy(dst + static_cast<std::ptrdiff_t>(k) * n,
                    src + static_cast<std::ptrdiff_t>(perm[k]) * n,
                    sizeof(double) * static_cast<std::size_t>(k + 1));
}
