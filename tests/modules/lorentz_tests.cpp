// lornegroot and lorwmul through the embedded host: results bit for bit against the plain
// formulas for every block size, the layout of their vectors, and every kind of bad call.
#include "reference/vector_ref.h"
#include "support/matrices.h"
#include "support/mexcall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using t::Array;
using Fields = std::vector<std::pair<std::string, Array>>;

using t::cone;

using t::uniform;

// A random cone vector: lN linear entries, then the blocks, each made to lie inside the cone;
// d holds each block's determinant root.
struct LorentzCase {
    int lN;
    // sizes keeps any fractions as given. x has lN + entries values, z has entries values without
    // a linear part, and d has one per block.
    std::vector<double> sizes, x, d, z;
    // The sum of the truncated sizes, without lN: sizes {3.9, 1.0, 2.0} give 6.
    int entries = 0;
};

// Draws the linear part, then each block and its root, then z. The draws come from the caller's
// generator, so a case depends on those made before it.
LorentzCase makeCase(std::mt19937_64& g, int lN, std::vector<double> sizes)
{
    LorentzCase c{lN, sizes, uniform(g, lN, -5, 5), {}, {}};
    for (double s : sizes) {
        // Truncates as the modules are expected to, so 3.9 makes a block of 3.
        int n = (int)s;
        std::vector<double> b = uniform(g, n, -1, 1);
        double tail = ref::realssqr(b.data() + 1, n - 1);
        // The first entry exceeds the norm of the tail by at least 0.1, which keeps b[0]^2 - tail
        // positive and the root below real. With a tail of (0.3, 0.4) and a margin of 0.5, b[0] is
        // 1 and the root is sqrt((1 - 0.25) / 2), about 0.612. For n = 1 the tail is empty and the
        // margin alone is the entry.
        b[0] = std::sqrt(tail) + uniform(g, 1, 0.1, 2)[0];
        c.d.push_back(std::sqrt((b[0] * b[0] - tail) / 2));
        c.x.insert(c.x.end(), b.begin(), b.end());
        c.entries += n;
    }
    // z may lie outside the cone, as it is only the vector being multiplied.
    c.z = uniform(g, c.entries, -3, 3);
    return c;
}

// Block by block, x is read past its linear part while y starts at 0, so pos serves both with lN
// added for x only.
std::vector<double> expectLornegroot(const LorentzCase& c)
{
    std::vector<double> y(c.entries);
    int pos = 0;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
        int n = (int)c.sizes[i];
        ref::powminhalf(&y[pos], &c.x[c.lN + pos], n, c.d[i]);
        pos += n;
    }
    return y;
}

// Here c.x plays the part of p and c.d that of s. Only p is offset by lN; z and y share pos.
std::vector<double> expectLorwmul(const LorentzCase& c)
{
    std::vector<double> y(c.entries);
    int pos = 0;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
        int n = (int)c.sizes[i];
        ref::qlmul(&y[pos], &c.x[c.lN + pos], &c.z[pos], n, c.d[i]);
        pos += n;
    }
    return y;
}

// Gives the same cone in two forms, with or without the derived fields, so that a test can demand
// equal results from both. The precomputed form also passes q as a column and not as a row.
Array coneFor(const LorentzCase& c, bool precomputed)
{
    if (!precomputed) return cone(std::pair{"l", t::scalar(c.lN)}, std::pair{"q", t::row(c.sizes)});
    // Only the two ends of the 1-based blkstart are filled in. For lN = 2 and sizes {1, 3, 40} it
    // is {3, 0, 0, 0, 47}, as 2 + 1 + 44 = 47. The inner starts and the maxima stay 0, so a
    // passing test shows that the results do not depend on them.
    std::vector<double> blk(c.sizes.size() + 2, 0.0);
    blk[0] = c.lN + 1;
    blk[c.sizes.size() + 1] = c.lN + 1 + c.entries;
    return cone(std::pair{"l", t::scalar(c.lN)}, std::pair{"q", t::col(c.sizes)},
                std::pair{"rLen", t::scalar(0)}, std::pair{"hLen", t::scalar(0)},
                std::pair{"qMaxn", t::scalar(0)}, std::pair{"rMaxn", t::scalar(0)},
                std::pair{"hMaxn", t::scalar(0)}, std::pair{"blkstart", t::row(blk)});
}

}  // namespace

TEST(LorentzModules, MatchThePlainFormulasForEveryBlockSize)
{
    std::mt19937_64 g(3);
    // The sizes n, 3 and 41 - n put each length from 1 to 40 once in the first place and once in
    // the last, where a wrong step over an earlier block would show. The entries always total 44.
    for (int n = 1; n <= 40; ++n)
        for (bool precomputed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "n = " << n << ", precomputed = " << precomputed);
            LorentzCase c = makeCase(g, 2, {(double)n, 3.0, (double)(41 - n)});
            Array x = t::col(c.x), d = t::col(c.d), z = t::col(c.z), K = coneFor(c, precomputed);
            t::Result r = t::call("lornegroot", 1, {x.get(), d.get(), K.get()});
            ASSERT_FALSE(r.failed()) << r.r.message;
            // The reference must use the same operations in the same order as the module, since
            // even a difference in the last bit fails here.
            EXPECT_TRUE(t::sameBits(t::values(r.out(0)), expectLornegroot(c)));
            t::Result w = t::call("lorwmul", 1, {x.get(), d.get(), z.get(), K.get()});
            ASSERT_FALSE(w.failed()) << w.r.message;
            EXPECT_TRUE(t::sameBits(t::values(w.out(0)), expectLorwmul(c)));
        }
}

TEST(LorentzModules, ValuesThatMeanSomething)
{
    // Without K.l there is no linear part, so each vector starts directly with the first of two
    // blocks of 3.
    Array K = cone(std::pair{"q", t::row({3, 3})});
    const double s2 = ref::SQRT2;
    // The identity's inverse square root is the identity, with an exactly zero tail.
    {
        // The identity is (sqrt2, 0, 0), because the eigenvalues are (x0 +- |tail|) / sqrt2, here
        // both 1. Its determinant root is sqrt((2 - 0) / 2) = 1, which is the d passed in.
        Array x = t::col({s2, 0, 0, s2, 0, 0}), d = t::col({1, 1});
        t::Result r = t::call("lornegroot", 1, {x.get(), d.get(), K.get()});
        std::vector<double> y = t::values(r.out(0));
        EXPECT_NEAR(y[0], s2, 4e-16);
        // Compared as bits because -0.0 == 0.0 holds, so an ordinary comparison could not see the
        // sign.
        EXPECT_EQ(t::bitsOf(y[1]), t::bitsOf(-0.0));  // a negative factor times +0
        EXPECT_EQ(t::bitsOf(y[2]), t::bitsOf(-0.0));
    }
    // Both eigenvalues 1/sqrt2: y = (2^(3/4), 0, 0).
    {
        // The inverse square root of the eigenvalue 2^(-1/2) is 2^(1/4), and the first entry is
        // sqrt2 times that, hence 2^(3/4).
        Array x = t::col({1, 0, 0, 1, 0, 0}), d = t::col({1 / s2, 1 / s2});
        t::Result r = t::call("lornegroot", 1, {x.get(), d.get(), K.get()});
        EXPECT_NEAR(t::values(r.out(0))[0], std::pow(2.0, 0.75), 1e-15);
    }
    // A zero root gives (+Inf, -Inf, -Inf) in its block and leaves the other alone.
    {
        // 5^2 - 3^2 - 4^2 = 0 puts the first block on the boundary of the cone, so its root is
        // exactly 0. Both tail entries are nonzero on purpose: an infinite factor times 0 would
        // give NaN and not -Inf.
        Array x = t::col({5, 3, 4, s2, 0, 0}), d = t::col({0, 1});
        t::Result r = t::call("lornegroot", 1, {x.get(), d.get(), K.get()});
        std::vector<double> y = t::values(r.out(0));
        EXPECT_EQ(y[0], INFINITY);
        EXPECT_EQ(y[1], -INFINITY);
        EXPECT_EQ(y[2], -INFINITY);
        EXPECT_NEAR(y[3], s2, 4e-16);
    }
    // Scaling by the identity with s = 1 keeps the tail exactly; by c*identity with s = c
    // multiplies by c.
    {
        // The second block is 3 times the identity, with root sqrt(18 / 2) = 3, so its part of the
        // result should be about (2.1, -0.6, 0.3).
        Array p = t::col({s2, 0, 0, 3 * s2, 0, 0}), s = t::col({1, 3});
        Array z = t::col({0.7, -0.2, 0.1, 0.7, -0.2, 0.1});
        t::Result r = t::call("lorwmul", 1, {p.get(), s.get(), z.get(), K.get()});
        std::vector<double> y = t::values(r.out(0));
        EXPECT_NEAR(y[0], 0.7, 1e-15);
        // Exact equality is possible because p's tail is zero and s is 1, so the tail of z passes
        // through unrounded. The first entry goes through sqrt2 and gets a tolerance.
        EXPECT_EQ(y[1], -0.2);
        EXPECT_EQ(y[2], 0.1);
        for (int j = 3; j < 6; ++j) EXPECT_NEAR(y[j], 3 * t::values(z.get())[j], 1e-15);
    }
}

TEST(LorentzModules, VectorLayout)
{
    // x and p skip the linear part; z, d, s and y do not; f shifts nothing; sizes truncate.
    std::mt19937_64 g(5);
    LorentzCase c = makeCase(g, 3, {3.9, 1.0, 2.0});
    c.sizes = {3.9, 1.0, 2.0};
    Array x = t::col(c.x), d = t::col(c.d), z = t::col(c.z);
    // K.r announces a block of 7, but x ends with the Lorentz entries, so the calls must succeed
    // without reading data for it.
    Array K = cone(std::pair{"f", t::scalar(4)}, std::pair{"l", t::scalar(3)},
                   std::pair{"q", t::row(c.sizes)}, std::pair{"r", t::row({7})});
    t::Result r = t::call("lornegroot", 1, {x.get(), d.get(), K.get()});
    EXPECT_TRUE(t::sameBits(t::values(r.out(0)), expectLornegroot(c)));
    t::Result w = t::call("lorwmul", 1, {x.get(), d.get(), z.get(), K.get()});
    EXPECT_TRUE(t::sameBits(t::values(w.out(0)), expectLorwmul(c)));
    // The blocks alone make up the result, 3 + 1 + 2 = 6 rows, whereas x has 9 entries with its
    // linear part.
    EXPECT_EQ(mxGetM(w.out(0)), 6);
    EXPECT_EQ(mxGetN(w.out(0)), 1);
}

TEST(LorentzModules, NoBlocksGiveAnEmptyResultAndReadNothing)
{
    // The vectors are empty: any read would be outside them.
    Array e = t::empty();
    for (const char* q : {"absent", "zero"}) {
        SCOPED_TRACE(q);
        // A K.q of 0 and a missing K.q must behave alike. The second cone still has a PSD block,
        // which neither module may try to read from the empty vectors.
        Array K = std::string(q) == "zero" ? cone(std::pair{"q", t::scalar(0)})
                                           : cone(std::pair{"s", t::row({2})});
        for (int nlhs : {0, 1}) {
            t::Result r = t::call("lornegroot", nlhs, {e.get(), e.get(), K.get()});
            ASSERT_FALSE(r.failed()) << r.r.message;
            EXPECT_EQ(mxGetM(r.out(0)), 0);  // stored even when no output was asked for
            t::Result w = t::call("lorwmul", nlhs, {e.get(), e.get(), e.get(), K.get()});
            ASSERT_FALSE(w.failed()) << w.r.message;
            EXPECT_EQ(mxGetM(w.out(0)), 0);
        }
    }
}

TEST(LorentzModules, AFusedMultiplyAddWouldChangeTheResult)
{
    // Find a block where contracting s*z + alpha*p, or (d + d) + x0*sqrt2, into a fused
    // multiply-add changes the last bit, then insist on the unfused result.
    std::mt19937_64 g(17);
    // Each flag is set once its module has been tried on a block that can tell the two roundings
    // apart. Two flags are needed because one random block may reveal the difference for one
    // formula and not the other.
    bool sawLorwmul = false, sawLornegroot = false;
    for (int tries = 0; tries < 200 && !(sawLorwmul && sawLornegroot); ++tries) {
        LorentzCase c = makeCase(g, 0, {4});
        // There are no linear entries, so p and z both start at the block and d[0] is its root.
        const double *p = c.x.data(), *z = c.z.data(), s = c.d[0];
        // Repeats the steps of the plain product up to alpha, so that the comparison below works
        // on the same rounded operands. The tail entries are then s*z[j] + alpha*p[j].
        double tdot = 0.0;
        for (int j = 1; j < 4; ++j) tdot = tdot + p[j] * z[j];
        double tq = tdot / ((s * ref::SQRT2) + p[0]);
        double alpha = (tq + z[0]) / ref::SQRT2;
        // std::fma rounds once, while the separate expression rounds both products and then the
        // sum. This test must itself be built without contraction, or the plain expression could
        // be fused too and the search could find no difference.
        bool fusedDiffers = false;
        for (int j = 1; j < 4; ++j)
            fusedDiffers |= std::fma(alpha, p[j], s * z[j]) != s * z[j] + alpha * p[j];
        double radicand = (s + s) + p[0] * ref::SQRT2;
        // Doubling s is exact, so only the rounding of p[0]*sqrt2 can make the two radicands
        // differ.
        bool fusedRootDiffers = std::fma(p[0], ref::SQRT2, s + s) != radicand;
        Array x = t::col(c.x), d = t::col(c.d), zz = t::col(c.z), K = coneFor(c, false);
        if (fusedDiffers && !sawLorwmul) {
            t::Result w = t::call("lorwmul", 1, {x.get(), d.get(), zz.get(), K.get()});
            EXPECT_TRUE(t::sameBits(t::values(w.out(0)), expectLorwmul(c)));
            sawLorwmul = true;
        }
        if (fusedRootDiffers && !sawLornegroot) {
            t::Result r = t::call("lornegroot", 1, {x.get(), d.get(), K.get()});
            EXPECT_TRUE(t::sameBits(t::values(r.out(0)), expectLornegroot(c)));
            sawLornegroot = true;
        }
    }
    // Fails when 200 blocks did not reveal both differences, so the test cannot pass without
    // having compared anything.
    EXPECT_TRUE(sawLorwmul && sawLornegroot);
}

TEST(LorentzModules, BadCallsRaiseClearErrors)
{
    // One linear entry and blocks of 3 and 2 need 6 entries in x, 2 in d and 5 in z.
    auto K = [] { return cone(std::pair{"l", t::scalar(1)}, std::pair{"q", t::row({3, 2})}); };
    // The good K with one field replaced or added.
    auto with = [](const std::string& name, Array value) {
        Fields f;
        f.emplace_back("l", t::scalar(1));
        // Leaves q out when it is the field being replaced, so that the name does not occur twice.
        // l is always added, which is why the cones with a bad K.l are built directly.
        if (name != "q") f.emplace_back("q", t::row({3, 2}));
        f.emplace_back(name, std::move(value));
        return t::structOf(std::move(f));
    };
    // Only the lengths and types matter here: d need not hold the true roots of x, as the calls
    // below are meant to be refused.
    Array x = t::col({0, 3, 1, 1, 2, 1}), d = t::col({1, 1}), z = t::col({1, 2, 3, 4, 5});
    Array good = K(), shortX = t::col({0, 3, 1, 1, 2}), shortD = t::col({1});
    // The arrays of a wrong type or storage have x's full 6 rows, so their length cannot be what
    // is refused.
    Array shortZ = t::col({1, 2, 3, 4}), i32 = t::numeric(mxINT32_CLASS, 6, 1);
    Array cplx = t::numeric(mxDOUBLE_CLASS, 6, 1, mxCOMPLEX), sp = t::sparse(6, 1, {0, 1}, {0});
    Array notStruct = t::col({3, 2}), cellK(mxCreateCellMatrix(1, 1));
    Array kNeg = with("q", t::row({3, -2})), kNan = with("q", t::row({3, NAN}));
    Array kHalf = with("q", t::row({3, 0.5})), kHuge = with("q", t::row({3, 3e9}));
    // Each size of kSum fits an int, but 2147483647 + 2 does not. This needs a check on the
    // running sum as well as on the single sizes.
    Array kSum = with("q", t::row({2147483647.0, 2})), kLInf = cone(std::pair{"l", t::scalar(INFINITY)});
    Array kLEmpty = cone(std::pair{"l", t::empty()}, std::pair{"q", t::row({3})});
    Array kQInt = cone(std::pair{"q", t::numeric(mxINT32_CLASS, 1, 2)});
    // Scalars the walks use must hold a count that mxGetScalar can read.
    Array kLCell = cone(std::pair{"l", Array(mxCreateCellMatrix(1, 1))}, std::pair{"q", t::row({3, 2})});
    Array kRsdpEmpty = cone(std::pair{"q", t::row({3, 2})}, std::pair{"s", t::row({2})},
                            std::pair{"rsdpN", t::empty()});
    // The -1 is written as an int8 so that the count arrives in a class other than double; a check
    // that looked only at doubles would miss the sign.
    Array minusOne = t::numeric(mxINT8_CLASS, 1, 1);
    *static_cast<int8_t*>(mxGetData(minusOne.get())) = -1;
    Array kRsdpInt = cone(std::pair{"q", t::row({3, 2})}, std::pair{"s", t::row({2})},
                          std::pair{"rsdpN", std::move(minusOne)});
    // blkstart's Lorentz part, which the walks use, must be a count.
    Array kBlkNan = cone(std::pair{"q", t::row({3, 2})}, std::pair{"rLen", t::scalar(0)},
                         std::pair{"hLen", t::scalar(0)}, std::pair{"qMaxn", t::scalar(3)},
                         std::pair{"rMaxn", t::scalar(0)}, std::pair{"hMaxn", t::scalar(0)},
                         std::pair{"blkstart", t::row({1, 4, 6, NAN})});
    // blkstart and the size lists are read as doubles, whatever the module.
    Array kBlkInt = cone(std::pair{"q", t::row({3, 2})}, std::pair{"rLen", t::scalar(0)},
                         std::pair{"hLen", t::scalar(0)}, std::pair{"qMaxn", t::scalar(3)},
                         std::pair{"rMaxn", t::scalar(0)}, std::pair{"hMaxn", t::scalar(0)},
                         std::pair{"blkstart", t::numeric(mxINT32_CLASS, 1, 4)});
    // The l and q fields stay valid, so the class of K.s is the only thing to refuse, although
    // neither module uses PSD blocks.
    Array kSInt = with("s", t::numeric(mxINT32_CLASS, 1, 1));
    // rsdpN past the PSD blocks: conepars reads K.s (here absent) that far in every module.
    Array kRsdp = with("rsdpN", t::scalar(2)), kRsdpS = cone(std::pair{"q", t::row({3, 2})},
                                                               std::pair{"l", t::scalar(1)},
                                                               std::pair{"s", t::row({2})},
                                                               std::pair{"rsdpN", t::scalar(3)});
    // Two blocks need sizes + 2 = 4 entries in blkstart, and this one has 3.
    Array kBlkShort = cone(std::pair{"q", t::row({3, 2})}, std::pair{"rLen", t::scalar(0)},
                           std::pair{"hLen", t::scalar(0)}, std::pair{"qMaxn", t::scalar(3)},
                           std::pair{"rMaxn", t::scalar(0)}, std::pair{"hMaxn", t::scalar(0)},
                           std::pair{"blkstart", t::row({1, 4, 6})});
    // The blocks hold 5 entries from position 1, so their end should be 6, but the last value says
    // 5.
    Array kBlkSmall = cone(std::pair{"q", t::row({3, 2})}, std::pair{"rLen", t::scalar(0)},
                           std::pair{"hLen", t::scalar(0)}, std::pair{"qMaxn", t::scalar(3)},
                           std::pair{"rMaxn", t::scalar(0)}, std::pair{"hMaxn", t::scalar(0)},
                           std::pair{"blkstart", t::row({1, 4, 5, 5})});
    struct Case {
        const char* what;
        int nlhs;
        // Borrowed pointers to the arrays above, which must stay alive until the loop is done.
        std::vector<const mxArray*> in;  // lornegroot's inputs; lorwmul gets z before K
        const char* mnemonic;
    };
    // In the cone cases the vectors may be too short as well, as for a size of 3e9. badCone is
    // still expected, so K has to be judged before the lengths.
    const Case cases[] = {
        {"too few inputs", 1, {x.get(), d.get()}, "nargin"},
        {"two outputs", 2, {x.get(), d.get(), good.get()}, "nargout"},
        {"x integer", 1, {i32.get(), d.get(), good.get()}, "notDouble"},
        {"x complex", 1, {cplx.get(), d.get(), good.get()}, "notDouble"},
        {"x sparse", 1, {sp.get(), d.get(), good.get()}, "notDouble"},
        {"K not a struct", 1, {x.get(), d.get(), notStruct.get()}, "notStruct"},
        {"K a cell", 1, {x.get(), d.get(), cellK.get()}, "notStruct"},
        {"negative size", 1, {x.get(), d.get(), kNeg.get()}, "badCone"},
        {"NaN size", 1, {x.get(), d.get(), kNan.get()}, "badCone"},
        {"size truncating to 0", 1, {x.get(), d.get(), kHalf.get()}, "badCone"},
        {"size past 2^31", 1, {x.get(), d.get(), kHuge.get()}, "badCone"},
        {"sizes whose sum overflows", 1, {x.get(), d.get(), kSum.get()}, "badCone"},
        {"infinite K.l", 1, {x.get(), d.get(), kLInf.get()}, "badCone"},
        {"empty K.l", 1, {x.get(), d.get(), kLEmpty.get()}, "badCone"},
        {"integer K.q", 1, {x.get(), d.get(), kQInt.get()}, "badCone"},
        {"K.l a cell", 1, {x.get(), d.get(), kLCell.get()}, "badCone"},
        {"empty K.rsdpN", 1, {x.get(), d.get(), kRsdpEmpty.get()}, "badCone"},
        {"negative int8 K.rsdpN", 1, {x.get(), d.get(), kRsdpInt.get()}, "badCone"},
        {"NaN in blkstart's Lorentz part", 1, {x.get(), d.get(), kBlkNan.get()}, "badCone"},
        {"integer blkstart", 1, {x.get(), d.get(), kBlkInt.get()}, "badCone"},
        {"integer K.s", 1, {x.get(), d.get(), kSInt.get()}, "badCone"},
        {"rsdpN without PSD blocks", 1, {x.get(), d.get(), kRsdp.get()}, "badCone"},
        {"rsdpN past K.s", 1, {x.get(), d.get(), kRsdpS.get()}, "badCone"},
        {"blkstart too short", 1, {x.get(), d.get(), kBlkShort.get()}, "badCone"},
        {"blkstart smaller than the blocks", 1, {x.get(), d.get(), kBlkSmall.get()}, "badCone"},
        {"x too short", 1, {shortX.get(), d.get(), good.get()}, "tooShort"},
        {"d too short", 1, {x.get(), shortD.get(), good.get()}, "tooShort"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t::Result r = t::call("lornegroot", c.nlhs, c.in);
        EXPECT_TRUE(r.failed());
        EXPECT_EQ(r.id(), std::string("lornegroot:") + c.mnemonic) << r.r.message;
        std::vector<const mxArray*> in = c.in;
        // A full call becomes x, d, z, K. The call with two inputs stays as it is and is still too
        // short for lorwmul's four.
        if (in.size() == 3) in.insert(in.begin() + 2, z.get());
        t::Result w = t::call("lorwmul", c.nlhs, in);
        EXPECT_EQ(w.id(), std::string("lorwmul:") + c.mnemonic) << w.r.message;
    }
    // lorwmul's own z, named in the message.
    t::Result r = t::call("lorwmul", 1, {x.get(), d.get(), shortZ.get(), good.get()});
    EXPECT_EQ(r.id(), "lorwmul:tooShort");
    // The identifier does not say which vector was short, so the message is searched for the name.
    EXPECT_NE(r.r.message.find("z has"), std::string::npos) << r.r.message;
}
