// Numerical stress for conechol's PSD factorization, through the embedded host: matrix types
// in the manner of the standard dense test suites (well conditioned, ill conditioned, scaled to
// the edges of the exponent range, a zeroed row and column, semidefinite of lower rank), real
// and complex, over a range of orders and in both modes.  Every call must match the reference
// kernels assembled as the gateway assembles them, bit for bit; where the factorization
// succeeds, the residual ratio ||U^H U - P^T A P||_1 / (n ||A||_1 eps) must stay below 30.
#include "support/mexcall.h"
#include "reference/chol_ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Vec = std::vector<double>;
using cd = std::complex<double>;
using t::Array;

const double EPS = std::numeric_limits<double>::epsilon();

enum Type { WELL, COND_SQRT, COND_FULL, TINY, HUGE_, ZERO_FIRST, ZERO_MID, ZERO_LAST,
            RANK30, RANK50, RANK90, NTYPES };
const char* const TYPE_NAMES[NTYPES] = {
    "well conditioned", "cond ~ sqrt(0.1/eps)", "cond ~ 0.1/eps", "scaled near underflow",
    "scaled near overflow", "zero row/col first", "zero row/col middle", "zero row/col last",
    "PSD rank 30%", "PSD rank 50%", "PSD rank 90%"};

// A Hermitian (real symmetric when !complex) matrix of order n, column-major, of the given type.
std::vector<cd> makeMatrix(Type type, int n, bool complex, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    auto rnd = [&] { return complex ? cd(u(rng), u(rng)) : cd(u(rng), 0.0); };
    const size_t nn = static_cast<size_t>(n) * n;
    std::vector<cd> a(nn, 0.0);
    if (type >= RANK30) {
        const double frac = type == RANK30 ? 0.3 : type == RANK50 ? 0.5 : 0.9;
        const int r = static_cast<int>(std::lround(frac * n));
        std::vector<cd> g(static_cast<size_t>(r) * n);  // r-by-n
        for (cd& v : g) v = rnd();
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                cd s = 0.0;
                for (int l = 0; l < r; ++l) s += std::conj(g[l + i * r]) * g[l + j * r];
                a[i + j * n] = s;
            }
    } else {
        // Q D Q^H with Q a product of three random reflections and D set by the condition.
        const double cond = type == COND_SQRT ? std::sqrt(0.1 / EPS)
                          : type == COND_FULL ? 0.1 / EPS : 0.0;
        for (int i = 0; i < n; ++i)
            a[i + i * static_cast<size_t>(n)] =
                cond == 0.0 ? 1.0 + 0.5 * (u(rng) + 1.0)
                            : std::pow(cond, -static_cast<double>(i) / std::max(n - 1, 1));
        for (int h = 0; h < 3 && n > 1; ++h) {
            std::vector<cd> v(n), mv(n, 0.0), vm(n, 0.0);
            double vv = 0.0;
            for (cd& x : v) x = rnd(), vv += std::norm(x);
            // a = (I - 2vv^H/vv) a (I - 2vv^H/vv)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) mv[i] += a[i + j * n] * v[j];
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) a[i + j * n] -= 2.0 / vv * mv[i] * std::conj(v[j]);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) vm[j] += std::conj(v[i]) * a[i + j * n];
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) a[i + j * n] -= 2.0 / vv * v[i] * vm[j];
        }
        if (type == TINY || type == HUGE_) {
            // The scale of the standard suites: about safe-minimum/eps and its reciprocal.
            const double scale = std::ldexp(1.0, type == TINY ? -972 : 972);
            for (cd& x : a) x *= scale;
        }
        if (type >= ZERO_FIRST && n > 0) {
            const int p = type == ZERO_FIRST ? 0 : type == ZERO_LAST ? n - 1 : n / 2;
            for (int k = 0; k < n; ++k) a[p + k * n] = a[k + p * n] = 0.0;
        }
    }
    // Exactly Hermitian: the upper triangle mirrored, a real diagonal.
    for (int j = 0; j < n; ++j) {
        a[j + j * n] = a[j + j * n].real();
        for (int i = j + 1; i < n; ++i) a[i + j * n] = std::conj(a[j + i * n]);
    }
    return a;
}

// x for one PSD block: n*n real parts, then for a complex block n*n imaginary parts.
Vec layout(const std::vector<cd>& a, bool complex)
{
    Vec x;
    for (const cd& v : a) x.push_back(v.real());
    if (complex)
        for (const cd& v : a) x.push_back(v.imag());
    return x;
}

struct Outputs {
    Vec factors, perm;
    double flag = -1;
};

// What the gateway gives for a single block: the reference kernels, uperm and the mirroring
// written out as loops, into zero-filled outputs; a failing block leaves what the failure
// rules say.
Outputs expected(const Vec& x, int n, bool complex, bool pivot)
{
    const size_t nn = static_cast<size_t>(n) * n;
    Outputs o;
    o.factors.assign(complex ? 2 * nn : nn, 0.0);
    o.perm.assign(static_cast<size_t>(n), 1.0);
    double* re = o.factors.data();
    double* im = complex ? re + nn : nullptr;
    Vec ur(nn, 0.0), ui(nn, 0.0), d(static_cast<size_t>(n), 0.0);
    std::vector<int> perm(static_cast<size_t>(n), 0);
    int rc;
    if (pivot) {
        rc = complex ? ref::prpicholpivot(ur.data(), ui.data(), perm.data(), x.data(),
                                          x.data() + nn, n, d.data())
                     : ref::cholpivot(ur.data(), perm.data(), x.data(), n, d.data());
        for (int k = 0; k < n; ++k) o.perm[k] = perm[k] + 1.0;
    } else {
        std::copy(x.begin(), x.end(), o.factors.begin());
        rc = complex ? ref::prpicholnopiv(re, im, n) : ref::cholnopiv(re, n);
    }
    o.flag = rc ? 0.0 : 1.0;
    if (rc) return o;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int r = std::min(i, j), c = std::max(i, j);
            const size_t src = pivot ? r + static_cast<size_t>(perm[c]) * n : r + static_cast<size_t>(c) * n;
            re[i + j * n] = pivot ? ur[src] : re[src];
            if (complex) {
                const double vi = pivot ? ui[src] : im[src];
                im[i + j * n] = i == j ? +0.0 : i < j ? vi : -vi;
            }
        }
    return o;
}

Outputs run(const Vec& x, int n, bool complex, int nlhs)
{
    Array xa = t::col(x);
    std::vector<std::pair<std::string, Array>> f;
    f.emplace_back("s", t::scalar(n));
    if (n > 0) f.emplace_back("rsdpN", t::scalar(complex ? 0 : 1));  // K.s = 0: no block
    Array K = t::structOf(std::move(f));
    t::Result r = t::call("conechol", nlhs, {xa.get(), K.get()});
    Outputs o;
    EXPECT_FALSE(r.failed()) << r.id() << ": " << r.r.message;
    if (r.failed()) return o;
    o.factors = t::values(r.out(1));
    o.flag = t::values(r.out(2)).at(0);
    if (nlhs == 4) o.perm = t::values(r.out(3));
    return o;
}

// ||U^H U - B||_1 / (n ||B||_1 eps) in long double, B(i, j) = A(perm(i), perm(j)), U the upper
// triangle of the factors output.
long double residualRatio(const std::vector<cd>& a, const Outputs& o, int n, bool complex,
                          bool pivot)
{
    using cl = std::complex<long double>;
    const size_t nn = static_cast<size_t>(n) * n;
    auto U = [&](int i, int j) {
        return i > j ? cl(0) : cl(o.factors[i + j * n], complex ? o.factors[nn + i + j * n] : 0.0);
    };
    auto p = [&](int i) { return pivot ? static_cast<int>(o.perm[i]) - 1 : i; };
    long double rnorm = 0, anorm = 0;
    for (int j = 0; j < n; ++j) {
        long double rcol = 0, acol = 0;
        for (int i = 0; i < n; ++i) {
            cl s = 0;
            for (int l = 0; l <= std::min(i, j); ++l) s += std::conj(U(l, i)) * U(l, j);
            const cd aij = a[p(i) + static_cast<size_t>(p(j)) * n];
            const cl b(aij.real(), aij.imag());
            rcol += std::abs(s - b);
            acol += std::abs(b);
        }
        rnorm = std::max(rnorm, rcol);
        anorm = std::max(anorm, acol);
    }
    return anorm == 0 ? 0 : rnorm / (n * anorm * static_cast<long double>(EPS));
}

}  // namespace

TEST(ConecholStress, MatrixTypesOrdersAndModes)
{
    const int orders[] = {0, 1, 2, 3, 5, 10, 50, 200};
    std::map<int, long double> worst;
    std::map<int, int> succeeded, calls;
    std::mt19937_64 rng(20240611);
    for (int type = 0; type < NTYPES; ++type)
        for (int n : orders)
            for (bool complex : {false, true}) {
                const std::vector<cd> a = makeMatrix(static_cast<Type>(type), n, complex, rng);
                const Vec x = layout(a, complex);
                for (int nlhs : {3, 4}) {
                    const bool pivot = nlhs == 4;
                    SCOPED_TRACE(std::string(TYPE_NAMES[type]) + ", order " + std::to_string(n) +
                                 (complex ? ", complex" : ", real") +
                                 (pivot ? ", pivoting" : ", no pivoting"));
                    const Outputs got = run(x, n, complex, nlhs);
                    const Outputs want = expected(x, n, complex, pivot);
                    if (n > 0) ++calls[type];
                    ASSERT_EQ(got.flag, want.flag);
                    EXPECT_TRUE(t::sameBits(got.factors, want.factors));
                    if (pivot) {
                        EXPECT_TRUE(t::sameBits(got.perm, want.perm));
                    }

                    if (type >= ZERO_FIRST && type <= ZERO_LAST && n > 0) {
                        // The zero pivot fails; a zero column is never chosen while a positive
                        // pivot is left, so pivoting fails at the last step with it.
                        const int p = type == ZERO_FIRST ? 0 : type == ZERO_LAST ? n - 1 : n / 2;
                        EXPECT_EQ(got.flag, 0.0);
                        const size_t nn = static_cast<size_t>(n) * n;
                        if (pivot) {
                            EXPECT_EQ(got.perm[n - 1], p + 1.0);
                            EXPECT_TRUE(std::all_of(got.factors.begin(), got.factors.end(),
                                                    [](double v) { return v == 0.0; }));
                        } else {
                            // Columns after p, and column p from row p down, keep the input;
                            // rows above p of column p hold U(., p) = 0; the lower triangle
                            // of the columns before p stays the input too.
                            for (size_t part = 0; part < (complex ? 2u : 1u); ++part) {
                                const double* g = got.factors.data() + part * nn;
                                const double* in = x.data() + part * nn;
                                for (int j = 0; j < n; ++j)
                                    for (int i = 0; i < n; ++i) {
                                        const size_t k = i + static_cast<size_t>(j) * n;
                                        if (j > p || (j == p && i >= p) || (j < p && i > j)) {
                                            ASSERT_EQ(t::bitsOf(g[k]), t::bitsOf(in[k])) << i << "," << j;
                                        }
                                        if (j == p && i < p) {
                                            ASSERT_EQ(g[k], 0.0);
                                        }
                                    }
                            }
                        }
                    }
                    if (got.flag == 1.0 && n > 0) {
                        ++succeeded[type];
                        const long double ratio = residualRatio(a, got, n, complex, pivot);
                        EXPECT_LT(ratio, 30.0L);
                        worst[type] = std::max(worst[type], ratio);
                    }
                }
            }
    std::printf("%-24s %9s %14s\n", "matrix type", "succeeded", "worst ratio");
    for (int type = 0; type < NTYPES; ++type)
        std::printf("%-24s %4d of %2d %14.3Lf\n", TYPE_NAMES[type], succeeded[type], calls[type],
                    worst[type]);
}
