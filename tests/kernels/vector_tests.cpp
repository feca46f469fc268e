// The shared vector kernels against the plain loops, for every length from -1 to 40 so that
// every unrolled tail runs, plus the cases where a reordered or fused evaluation would differ.
#include "reference/vector_ref.h"
#include "zelaux.h"
#include "support/bits.h"
#include "support/matrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Mixed magnitudes and signs so that rounding differs between evaluation orders.
std::vector<double> randomVector(std::mt19937_64& g, int n)
{
    return t::randomValues(g, n > 0 ? n : 0, t::NO_SPECIALS, 30);
}

using t::sameBits;

constexpr double GUARD = 12345.0;  // written past the end: a kernel must leave it alone

}  // namespace

TEST(VectorKernels, MatchPlainLoopsForEveryLength)
{
    std::mt19937_64 g(7);
    for (int n = -1; n <= 40; ++n) {
        SCOPED_TRACE(n);
        int len = n > 0 ? n : 0;
        std::vector<double> x = randomVector(g, len), y = randomVector(g, len);
        x.push_back(GUARD);
        y.push_back(GUARD);
        double a = randomVector(g, 1)[0];

        EXPECT_EQ(realdot(x.data(), y.data(), n), ref::realdot(x.data(), y.data(), n));
        EXPECT_EQ(realssqr(x.data(), n), ref::realssqr(x.data(), n));

        using Update = void (*)(double*, const double*, int, double);
        const std::pair<Update, Update> updates[] = {{scalarmul, ref::scalarmul},
                                                     {addscalarmul, ref::addscalarmul},
                                                     {subscalarmul, ref::subscalarmul}};
        for (auto [kernel, plain] : updates) {
            std::vector<double> r1 = y, r2 = y;
            kernel(r1.data(), x.data(), n, a);
            plain(r2.data(), x.data(), n, a);
            EXPECT_TRUE(sameBits(r1, r2));
        }
        using Binary = void (*)(double*, const double*, const double*, int);
        const std::pair<Binary, Binary> binaries[] = {{realHadamard, ref::realHadamard},
                                                      {realHadadiv, ref::realHadadiv}};
        for (auto [kernel, plain] : binaries) {
            std::vector<double> z1(len + 1, GUARD), z2(len + 1, GUARD);
            kernel(z1.data(), x.data(), y.data(), n);
            plain(z2.data(), x.data(), y.data(), n);
            EXPECT_TRUE(sameBits(z1, z2));
            // In place over the first operand.
            std::vector<double> w = x;
            kernel(w.data(), w.data(), y.data(), n);
            EXPECT_TRUE(sameBits(w, z1));
        }
        std::vector<double> z(len + 1, -1.0);
        fzeros(z.data(), n);
        for (int i = 0; i < len; ++i) EXPECT_EQ(std::signbit(z[i]), false);
        for (int i = 0; i < len; ++i) EXPECT_EQ(z[i], 0.0);
        EXPECT_EQ(z[len], -1.0);
    }
}

TEST(VectorKernels, ProductIsRoundedBeforeTheAdd)
{
    // 3*0.1 rounds up to 0.30000000000000004; minus 0.3 leaves 2^-54.  A fused multiply-add
    // would give 2^-55 from the exact product.
    double r = -0.3;
    const double x = 0.1;
    addscalarmul(&r, &x, 1, 3.0);
    EXPECT_EQ(r, std::ldexp(1.0, -54));
    double s = 0.3;
    subscalarmul(&s, &x, 1, 3.0);
    EXPECT_EQ(s, -std::ldexp(1.0, -54));
}

TEST(VectorKernels, SumsRunLeftToRightFromPositiveZero)
{
    const double big[] = {1e16, 1.0, -1e16}, ones[] = {1.0, 1.0, 1.0};
    EXPECT_EQ(realdot(big, ones, 3), 0.0);  // 1e16 + 1 rounds back to 1e16
    const double m1 = -1.0, z = 0.0;
    EXPECT_FALSE(std::signbit(realdot(&m1, &z, 1)));  // +0 + -0 is +0
    EXPECT_FALSE(std::signbit(realdot(nullptr, nullptr, 0)));
    EXPECT_FALSE(std::signbit(realssqr(nullptr, -1)));
}

TEST(VectorKernels, FromtoWritesFromTheStartOfItsArray)
{
    int x[4] = {-1, -1, -1, -1};
    fromto(x, 3, 6);
    EXPECT_EQ(x[0], 3);
    EXPECT_EQ(x[1], 4);
    EXPECT_EQ(x[2], 5);
    EXPECT_EQ(x[3], -1);
    fromto(x, 6, 3);
    EXPECT_EQ(x[0], 3);
}

TEST(VectorKernels, DivisionByZeroFollowsIeee)
{
    const double num[] = {1.0, -1.0, 0.0}, den[] = {0.0, 0.0, 0.0};
    double z[3];
    realHadadiv(z, num, den, 3);
    EXPECT_EQ(z[0], INFINITY);
    EXPECT_EQ(z[1], -INFINITY);
    EXPECT_TRUE(std::isnan(z[2]));
}

TEST(LorentzBlocks, MatchThePlainFormulas)
{
    std::mt19937_64 g(11);
    for (int n = 1; n <= 40; ++n) {
        SCOPED_TRACE(n);
        std::vector<double> x = randomVector(g, n), z = randomVector(g, n);
        x[0] = std::fabs(x[0]) + 2.0;  // mostly inside the cone, but any values must match
        double d = std::fabs(randomVector(g, 1)[0]) + 0.5;
        std::vector<double> y1(n + 1, GUARD), y2(n + 1, GUARD);
        powminhalf(y1.data(), x.data(), n, d);
        ref::powminhalf(y2.data(), x.data(), n, d);
        EXPECT_TRUE(sameBits(y1, y2));
        std::vector<double> w1(n + 1, GUARD), w2(n + 1, GUARD);
        qlmul(w1.data(), x.data(), z.data(), n, d);
        ref::qlmul(w2.data(), x.data(), z.data(), n, d);
        EXPECT_TRUE(sameBits(w1, w2));
    }
}
