// Double-double addition of one element: worked values, branch choice, special values, and the
// exactness of the pair checked with exact fixed-point arithmetic.
#include "zelaux.h"
#include "reference/ddsum_ref.h"
#include "support/bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

using t::bitsOf;

// An exact signed sum of finite doubles: two's complement fixed point with its lowest bit at
// 2^-1074, wide enough for any double scaled by up to 2^60 plus carries.
struct Exact {
    static constexpr int Limbs = 36;
    uint64_t w[Limbs] = {};

    // this += sign * x * 2^shift, exactly.
    void add(double x, int sign = 1, int shift = 0)
    {
        if (x == 0) return;
        if (x < 0) { x = -x; sign = -sign; }
        int e;
        double f = std::frexp(x, &e);
        uint64_t m = (uint64_t)std::ldexp(f, 53);  // x = m * 2^(e - 53)
        int pos = e - 53 + 1074 + shift;
        if (pos < 0) { m >>= -pos; pos = 0; }  // subnormal: the bits shifted out are zero
        unsigned __int128 v = (unsigned __int128)m << (pos % 64);
        uint64_t part[3] = {(uint64_t)v, (uint64_t)(v >> 64), 0};
        int at = pos / 64;
        if (sign > 0) {
            unsigned __int128 carry = 0;
            for (int i = at; i < Limbs; ++i) {
                unsigned __int128 t = (unsigned __int128)w[i] + (i - at < 3 ? part[i - at] : 0) + carry;
                w[i] = (uint64_t)t;
                carry = t >> 64;
            }
        } else {
            uint64_t borrow = 0;
            for (int i = at; i < Limbs; ++i) {
                uint64_t s = i - at < 3 ? part[i - at] : 0;
                uint64_t t = w[i] - s - borrow;
                borrow = (w[i] < s || (w[i] == s && borrow)) ? 1 : 0;
                w[i] = t;
            }
        }
    }
    bool negative() const { return w[Limbs - 1] >> 63; }
    bool zero() const
    {
        for (uint64_t x : w)
            if (x) return false;
        return true;
    }
    Exact magnitude() const
    {
        Exact r = *this;
        if (!negative()) return r;
        uint64_t carry = 1;
        for (uint64_t& x : r.w) {
            x = ~x + carry;
            carry = (carry && x == 0) ? 1 : 0;
        }
        return r;
    }
    // Compares two non-negative values.
    bool notAbove(const Exact& o) const
    {
        for (int i = Limbs - 1; i >= 0; --i)
            if (w[i] != o.w[i]) return w[i] < o.w[i];
        return true;
    }
};

// (s + low) - ((h + l) + y), exactly, every term scaled by 2^shift.
Exact defect(double s, double low, double h, double l, double y, int shift = 0)
{
    Exact d;
    d.add(s, 1, shift);
    d.add(low, 1, shift);
    d.add(h, -1, shift);
    d.add(l, -1, shift);
    d.add(y, -1, shift);
    return d;
}

TEST(Rquaddadd, ExactAccumulatorSelfCheck)
{
    Exact a;
    a.add(0x1p53);
    a.add(1.0);
    a.add(0x1p53 + 2, -1);
    a.add(1.0);
    EXPECT_TRUE(a.zero());
    Exact b;
    b.add(0x1p-1074);
    b.add(std::numeric_limits<double>::max(), 1, 53);
    b.add(std::numeric_limits<double>::max(), -1, 53);
    b.add(0x1p-1074, -1);
    EXPECT_TRUE(b.zero());
    Exact c;
    c.add(-3.0);
    Exact three;
    three.add(3.0);
    EXPECT_TRUE(c.negative());
    EXPECT_TRUE(c.magnitude().notAbove(three) && three.notAbove(c.magnitude()));
}

TEST(Rquaddadd, WorkedValuesAndBranchChoice)
{
    // Each l below makes the two branches give different pairs, so the branch taken shows.
    struct Case {
        double h, l, y, s, low;
    } const cases[] = {
        {1, 0, 0x1p53, 0x1p53, 1},              // |y| > |h|: 2^53 + 1 carried exactly
        {1, 0x1p-60, 1, 2, 0x1p-60},            // |y| = |h|: second branch
        {1, 0, -1, 0, 0},                       // y = -h: +0 and +0
        {1, 1e300, 1.5, 2.5, 1e300},            // |y| > |h| whatever l is
        {1.5, 1e300, 1, 1e300, 0},              // |y| < |h| whatever l is
        {1, 1e300, 1, 1e300, 0},                // |y| = |h| takes the second branch
        {-1, 1e300, 1, 1e300, 0},               // also for y = -h
        {-0.0, -0.0, -0.0, -0.0, -0.0},         // signs of zero kept
    };
    for (const Case& c : cases) {
        double low = NaN;
        double s = rquaddadd(&low, c.h, c.l, c.y);
        EXPECT_EQ(bitsOf(s), bitsOf(c.s)) << c.h << " " << c.l << " " << c.y;
        EXPECT_EQ(bitsOf(low), bitsOf(c.low)) << c.h << " " << c.l << " " << c.y;
    }
}

TEST(Rquaddadd, SpecialValues)
{
    struct Case {
        double h, l, y;
        double s, low;  // NaN stands for any NaN
    } const cases[] = {
        // A NaN in h or y: both parts NaN.
        {NaN, 1, 2, NaN, NaN},
        {2, 1, NaN, NaN, NaN},
        {NaN, 0, NaN, NaN, NaN},
        // An infinite h or y: the infinity meets itself in a subtraction, so low is NaN.
        {Inf, 1, 2, Inf, NaN},
        {2, 1, -Inf, -Inf, NaN},
        {-Inf, 0, -Inf, -Inf, NaN},
        {Inf, 0, -Inf, NaN, NaN},
        // l is only added in the first branch: its special value stays in low.
        {1, NaN, 2, 3, NaN},
        {1, Inf, 2, 3, Inf},
    };
    for (const Case& c : cases) {
        double low = 0;
        double s = rquaddadd(&low, c.h, c.l, c.y);
        EXPECT_TRUE(t::sameValues({s}, {c.s})) << c.h << " " << c.l << " " << c.y << " -> " << s;
        EXPECT_TRUE(t::sameValues({low}, {c.low}))
            << c.h << " " << c.l << " " << c.y << " -> " << low;
    }
}

double randomDouble(std::mt19937_64& gen, int emin, int emax)
{
    std::uniform_real_distribution<double> f(1, 2);
    std::uniform_int_distribution<int> e(emin, emax);
    double x = std::ldexp(f(gen), e(gen));
    return gen() & 1 ? -x : x;
}

TEST(Rquaddadd, LowPartZeroCarriesTheSumExactly)
{
    // With l = 0 both branches are an error-free sum: s + low = h + y with no error at all.
    std::mt19937_64 gen(21);
    for (int i = 0; i < 200000; ++i) {
        double h = randomDouble(gen, -40, 40);
        double y = i % 4 == 0 ? -h * (1 + randomDouble(gen, -52, -1)) : randomDouble(gen, -80, 80);
        if (i % 7 == 0) h = randomDouble(gen, -1074, -1000), y = randomDouble(gen, -1074, -1000);
        double low;
        double s = rquaddadd(&low, h, 0.0, y);
        ASSERT_TRUE(defect(s, low, h, 0.0, y).zero()) << h << " " << y;
    }
}

TEST(Rquaddadd, DoubleDoubleInputLosesOnlyTheFinalRounding)
{
    // For a double-double (h, l) with |l| <= ulp(h)/2, the correction terms are exact whenever
    // |y| > |h|, or |l| <= |y| and |l + y| <= |h|; then only the last addition rounds, so
    // |s + low - (h + l + y)| <= 2^-53 |low|.  Checked as |defect * 2^53| <= |low|.
    std::mt19937_64 gen(22);
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        double h = randomDouble(gen, -30, 30);
        int eh = std::ilogb(h);
        double l = randomDouble(gen, eh - 110, eh - 54);
        double y = i % 3 == 0 ? -h + randomDouble(gen, eh - 60, eh - 20)
                              : randomDouble(gen, eh - 120, eh + 60);
        bool exactTerms = std::fabs(y) > std::fabs(h) ||
                          (std::fabs(l) <= std::fabs(y) && std::fabs(l + y) <= std::fabs(h));
        if (!exactTerms) continue;
        ++checked;
        double low;
        double s = rquaddadd(&low, h, l, y);
        Exact bound;
        bound.add(std::fabs(low));
        ASSERT_TRUE(defect(s, low, h, l, y, 53).magnitude().notAbove(bound))
            << std::hexfloat << h << " " << l << " " << y << " -> " << s << " " << low;
    }
    EXPECT_GT(checked, 100000);
}

TEST(Rquaddadd, MatchesPlainFormulas)
{
    std::mt19937_64 gen(23);
    for (int i = 0; i < 100000; ++i) {
        double h = randomDouble(gen, -20, 20), l = randomDouble(gen, -80, 0),
               y = randomDouble(gen, -30, 30);
        double low, rlow;
        double s = rquaddadd(&low, h, l, y);
        double rs = ref::rquaddadd(&rlow, h, l, y);
        ASSERT_EQ(bitsOf(s), bitsOf(rs));
        ASSERT_EQ(bitsOf(low), bitsOf(rlow));
    }
}

}  // namespace
