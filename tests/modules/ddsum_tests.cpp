// ddsum through the embedded host: sizes from the first input's rows, the hand-over for every
// nlhs, bit-identity with the plain formulas, and the argument checks.
#include "reference/ddsum_ref.h"
#include "support/mexcall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(DdsumModule, WorkedValues)
{
    // Traces three sums. 2^53 + 1 lies halfway between two doubles and rounds to the even one,
    // 2^53, leaving 1 in the low part. 1 + 1 is exact, so the low part is just l = 2^-60. 1 - 1
    // leaves zero in both.
    t::Array h = t::col({1, 1, 1}), l = t::col({0, 0x1p-60, 0}), y = t::col({0x1p53, 1, -1});
    t::Result res = t::call("ddsum", 2, {h.get(), l.get(), y.get()});
    ASSERT_FALSE(res.failed()) << res.r.message;
    EXPECT_TRUE(t::sameBits(t::values(res.out(0)), {0x1p53, 2, 0}));
    EXPECT_TRUE(t::sameBits(t::values(res.out(1)), {1, 0x1p-60, 0}));
}

TEST(DdsumModule, SizesComeFromTheRowsOfTheFirstInput)
{
    // The row count m of h sets the output length; l and y may have any shape with at least m
    // elements, and the surplus is ignored. So the 1 by 3 h gives one sum, 1 + 2^53, and the 2 by
    // 2 y is read down its first column as 3, 4, giving 4 and 6.
    struct Case {
        const char* what;
        t::Array h, l, y;
        std::vector<double> hi, lo;
    } cases[] = {
        {"no rows", t::mat(0, 3, {}), t::empty(), t::empty(), {}, {}},
        {"a row vector: one element", t::row({1, 5, 6}), t::row({0, 7}), t::row({0x1p53, 8, 9}),
         {0x1p53}, {1}},
        {"longer l and y", t::col({1, 2}), t::col({0, 0, 9}), t::mat(2, 2, {3, 4, 5, 6}),
         {4, 6}, {0, 0}},
        {"a matrix: its first m values", t::mat(2, 2, {1, 1, 7, 7}), t::col({0, 0}),
         t::col({-1, 0x1p53}), {0, 0x1p53}, {0, 1}},
    };
    for (Case& c : cases) {
        t::Result res = t::call("ddsum", 2, {c.h.get(), c.l.get(), c.y.get()});
        ASSERT_FALSE(res.failed()) << c.what << ": " << res.r.message;
        for (int k = 0; k < 2; ++k) {
            // The outputs are m by 1 columns whatever the shape of h, and 0 by 1 when it has no
            // rows.
            EXPECT_EQ((size_t)mxGetM(res.out(k)), c.hi.size()) << c.what;
            EXPECT_EQ((size_t)mxGetN(res.out(k)), 1u) << c.what;
        }
        EXPECT_TRUE(t::sameBits(t::values(res.out(0)), c.hi)) << c.what;
        EXPECT_TRUE(t::sameBits(t::values(res.out(1)), c.lo)) << c.what;
    }
}

TEST(DdsumModule, HandsOverTheLeadingOutputs)
{
    // Doubles near 2^60 are 256 apart, so adding 3 leaves the high part unchanged and the 3 shows
    // up whole in the low part.
    t::Array h = t::col({1, 3}), l = t::col({0, 0}), y = t::col({0x1p53, 0x1p60});
    for (int nlhs = 0; nlhs <= 2; ++nlhs) {
        t::Result res = t::call("ddsum", nlhs, {h.get(), l.get(), y.get()});
        ASSERT_FALSE(res.failed());
        // With nlhs = 0 one output still comes back, following the mex convention that lets the
        // caller set ans.
        ASSERT_EQ(res.r.out.size(), nlhs == 2 ? 2u : 1u) << nlhs;
        EXPECT_TRUE(t::sameBits(t::values(res.out(0)), {0x1p53, 0x1p60})) << nlhs;
        if (nlhs == 2) {
            EXPECT_TRUE(t::sameBits(t::values(res.out(1)), {1, 3}));
        }
    }
}

TEST(DdsumModule, MatchesPlainFormulas)
{
    std::mt19937_64 gen(41);
    std::uniform_real_distribution<double> f(-1, 1);
    std::uniform_int_distribution<int> e(-60, 60);
    const int m = 5000;
    std::vector<double> h(m), l(m), y(m);
    for (int i = 0; i < m; ++i) {
        // Exponents from -60 to 60 make either of h and y the larger by a wide margin, as well as
        // close in size.
        h[i] = std::ldexp(f(gen), e(gen));
        // Keeps |l| at or below |h| * 2^-53, the size a low part has beside its high part.
        l[i] = h[i] * f(gen) * 0x1p-53;
        // Every fifth y cancels h exactly, so the result there rests on l alone.
        y[i] = i % 5 == 0 ? -h[i] : std::ldexp(f(gen), e(gen));
    }
    t::Array H = t::col(h), L = t::col(l), Y = t::col(y);
    t::Result res = t::call("ddsum", 2, {H.get(), L.get(), Y.get()});
    ASSERT_FALSE(res.failed());
    std::vector<double> hi, lo;
    ref::ddsum(hi, lo, h.data(), l.data(), y.data(), m);
    // Compares bits rather than values, so a zero of the wrong sign fails too.
    EXPECT_TRUE(t::sameBits(t::values(res.out(0)), hi));
    EXPECT_TRUE(t::sameBits(t::values(res.out(1)), lo));
}

TEST(DdsumModule, RejectsBadArguments)
{
    t::Array two = t::col({1, 2}), one = t::col({1});
    // Each row swaps one bad argument into an otherwise valid call; slot -1 swaps nothing, so its
    // null arg is never used. The 2 by 0 h is too short for its own row count.
    struct Case {
        const char* what;
        int slot;
        t::Array arg;
        int nlhs;
        const char* id;
    } cases[] = {
        {"3 outputs", -1, nullptr, 3, "ddsum:nargout"},
        {"h int32", 0, t::numeric(mxINT32_CLASS, 2, 1), 1, "ddsum:notDouble"},
        {"l single", 1, t::numeric(mxSINGLE_CLASS, 2, 1), 1, "ddsum:notDouble"},
        {"y complex", 2, t::numeric(mxDOUBLE_CLASS, 2, 1, mxCOMPLEX), 1, "ddsum:notDouble"},
        {"h sparse", 0, t::sparse(2, 1, {0, 1}, {0}), 1, "ddsum:notDouble"},
        {"y a struct", 2, t::structOf({}), 1, "ddsum:notDouble"},
        {"l too short", 1, t::col({1}), 1, "ddsum:tooShort"},
        {"y empty", 2, t::empty(), 1, "ddsum:tooShort"},
        {"h with rows but no columns", 0, t::mat(2, 0, {}), 1, "ddsum:tooShort"},
#ifdef MEX_LARGE_INDEX
        // Row counts only an unsigned mwSize holds: past 32 bits, and past INT64_MAX (which must
        // not be read as negative).
        {"h with 2^31 rows", 0, t::Array(mxCreateDoubleMatrix(mwSize(1) << 31, 0, mxREAL)), 1,
         "ddsum:badSize"},
        {"h with 2^63 rows", 0, t::Array(mxCreateDoubleMatrix(mwSize(1) << 63, 0, mxREAL)), 1,
         "ddsum:badSize"},
#endif
    };
    for (Case& c : cases) {
        // The valid baseline has two rows in every slot, which is why a one-element l counts as
        // too short.
        std::vector<const mxArray*> in = {two.get(), two.get(), two.get()};
        if (c.slot >= 0) in[c.slot] = c.arg.get();
        t::Result res;
        res.r = mexhost::callModule(t::module("ddsum"), c.nlhs, in);
        EXPECT_EQ(res.id(), c.id) << c.what << ": " << res.r.message;
        // A rejected call must also leave the host with no recorded violations, not just the right
        // identifier.
        EXPECT_TRUE(res.r.violations.empty()) << c.what;
    }
    // Counts on both sides of the required three, and no arguments at all; every slot can share
    // one array because the count alone is wrong.
    for (int nrhs : {0, 2, 4}) {
        std::vector<const mxArray*> in(nrhs, one.get());
        t::Result res;
        res.r = mexhost::callModule(t::module("ddsum"), 1, in);
        EXPECT_EQ(res.id(), "ddsum:nargin") << nrhs;
    }
}

}  // namespace
