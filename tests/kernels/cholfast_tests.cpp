// The blocked Cholesky paths, each forced in turn, against the plain loops: every order up to
// 64 and orders around the panel and tile widths, on success and on failure part way, with the
// untouched entries checked bit for bit.
#include "cholpaths.h"
#include "zelaux.h"
#include "reference/chol_ref.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Vec = std::vector<double>;
const double NaN = std::numeric_limits<double>::quiet_NaN();

uint64_t bitsOf(double x)
{
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// Bit for bit, except that any NaN matches any NaN: which operand's payload an IEEE sum of
// two NaNs carries is not fixed by the source order (the compiler may commute the operands).
::testing::AssertionResult sameBits(const Vec& got, const Vec& want)
{
    if (got.size() != want.size()) return ::testing::AssertionFailure() << "size differs";
    for (size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(got[i]) && std::isnan(want[i])) continue;
        if (bitsOf(got[i]) != bitsOf(want[i]))
            return ::testing::AssertionFailure() << "entry " << i << ": " << got[i] << " (0x"
                                                 << std::hex << bitsOf(got[i]) << ") != "
                                                 << want[i] << " (0x" << bitsOf(want[i]) << ")";
    }
    return ::testing::AssertionSuccess();
}

size_t at(int i, int j, int n) { return static_cast<size_t>(i) + static_cast<size_t>(j) * n; }

// A random positive definite block G'G/n + I (entries of mixed magnitude, so that any change
// in the order of a sum shows in the last bits), with NaN in the strict lower triangle: a path
// that read it would spread the NaN.
Vec definiteUpper(int n, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Vec g(static_cast<size_t>(n) * n);
    for (double& x : g) x = u(rng) * std::ldexp(1.0, static_cast<int>(rng() % 7) - 3);
    Vec a(g.size(), NaN);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) {
            double s = i == j ? 1.0 : 0.0;
            for (int l = 0; l < n; ++l) s += g[at(l, i, n)] * g[at(l, j, n)] / n;
            a[at(i, j, n)] = s;
        }
    return a;
}

const char* pathName(int p)
{
    return p == CHOL_PATH_AVX512 ? "avx512" : p == CHOL_PATH_AVX2 ? "avx2" : "portable";
}

int runNopiv(int path, double* a, int n, double* w)
{
    switch (path) {
#if CHOL_X86
    case CHOL_PATH_AVX512: return cholnopivAvx512(a, n, w);
    case CHOL_PATH_AVX2: return cholnopivAvx2(a, n, w);
#endif
    default: return cholnopivPortable(a, n, w);
    }
}

// Every order up to 64, then orders just around multiples of the panel widths (4, 8, 24) and
// tile heights.
std::vector<int> orders()
{
    std::vector<int> ns;
    for (int n = 1; n <= 64; ++n) ns.push_back(n);
    for (int n : {71, 95, 96, 97, 119, 120, 121, 143, 193, 250}) ns.push_back(n);
    return ns;
}

class CholPath : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (!cholPathAvailable(GetParam()))
            GTEST_SKIP() << "this CPU lacks " << pathName(GetParam());
    }
};

// The scratch holds garbage on entry: a path must not depend on what it held.
Vec dirtyScratch(int n)
{
    return Vec(static_cast<size_t>(cholnopivScratch(n)) + 1, 7.25e300);
}

TEST_P(CholPath, NopivMatchesPlainLoops)
{
    std::mt19937_64 rng(1000 + GetParam());
    for (int n : orders()) {
        SCOPED_TRACE("n = " + std::to_string(n));
        Vec a = definiteUpper(n, rng), want = a, w = dirtyScratch(n);
        ASSERT_EQ(ref::cholnopiv(want.data(), n), 0);
        EXPECT_EQ(runNopiv(GetParam(), a.data(), n, w.data()), 0);
        ASSERT_TRUE(sameBits(a, want));
    }
}

// A pivot that is not positive at column kf: columns before it hold U, column kf holds U above
// its diagonal, and the diagonal entry and every later column keep the input.  The failing
// columns sit at the start, middle and end of panels and tiles.  A column kf that is zero
// above a zero diagonal gives a pivot of exactly zero, which fails too.
TEST_P(CholPath, NopivFailurePartialState)
{
    std::mt19937_64 rng(2000 + GetParam());
    struct Case {
        int n, kf;
        double pivot;     // the value put at A(kf, kf)
        bool zeroColumn;  // column kf above the diagonal set to zero
    } cases[] = {{1, 0, 0.0, false},    {2, 1, -1.0, false},   {5, 3, -0.0, false},
                 {6, 4, 0.0, true},     {8, 7, -2.0, false},   {9, 8, -1.0, false},
                 {24, 0, -1.0, false},  {24, 23, 0.0, true},   {25, 24, -1.0, false},
                 {30, 13, -1.0, false}, {30, 13, 0.0, true},   {48, 24, -1.0, false},
                 {49, 47, -1.0, false}, {64, 40, -1e300, false}, {97, 95, -0.0, true},
                 {121, 5, -1.0, false}, {121, 100, 0.0, true}, {121, 100, 0.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("n = " + std::to_string(c.n) + ", kf = " + std::to_string(c.kf));
        Vec a = definiteUpper(c.n, rng);
        for (int i = 0; c.zeroColumn && i < c.kf; ++i) a[at(i, c.kf, c.n)] = 0.0;
        a[at(c.kf, c.kf, c.n)] = c.pivot;
        Vec want = a, w = dirtyScratch(c.n);
        ASSERT_EQ(ref::cholnopiv(want.data(), c.n), 1);
        EXPECT_EQ(runNopiv(GetParam(), a.data(), c.n, w.data()), 1);
        EXPECT_TRUE(sameBits(a, want));
    }
}

// A NaN on the diagonal passes the pivot test and spreads; an infinity does too, giving NaN
// and zeros where the plain loops give them.
TEST_P(CholPath, NopivNaNAndInfinitySpreadAsInPlainLoops)
{
    std::mt19937_64 rng(3000 + GetParam());
    const double inf = std::numeric_limits<double>::infinity();
    for (int n : {3, 26, 60}) {
        for (double bad : {NaN, inf}) {
            SCOPED_TRACE("n = " + std::to_string(n) + ", value " + std::to_string(bad));
            Vec a = definiteUpper(n, rng);
            a[at(n / 2, n / 2, n)] = bad;
            a[at(0, n - 1, n)] = bad;
            Vec want = a, w = dirtyScratch(n);
            const int rc = ref::cholnopiv(want.data(), n);
            EXPECT_EQ(runNopiv(GetParam(), a.data(), n, w.data()), rc);
            EXPECT_TRUE(sameBits(a, want));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, CholPath,
                         ::testing::Values(CHOL_PATH_PORTABLE, CHOL_PATH_AVX2, CHOL_PATH_AVX512),
                         [](const ::testing::TestParamInfo<int>& p) { return pathName(p.param); });

// The public kernels: cholnopiv without scratch (stack-sized orders by the blocked path, larger
// ones by the literal loops) and cholnopivw with it agree with the plain loops.
TEST(CholDispatch, PublicNopivKernelsMatchPlainLoops)
{
    std::mt19937_64 rng(4000);
    for (int n : {1, 7, 33, 170, 171, 300}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        Vec a = definiteUpper(n, rng), b = a, want = a, w = dirtyScratch(n);
        ASSERT_EQ(ref::cholnopiv(want.data(), n), 0);
        EXPECT_EQ(cholnopiv(a.data(), n), 0);
        EXPECT_TRUE(sameBits(a, want));
        EXPECT_EQ(cholnopivw(b.data(), n, w.data()), 0);
        EXPECT_TRUE(sameBits(b, want));
    }
    EXPECT_TRUE(cholPathAvailable(cholPathChosen()));
}

}  // namespace
