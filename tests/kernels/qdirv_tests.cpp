// The direction module's per-block routines against plain loops, and against the Jordan-algebra
// meaning of their formulas.
#include "zelaux.h"
#include "reference/qdirv_ref.h"
#include "support/bits.h"
#include "support/matrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
const double Guard = -12345.5;  // written past the end of every output to catch overruns

using t::bitsOf;
using t::sameBits;
using t::uniform;

TEST(Isscalardiv, DividesEachEntryOnceForEveryTail)
{
    // x/3 differs from x*(1/3) for each of these values, so a reciprocal product shows.
    const double x0[] = {5, 7, 10, 14, 17, 20, 23, 25, 28, 31};
    for (int n = -1; n <= 10; ++n) {
        double x[12];
        x[0] = x[11] = Guard;
        std::memcpy(x + 1, x0, sizeof x0);
        isscalardiv(x + 1, n, 3.0);
        for (int j = 0; j < 10; ++j)
            EXPECT_EQ(bitsOf(x[j + 1]), bitsOf(j < n ? x0[j] / 3.0 : x0[j]))
                << "n = " << n << ", j = " << j;
        EXPECT_EQ(x[0], Guard);
        EXPECT_EQ(x[11], Guard);
    }
}

// One block's inputs with the derived scalars the gateway hands to the routines.
struct Block {
    std::vector<double> p, q, r;
    double lambda[2];
    double sigma, b, e, f;
};

Block randomBlock(std::mt19937_64& gen, int n)
{
    Block k;
    k.p = uniform(gen, n, -2, 2);
    k.q = uniform(gen, n, -2, 2);
    k.r = uniform(gen, n, -2, 2);
    std::vector<double> s = uniform(gen, 4, 0.25, 3);
    k.lambda[0] = s[0];
    k.lambda[1] = s[0] + s[1];
    k.sigma = s[2];
    k.b = s[3];
    k.e = k.sigma * k.b;
    k.f = k.sigma * SQRT2 + k.r[0];
    return k;
}

TEST(Myqlmul, MatchesPlainLoopsForEverySize)
{
    std::mt19937_64 gen(11);
    for (int n = 1; n <= 40; ++n) {
        Block k = randomBlock(gen, n);
        std::vector<double> got(n + 1, Guard), want(n);
        myqlmul(got.data(), k.r.data(), k.q.data(), n, k.sigma, k.f);
        ref::myqlmul(want.data(), k.r.data(), k.q.data(), n, k.sigma, k.f);
        EXPECT_TRUE(sameBits(got.data(), want.data(), n)) << "n = " << n;
        EXPECT_EQ(got[n], Guard) << "n = " << n;
    }
}

TEST(Lordirv, MatchesPlainLoopsForEverySize)
{
    std::mt19937_64 gen(12);
    for (int n = 1; n <= 40; ++n) {
        Block k = randomBlock(gen, n);
        std::vector<double> w(n);
        myqlmul(w.data(), k.r.data(), k.q.data(), n, k.sigma, k.f);
        std::vector<double> got(n, Guard), want(n);
        lordirv(got.data(), k.p.data(), k.q.data(), k.r.data(), k.lambda, n, k.b, w[0], k.e, k.f);
        ref::lordirvBlock(want.data(), k.p.data(), k.q.data(), k.r.data(), k.lambda, n, k.b, w[0],
                          k.e, k.f);
        EXPECT_TRUE(sameBits(got.data(), want.data(), n - 1)) << "n = " << n;
        EXPECT_EQ(got[n - 1], Guard) << "n = " << n;
    }
}

TEST(Lordirv, BlockOfSizeOne)
{
    const double r = 3.0, q = 5.0, p = 2.0, lambda[2] = {1.0, 2.0};
    double w[2] = {Guard, Guard}, v[1] = {Guard};
    myqlmul(w, &r, &q, 1, 0.5, 0.5 * SQRT2 + r);
    EXPECT_EQ(bitsOf(w[0]), bitsOf(15.0 / SQRT2));
    EXPECT_EQ(w[1], Guard);
    lordirv(v, &p, &q, &r, lambda, 1, 1.0, w[0], 0.5, 0.5 * SQRT2 + r);
    EXPECT_EQ(v[0], Guard);
}

TEST(Lordirv, ZeroUnlessLambda1BelowLambda2)
{
    // Pairs with lambda1 >= lambda2 give +0.0 everywhere and read nothing of p, q, r (passed as
    // null).  A NaN in the pair is unordered: the block is computed, and comes out NaN.
    struct Case {
        double l1, l2;
        bool zero;
    } const cases[] = {{1, 1, true},      {2, 1, true},     {0.0, -0.0, true},
                       {Inf, Inf, true},  {-Inf, -Inf, true}, {5, -Inf, true},
                       {NaN, 1, false},   {1, NaN, false},  {NaN, NaN, false}};
    std::mt19937_64 gen(13);
    for (const Case& c : cases) {
        const double lambda[2] = {c.l1, c.l2};
        for (int n : {2, 7, 12}) {
            std::vector<double> v(n, NaN);
            v[n - 1] = Guard;
            if (c.zero) {
                lordirv(v.data(), nullptr, nullptr, nullptr, lambda, n, 1.0, 2.0, 3.0, 4.0);
                for (int j = 0; j < n - 1; ++j)
                    EXPECT_EQ(bitsOf(v[j]), 0u) << c.l1 << " " << c.l2 << " n=" << n;
            } else {
                Block k = randomBlock(gen, n);
                lordirv(v.data(), k.p.data(), k.q.data(), k.r.data(), lambda, n, k.b, 1.0, k.e,
                        k.f);
                for (int j = 0; j < n - 1; ++j)
                    EXPECT_TRUE(std::isnan(v[j])) << c.l1 << " " << c.l2 << " n=" << n;
            }
            EXPECT_EQ(v[n - 1], Guard);
        }
    }
}

// ---- What the formulas mean: Jordan algebra of the Lorentz cone, in long double. ----

using LVec = std::vector<long double>;
const long double R2 = std::sqrt(2.0L);

long double tailNorm(const LVec& x)
{
    long double s = 0;
    for (size_t i = 1; i < x.size(); ++i) s += x[i] * x[i];
    return std::sqrt(s);
}

// x o y = ((x.y)/sqrt2, (x1 y2 + y1 x2)/sqrt2).
LVec jordan(const LVec& x, const LVec& y)
{
    LVec z(x.size());
    long double d = 0;
    for (size_t i = 0; i < x.size(); ++i) d += x[i] * y[i];
    z[0] = d / R2;
    for (size_t i = 1; i < x.size(); ++i) z[i] = (x[0] * y[i] + y[0] * x[i]) / R2;
    return z;
}

// x^t through the spectral decomposition x = l1 c1 + l2 c2, c = (1, -+u)/sqrt2.
LVec power(const LVec& x, long double t)
{
    long double nx = tailNorm(x);
    long double l1 = (x[0] - nx) / R2, l2 = (x[0] + nx) / R2;
    long double a = std::pow(l1, t), b = std::pow(l2, t);
    LVec y(x.size());
    y[0] = (a + b) / R2;
    for (size_t i = 1; i < x.size(); ++i) y[i] = nx > 0 ? (b - a) / R2 * (x[i] / nx) : 0;
    return y;
}

// P(u) q = 2 u o (u o q) - (u o u) o q.
LVec quadRep(const LVec& u, const LVec& q)
{
    LVec a = jordan(u, jordan(u, q)), b = jordan(jordan(u, u), q);
    LVec z(q.size());
    for (size_t i = 0; i < q.size(); ++i) z[i] = 2 * a[i] - b[i];
    return z;
}

LVec toL(const std::vector<double>& x) { return LVec(x.begin(), x.end()); }

// A point well inside the cone: x1 > |x2| by a margin.
std::vector<double> interior(std::mt19937_64& gen, int n)
{
    std::vector<double> x = uniform(gen, n, -1, 1);
    double s = 0;
    for (int i = 1; i < n; ++i) s += x[i] * x[i];
    x[0] = std::sqrt(s) + uniform(gen, 1, 0.2, 2)[0];
    return x;
}

double detRoot(const std::vector<double>& x)
{
    long double t = tailNorm(toL(x));
    return (double)std::sqrt((x[0] - t) * (x[0] + t) / 2);
}

TEST(Lordirv, FormulasGiveScaledBlockAndFrameDirection)
{
    std::mt19937_64 gen(14);
    for (int n : {2, 3, 5, 9, 17, 33}) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<double> r = interior(gen, n), q = interior(gen, n), p = interior(gen, n);
            double sigma = detRoot(r), b = detRoot(q), e = sigma * b;
            double f = sigma * SQRT2 + r[0];
            std::vector<double> w(n), v(n - 1);
            myqlmul(w.data(), r.data(), q.data(), n, sigma, f);

            // w = P(r^1/2) q, and e is its determinant root.
            LVec u = power(toL(r), 0.5L);
            LVec pq = quadRep(u, toL(q));
            double scale = std::fabs((double)pq[0]);
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(w[i], (double)pq[i], 1e-13 * scale) << "n=" << n << " i=" << i;
            EXPECT_NEAR(e, detRoot(w), 1e-12 * e);

            // z = P(w^-1/2) P(r^1/2) p with eigenvalues l1 < l2: v = z2 / (l2 - l1).
            LVec z = quadRep(power(toL(w), -0.5L), quadRep(u, toL(p)));
            long double nz = tailNorm(z);
            const double lambda[2] = {(double)((z[0] - nz) / R2), (double)((z[0] + nz) / R2)};
            lordirv(v.data(), p.data(), q.data(), r.data(), lambda, n, b, w[0], e, f);
            for (int j = 0; j < n - 1; ++j)
                EXPECT_NEAR(v[j], (double)(z[j + 1] / (R2 * nz)), 1e-9) << "n=" << n << " j=" << j;
        }
    }
}

}  // namespace
