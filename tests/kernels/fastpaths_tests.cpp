// The fast variants of the Lorentz block loops, the double-double sums and the backward block
// pattern against the plain loops, for every instruction set this CPU runs: block sizes 1 to 64
// and longer ones, block counts that leave partial groups, runs of mixed sizes, and NaN,
// infinities and signed zeros in every input.
#include "reference/ddsum_ref.h"
#include "reference/qdirv_ref.h"
#include "reference/snode_ref.h"
#include "reference/vector_ref.h"
#include "simd/simd.h"
#include "support/bits.h"
#include "support/emulation.h"
#include "support/matrices.h"
#include "support/paths.h"
#include "zelauxHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {


using t::bitsOf;
// NaN payloads are not compared: which operand's NaN an IEEE operation passes on is not part
// of the written order.
using t::sameValues;
using t::randomValues;

// Block sizes as K stores them: doubles, some with a fraction that truncation drops.
std::vector<double> asSizes(const std::vector<int>& n)
{
    std::vector<double> s;
    for (size_t i = 0; i < n.size(); ++i) s.push_back(n[i] + (i % 3 == 1 ? 0.75 : 0.0));
    return s;
}

int total(const std::vector<int>& n)
{
    int t = 0;
    for (int s : n) t += s;
    return t;
}

// Block-size lists: every size 1..64 with counts that fill no group, one group, groups plus a
// rest; a few long blocks; and runs of random lengths and sizes.
std::vector<std::vector<int>> sizeLists(std::mt19937_64& g)
{
    std::vector<std::vector<int>> lists;
    for (int n = 1; n <= 64; ++n)
        for (int count : {1, 3, 8, 9, 17, 35}) lists.push_back(std::vector<int>(count, n));
    for (int n : {100, 257, 1000}) lists.push_back(std::vector<int>(n == 1000 ? 1 : 9, n));
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<int> list;
        while (list.size() < 60) {
            const int n = 1 + (int)(g() % (trial % 2 ? 5 : 70));
            list.insert(list.end(), 1 + g() % 19, n);
        }
        lists.push_back(list);
    }
    return lists;
}

}  // namespace

TEST(FastLorentz, PowminhalfMatchesPlainBlocks)
{
    std::mt19937_64 g(11);
    for (const std::vector<int>& n : sizeLists(g))
        for (double special : {0.0, 0.05}) {
            const int len = total(n), nb = (int)n.size();
            const std::vector<double> x = randomValues(g, len, special);
            std::vector<double> d = randomValues(g, nb, special);
            for (double& v : d) v = std::fabs(v);  // roots are mostly positive
            if (nb > 2) d[1] = -d[1];
            std::vector<double> want(len);
            for (int i = 0, at = 0; i < nb; at += n[i], ++i)
                ref::powminhalf(&want[at], &x[at], n[i], d[i]);
            const std::vector<double> sizes = asSizes(n);
            for (int path : t::availablePaths()) {
                std::vector<double> y(len, 7.0);
                powminhalfBlocks(y.data(), x.data(), d.data(), sizes.data(), nb, t::onPath(path));
                ASSERT_TRUE(sameValues(y, want))
                    << simdName(path) << ", " << nb << " blocks from size " << n[0];
            }
        }
}

TEST(FastLorentz, QlmulMatchesPlainBlocks)
{
    std::mt19937_64 g(12);
    for (const std::vector<int>& n : sizeLists(g))
        for (double special : {0.0, 0.05}) {
            const int len = total(n), nb = (int)n.size();
            const std::vector<double> p = randomValues(g, len, special),
                                      z = randomValues(g, len, special),
                                      s = randomValues(g, nb, special);
            std::vector<double> want(len);
            for (int i = 0, at = 0; i < nb; at += n[i], ++i)
                ref::qlmul(&want[at], &p[at], &z[at], n[i], s[i]);
            const std::vector<double> sizes = asSizes(n);
            for (int path : t::availablePaths()) {
                std::vector<double> y(len, 7.0);
                qlmulBlocks(y.data(), p.data(), z.data(), s.data(), sizes.data(), nb, t::onPath(path));
                ASSERT_TRUE(sameValues(y, want))
                    << simdName(path) << ", " << nb << " blocks from size " << n[0];
            }
        }
}

// Both branches of the direction: lambda pairs ordered either way, equal, or with a NaN.
TEST(FastLorentz, DirectionMatchesPlainBlocks)
{
    std::mt19937_64 g(13);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const std::vector<int>& n : sizeLists(g))
        for (double special : {0.0, 0.05}) {
            const int len = total(n), nb = (int)n.size();
            const std::vector<double> p = randomValues(g, len, special),
                                      q = randomValues(g, len, special),
                                      r = randomValues(g, len, special),
                                      sigma = randomValues(g, nb, special),
                                      b = randomValues(g, nb, special),
                                      e = randomValues(g, nb, special);
            std::vector<double> lambda = randomValues(g, 2 * nb);
            for (int i = 0; i < nb; ++i) {
                double& l1 = lambda[2 * i];
                double& l2 = lambda[2 * i + 1];
                switch (g() % 6) {
                case 0: l1 = l2; break;                   // equal: zero branch
                case 1: if (l1 < l2) std::swap(l1, l2); break;  // zero branch
                case 2: (g() % 2 ? l1 : l2) = nan; break;  // computed from the NaN
                default: if (l1 > l2) std::swap(l1, l2); break;
                }
            }
            std::vector<double> wantV(len - nb), wantW(len);
            for (int i = 0, at = 0, vat = 0; i < nb; at += n[i], vat += n[i] - 1, ++i) {
                const double f = sigma[i] * ref::qdirvSqrt2 + r[at];
                ref::myqlmul(&wantW[at], &r[at], &q[at], n[i], sigma[i], f);
                ref::lordirvBlock(wantV.data() + vat, &p[at], &q[at], &r[at], &lambda[2 * i], n[i],
                                  b[i], wantW[at], e[i], f);
            }
            const std::vector<double> sizes = asSizes(n);
            for (int path : t::availablePaths()) {
                std::vector<double> v(len - nb, 7.0), w(len, 7.0);
                lordirvBlocks(v.data(), w.data(), p.data(), q.data(), r.data(), lambda.data(), sigma.data(), b.data(), e.data(), sizes.data(), nb, t::onPath(path));
                ASSERT_TRUE(sameValues(w, wantW))
                    << "w, " << simdName(path) << ", " << nb << " blocks from size " << n[0];
                ASSERT_TRUE(sameValues(v, wantV))
                    << "v, " << simdName(path) << ", " << nb << " blocks from size " << n[0];
            }
        }
}

// Every length around the register widths, at every alignment, with the branch-deciding
// magnitudes tied, NaN and infinite in places.
TEST(FastDdsum, MatchesPlainLoop)
{
    std::mt19937_64 g(14);
    const double inf = std::numeric_limits<double>::infinity();
    for (int m : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 1000, 4099})
        for (int offset = 0; offset < 3; ++offset) {
            std::vector<double> h = randomValues(g, m + offset, 0.05),
                                l = randomValues(g, m + offset, 0.05),
                                y = randomValues(g, m + offset, 0.05);
            for (int i = offset; i < m + offset; i += 5) y[i] = (i % 2 ? -1 : 1) * h[i];  // ties
            if (m > 3) {
                h[offset] = 1.0, l[offset] = 0.0, y[offset] = 9007199254740992.0;  // 2^53
                h[offset + 1] = inf, y[offset + 1] = -inf;
                h[offset + 2] = -0.0, l[offset + 2] = -0.0, y[offset + 2] = -0.0;
            }
            std::vector<double> wantHi, wantLo;
            ref::ddsum(wantHi, wantLo, h.data() + offset, l.data() + offset, y.data() + offset, m);
            for (int path : t::availablePaths()) {
                std::vector<double> hi(m + 1, 7.0), lo(m + 1, 7.0);
                ddsumArray(hi.data(), lo.data(), h.data() + offset, l.data() + offset, y.data() + offset, m, t::onPath(path));
                EXPECT_EQ(bitsOf(hi[m]), bitsOf(7.0));
                EXPECT_EQ(bitsOf(lo[m]), bitsOf(7.0));
                hi.pop_back();
                lo.pop_back();
                ASSERT_TRUE(sameValues(hi, wantHi)) << simdName(path) << " m = " << m;
                ASSERT_TRUE(sameValues(lo, wantLo)) << simdName(path) << " m = " << m;
            }
        }
}

// A long array, shared out in pieces among threads (2^21 + 5 elements: up to 20 threads'
// worth, with a ragged last piece), on several thread counts against the plain loop; the
// entry past the end stays untouched.
TEST(FastDdsum, LongArraysOnThreadsMatchPlainLoop)
{
    std::mt19937_64 g(15);
    const int m = (1 << 21) + 5;
    std::vector<double> h = randomValues(g, m, 0.05), l = randomValues(g, m, 0.05),
                        y = randomValues(g, m, 0.05);
    std::vector<double> wantHi, wantLo;
    ref::ddsum(wantHi, wantLo, h.data(), l.data(), y.data(), m);
    for (int threads : t::leading({1, 3, 2, 5}, 2)) {
        std::vector<double> hi(m + 1, 7.0), lo(m + 1, 7.0);
        ddsumArray(hi.data(), lo.data(), h.data(), l.data(), y.data(), m, chosenContext(threads));
        EXPECT_EQ(bitsOf(hi[m]), bitsOf(7.0));
        EXPECT_EQ(bitsOf(lo[m]), bitsOf(7.0));
        hi.pop_back();
        lo.pop_back();
        ASSERT_TRUE(sameValues(hi, wantHi)) << threads << " threads";
        ASSERT_TRUE(sameValues(lo, wantLo)) << threads << " threads";
    }
}

namespace {

// What a pattern builder hands back: jc, every row index up to the capacity (spares included),
// and the capacity.
struct Pattern {
    std::vector<int64_t> jc, ir;
    int capacity;
};

template <typename Idx, bool TREE>
Pattern buildPattern(const ref::Pattern& L, const std::vector<int>& xsuper, const ref::Pattern& B,
                     int capacity)
{
    const int nsuper = (int)xsuper.size() - 1;
    std::vector<Idx> Ljc(L.jc.begin(), L.jc.end()), Lir(L.ir.begin(), L.ir.end());
    std::vector<Idx> Bjc(B.jc.begin(), B.jc.end()), Bir(B.ir.begin(), B.ir.end());
    std::vector<int> snode(L.m), below(nsuper), bwnz(nsuper, -5);
    std::vector<char> mark(nsuper + 1, 1);  // both builders clear it first
    std::vector<int> work(snodeTreeScratch(nsuper), -5);
    getSnodeBelow(below.data(), snode.data(), Ljc.data(), Lir.data(), xsuper.data(), nsuper);
    std::vector<Idx> jc(B.n + 1, -1);
    Idx* ir = static_cast<Idx*>(mxCalloc(capacity, sizeof(Idx)));
    if (TREE)
        symbbwmatTree(jc.data(), &ir, &capacity, Bjc.data(), Bir.data(), snode.data(),
                      xsuper.data(), below.data(), nsuper, B.m, B.n, bwnz.data(), mark.data(),
                      work.data());
    else
        symbbwmat(jc.data(), &ir, &capacity, Bjc.data(), Bir.data(), snode.data(), xsuper.data(),
                  below.data(), nsuper, B.m, B.n, bwnz.data(), mark.data());
    Pattern out{std::vector<int64_t>(jc.begin(), jc.end()),
                std::vector<int64_t>(ir, ir + capacity), capacity};
    mxFree(ir);
    return out;
}

// Random symbolic factors as in the pattern kernels' own tests, some with a single-column
// supernode per column (deep trees) and some larger and sparser, with columns of B from empty
// to dense, and columns whose few rows lie far apart.
template <typename Idx>
void compareOnRandomFactors(uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 80; ++trial) {
        const bool big = trial % 4 == 3;
        const int m = big ? 150 + (int)(rng() % 150) : 1 + (int)(rng() % 90);
        const double density = big ? 0.004 * (1 + rng() % 3) : (rng() % 4 + 1) * 0.02;
        const ref::Pattern L = ref::symbolicCholesky(ref::randomSpd(m, density, rng));
        const std::vector<int> xsuper =
            trial % 3 == 2 ? ref::singletonSupernodes(m) : ref::fundamentalSupernodes(L);
        ref::Pattern B = ref::randomPattern(m, 1 + (int)(rng() % 40),
                                            trial % 2 ? 2.0 / m : density * 4, rng);
        if (trial % 5 == 0) {  // one column of every row: each supernode's own reach
            B = ref::Pattern();
            B.m = m;
            B.n = m;
            for (int j = 0; j < m; ++j) {
                B.ir.push_back(j);
                B.jc.push_back(j + 1);
            }
        }
        for (int start : {1, 4 * m + B.nnz()}) {
            const Pattern want = buildPattern<Idx, false>(L, xsuper, B, start);
            const Pattern got = buildPattern<Idx, true>(L, xsuper, B, start);
            ASSERT_EQ(got.jc, want.jc) << "trial " << trial << " start " << start;
            ASSERT_EQ(got.ir, want.ir) << "trial " << trial << " start " << start;
            ASSERT_EQ(got.capacity, want.capacity) << "trial " << trial << " start " << start;
        }
        const Pattern brute = buildPattern<Idx, true>(L, xsuper, B, 4 * m + B.nnz());
        const ref::Pattern reach = ref::backwardReach(L, xsuper, B);
        ASSERT_EQ(brute.jc, std::vector<int64_t>(reach.jc.begin(), reach.jc.end()));
    }
}

}  // namespace

TEST(FastSnode, TreeWalkMatchesScanOnRandomFactors)
{
    compareOnRandomFactors<int32_t>(20240612);
    compareOnRandomFactors<int64_t>(20240613);
    compareOnRandomFactors<size_t>(20240614);
}

namespace {

// Nested-dissection numbering of a kx-by-ky grid (halves first, then their separator line):
// a factor whose supernodal tree is numbered in postorder.
void dissect(std::vector<int>& order, int& next, int kx, int x0, int x1, int y0, int y1)
{
    if (x1 <= x0 || y1 <= y0) return;
    if ((x1 - x0) * (y1 - y0) <= 2) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) order[y * kx + x] = next++;
        return;
    }
    if (x1 - x0 >= y1 - y0) {
        const int xm = (x0 + x1) / 2;
        dissect(order, next, kx, x0, xm, y0, y1);
        dissect(order, next, kx, xm + 1, x1, y0, y1);
        for (int y = y0; y < y1; ++y) order[y * kx + xm] = next++;
    } else {
        const int ym = (y0 + y1) / 2;
        dissect(order, next, kx, x0, x1, y0, ym);
        dissect(order, next, kx, x0, x1, ym + 1, y1);
        for (int x = x0; x < x1; ++x) order[ym * kx + x] = next++;
    }
}

ref::Pattern gridFactor(int kx, int ky)
{
    const int m = kx * ky;
    std::vector<int> order(m);
    int next = 0;
    dissect(order, next, kx, 0, kx, 0, ky);
    std::vector<std::vector<bool>> a(m, std::vector<bool>(m, false));
    for (int y = 0; y < ky; ++y)
        for (int x = 0; x < kx; ++x) {
            const int i = order[y * kx + x];
            a[i][i] = true;
            if (x + 1 < kx) a[i][order[y * kx + x + 1]] = a[order[y * kx + x + 1]][i] = true;
            if (y + 1 < ky) a[i][order[(y + 1) * kx + x]] = a[order[(y + 1) * kx + x]][i] = true;
        }
    return ref::symbolicCholesky(a);
}

}  // namespace

// Postordered trees take the path that emits one run of rows per topmost hit: grid factors in
// nested-dissection order (fundamental and single-column supernodes) against the scan.
TEST(FastSnode, PostorderedTreesMatchScan)
{
    std::mt19937 rng(77);
    for (int kx = 1; kx <= 11; kx += 2)
        for (int ky : {1, 4, 9}) {
            const ref::Pattern L = gridFactor(kx, ky);
            const int m = L.m;
            for (bool single : {false, true}) {
                const std::vector<int> xsuper =
                    single ? ref::singletonSupernodes(m) : ref::fundamentalSupernodes(L);
                for (double density : {1.0 / m, 3.0 / m, 0.3}) {
                    const ref::Pattern B = ref::randomPattern(m, 12, density, rng);
                    for (int start : {1, 4 * m + B.nnz()}) {
                        const Pattern want = buildPattern<int64_t, false>(L, xsuper, B, start);
                        const Pattern got = buildPattern<int64_t, true>(L, xsuper, B, start);
                        ASSERT_EQ(got.jc, want.jc) << kx << "x" << ky << " start " << start;
                        ASSERT_EQ(got.ir, want.ir) << kx << "x" << ky << " start " << start;
                        ASSERT_EQ(got.capacity, want.capacity);
                    }
                }
            }
        }
}

// A tree whose subtrees are not ranges of supernode numbers: 0 hangs below 2, 1 and 2 below
// the root 3, so the walk must put 0, 1, 2 back in order.
TEST(FastSnode, SubtreesOutOfNumberOrder)
{
    ref::Pattern L;
    L.m = L.n = 4;
    L.jc = {0, 2, 4, 6, 7};
    L.ir = {0, 2, 1, 3, 2, 3, 3};
    ref::Pattern B;
    B.m = 4;
    B.n = 5;
    B.jc = {0, 1, 3, 3, 4, 5};
    B.ir = {2, 1, 2, /*empty*/ 3, 0};
    const Pattern got = buildPattern<int32_t, true>(L, ref::singletonSupernodes(4), B, 1);
    EXPECT_EQ(got.jc, (std::vector<int64_t>{0, 2, 5, 5, 9, 10}));
    EXPECT_EQ(got.ir, (std::vector<int64_t>{0, 2, 0, 1, 2, 0, 1, 2, 3, 0}));
    EXPECT_EQ(got.capacity, 10);
}
