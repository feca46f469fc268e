// The backward pattern kernels against plain loops over the supernodal tree, for every host
// index type: 32-bit and 64-bit signed, and the unsigned size_t of the large-array host.
#include "reference/snode_ref.h"
#include "zelauxHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

template <typename Idx>
std::vector<Idx> widen(const std::vector<int>& v)
{
    return std::vector<Idx>(v.begin(), v.end());
}

// What symbbwmat hands back.
struct Built {
    std::vector<int> jc, ir;
    int capacity = 0;
    std::vector<int> spare;  // row indices past jc[n] that the capacity keeps
};

// Runs getSnodeBelow and symbbwmat on L, xsuper (0-based) and B, starting the row-index buffer
// at the given capacity.
template <typename Idx>
Built build(const ref::Pattern& L, const std::vector<int>& xsuper, const ref::Pattern& B,
            int capacity)
{
    const int nsuper = (int)xsuper.size() - 1;
    std::vector<Idx> Ljc = widen<Idx>(L.jc), Lir = widen<Idx>(L.ir);
    std::vector<Idx> Bjc = widen<Idx>(B.jc), Bir = widen<Idx>(B.ir);
    std::vector<int> snode(L.m), below(nsuper), bwnz(nsuper);
    std::vector<char> mark(nsuper + 1, 1);  // symbbwmat clears it
    getSnodeBelow(below.data(), snode.data(), Ljc.data(), Lir.data(), xsuper.data(), nsuper);

    std::vector<Idx> jc(B.n + 1, -1);
    Idx* ir = static_cast<Idx*>(mxCalloc(capacity, sizeof(Idx)));
    symbbwmat(jc.data(), &ir, &capacity, Bjc.data(), Bir.data(), snode.data(), xsuper.data(),
              below.data(), nsuper, B.m, B.n, bwnz.data(), mark.data());
    Built b;
    b.jc.assign(jc.begin(), jc.end());
    b.ir.assign(ir, ir + b.jc.back());
    b.spare.assign(ir + b.jc.back(), ir + capacity);
    b.capacity = capacity;
    mxFree(ir);
    return b;
}

// How often the buffer grows, from the given start, for the per-column counts of want.
int growths(const ref::Pattern& want, int capacity)
{
    int grown = 0;
    for (int j = 0; j < want.n; ++j)
        if (want.m + want.jc[j] > capacity) {
            capacity += want.m + want.jc[j];
            ++grown;
        }
    return grown;
}

// The worked example: m = 6, supernodes {0,1}, {2}, {3,4,5}; L's first columns hold rows
// (0,1,3,4), (2,5) and (3,4,5), so supernodes 0 and 1 both hang below supernode 2.
ref::Pattern exampleL()
{
    ref::Pattern L;
    L.m = L.n = 6;
    L.jc = {0, 4, 7, 9, 12, 14, 15};
    L.ir = {0, 1, 3, 4, /*col 1*/ 1, 3, 4, /*col 2*/ 2, 5, /*col 3*/ 3, 4, 5, 4, 5, 5};
    return L;
}
const std::vector<int> exampleXsuper{0, 2, 3, 6};

ref::Pattern columns(int m, const std::vector<std::vector<int>>& cols)
{
    ref::Pattern B;
    B.m = m;
    B.n = (int)cols.size();
    for (const auto& c : cols) {
        B.ir.insert(B.ir.end(), c.begin(), c.end());
        B.jc.push_back((int)B.ir.size());
    }
    return B;
}

template <typename Idx>
class SnodeKernels : public ::testing::Test {};
using IndexTypes = ::testing::Types<int32_t, int64_t, size_t>;
TYPED_TEST_SUITE(SnodeKernels, IndexTypes);

TYPED_TEST(SnodeKernels, WorkedExampleMaps)
{
    const ref::Pattern L = exampleL();
    std::vector<TypeParam> Ljc = widen<TypeParam>(L.jc), Lir = widen<TypeParam>(L.ir);
    std::vector<int> snode(6, -1), below(3, -1);
    getSnodeBelow(below.data(), snode.data(), Ljc.data(), Lir.data(), exampleXsuper.data(), 3);
    EXPECT_EQ(snode, (std::vector<int>{0, 0, 1, 2, 2, 2}));
    EXPECT_EQ(below, (std::vector<int>{2, 2, 3}));

    // No supernodes: nothing is written.
    std::vector<int> zero{0};
    getSnodeBelow(below.data(), snode.data(), Ljc.data(), Lir.data(), zero.data(), 0);
    EXPECT_EQ(below, (std::vector<int>{2, 2, 3}));
}

// Direct hits and propagation, one column at a time, on the example's maps.
TYPED_TEST(SnodeKernels, ColumnMarksAndEnds)
{
    const std::vector<int> snode{0, 0, 1, 2, 2, 2}, below{2, 2, 3};
    struct Case {
        std::vector<int> rows;
        std::vector<char> mark;  // nsuper + 1 entries, the sentinel last
        std::vector<int> bwnz;   // -1 where unmarked (left as it was)
    } cases[] = {
        {{}, {0, 0, 0, 0}, {-1, -1, -1}},
        {{4}, {1, 1, 1, 0}, {2, 3, 5}},        // the root up to row 4, both children in full
        {{2}, {0, 1, 0, 0}, {-1, 3, -1}},      // a leaf alone
        {{0}, {1, 0, 0, 0}, {1, -1, -1}},      // a leaf up to its first row
        {{0, 3}, {1, 1, 1, 0}, {2, 3, 4}},     // row 0's end is overridden: supernode 0 in full
        {{0, 2, 5}, {1, 1, 1, 0}, {2, 3, 6}},  // three direct hits
        {{1, 2}, {1, 1, 0, 0}, {2, 3, -1}},    // two leaves, nothing propagates between them
    };
    for (const Case& c : cases) {
        std::vector<TypeParam> rows = widen<TypeParam>(c.rows);
        std::vector<char> mark(4, 0);
        std::vector<int> bwnz(3, -1);
        bwnzsuper(bwnz.data(), mark.data(), rows.data(), (int)rows.size(), snode.data(),
                  exampleXsuper.data(), below.data());
        EXPECT_EQ(mark, c.mark) << "rows " << ::testing::PrintToString(c.rows);
        EXPECT_EQ(bwnz, c.bwnz) << "rows " << ::testing::PrintToString(c.rows);
    }
}

TYPED_TEST(SnodeKernels, WorkedExamplePattern)
{
    const ref::Pattern B = columns(6, {{4}, {2}, {1, 4}, {}, {0, 1, 2, 3, 4, 5}});
    for (int start : {1, 4 * 6 + B.nnz()}) {
        const Built b = build<TypeParam>(exampleL(), exampleXsuper, B, start);
        EXPECT_EQ(b.jc, (std::vector<int>{0, 5, 6, 11, 11, 17})) << "start " << start;
        EXPECT_EQ(b.ir, (std::vector<int>{0, 1, 2, 3, 4, 2, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(b.capacity, 17);
    }
}

// B without entries (or without columns) shrinks the buffer to one spare, zero row index.
TYPED_TEST(SnodeKernels, EmptyResultKeepsOneEntry)
{
    for (int n : {0, 3}) {
        const ref::Pattern B = columns(6, std::vector<std::vector<int>>(n));
        const Built b = build<TypeParam>(exampleL(), exampleXsuper, B, 4 * 6);
        EXPECT_EQ(b.jc, std::vector<int>(n + 1, 0));
        EXPECT_EQ(b.capacity, 1);
        EXPECT_EQ(b.spare, std::vector<int>{0});
    }
}

// The buffer at its limits: room for exactly one more column, room for one row less (it must
// grow), growing twice to end exactly full, full from the start.  One dense supernode of order
// m and every column of B its last row, so each column adds m rows.  A buffer that grows too
// little only shows in a sanitizer build.
TYPED_TEST(SnodeKernels, BufferLimits)
{
    struct Case {
        int m, n, start;
    } cases[] = {
        {3, 1, 3},          // exactly m free: no growth
        {3, 1, 2},          // m - 1 free: grows to 5
        {2, 7, 2},          // 2 -> 2 + 2 + 2 = 6 -> 6 + 2 + 6 = 14 = 2 * 7, kept
        {3, 6, 4 * 3 + 6},  // never grows, kept
    };
    for (const Case& c : cases) {
        std::vector<std::vector<bool>> dense(c.m, std::vector<bool>(c.m, false));
        for (int j = 0; j < c.m; ++j)
            for (int i = j; i < c.m; ++i) dense[j][i] = true;
        const ref::Pattern L = ref::fromDense(dense, c.m, c.m);
        const ref::Pattern B = columns(c.m, std::vector<std::vector<int>>(c.n, {c.m - 1}));
        const Built b = build<TypeParam>(L, {0, c.m}, B, c.start);
        EXPECT_EQ(b.jc, ref::backwardReach(L, {0, c.m}, B).jc);
        EXPECT_EQ(b.capacity, c.m * c.n);
        EXPECT_TRUE(b.spare.empty());
    }
}

// Random SPD patterns: the symbolic factor with its fundamental (or single-column) supernodes
// against the brute-force reach, from a tiny start that forces many resizes and from the
// module's own start.  Only a sanitizer build sees a buffer that grows too little.
TYPED_TEST(SnodeKernels, RandomFactorsMatchBruteForce)
{
    std::mt19937 rng(20240611);
    int grewFromStart = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const int m = 1 + (int)(rng() % 90);
        const double density = (rng() % 4 + 1) * 0.02;
        const ref::Pattern L = ref::symbolicCholesky(ref::randomSpd(m, density, rng));
        const std::vector<int> xsuper =
            trial % 3 == 2 ? ref::singletonSupernodes(m) : ref::fundamentalSupernodes(L);
        const ref::Pattern B = ref::randomPattern(m, 1 + (int)(rng() % 40), density * 2, rng);
        const ref::Pattern want = ref::backwardReach(L, xsuper, B);

        std::vector<int> snode, below, gotSnode(m), gotBelow(xsuper.size() - 1);
        ref::supernodeMaps(snode, below, L, xsuper);
        std::vector<TypeParam> Ljc = widen<TypeParam>(L.jc), Lir = widen<TypeParam>(L.ir);
        getSnodeBelow(gotBelow.data(), gotSnode.data(), Ljc.data(), Lir.data(), xsuper.data(),
                      (int)xsuper.size() - 1);
        ASSERT_EQ(gotSnode, snode) << "trial " << trial;
        ASSERT_EQ(gotBelow, below) << "trial " << trial;

        for (int start : {1, 4 * m + B.nnz()}) {
            if (start > 1 && growths(want, start) > 0) ++grewFromStart;
            const Built b = build<TypeParam>(L, xsuper, B, start);
            ASSERT_EQ(b.jc, want.jc) << "trial " << trial << " start " << start;
            ASSERT_EQ(b.ir, want.ir) << "trial " << trial << " start " << start;
            EXPECT_EQ(b.capacity, std::max(want.nnz(), 1)) << "trial " << trial;
        }
    }
    EXPECT_GT(grewFromStart, 0) << "no case grew the buffer from the module's start";
}

}  // namespace

// The row buffer's growth in 64 bits: unchanged while m + nnz entries fit, grown by m + nnz
// otherwise, and exact where the int sum would overflow (the walks refuse such a capacity).
TEST(SnodeCapacity, GrowthIsExactPastThirtyTwoBits)
{
    const int top = 2147483647;
    struct Row {
        int cap, m, nnz;
        int64_t want;
    } rows[] = {{10, 4, 6, 10},
                {10, 4, 7, 21},
                {1, 1, 0, 1},
                {1, 1, 1, 3},
                {top, 1000, top - 1000, top},
                {top - 1, 1000, top - 1000, int64_t(top - 1) + top},
                {top, top, top, int64_t(top) * 3}};
    for (const Row& r : rows)
        EXPECT_EQ(snodeGrownCapacity(r.cap, r.m, r.nnz), r.want)
            << "cap " << r.cap << ", m " << r.m << ", nnz " << r.nnz;
}
