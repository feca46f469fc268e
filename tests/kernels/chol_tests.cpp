// Dense Cholesky kernels and the Lorentz determinant: worked values, pivot rules, failure
// states, bit-identity against the plain loops of the reference, and a residual check.
#include "zelaux.h"
#include "cholpivot.h"
#include "reference/chol_ref.h"
#include "support/bits.h"
#include "support/matrices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace {

using Vec = std::vector<double>;
using IVec = std::vector<int>;
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double SENTINEL = -12345.5;

using t::bitsOf;
using t::sameBits;

size_t at(int i, int j, int n) { return static_cast<size_t>(i) + static_cast<size_t>(j) * n; }

// Relative residual ||F^H F - B||_F / (n ||B||_F eps), in long double, where F(l, j) is the
// factor entry (l, j) with l <= j and B(i, j) = A(perm[i], perm[j]).
template <typename FRe, typename FIm>
long double residual(FRe fre, FIm fim, const Vec& are, const Vec& aim, const IVec& perm, int n)
{
    long double err = 0, nrm = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            long double sr = 0, si = 0;
            for (int l = 0; l <= std::min(i, j); ++l) {
                long double ar = fre(l, i), ai = fim(l, i), br = fre(l, j), bi = fim(l, j);
                sr += ar * br + ai * bi;  // conj(a) * b
                si += ar * bi - ai * br;
            }
            const long double wr = are[at(perm[i], perm[j], n)], wi = aim[at(perm[i], perm[j], n)];
            err += (sr - wr) * (sr - wr) + (si - wi) * (si - wi);
            nrm += wr * wr + wi * wi;
        }
    return std::sqrt(err) /
           (n * std::sqrt(nrm) * static_cast<long double>(std::numeric_limits<double>::epsilon()));
}

IVec identity(int n)
{
    IVec p(n);
    for (int i = 0; i < n; ++i) p[i] = i;
    return p;
}

}  // namespace

TEST(Qdet, WorkedBlocks)
{
    struct Case {
        Vec x;
        double want;
    } cases[] = {
        {{3, 1}, 4.0},       {{1, 3}, -4.0},  {{5, 3, 4}, 0.0},
        {{3}, 4.5},          {{-3}, 4.5},     {{2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qdet(c.x.data(), static_cast<int>(c.x.size())), c.want) << c.x[0];
    // Evaluated as ((r + x0) * (x0 - r)) * 0.5, not (x0^2 - r^2) / 2.
    const double x[2] = {1.0 + 0x1p-30, 1.0};
    EXPECT_EQ(bitsOf(qdet(x, 2)), bitsOf(((1.0 + x[0]) * (x[0] - 1.0)) * 0.5));
}

// Every kernel on a 1x1 block: sqrt(a) for a > 0, failure for a <= 0, a NaN passes.
TEST(Chol, OneByOneBlockInEveryKernel)
{
    struct Case {
        double a;
        int rc;
        double root;
    } cases[] = {{4.0, 0, 2.0}, {2.0, 0, std::sqrt(2.0)}, {0.0, 1, 0}, {-0.0, 1, 0},
                 {-1.0, 1, 0},  {NaN, 0, NaN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        Vec a = {c.a}, im = {SENTINEL}, u = {SENTINEL}, ui = {SENTINEL}, d = {SENTINEL};
        int perm = -1;
        EXPECT_EQ(cholnopiv(a.data(), 1), c.rc);
        EXPECT_TRUE(sameBits(a, {c.rc ? c.a : c.root}));
        a = {c.a};
        EXPECT_EQ(prpicholnopiv(a.data(), im.data(), 1), c.rc);
        EXPECT_TRUE(sameBits(a, {c.rc ? c.a : c.root}));
        EXPECT_TRUE(sameBits(im, {SENTINEL}));  // imaginary diagonal never touched
        a = {c.a};
        EXPECT_EQ(cholpivot(u.data(), &perm, a.data(), 1, d.data()), c.rc);
        EXPECT_TRUE(sameBits(u, {c.rc ? SENTINEL : c.root}));
        EXPECT_EQ(perm, 0);
        perm = -1;
        u = {SENTINEL};
        EXPECT_EQ(prpicholpivot(u.data(), ui.data(), &perm, a.data(), im.data(), 1, d.data()),
                  c.rc);
        EXPECT_TRUE(sameBits(u, {c.rc ? SENTINEL : c.root}));
        EXPECT_TRUE(sameBits(ui, {SENTINEL}));  // the diagonal goes to the real factor only
        EXPECT_EQ(perm, 0);
    }
}

TEST(Chol, DegenerateOrderTouchesNothing)
{
    for (int n : {0, -2}) {
        Vec a = {SENTINEL}, b = {SENTINEL}, d = {SENTINEL};
        int perm = -1;
        EXPECT_EQ(cholnopiv(a.data(), n), 0);
        EXPECT_EQ(prpicholnopiv(a.data(), b.data(), n), 0);
        EXPECT_EQ(cholpivot(a.data(), &perm, b.data(), n, d.data()), 0);
        EXPECT_EQ(prpicholpivot(a.data(), b.data(), &perm, a.data(), b.data(), n, d.data()), 0);
        EXPECT_TRUE(sameBits(a, {SENTINEL}));
        EXPECT_TRUE(sameBits(b, {SENTINEL}));
        EXPECT_TRUE(sameBits(d, {SENTINEL}));
        EXPECT_EQ(perm, -1);
    }
}

TEST(Chol, TwoByTwoWithoutPivoting)
{
    // The strict lower entry (99) is neither read nor written.
    Vec a = {4, 99, 2, 5};
    EXPECT_EQ(cholnopiv(a.data(), 2), 0);
    EXPECT_TRUE(sameBits(a, {2, 99, 1, 2}));
    // Fails at k = 1 with delta = 1 - 4 = -3: U(0,0) = 1, U(0,1) = 2, (1,1) keeps the input.
    Vec b = {1, 99, 2, 1};
    EXPECT_EQ(cholnopiv(b.data(), 2), 1);
    EXPECT_TRUE(sameBits(b, {1, 99, 2, 1}));
    // Same with visible changes: [[4, 6], [6, 5]] leaves U(0,0) = 2, U(0,1) = 3 and (1,1) = 5.
    Vec c = {4, 99, 6, 5};
    EXPECT_EQ(cholnopiv(c.data(), 2), 1);
    EXPECT_TRUE(sameBits(c, {2, 99, 3, 5}));
    // A semidefinite singular block fails: the zero pivot is not positive.
    Vec s = {1, 1, 1, 1};
    EXPECT_EQ(cholnopiv(s.data(), 2), 1);
    Vec sp(4, SENTINEL), d(2);
    IVec perm(2);
    EXPECT_EQ(cholpivot(sp.data(), perm.data(), Vec{1, 1, 1, 1}.data(), 2, d.data()), 1);
}

TEST(Chol, PivotingDiagonalAndIdentity)
{
    // diag(1, 4): the 4 is chosen first; R(0,0) = 2 at index 2, R(0,1) = 0 at index 0,
    // R(1,1) = 1 at index 1; index 3 is below the diagonal of column perm[0] and not written.
    Vec a = {1, 0, 0, 4}, u(4, SENTINEL), d(2);
    IVec perm(2, -1);
    EXPECT_EQ(cholpivot(u.data(), perm.data(), a.data(), 2, d.data()), 0);
    EXPECT_EQ(perm, (IVec{1, 0}));
    EXPECT_TRUE(sameBits(u, {0, 1, 2, SENTINEL}));
    // The identity keeps the identity permutation: ties go to the lowest position.
    const int n = 4;
    Vec e(n * n, 0.0);
    for (int i = 0; i < n; ++i) e[at(i, i, n)] = 1.0;
    Vec ue(n * n, SENTINEL), de(n), zi(n * n, 0.0), uei(n * n, SENTINEL);
    IVec pe(n, -1);
    EXPECT_EQ(cholpivot(ue.data(), pe.data(), e.data(), n, de.data()), 0);
    EXPECT_EQ(pe, identity(n));
    EXPECT_EQ(prpicholpivot(ue.data(), uei.data(), pe.data(), e.data(), zi.data(), n, de.data()), 0);
    EXPECT_EQ(pe, identity(n));
}

// The pivot choice is strict: equal largest values keep the lowest position, a NaN is never
// chosen over a number, and a NaN at the current position stays chosen and spreads.
TEST(Chol, PivotChoiceWithTiesAndNaN)
{
    const int n = 4;
    Vec a(n * n, 0.0);
    const double diag[n] = {1, NaN, 3, 3};
    for (int i = 0; i < n; ++i) a[at(i, i, n)] = diag[i];
    Vec u(n * n, SENTINEL), d(n);
    IVec perm(n);
    EXPECT_EQ(cholpivot(u.data(), perm.data(), a.data(), n, d.data()), 0);
    // Step 0 passes over the NaN at position 1 and takes the first 3 (position 2); step 1 keeps
    // the NaN now at its own position, and from there on every work value is NaN.
    EXPECT_EQ(perm, (IVec{2, 1, 0, 3}));
    EXPECT_EQ(u[at(0, 2, n)], std::sqrt(3.0));
    EXPECT_TRUE(std::isnan(u[at(1, 1, n)]));  // R(1,1) = sqrt(NaN)
    EXPECT_TRUE(std::isnan(u[at(1, 0, n)]));  // R(1,2) divides by the NaN pivot
    EXPECT_TRUE(std::isnan(u[at(2, 0, n)]));

    // Without pivoting a NaN on the diagonal passes and spreads to the later columns.
    Vec b = {NaN, 0, 1, 4};
    EXPECT_EQ(cholnopiv(b.data(), 2), 0);
    EXPECT_TRUE(std::isnan(b[0]) && std::isnan(b[2]) && std::isnan(b[3]));
}

// A Hermitian block whose imaginary part is all zero gives exactly the real factor, with
// zeros above the diagonal of the imaginary factor.
TEST(Chol, HermitianWithZeroImaginaryPartMatchesRealKernel)
{
    std::mt19937_64 rng(7);
    for (int n : {1, 2, 5, 13}) {
        SCOPED_TRACE(n);
        Vec re, im;
        t::definite(re, im, n, false, rng);
        Vec a = re, b = re, bi = im;
        ASSERT_EQ(cholnopiv(a.data(), n), 0);
        ASSERT_EQ(prpicholnopiv(b.data(), bi.data(), n), 0);
        EXPECT_TRUE(sameBits(b, a));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < j; ++i) EXPECT_EQ(bitsOf(bi[at(i, j, n)]), 0u);

        Vec u(n * n, SENTINEL), v(n * n, SENTINEL), vi(n * n, SENTINEL), d(n);
        IVec p(n), q(n);
        ASSERT_EQ(cholpivot(u.data(), p.data(), re.data(), n, d.data()), 0);
        ASSERT_EQ(prpicholpivot(v.data(), vi.data(), q.data(), re.data(), im.data(), n, d.data()), 0);
        EXPECT_EQ(p, q);
        EXPECT_TRUE(sameBits(v, u));
        for (int j = 0; j < n; ++j)
            for (int l = 0; l < j; ++l) EXPECT_EQ(bitsOf(vi[at(l, q[j], n)]), 0u);
    }
}

// Randomised blocks of many orders, real and complex, factored in full and failing at a chosen
// step: every kernel matches the reference loops bit for bit, in results, factor, permutation
// and work diagonal, including the entries a kernel must leave alone.
TEST(Chol, BitIdenticalToReferenceAndSmallResidual)
{
    std::mt19937_64 rng(20240611);
    std::vector<int> orders;
    for (int n = 0; n <= 40; ++n) orders.push_back(n);
    for (int n : {64, 100, 129}) orders.push_back(n);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    long double worst = 0;

    for (int n : orders)
        for (int complex = 0; complex < 2; ++complex)
            for (int failing = 0; failing < (n > 0 ? 2 : 1); ++failing) {
                const int f = failing ? static_cast<int>(rng() % n) : -1;
                SCOPED_TRACE(::testing::Message() << "n=" << n << " complex=" << complex
                                                  << " fail step=" << f);
                Vec re, im;
                t::definite(re, im, n, complex, rng);
                const size_t nn = static_cast<size_t>(n) * n;

                // Without pivoting: A(f,f) = -1 fails at step f; garbage below the diagonal.
                Vec a = re, ai = im;
                if (f >= 0) a[at(f, f, n)] = -1.0;
                for (int j = 0; j < n; ++j)
                    for (int i = j + 1; i < n; ++i) a[at(i, j, n)] = ai[at(i, j, n)] = SENTINEL - i;
                ai.resize(nn);
                for (int i = 0; i < n; ++i) ai[at(i, i, n)] = SENTINEL;
                Vec k1 = a, k2 = a, i1 = ai, i2 = ai;
                int rc = complex ? prpicholnopiv(k1.data(), i1.data(), n) : cholnopiv(k1.data(), n);
                int rr = complex ? ref::prpicholnopiv(k2.data(), i2.data(), n)
                                 : ref::cholnopiv(k2.data(), n);
                EXPECT_EQ(rc, failing);
                EXPECT_EQ(rr, rc);
                EXPECT_TRUE(sameBits(k1, k2));
                EXPECT_TRUE(sameBits(i1, i2));
                if (f >= 0) {
                    // Entry (f,f) and every column after f keep the input.
                    EXPECT_EQ(k1[at(f, f, n)], -1.0);
                    EXPECT_TRUE(sameBits(Vec(k1.begin() + (f + 1) * n, k1.end()),
                                         Vec(a.begin() + (f + 1) * n, a.end())));
                    EXPECT_TRUE(sameBits(Vec(i1.begin() + (f + 1) * n, i1.end()),
                                         Vec(ai.begin() + (f + 1) * n, ai.end())));
                } else if (n > 0) {
                    long double res = residual(
                        [&](int l, int j) { return l <= j ? k1[at(l, j, n)] : 0.0; },
                        [&](int l, int j) { return complex && l < j ? i1[at(l, j, n)] : 0.0; },
                        re, im, identity(n), n);
                    EXPECT_LT(res, 4.0L);
                    worst = std::max(worst, res);
                }

                // With pivoting: the positions outside a random set S of f get a negative
                // diagonal, so the f pivots of S come first and step f fails.
                Vec b = re, bi = im;
                std::set<int> S;
                if (f >= 0) {
                    IVec idx = identity(n);
                    std::shuffle(idx.begin(), idx.end(), rng);
                    S.insert(idx.begin(), idx.begin() + f);
                    for (int i = 0; i < n; ++i)
                        if (!S.count(i)) b[at(i, i, n)] = -1.0 - u01(rng);
                }
                if (complex)
                    for (int i = 0; i < n; ++i) bi[at(i, i, n)] = SENTINEL;  // never read
                const Vec b0 = b, bi0 = bi;
                Vec u1(nn, SENTINEL), u2(nn, SENTINEL), v1(nn, SENTINEL), v2(nn, SENTINEL);
                Vec d1(n + 1, SENTINEL), d2(n + 1, SENTINEL);
                IVec p1(n + 1, -9), p2(n + 1, -9);
                rc = complex ? prpicholpivot(u1.data(), v1.data(), p1.data(), b.data(), bi.data(),
                                             n, d1.data())
                             : cholpivot(u1.data(), p1.data(), b.data(), n, d1.data());
                rr = complex ? ref::prpicholpivot(u2.data(), v2.data(), p2.data(), b.data(),
                                                  bi.data(), n, d2.data())
                             : ref::cholpivot(u2.data(), p2.data(), b.data(), n, d2.data());
                EXPECT_EQ(rc, failing);
                EXPECT_EQ(rr, rc);
                EXPECT_TRUE(sameBits(u1, u2));
                EXPECT_TRUE(sameBits(v1, v2));
                EXPECT_TRUE(sameBits(d1, d2));
                EXPECT_EQ(p1, p2);
                EXPECT_TRUE(sameBits(b, b0));
                EXPECT_TRUE(sameBits(bi, bi0));
                EXPECT_EQ(p1[n], -9);  // nothing past n
                if (n > 0) {
                    IVec sorted(p1.begin(), p1.begin() + n);
                    std::sort(sorted.begin(), sorted.end());
                    EXPECT_EQ(sorted, identity(n));
                }
                if (f >= 0) {
                    for (int k = 0; k < f; ++k) EXPECT_TRUE(S.count(p1[k])) << "step " << k;
                    EXPECT_FALSE(S.count(p1[f]));
                } else if (n > 0) {
                    // Below row j, column perm[j] of the factor is never written.
                    for (int j = 0; j < n; ++j)
                        for (int l = j + 1; l < n; ++l)
                            EXPECT_EQ(u1[at(l, p1[j], n)], SENTINEL);
                    IVec perm(p1.begin(), p1.begin() + n);
                    long double res = residual(
                        [&](int l, int j) { return u1[at(l, perm[j], n)]; },
                        [&](int l, int j) { return complex && l < j ? v1[at(l, perm[j], n)] : 0.0; },
                        re, im, perm, n);
                    EXPECT_LT(res, 4.0L);
                    worst = std::max(worst, res);
                }
            }
    RecordProperty("worst_residual", std::to_string(static_cast<double>(worst)));
}

// The check that lets the pivoted kernels read A(p,q) down column p: one entry of the lower
// triangle a rounding step off (or a zero of the other sign) makes the block asymmetric,
// wherever it sits against the 32-column tiles of the check; the antisymmetric check ignores
// the diagonal.
TEST(Chol, MirrorCheckFindsEveryLowerEntry)
{
    const int n = 70;
    std::vector<double> sym(static_cast<size_t>(n) * n), anti(sym.size());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double v = 1.0 + std::min(i, j) + 0.001 * std::max(i, j);
            sym[i + j * n] = v;
            anti[i + j * n] = i == j ? 5.0 + i : i < j ? v : -v;
        }
    sym[0] = anti[0] = 0.0;  // +0 mirrored onto +0
    sym[1] = anti[1] = -0.0;  // and -0 onto -0 (anti: -0 above is +0 below)
    sym[n] = -0.0;
    anti[n] = 0.0;
    // On one thread and on three, which share the strips of 32 columns.
    for (const int threads : {1, 3}) {
        ASSERT_TRUE(bitSymmetric(sym.data(), n, threads));
        ASSERT_TRUE(bitAntisymmetric(anti.data(), n, threads));
    }
    anti[5 + 5 * n] = -1.0;
    EXPECT_TRUE(bitAntisymmetric(anti.data(), n));
    const int at[][2] = {{1, 0}, {31, 30}, {32, 31}, {33, 0}, {40, 39}, {64, 1}, {69, 32}, {69, 68}};
    for (const auto& e : at) {
        const size_t k = e[0] + static_cast<size_t>(e[1]) * n;
        for (std::vector<double>* a : {&sym, &anti}) {
            const double keep = (*a)[k];
            (*a)[k] = keep == 0.0 ? -keep : std::nextafter(keep, 100.0);
            for (const int threads : {1, 3})
                EXPECT_FALSE(a == &sym ? bitSymmetric(sym.data(), n, threads)
                                       : bitAntisymmetric(anti.data(), n, threads))
                    << (a == &sym ? "symmetric" : "antisymmetric") << ", (" << e[0] << ", " << e[1]
                    << "), " << threads << " threads";
            (*a)[k] = keep;
        }
    }
}
