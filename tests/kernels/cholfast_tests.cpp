// The blocked Cholesky paths, each forced in turn, against the plain loops: real and
// Hermitian, without and with pivoting, every order up to 64 and orders around the panel,
// tile and pivot-block widths, on success and on failure part way, with the untouched entries,
// the permutation, the diagonal work and the unchanged inputs checked bit for bit.
#include "simd/simd.h"
#include "zelaux.h"
#include "reference/chol_ref.h"
#include "support/bits.h"
#include "support/emulation.h"
#include "support/matrices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Vec = std::vector<double>;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Results compare bit for bit, except that any NaN matches any NaN (t::sameValues): which
// operand's payload an IEEE sum of two NaNs carries is not fixed by the source order.
size_t at(int i, int j, int n) { return static_cast<size_t>(i) + static_cast<size_t>(j) * n; }

// A random positive definite block G'G/n + I (entries of mixed magnitude, so that any change
// in the order of a sum shows in the last bits), with NaN in the strict lower triangle: a path
// that read it would spread the NaN.
Vec definiteUpper(int n, std::mt19937_64& rng)
{
    Vec a = t::definite(n, rng, t::MIXED | t::OVER_N);
    for (int j = 0; j < n; ++j)
        for (int i = j + 1; i < n; ++i) a[at(i, j, n)] = NaN;
    return a;
}

// A large block made quickly: random entries of mixed magnitudes above the diagonal (NaN
// below it), n on the diagonal, which makes it positive definite; with `imaginary`, the
// imaginary part that goes with it (NaN on and below the diagonal).
void dominantUpper(Vec& a, int n, std::mt19937_64& rng, bool imaginary = false)
{
    a.assign(static_cast<size_t>(n) * n, NaN);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) a[at(i, j, n)] = u(rng) * std::ldexp(1.0, static_cast<int>(rng() % 7) - 3);
        if (!imaginary) a[at(j, j, n)] = n;
    }
}

// A random Hermitian positive definite block G^H G / n + I as (re, im), both triangles
// filled (im exactly antisymmetric), imaginary diagonal zero.
void definiteFull(Vec& re, Vec& im, int n, bool complex, std::mt19937_64& rng)
{
    t::definite(re, im, n, complex, rng, t::MIXED | t::OVER_N);
}

// The upper triangles of a Hermitian block for the in-place kernel, NaN where it must not
// read: both strict lower triangles and the imaginary diagonal.
void definiteUpperPair(Vec& re, Vec& im, int n, std::mt19937_64& rng)
{
    definiteFull(re, im, n, true, rng);
    for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i) {
            im[at(i, j, n)] = NaN;
            if (i > j) re[at(i, j, n)] = NaN;
        }
}

// Every order up to 64, then orders just around multiples of the panel widths (4, 8, 24) and
// tile heights.
std::vector<int> orders()
{
    std::vector<int> ns;
    for (int n = 1; n <= 64; ++n) ns.push_back(n);
    for (int n : {65, 71, 95, 96, 97, 119, 120, 121, 143, 160, 193, 250}) ns.push_back(n);
    return ns;
}

// Each instruction set's table, as the tests reach every variant.
class CholPath : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (!simdKernelsOf(GetParam())) GTEST_SKIP() << "no " << simdName(GetParam()) << " here";
    }
    const simdKernels& isa() const { return *simdKernelsOf(GetParam()); }
};

// The public kernels' context: the chosen table, one thread.
callContext oneThread() { return chosenContext(1); }

// The scratch holds garbage on entry: a path must not depend on what it held.
Vec dirtyScratch(int n)
{
    return Vec(static_cast<size_t>(cholnopivScratch(n, oneThread())) + 1, 7.25e300);
}

TEST_P(CholPath, NopivMatchesPlainLoops)
{
    std::mt19937_64 rng(1000 + GetParam());
    for (int n : orders()) {
        SCOPED_TRACE("n = " + std::to_string(n));
        Vec a = definiteUpper(n, rng), want = a, w = dirtyScratch(n);
        ASSERT_EQ(ref::cholnopiv(want.data(), n), 0);
        EXPECT_EQ(isa().cholnopiv(a.data(), n, w.data(), 1, false, nullptr), 0);
        ASSERT_TRUE(t::sameValues(a, want));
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
        EXPECT_EQ(isa().cholnopiv(a.data(), c.n, w.data(), 1, false, nullptr), 1);
        EXPECT_TRUE(t::sameValues(a, want));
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
            EXPECT_EQ(isa().cholnopiv(a.data(), n, w.data(), 1, false, nullptr), rc);
            EXPECT_TRUE(t::sameValues(a, want));
        }
    }
}

TEST_P(CholPath, HermitianNopivMatchesPlainLoops)
{
    std::mt19937_64 rng(5000 + GetParam());
    for (int n : orders()) {
        SCOPED_TRACE("n = " + std::to_string(n));
        Vec re, im;
        definiteUpperPair(re, im, n, rng);
        Vec wre = re, wim = im, w = dirtyScratch(n);
        w.resize(static_cast<size_t>(prpicholnopivScratch(n, oneThread())) + 1, 7.25e300);
        ASSERT_EQ(ref::prpicholnopiv(wre.data(), wim.data(), n), 0);
        EXPECT_EQ(isa().prpicholnopiv(re.data(), im.data(), n, w.data(), 1, false, nullptr, nullptr), 0);
        ASSERT_TRUE(t::sameValues(re, wre));
        ASSERT_TRUE(t::sameValues(im, wim));
    }
}

// The Hermitian failure state: as for the real kernel, in both arrays.  The failing columns
// sit at the start, middle and end of the complex panels (4 and 16 wide) and tiles.
TEST_P(CholPath, HermitianNopivFailurePartialState)
{
    std::mt19937_64 rng(6000 + GetParam());
    struct Case {
        int n, kf;
        double pivot;
    } cases[] = {{1, 0, 0.0},   {2, 1, -1.0},  {3, 2, -0.0},   {8, 7, -1.0},   {9, 8, 0.0},
                 {16, 0, -1.0}, {16, 15, -1.0}, {17, 16, -1.0}, {33, 20, -1.0}, {64, 47, 0.0},
                 {97, 96, -1.0}, {121, 3, -5.0}, {121, 100, -1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("n = " + std::to_string(c.n) + ", kf = " + std::to_string(c.kf));
        Vec re, im;
        definiteUpperPair(re, im, c.n, rng);
        re[at(c.kf, c.kf, c.n)] = c.pivot;
        Vec wre = re, wim = im;
        Vec w(static_cast<size_t>(prpicholnopivScratch(c.n, oneThread())) + 1, 7.25e300);
        ASSERT_EQ(ref::prpicholnopiv(wre.data(), wim.data(), c.n), 1);
        EXPECT_EQ(isa().prpicholnopiv(re.data(), im.data(), c.n, w.data(), 1, false, nullptr, nullptr), 1);
        EXPECT_TRUE(t::sameValues(re, wre));
        EXPECT_TRUE(t::sameValues(im, wim));
    }
}

TEST_P(CholPath, HermitianNopivNaNAndInfinitySpreadAsInPlainLoops)
{
    std::mt19937_64 rng(7000 + GetParam());
    const double inf = std::numeric_limits<double>::infinity();
    for (int n : {3, 20, 45}) {
        for (double bad : {NaN, inf}) {
            SCOPED_TRACE("n = " + std::to_string(n) + ", value " + std::to_string(bad));
            Vec re, im;
            definiteUpperPair(re, im, n, rng);
            re[at(n / 2, n / 2, n)] = bad;
            im[at(0, n - 1, n)] = bad;
            Vec wre = re, wim = im;
            Vec w(static_cast<size_t>(prpicholnopivScratch(n, oneThread())) + 1, 7.25e300);
            const int rc = ref::prpicholnopiv(wre.data(), wim.data(), n);
            EXPECT_EQ(isa().prpicholnopiv(re.data(), im.data(), n, w.data(), 1, false, nullptr, nullptr), rc);
            EXPECT_TRUE(t::sameValues(re, wre));
            EXPECT_TRUE(t::sameValues(im, wim));
        }
    }
}

// One pivoted factorization by a path and by the plain loops, real (im empty) or Hermitian,
// compared in every output: result, factor arrays (prefilled so that entries never written
// show), permutation, diagonal work, and the inputs, which must stay as they were.  Returns
// the plain loops' result.
int expectPivotMatches(int path, const Vec& re, const Vec& im, int n)
{
    const bool complex = !im.empty();
    const size_t nn = static_cast<size_t>(n) * n;
    Vec ure(nn, -3.5), uim(nn, 9.75), wre = ure, wim = uim;
    Vec d(n, 1.5), wd = d;
    std::vector<int> perm(n, -7), wperm = perm;
    const int64_t scratch = complex ? prpicholpivotScratch(n) : cholpivotScratch(n);
    Vec w(static_cast<size_t>(scratch) + 1, 7.25e300);
    const Vec are = re, aim = im;
    int want, got;
    if (complex) {
        want = ref::prpicholpivot(wre.data(), wim.data(), wperm.data(), re.data(), im.data(), n,
                                  wd.data());
        got = simdKernelsOf(path)->prpicholpivot(ure.data(), uim.data(), perm.data(), are.data(), aim.data(), n, d.data(), w.data(), 1);
    } else {
        want = ref::cholpivot(wre.data(), wperm.data(), re.data(), n, wd.data());
        got = simdKernelsOf(path)->cholpivot(ure.data(), perm.data(), are.data(), n, d.data(), w.data(), 1);
    }
    EXPECT_EQ(got, want);
    EXPECT_TRUE(t::sameValues(ure, wre));
    EXPECT_TRUE(t::sameValues(uim, wim));
    EXPECT_EQ(perm, wperm);
    EXPECT_TRUE(t::sameValues(d, wd));
    EXPECT_TRUE(t::sameValues(are, re));
    EXPECT_TRUE(t::sameValues(aim, im));
    return want;
}

// Every order, real and Hermitian, once with an exactly symmetric input (read down column p)
// and once with one entry of the lower triangle a rounding step off (read as written).
TEST_P(CholPath, PivotMatchesPlainLoops)
{
    std::mt19937_64 rng(8000 + GetParam());
    for (int n : orders()) {
        for (bool complex : {false, true}) {
            if (complex && n > 130) continue;  // the plain Hermitian loops are slow
            Vec re, im;
            definiteFull(re, im, n, complex, rng);
            if (!complex) im.clear();
            for (bool symmetric : {true, false}) {
                SCOPED_TRACE("n = " + std::to_string(n) + (complex ? " complex" : " real") +
                             (symmetric ? " symmetric" : " asymmetric"));
                if (!symmetric && n > 1) {
                    double& x = (complex && n % 2 ? im : re)[at(n - 1, n / 2 - (n % 3 == 0), n)];
                    x = std::nextafter(x, 2.0);
                }
                EXPECT_EQ(expectPivotMatches(GetParam(), re, im, n), 0);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// Failure at step kf: the diagonal entries at n - kf scattered positions are made negative,
// so the positive definite rest is chosen first and the step after it meets a pivot <= 0.
// The steps sit around the pivot-block boundaries (32).  Equal diagonals exercise the ties
// (no swap, lowest position), NaN and infinity on the diagonal the literal spreading.
TEST_P(CholPath, PivotFailuresTiesAndNaN)
{
    std::mt19937_64 rng(9000 + GetParam());
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int n, kf;
    } fails[] = {{1, 0}, {5, 2}, {31, 30}, {33, 32}, {40, 31}, {64, 33}, {70, 64}, {97, 65}};
    for (bool complex : {false, true}) {
        for (const Case& c : fails) {
            SCOPED_TRACE("n = " + std::to_string(c.n) + ", kf = " + std::to_string(c.kf) +
                         (complex ? " complex" : " real"));
            Vec re, im;
            definiteFull(re, im, c.n, complex, rng);
            std::vector<int> idx(c.n);
            for (int i = 0; i < c.n; ++i) idx[i] = i;
            std::shuffle(idx.begin(), idx.end(), rng);
            for (int i = c.kf; i < c.n; ++i) re[at(idx[i], idx[i], c.n)] = i % 2 ? -1.0 : -0.0;
            if (!complex) im.clear();
            EXPECT_EQ(expectPivotMatches(GetParam(), re, im, c.n), 1);
        }
        for (int n : {7, 40, 77}) {
            SCOPED_TRACE("ties, n = " + std::to_string(n) + (complex ? " complex" : " real"));
            Vec re(static_cast<size_t>(n) * n, 1.0), im(complex ? re.size() : 0, 0.0);
            for (int i = 0; i < n; ++i) re[at(i, i, n)] = n + 1.0;
            expectPivotMatches(GetParam(), re, im, n);
        }
        for (int n : {6, 45}) {
            for (double bad : {NaN, inf}) {
                SCOPED_TRACE("n = " + std::to_string(n) + ", value " + std::to_string(bad) +
                             (complex ? " complex" : " real"));
                Vec re, im;
                definiteFull(re, im, n, complex, rng);
                re[at(n / 3, n / 3, n)] = bad;
                re[at(1, n - 1, n)] = re[at(n - 1, 1, n)] = bad;
                if (!complex) im.clear();
                expectPivotMatches(GetParam(), re, im, n);
            }
        }
    }
}

// m blocks of order n one after the other, then one block of sentinels that nothing may touch.
Vec blockRun(int n, int m, std::mt19937_64& rng)
{
    Vec a;
    for (int b = 0; b < m; ++b) {
        const Vec x = definiteUpper(n, rng);
        a.insert(a.end(), x.begin(), x.end());
    }
    a.insert(a.end(), static_cast<size_t>(n) * n, -3.5);
    return a;
}

// Several blocks, one per lane, every order and group size: on success every block is the
// plain loops' factor; with a failing pivot in any one lane (negative, zero, or zero after a
// zero column) the call reports it and leaves every block as it was.  A NaN pivot passes, as
// in the plain loops.
TEST_P(CholPath, LanesMatchPlainLoopsOrLeaveBlocksUntouched)
{
    std::mt19937_64 rng(5000 + GetParam());
    for (int n = 1; n <= CHOL_BATCHMAXN; ++n)
        for (int m = 1; m <= isa().lanes; ++m) {
            SCOPED_TRACE("n = " + std::to_string(n) + ", m = " + std::to_string(m));
            const size_t nn = static_cast<size_t>(n) * n;
            Vec a = blockRun(n, m, rng), want = a;
            for (int b = 0; b < m; ++b) ASSERT_EQ(ref::cholnopiv(want.data() + nn * b, n), 0);
            EXPECT_EQ(isa().cholnopivLanes(a.data(), n, m), 0);
            ASSERT_TRUE(t::sameValues(a, want));

            for (int lane = 0; lane < m; ++lane) {
                const int kf = static_cast<int>(rng() % n), kind = lane % 3;
                Vec x = blockRun(n, m, rng);
                double* blk = x.data() + nn * lane;
                for (int i = 0; kind == 2 && i < kf; ++i) blk[at(i, kf, n)] = 0.0;
                blk[at(kf, kf, n)] = kind == 0 ? -1.0 : 0.0;
                const Vec before = x;
                EXPECT_EQ(isa().cholnopivLanes(x.data(), n, m), 1) << "lane " << lane;
                ASSERT_TRUE(t::sameValues(x, before)) << "lane " << lane;
            }

            Vec y = blockRun(n, m, rng);
            y[nn * (m - 1) + at(n - 1, n - 1, n)] = NaN;
            Vec wantNaN = y;
            for (int b = 0; b < m; ++b) ASSERT_EQ(ref::cholnopiv(wantNaN.data() + nn * b, n), 0);
            EXPECT_EQ(isa().cholnopivLanes(y.data(), n, m), 0);
            EXPECT_TRUE(t::sameValues(y, wantNaN));
        }
}

// The factors without pivoting on several threads: tiles of CHOL_TILE rows and columns are
// shared out, never a sum, so every thread count gives the plain loops' bits, and a failing
// block stops with their partial factor (columns before the failing one factored, the failing
// column's rows above its diagonal written, every later column as it was, although other
// threads may have finished tiles of later columns by then).  Odd counts and counts above the
// number of tiles; orders that end in a partial tile, in a tile of one column and on a whole
// one; failures in the first tile, at the first and last column of a tile, in the last
// partial tile and alone in a one-column tile; in the second of the wider tiles that some
// instruction sets take for large orders; and a NaN on the diagonal that spreads through
// every later column (the packed panels' lanes past the last column must not matter).  Asked
// to complete the block, the tiles also write its strict lower triangle (and the imaginary
// diagonal) as the triangle routines would, only when the factor succeeds; given the input
// apart from the array they write, every result is that of copying it there first.
TEST_P(CholPath, ThreadsGiveTheOneThreadBits)
{
    std::mt19937_64 rng(6000 + GetParam());
    constexpr int B = CHOL_TILE;
    const struct {
        int n, fail;  // the failing column; -1 for none, -2 for a NaN on the diagonal
    } cases[] = {{B + 1, -1},     {B + 1, B},     {256, -1},      {256, 1},  {256, B - 1},
                 {256, B},        {3 * B, 3 * B - 1}, {333, 169}, {333, 320}, {400, 2 * B},
                 {300, -2},       {520, -1},      {2050, 200}};
    for (const auto& c : t::leading(cases, 3)) {
        const int n = c.n, fail = c.fail;
        SCOPED_TRACE("n = " + std::to_string(n) + ", failing column " + std::to_string(fail));
        Vec a, re, im;
        if (n < 1000) {
            a = definiteUpper(n, rng);
            definiteUpperPair(re, im, n, rng);
        } else {
            dominantUpper(a, n, rng);
            dominantUpper(re, n, rng);
            dominantUpper(im, n, rng, true);
        }
        if (fail >= 0) a[at(fail, fail, n)] = re[at(fail, fail, n)] = -1.0;
        if (fail == -2) a[at(n / 2, n / 2, n)] = re[at(n / 2, n / 2, n)] = NaN;
        const size_t scratch = static_cast<size_t>(
            std::max(cholnopivScratchFor(n, 9), prpicholnopivScratchFor(n, 9)));
        Vec w(scratch, 7.25e300);
        Vec want = a, wantRe = re, wantIm = im;
        const int code = ref::cholnopiv(want.data(), n);
        const int ccode = ref::prpicholnopiv(wantRe.data(), wantIm.data(), n);
        EXPECT_EQ(code, fail >= 0 ? 1 : 0);
        EXPECT_EQ(ccode, fail >= 0 ? 1 : 0);
        // With `complete`, the tiles also mirror a factor that succeeded.
        Vec full = want, fullRe = wantRe, fullIm = wantIm;
        if (code == 0) triu2sym(full.data(), n);
        if (ccode == 0) triu2herm(fullRe.data(), fullIm.data(), n);
        for (int threads : t::leading({1, 3, 2, 5, 9}, 2))
            for (int mode = 0; mode < 4; ++mode) {
                // Completed or not; in place, or from the input into an array of garbage.
                const bool complete = mode & 1, apart = mode & 2;
                SCOPED_TRACE(std::to_string(threads) + " threads" + (complete ? ", completed" : "") +
                             (apart ? ", from apart" : ""));
                const bool mirrored = complete && cholTiled(n, threads),
                           cmirrored = complete && prpicholTiled(n, threads);
                Vec b = a, bre = re, bim = im;
                if (apart) b.assign(a.size(), -3.5e300), bre.assign(a.size(), 2.5), bim.assign(a.size(), NaN);
                EXPECT_EQ(isa().cholnopiv(b.data(), n, w.data(), threads, complete, apart ? a.data() : nullptr), code);
                ASSERT_TRUE(t::sameValues(b, mirrored ? full : want));
                EXPECT_EQ(isa().prpicholnopiv(bre.data(), bim.data(), n, w.data(), threads, complete,
                                              apart ? re.data() : nullptr, apart ? im.data() : nullptr),
                          ccode);
                ASSERT_TRUE(t::sameValues(bre, cmirrored ? fullRe : wantRe));
                ASSERT_TRUE(t::sameValues(bim, cmirrored ? fullIm : wantIm));
            }
        // Into an output made while the tiles run (it takes a while to come, or never comes):
        // the completed results of the factor from apart, or nothing written.
        for (int threads : t::leading({3, 1}, 1)) {
            if (!cholTiled(n, threads)) continue;
            struct Late {
                Vec* out;
                bool none;
                int calls;
            };
            auto make = [](void* p) -> double* {
                Late& l = *static_cast<Late*>(p);
                ++l.calls;
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                return l.none ? nullptr : l.out->data();
            };
            for (bool none : {false, true}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, into a late output" + (none ? " that never comes" : ""));
                const size_t nn = a.size();
                Vec b(nn, -3.5e300), bc(2 * nn, 2.5);
                Late lr{&b, none, 0}, lc{&bc, none, 0};
                EXPECT_EQ(isa().cholnopivInto(make, &lr, a.data(), n, w.data(), threads), none ? 2 : code);
                EXPECT_EQ(isa().prpicholnopivInto(make, &lc, re.data(), im.data(), n, w.data(), threads), none ? 2 : ccode);
                EXPECT_EQ(lr.calls, 1);
                EXPECT_EQ(lc.calls, 1);
                if (none) {
                    EXPECT_TRUE(t::sameValues(b, Vec(nn, -3.5e300)));
                    EXPECT_TRUE(t::sameValues(bc, Vec(2 * nn, 2.5)));
                    continue;
                }
                ASSERT_TRUE(t::sameValues(b, full));
                ASSERT_TRUE(t::sameValues(Vec(bc.begin(), bc.begin() + nn), fullRe));
                ASSERT_TRUE(t::sameValues(Vec(bc.begin() + nn, bc.end()), fullIm));
            }
        }
    }
}

// The pivoted factors on a team of threads (the carries and the write-out of each block's rows
// shared out): the plain loops' results on one thread, and the same factor, permutation and
// diagonal work on every team (counts below and above the team's cap for the order, members
// leaving as the rows shrink), when the whole block is factored, when a pivot fails late, and
// when one fails in the second block's steps (the trailing diagonal lowered so that every
// pivot after the 40 largest is negative) while the whole team is still there.
TEST_P(CholPath, PivotedThreadsGiveTheOneThreadBits)
{
    std::mt19937_64 rng(6100 + GetParam());
    const struct {
        int n;
        bool complex;
        int fail;  // -1: none; 0: late (one low diagonal); k: after the k largest pivots;
                   // -2: equal diagonals, tied at every step across the threads' positions;
                   // -3: a NaN on the diagonal in the last thread's positions
    } cases[] = {{800, false, -1}, {800, false, 0}, {800, false, 40}, {800, false, -2},
                 {800, false, -3}, {780, true, -1},  {780, true, 40},  {780, true, -2}};
    for (const auto& c : t::leading(cases, 1)) {
        const int n = c.n;
        SCOPED_TRACE("n = " + std::to_string(n) + (c.complex ? ", Hermitian" : ", real") +
                     ", fail " + std::to_string(c.fail));
        Vec re, im;
        definiteFull(re, im, n, c.complex, rng);
        if (c.fail == -2) {
            std::fill(re.begin(), re.end(), 1.0);
            std::fill(im.begin(), im.end(), 0.0);
            for (int i = 0; i < n; ++i) re[at(i, i, n)] = n + 1.0;
        }
        if (c.fail == -3) re[at(n - 5, n - 5, n)] = NaN;
        if (c.fail == 0) re[at(n - 7, n - 7, n)] = -1e6;
        for (int i = c.fail > 0 ? c.fail : n; i < n; ++i) re[at(i, i, n)] -= 1e6;
        const size_t nn = static_cast<size_t>(n) * n;
        // Scratch as a host may hand it over: whatever an earlier call left (the kernels write
        // what they read of it).
        Vec w(static_cast<size_t>(c.complex ? prpicholpivotScratch(n) : cholpivotScratch(n)), 7.25e300);
        auto run = [&](int threads, Vec& ure, Vec& uim, std::vector<int>& perm, Vec& d) {
            ure.assign(nn, 0.0);
            uim.assign(nn, 0.0);
            perm.assign(n, -1);
            d.assign(n, 0.0);
            return c.complex ? isa().prpicholpivot(ure.data(), uim.data(), perm.data(), re.data(), im.data(), n, d.data(), w.data(), threads)
                             : isa().cholpivot(ure.data(), perm.data(), re.data(), n, d.data(), w.data(), threads);
        };
        EXPECT_EQ(expectPivotMatches(GetParam(), re, c.complex ? im : Vec{}, n), c.fail >= 0 ? 1 : 0);
        if (::testing::Test::HasFailure()) return;
        Vec ure1, uim1, d1, ure, uim, d;
        std::vector<int> perm1, perm;
        const int code = run(1, ure1, uim1, perm1, d1);
        if (c.fail > 0) {
            // The failure came at step c.fail: the later rows of the factor stay unwritten.
            for (int p = 0; p < n; ++p) EXPECT_EQ(ure1[at(c.fail + 1, p, n)], 0.0);
            EXPECT_NE(ure1[at(c.fail - 1, perm1[c.fail - 1], n)], 0.0);
        }
        for (int threads : t::leading({3, 2, 9}, 1)) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            EXPECT_EQ(run(threads, ure, uim, perm, d), code);
            ASSERT_TRUE(t::sameValues(ure, ure1));
            ASSERT_TRUE(t::sameValues(uim, uim1));
            ASSERT_TRUE(t::sameValues(d, d1));
            ASSERT_EQ(perm, perm1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, CholPath, ::testing::Range(0, SIMD_PATHS),
                         [](const ::testing::TestParamInfo<int>& p) { return simdName(p.param); });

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
        EXPECT_TRUE(t::sameValues(a, want));
        EXPECT_EQ(cholnopivw(b.data(), n, w.data(), oneThread()), 0);
        EXPECT_TRUE(t::sameValues(b, want));
    }
}

// The factors completed to full matrices, as the module asks for them: the input copied (when
// it is apart), cholnopivw or prpicholnopivw, then triu2sym or triu2herm when they succeed,
// whether the tiles write the lower triangle and read the input where it is (large blocks on
// threads) or the triangle routines and a copy do; after a failure the lower triangle (NaN
// here) is the input's.
TEST(CholDispatch, FullFactorsAreTheFactorsCompleted)
{
    std::mt19937_64 rng(4200);
    for (int n : t::leading({450, 40, 1, 300}, 2))
        for (int threads : t::leading({4, 1}, 1))
            for (bool fail : {false, true}) {
                SCOPED_TRACE("n = " + std::to_string(n) + ", " + std::to_string(threads) +
                             " threads" + (fail ? ", failing" : ""));
                const callContext c = chosenContext(threads);
                Vec a = definiteUpper(n, rng), re, im;
                definiteUpperPair(re, im, n, rng);
                if (fail) a[at(n / 2, n / 2, n)] = re[at(n / 2, n / 2, n)] = -1.0;
                Vec w(static_cast<size_t>(std::max(cholnopivScratch(n, c), prpicholnopivScratch(n, c))), 7.25e300);
                Vec want = a, wantRe = re, wantIm = im;
                const int code = cholnopivw(want.data(), n, w.data(), c);
                const int ccode = prpicholnopivw(wantRe.data(), wantIm.data(), n, w.data(), c);
                ASSERT_EQ(code, fail ? 1 : 0);
                ASSERT_EQ(ccode, fail ? 1 : 0);
                if (!fail) {
                    triu2sym(want.data(), n);
                    triu2herm(wantRe.data(), wantIm.data(), n);
                }
                Vec b(a.size(), 1.25), bre(a.size(), -7.0), bim(a.size(), 3.0);
                EXPECT_EQ(cholnopivFull(b.data(), a.data(), n, w.data(), c), code);
                EXPECT_TRUE(t::sameValues(b, want));
                EXPECT_EQ(prpicholnopivFull(bre.data(), bim.data(), re.data(), im.data(), n, w.data(), c), ccode);
                EXPECT_TRUE(t::sameValues(bre, wantRe));
                EXPECT_TRUE(t::sameValues(bim, wantIm));
                EXPECT_EQ(cholnopivFull(a.data(), nullptr, n, w.data(), c), code);
                EXPECT_TRUE(t::sameValues(a, want));
                EXPECT_EQ(prpicholnopivFull(re.data(), im.data(), nullptr, nullptr, n, w.data(), c), ccode);
                EXPECT_TRUE(t::sameValues(re, wantRe));
                EXPECT_TRUE(t::sameValues(im, wantIm));
            }
}

// The other public kernels, with and without scratch, on both sides of the orders where they
// switch between the literal loops and the blocked paths (stack scratch, small pivoted blocks).
TEST(CholDispatch, PublicHermitianAndPivotedKernelsMatchPlainLoops)
{
    std::mt19937_64 rng(4100);
    for (int n : {1, 31, 32, 36, 37, 128, 129, 150}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const size_t nn = static_cast<size_t>(n) * n;
        Vec re, im;
        definiteUpperPair(re, im, n, rng);
        Vec wre = re, wim = im, r1 = re, i1 = im, r2 = re, i2 = im;
        Vec w(static_cast<size_t>(std::max<int64_t>(prpicholpivotScratch(n), cholpivotScratch(n))));
        ASSERT_EQ(ref::prpicholnopiv(wre.data(), wim.data(), n), 0);
        EXPECT_EQ(prpicholnopiv(r1.data(), i1.data(), n), 0);
        EXPECT_EQ(prpicholnopivw(r2.data(), i2.data(), n, w.data(), oneThread()), 0);
        EXPECT_TRUE(t::sameValues(r1, wre) && t::sameValues(i1, wim) && t::sameValues(r2, wre) && t::sameValues(i2, wim));

        definiteFull(re, im, n, true, rng);
        for (int form = 0; form < 6; ++form) {
            const bool complex = form >= 3;
            double* scratch = form % 3 == 2 ? w.data() : nullptr;
            Vec ure(nn, 0.5), uim(nn, 0.5), xre = ure, xim = uim, d(n), xd(n);
            std::vector<int> perm(n), xperm(n);
            int got, want;
            if (complex) {
                want = ref::prpicholpivot(xre.data(), xim.data(), xperm.data(), re.data(),
                                          im.data(), n, xd.data());
                got = form % 3 == 0 ? prpicholpivot(ure.data(), uim.data(), perm.data(),
                                                    re.data(), im.data(), n, d.data())
                                    : prpicholpivotw(ure.data(), uim.data(), perm.data(),
                                                     re.data(), im.data(), n, d.data(), scratch,
                                                     oneThread());
            } else {
                want = ref::cholpivot(xre.data(), xperm.data(), re.data(), n, xd.data());
                got = form % 3 == 0 ? cholpivot(ure.data(), perm.data(), re.data(), n, d.data())
                                    : cholpivotw(ure.data(), perm.data(), re.data(), n,
                                                 d.data(), scratch, oneThread());
            }
            EXPECT_EQ(got, want) << "form " << form;
            EXPECT_TRUE(t::sameValues(ure, xre) && t::sameValues(uim, xim) && t::sameValues(d, xd))
                << "form " << form;
            EXPECT_EQ(perm, xperm) << "form " << form;
        }
    }
}

// The plain loops block after block until the first failure: its index, or count.
int plainRun(double* a, int n, int count)
{
    const size_t nn = static_cast<size_t>(n) * n;
    for (int b = 0; b < count; ++b)
        if (ref::cholnopiv(a + nn * b, n)) return b;
    return count;
}

// Runs of every length up to 20 of every order up to 16 (the orders factored several at a
// time) and a few above, without a failure and with one at every position of the run: the
// returned index and the whole array (the failing block's partial factor, the later blocks
// as they were) match the plain loops block by block.
TEST(CholDispatch, RunOfEqualOrdersMatchesBlockByBlock)
{
    std::mt19937_64 rng(6000);
    // Under emulation, runs of up to 9 blocks: two groups of four lanes (AVX2) or one of eight
    // (AVX-512), and a remainder.
    const int maxCount = t::underEmulation ? 9 : 20;
    for (int n = 0; n <= CHOL_BATCHMAXN + 4; ++n)
        for (int count = 1; count <= maxCount; ++count)
            for (int fail = -1; fail < count; ++fail) {
                if (n == 0 && fail >= 0) break;
                SCOPED_TRACE("n = " + std::to_string(n) + ", count = " + std::to_string(count) +
                             ", fail = " + std::to_string(fail));
                const size_t nn = static_cast<size_t>(n) * n;
                Vec a = blockRun(n, count, rng);
                if (fail >= 0) {
                    const int kf = static_cast<int>(rng() % n);
                    a[nn * fail + at(kf, kf, n)] = fail % 2 ? -0.5 : 0.0;
                }
                Vec want = a, w = dirtyScratch(n);
                const int rc = plainRun(want.data(), n, count);
                ASSERT_EQ(rc, fail >= 0 ? fail : count);
                EXPECT_EQ(cholnopivRun(a.data(), nullptr, n, count, w.data(), oneThread()), rc);
                ASSERT_TRUE(t::sameValues(a, want));
            }
}

// Long runs of small blocks, shared out among threads by block: the one-thread result on every
// thread count, without a failure and with one in the first block, inside a chunk of blocks,
// at the start of one and in the last block; the blocks after the failing one as they were on
// entry (put back from the copy where another thread had begun them).
TEST(CholDispatch, LongRunsOnThreadsGiveTheOneThreadBits)
{
    std::mt19937_64 rng(6200);
    const struct {
        int n, count;
    } runs[] = {{8, 32768}, {16, 8192}, {17, 7300}, {40, 1320}};
    for (const auto& r : runs) {
        const int n = r.n, count = r.count;
        ASSERT_GE(cholnopivRunThreads(n, count), 3) << "n = " << n;
        const size_t nn = static_cast<size_t>(n) * n;
        const Vec a = blockRun(n, count, rng);
        for (int fail : t::leading({-1, 0, count / 2 + 5, (count / 64) * 32, count - 1}, 2)) {
            SCOPED_TRACE("n = " + std::to_string(n) + ", fail = " + std::to_string(fail));
            Vec from = a;
            if (fail >= 0) from[nn * fail + at(n - 1, n - 1, n)] = -1.0;
            Vec want = from, w = dirtyScratch(n);
            const int rc = cholnopivRun(want.data(), nullptr, n, count, w.data(), oneThread());
            ASSERT_EQ(rc, fail >= 0 ? fail : count);
            for (int threads : t::leading({3, 2, 5}, 1)) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                Vec got = from;
                EXPECT_EQ(cholnopivRun(got.data(), from.data(), n, count, w.data(), chosenContext(threads)), rc);
                ASSERT_TRUE(t::sameValues(got, want));
            }
        }
    }
}

// Consecutive runs of mixed orders, as the module passes them, including a failure in a
// random block: every run up to the failing one matches the plain loops.
TEST(CholDispatch, MixedRunsMatchBlockByBlock)
{
    std::mt19937_64 rng(6100);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::vector<std::pair<int, int>> runs;  // (order, count)
        const int nRuns = 1 + static_cast<int>(rng() % 6);
        int total = 0;
        for (int r = 0; r < nRuns; ++r) {
            runs.emplace_back(static_cast<int>(rng() % 19), 1 + static_cast<int>(rng() % 12));
            total += runs.back().second;
        }
        Vec a;
        std::vector<size_t> start;
        for (const auto& r : runs) {
            start.push_back(a.size());
            const Vec x = blockRun(r.first, r.second, rng);
            a.insert(a.end(), x.begin(), x.end() - static_cast<std::ptrdiff_t>(r.first) * r.first);
        }
        a.push_back(-3.5);
        int failBlock = trial % 2 ? static_cast<int>(rng() % total) : -1;
        for (size_t r = 0, b0 = 0; r < runs.size() && failBlock >= 0; b0 += runs[r].second, ++r) {
            const int n = runs[r].first;
            if (failBlock < static_cast<int>(b0 + runs[r].second)) {
                if (n > 0) a[start[r] + (failBlock - b0) * n * n + at(n - 1, n - 1, n)] = -1.0;
                break;
            }
        }
        Vec want = a, w = dirtyScratch(CHOL_BATCHMAXN + 2);
        bool okWant = true, okGot = true;
        for (size_t r = 0; r < runs.size() && okWant; ++r)
            okWant = plainRun(want.data() + start[r], runs[r].first, runs[r].second) == runs[r].second;
        for (size_t r = 0; r < runs.size() && okGot; ++r)
            okGot = cholnopivRun(a.data() + start[r], nullptr, runs[r].first, runs[r].second,
                                 w.data(), oneThread()) == runs[r].second;
        EXPECT_EQ(okGot, okWant);
        ASSERT_TRUE(t::sameValues(a, want));
    }
}

}  // namespace
