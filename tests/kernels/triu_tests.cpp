// Triangle completion and the move of a scattered upper factor into pivot order.
#include "zelaux.h"
#include "support/bits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using t::bitsOf;
using t::fromBits;
using t::sameBits;

// n*n distinct values, each also distinct in sign so misplaced copies show.
std::vector<double> distinct(int n, double base)
{
    std::vector<double> a(static_cast<size_t>(n) * n);
    for (size_t i = 0; i < a.size(); ++i) a[i] = base + static_cast<double>(i) * 1.25;
    return a;
}

const double pz = +0.0;
const double nz = -0.0;

}  // namespace

TEST(Triu, HermitianTwoByTwoFromEitherTriangle)
{
    struct Case {
        void (*fn)(double*, double*, int);
        std::vector<double> re, im;
    } cases[] = {
        {triu2herm, {1, 2, 2, 3}, {pz, -4.0, 4, pz}},
        {tril2herm, {1, 9, 9, 3}, {pz, 9, -9.0, pz}},
    };
    for (const Case& c : cases) {
        std::vector<double> re = {1, 9, 2, 3}, im = {5, 9, 4, 7};
        c.fn(re.data(), im.data(), 2);
        EXPECT_TRUE(sameBits(re, c.re));
        EXPECT_TRUE(sameBits(im, c.im));
    }
}

// Orders on both sides of the completion's tile edges (tiles of 32 columns).
TEST(Triu, SymmetricCompletionCopiesOneTriangleAndKeepsDiagonal)
{
    for (int n : {5, 31, 32, 33, 65, 100}) {
        std::vector<double> a = distinct(n, 1.0), b = a, re = a, im = distinct(n, 2.0);
        triu2sym(a.data(), n);
        tril2sym(b.data(), n);
        triu2herm(re.data(), im.data(), n);
        const std::vector<double> orig = distinct(n, 1.0), origIm = distinct(n, 2.0);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const double up = orig[std::min(i, j) + std::max(i, j) * n];
                const double lo = orig[std::max(i, j) + std::min(i, j) * n];
                const double upIm = origIm[std::min(i, j) + std::max(i, j) * n];
                ASSERT_EQ(a[i + j * n], up) << "n = " << n << ": " << i << "," << j;
                ASSERT_EQ(b[i + j * n], lo) << "n = " << n << ": " << i << "," << j;
                ASSERT_EQ(re[i + j * n], up) << "n = " << n << ": " << i << "," << j;
                ASSERT_EQ(im[i + j * n], i == j ? 0.0 : i < j ? upIm : -upIm)
                    << "n = " << n << ": " << i << "," << j;
            }
    }
}

// Negation must flip only the sign bit: zeros swap sign, NaN keeps its payload, and the
// diagonal becomes +0 whatever it held (-0, NaN, a number).
TEST(Triu, HermitianNegationFlipsSignBitOnly)
{
    const double nan = fromBits(0x7ff800000000abcdULL);
    const double negnan = fromBits(0xfff800000000abcdULL);
    const double inf = std::numeric_limits<double>::infinity();
    const int n = 3;
    // Source triangle entries (0,1), (0,2), (1,2) and their expected mirrors.
    const double src[3] = {pz, nz, nan};
    const double want[3] = {nz, pz, negnan};
    for (int upper = 0; upper < 2; ++upper) {
        std::vector<double> re(9, 1.0);
        std::vector<double> im = {nz, 7, 7, 7, nan, 7, 7, 7, inf};
        const int pos[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (int e = 0; e < 3; ++e) {
            int r = pos[e][0], c = pos[e][1];
            if (!upper) std::swap(r, c);
            im[r + c * n] = src[e];
        }
        if (upper)
            triu2herm(re.data(), im.data(), n);
        else
            tril2herm(re.data(), im.data(), n);
        for (int e = 0; e < 3; ++e) {
            int r = pos[e][1], c = pos[e][0];
            if (!upper) std::swap(r, c);
            EXPECT_EQ(bitsOf(im[r + c * n]), bitsOf(want[e])) << "upper=" << upper << " e=" << e;
        }
        for (int c = 0; c < n; ++c) EXPECT_EQ(bitsOf(im[c + c * n]), 0u) << "diag " << c;
    }
}

TEST(Triu, DegenerateOrders)
{
    // n <= 0: nothing touched, not even the first entry.
    for (int n : {0, -3}) {
        std::vector<double> re = {5}, im = {-0.0}, dst = {8}, hold = {8};
        int perm[1] = {0};
        triu2sym(re.data(), n);
        tril2sym(re.data(), n);
        triu2herm(re.data(), im.data(), n);
        tril2herm(re.data(), im.data(), n);
        uperm(dst.data(), re.data(), perm, n);
        upermInPlace(re.data(), perm, n, hold.data());
        EXPECT_TRUE(sameBits(re, {5}));
        EXPECT_TRUE(sameBits(im, {-0.0}));
        EXPECT_TRUE(sameBits(dst, {8}));
        EXPECT_TRUE(sameBits(hold, {8}));
    }
    // n = 1: symmetric routines and upermInPlace touch nothing; Hermitian ones clear im(0,0);
    // uperm copies.
    std::vector<double> re = {5}, im = {-3}, dst = {8};
    int perm[1] = {0};
    double hold[1] = {8};
    triu2sym(re.data(), 1);
    tril2sym(re.data(), 1);
    EXPECT_TRUE(sameBits(re, {5}));
    triu2herm(re.data(), im.data(), 1);
    EXPECT_TRUE(sameBits(im, {+0.0}));
    im = {-3};
    tril2herm(re.data(), im.data(), 1);
    EXPECT_TRUE(sameBits(im, {+0.0}));
    upermInPlace(re.data(), perm, 1, hold);
    EXPECT_TRUE(sameBits(re, {5}));
    EXPECT_EQ(perm[0], 0);
    uperm(dst.data(), re.data(), perm, 1);
    EXPECT_TRUE(sameBits(dst, {5}));
}

// uperm, and upermInPlace, against the plain rule, for permutations of every shape of cycle:
// the identity, one cycle through every column, 2-cycles, and cycles of several lengths with
// fixed points.  The strict lower triangle keeps what it held (of the destination, or of the
// block moved in place), and upermInPlace hands perm back as given.
TEST(Triu, UpermMovesUpperColumnsAndLeavesLowerTriangle)
{
    const int n = 6;
    const std::vector<std::vector<int>> perms = {
        {0, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 0}, {5, 0, 1, 2, 3, 4},
        {1, 0, 3, 2, 5, 4}, {3, 0, 5, 1, 4, 2}, {0, 4, 2, 1, 3, 5}};
    const std::vector<double> orig = distinct(n, 100.0), before = distinct(n, -500.0);
    for (const auto& given : perms) {
        SCOPED_TRACE("perm " + ::testing::PrintToString(given));
        std::vector<double> dst = before, u = orig, hold(n, -1.0);
        std::vector<int> perm = given;
        uperm(dst.data(), orig.data(), given.data(), n);
        upermInPlace(u.data(), perm.data(), n, hold.data());
        EXPECT_EQ(perm, given);
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < n; ++i) {
                const double moved = orig[i + given[k] * n];
                EXPECT_EQ(bitsOf(dst[i + k * n]), bitsOf(i <= k ? moved : before[i + k * n]))
                    << "uperm, row " << i << " col " << k;
                EXPECT_EQ(bitsOf(u[i + k * n]), bitsOf(i <= k ? moved : orig[i + k * n]))
                    << "upermInPlace, row " << i << " col " << k;
            }
    }
}

// Blocks large enough that the completions, both moves into pivot order and blockcopy share
// out their columns, bands or pieces among threads (n = 2300: up to 5 threads; not a whole number of 32-column tiles, and
// a copy with a ragged last piece), on several thread counts, each against the plain rule.
TEST(Triu, LargeBlocksOnThreadsGiveTheSameEntries)
{
    const int n = 2300;
    const size_t nn = static_cast<size_t>(n) * n;
    const std::vector<double> orig = distinct(n, 1.0), origIm = distinct(n, 2.0);
    std::vector<int> perm(n);
    std::iota(perm.begin(), perm.end(), 0);
    std::shuffle(perm.begin(), perm.end(), std::mt19937(5));
    // The plain rule, once: the symmetric and Hermitian completions, the upper triangle moved
    // into pivot order over a destination that keeps its lower triangle and in place (the
    // lower triangle kept), a shifted copy.
    std::vector<double> wantSym(nn), wantIm(nn), wantMoved(nn, -7.0), wantInPlace = orig,
                        wantCopy(nn, -7.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const size_t at = i + static_cast<size_t>(j) * n;
            const size_t up = std::min(i, j) + static_cast<size_t>(std::max(i, j)) * n;
            wantSym[at] = orig[up];
            wantIm[at] = i == j ? 0.0 : i < j ? origIm[up] : -origIm[up];
            if (i <= j) wantMoved[at] = wantInPlace[at] = orig[i + static_cast<size_t>(perm[j]) * n];
        }
    std::copy(orig.begin() + 2, orig.end(), wantCopy.begin() + 1);
    for (int threads : {1, 2, 3, 5}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const callContext c = chosenContext(threads);
        std::vector<double> a = orig, re = orig, im = origIm, dst(nn, -7.0), moved = orig,
                            copy(nn, -7.0), hold(n);
        std::vector<int> p = perm;
        triu2sym(a.data(), n, c);
        triu2herm(re.data(), im.data(), n, c);
        uperm(dst.data(), orig.data(), perm.data(), n, c);
        upermInPlace(moved.data(), p.data(), n, hold.data(), c);
        blockcopy(copy.data() + 1, orig.data() + 2, static_cast<int64_t>(nn) - 2, c);
        EXPECT_TRUE(sameBits(a, wantSym)) << "triu2sym";
        EXPECT_TRUE(sameBits(re, wantSym)) << "triu2herm, real part";
        EXPECT_TRUE(sameBits(im, wantIm)) << "triu2herm, imaginary part";
        EXPECT_TRUE(sameBits(dst, wantMoved)) << "uperm";
        EXPECT_TRUE(sameBits(moved, wantInPlace)) << "upermInPlace";
        EXPECT_EQ(p, perm) << "upermInPlace";
        EXPECT_TRUE(sameBits(copy, wantCopy)) << "blockcopy";
    }
}
