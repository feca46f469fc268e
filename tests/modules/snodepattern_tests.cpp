// snodepattern through the embedded host: the worked example, the edge cases, random
// symbolic factors against the brute-force reach, and the bad-input table.
#include "reference/snode_ref.h"
#include "support/mexcall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const MOD = "snodepattern";

t::Array sparseOf(const ref::Pattern& p) { return t::sparse(p.m, p.n, p.jc, p.ir); }

// The factor structure: L's pattern and the 1-based partition as given (row or column).
t::Array factor(const ref::Pattern& L, const std::vector<double>& xsuper, bool asRow = false)
{
    std::vector<std::pair<std::string, t::Array>> f;
    f.emplace_back("L", sparseOf(L));
    f.emplace_back("xsuper", asRow ? t::row(xsuper) : t::col(xsuper));
    return t::structOf(std::move(f));
}

std::vector<double> oneBased(const std::vector<int>& xsuper)
{
    std::vector<double> x;
    for (int v : xsuper) x.push_back(v + 1.0);
    return x;
}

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

// m = 6, supernodes {0,1}, {2}, {3,4,5}; supernodes 0 and 1 hang below the root 2.
ref::Pattern exampleL()
{
    ref::Pattern L;
    L.m = L.n = 6;
    L.jc = {0, 4, 7, 9, 12, 14, 15};
    L.ir = {0, 1, 3, 4, 1, 3, 4, 2, 5, 3, 4, 5, 4, 5, 5};
    return L;
}
const std::vector<double> exampleXsuper{1, 3, 4, 7};

// m = 5, L dense lower: with supernodes {0,1}, {2,3}, {4} a chain 0 -> 1 -> 2.
ref::Pattern chainL()
{
    std::vector<std::vector<bool>> a(5, std::vector<bool>(5, false));
    for (int j = 0; j < 5; ++j)
        for (int i = j; i < 5; ++i) a[j][i] = true;
    return ref::fromDense(a, 5, 5);
}

// m = 5, two independent dense blocks for the supernodes {0,1} and {2,3,4}.
ref::Pattern blockL()
{
    ref::Pattern L;
    L.m = L.n = 5;
    L.jc = {0, 2, 3, 6, 8, 9};
    L.ir = {0, 1, 1, 2, 3, 4, 3, 4, 4};
    return L;
}

// The output's pattern, its capacity and its values, read through the host.
struct Output {
    int m, n, nzmax;
    std::vector<int> jc, ir;    // ir: all nzmax row indices, spare ones included
    std::vector<double> values; // all nzmax values
};
Output read(const mxArray* a)
{
    Output o;
    EXPECT_TRUE(mxIsSparse(a));
    o.m = (int)mxGetM(a);
    o.n = (int)mxGetN(a);
    o.nzmax = (int)mxGetNzmax(a);
    o.jc.assign(mxGetJc(a), mxGetJc(a) + o.n + 1);
    o.ir.assign(mxGetIr(a), mxGetIr(a) + o.nzmax);
    o.values.assign(mxGetPr(a), mxGetPr(a) + o.nzmax);
    return o;
}

// Checks the output against the wanted pattern: size, column starts, rows, a capacity of
// max(nnz, 1) (unless given) and every stored value 1.0.
void expectPattern(const t::Result& r, const ref::Pattern& want, int nzmax = -1)
{
    ASSERT_FALSE(r.failed()) << r.id() << ": " << r.r.message;
    const Output o = read(r.out(0));
    EXPECT_EQ(o.m, want.m);
    EXPECT_EQ(o.n, want.n);
    EXPECT_EQ(o.jc, want.jc);
    EXPECT_EQ(std::vector<int>(o.ir.begin(), o.ir.begin() + std::min(o.nzmax, want.nnz())),
              want.ir);
    EXPECT_EQ(o.nzmax, nzmax >= 0 ? nzmax : std::max(want.nnz(), 1));
    EXPECT_EQ(o.values, std::vector<double>(o.nzmax, 1.0));
}

TEST(Snodepattern, WorkedExample)
{
    t::Array Ls = factor(exampleL(), exampleXsuper);
    t::Array B = sparseOf(columns(6, {{4}, {2}, {1, 4}}));
    expectPattern(t::call(MOD, 1, {Ls.get(), B.get()}),
                  columns(6, {{0, 1, 2, 3, 4}, {2}, {0, 1, 2, 3, 4}}));
}

TEST(Snodepattern, EdgeCases)
{
    const ref::Pattern ex = exampleL(), chain = chainL();
    const std::vector<double> chainX{1, 3, 5, 6};
    struct Case {
        const char* name;
        ref::Pattern L;
        std::vector<double> xsuper;
        bool asRow;
        ref::Pattern B, want;
    } cases[] = {
        {"empty columns", ex, exampleXsuper, false, columns(6, {{}, {4}, {}}),
         columns(6, {{}, {0, 1, 2, 3, 4}, {}})},
        {"no columns", ex, exampleXsuper, false, columns(6, {}), columns(6, {})},
        {"root row, children in full", ex, exampleXsuper, false, columns(6, {{3}, {5}}),
         columns(6, {{0, 1, 2, 3}, {0, 1, 2, 3, 4, 5}})},
        {"leaf up to its last row", ex, exampleXsuper, false, columns(6, {{0}, {0, 1}, {2}}),
         columns(6, {{0}, {0, 1}, {2}})},
        {"two leaves", ex, exampleXsuper, false, columns(6, {{0, 2}}), columns(6, {{0, 2}})},
        {"chain: lower supernode in full", chain, chainX, false, columns(5, {{0, 2}, {0}}),
         columns(5, {{0, 1, 2}, {0}})},
        {"chain: top reaches all", chain, chainX, false, columns(5, {{0, 4}, {4}}),
         columns(5, {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}})},
        {"xsuper as a row", ex, exampleXsuper, true, columns(6, {{4}, {2}}),
         columns(6, {{0, 1, 2, 3, 4}, {2}})},
        {"xsuper truncated", ex, {1.5, 3.9, 4.999, 7.25}, false, columns(6, {{4}, {2}}),
         columns(6, {{0, 1, 2, 3, 4}, {2}})},
        {"3.9 is 3: supernodes {0,1}, {2,3,4}", blockL(), {1, 3.9, 6}, false, columns(5, {{3}}),
         columns(5, {{2, 3}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t::Array Ls = factor(c.L, c.xsuper, c.asRow);
        t::Array B = sparseOf(c.B);
        expectPattern(t::call(MOD, 1, {Ls.get(), B.get()}), c.want);
    }
}

// No entry at all: every column empty and one spare entry, row 0 with value 1.0.
TEST(Snodepattern, EmptyResultHasOneEntry)
{
    t::Array Ls = factor(exampleL(), exampleXsuper);
    t::Array B = sparseOf(columns(6, {{}, {}}));
    t::Result r = t::call(MOD, 1, {Ls.get(), B.get()});
    expectPattern(r, columns(6, {{}, {}}));
    EXPECT_EQ(read(r.out(0)).ir, std::vector<int>{0});

    // An empty factor is given the same single entry.
    t::Array L0 = factor(ref::Pattern{}, {1});
    for (int n : {0, 3}) {
        t::Array B0 = sparseOf(columns(0, std::vector<std::vector<int>>(n)));
        t::Result r0 = t::call(MOD, 1, {L0.get(), B0.get()});
        expectPattern(r0, columns(0, std::vector<std::vector<int>>(n)));
        EXPECT_EQ(read(r0.out(0)).ir, std::vector<int>{0});
    }
}

// A result that fills the starting buffer (4m + nnz(B)) exactly keeps it.
TEST(Snodepattern, FullBufferIsKept)
{
    t::Array Ls = factor(chainL(), {1, 6});
    t::Array B = sparseOf(columns(5, std::vector<std::vector<int>>(5, {4})));
    expectPattern(t::call(MOD, 1, {Ls.get(), B.get()}),
                  columns(5, std::vector<std::vector<int>>(5, {0, 1, 2, 3, 4})), 25);
}

// The values of L and B are never read, and nlhs = 0 still gets the result.
TEST(Snodepattern, ValuesIgnoredAndNoOutputsRequested)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    t::Array Ls = factor(exampleL(), exampleXsuper);
    t::Array B = sparseOf(columns(6, {{1, 4}}));
    mxGetPr(mxGetField(Ls.get(), 0, "L"))[0] = nan;
    mxGetPr(B.get())[0] = 0.0;
    mxGetPr(B.get())[1] = -INFINITY;
    for (int nlhs : {0, 1}) {
        SCOPED_TRACE(nlhs);
        expectPattern(t::call(MOD, nlhs, {Ls.get(), B.get()}), columns(6, {{0, 1, 2, 3, 4}}));
    }
}

// Symbolic Cholesky factors of random SPD patterns with their fundamental supernodes, against
// the brute-force reach; the larger B's make the row-index buffer grow.
TEST(Snodepattern, RandomFactors)
{
    std::mt19937 rng(7);
    int grew = 0;
    for (int trial = 0; trial < 30; ++trial) {
        const bool large = trial % 3 == 0;
        const int m = large ? 150 + (int)(rng() % 100) : 1 + (int)(rng() % 40);
        const double density = large ? 0.02 : 0.08;
        const ref::Pattern L = ref::symbolicCholesky(ref::randomSpd(m, density, rng));
        const std::vector<int> xsuper = ref::fundamentalSupernodes(L);
        const ref::Pattern B =
            ref::randomPattern(m, large ? 60 : 1 + (int)(rng() % 10), large ? 0.05 : 0.1, rng);
        const ref::Pattern want = ref::backwardReach(L, xsuper, B);

        // Would the buffer, starting at 4m + nnz(B), have grown?
        for (int j = 0, cap = 4 * m + B.nnz(); j < B.n; ++j)
            if (m + want.jc[j] > cap) {
                cap += m + want.jc[j];
                ++grew;
            }
        SCOPED_TRACE("trial " + std::to_string(trial));
        t::Array Ls = factor(L, oneBased(xsuper), trial % 2 == 1);
        t::Array Bs = sparseOf(B);
        expectPattern(t::call(MOD, 1, {Ls.get(), Bs.get()}), want);
    }
    EXPECT_GT(grew, 0);
}

using Inputs = std::vector<t::Array>;

template <typename... A>
Inputs args(A... a)
{
    Inputs v;
    (v.push_back(std::move(a)), ...);
    return v;
}

// A factor structure from any two arrays.
t::Array lstruct(t::Array L, t::Array xsuper)
{
    std::vector<std::pair<std::string, t::Array>> f;
    f.emplace_back("L", std::move(L));
    f.emplace_back("xsuper", std::move(xsuper));
    return t::structOf(std::move(f));
}

// Bad input is refused with an identifier, leaving nothing behind in the host.
TEST(Snodepattern, BadInput)
{
    const ref::Pattern ex = exampleL();
    const double inf = INFINITY, nan = std::numeric_limits<double>::quiet_NaN();
    auto good = [&] { return factor(ex, exampleXsuper); };
    auto goodB = [] { return sparseOf(columns(6, {{4}})); };
    auto only = [](const char* name, t::Array a) {
        std::vector<std::pair<std::string, t::Array>> f;
        f.emplace_back(name, std::move(a));
        return t::structOf(std::move(f));
    };
    // L's pattern edited, or one of its column starts overwritten.
    auto editL = [&](std::function<void(ref::Pattern&)> edit) {
        ref::Pattern L = ex;
        edit(L);
        return factor(L, exampleXsuper);
    };
    auto setLjc = [&](int j, int v) {
        t::Array Ls = good();
        mxGetJc(mxGetField(Ls.get(), 0, "L"))[j] = v;
        return Ls;
    };
    auto bCols = [](int m, std::vector<std::vector<int>> c) { return sparseOf(columns(m, c)); };
    auto setBjc = [](int j, int v) {
        t::Array B = sparseOf(columns(6, {{1}, {2, 3}}));
        mxGetJc(B.get())[j] = v;
        return B;
    };
    const char* structNames[] = {"L", "xsuper"};

    struct Case {
        const char* id;
        std::string what;
        std::function<Inputs()> in;
        int nlhs = 1;
    };
    std::vector<Case> cases = {
        {"nargin", "one input", [&] { return args(good()); }},
        {"nargin", "three inputs", [&] { return args(good(), goodB(), goodB()); }},
        {"nargout", "two outputs", [&] { return args(good(), goodB()); }, 2},
        {"notStruct", "L for Lstruct", [&] { return args(sparseOf(ex), goodB()); }},
        {"notStruct", "empty struct",
         [&] { return args(t::Array(mxCreateStructMatrix(0, 0, 2, structNames)), goodB()); }},
        {"noField", "no L", [&] { return args(only("xsuper", t::col(exampleXsuper)), goodB()); }},
        {"noField", "no xsuper", [&] { return args(only("L", sparseOf(ex)), goodB()); }},
        {"notSparse", "full L",
         [&] {
             t::Array L = t::mat(6, 6, std::vector<double>(36, 1));
             return args(lstruct(std::move(L), t::col(exampleXsuper)), goodB());
         }},
        {"notSparse", "full B", [&] { return args(good(), t::mat(6, 1, {0, 0, 0, 0, 1, 0})); }},
        {"notDouble", "int32 xsuper",
         [&] { return args(lstruct(sparseOf(ex), t::numeric(mxINT32_CLASS, 4, 1)), goodB()); }},
        {"notDouble", "sparse xsuper",
         [&] { return args(lstruct(sparseOf(ex), t::sparse(4, 1, {0, 1}, {0})), goodB()); }},
        {"badSize", "L not square",
         [&] {
             ref::Pattern L = ex;
             L.n = 5;
             L.jc.pop_back();
             L.ir.pop_back();
             return args(factor(L, exampleXsuper), goodB());
         }},
        {"badSize", "B with 5 rows", [&] { return args(good(), bCols(5, {{4}})); }},
        {"tooShort", "empty xsuper", [&] { return args(factor(ex, {}), goodB()); }},
        {"badFactor", "Ljc(0) = 1", [&] { return args(setLjc(0, 1), goodB()); }},
        {"badFactor", "Ljc falls", [&] { return args(setLjc(2, 3), goodB()); }},
        {"badFactor", "Ljc past nzmax", [&] { return args(setLjc(6, 16), goodB()); }},
        // -1 falls with the signed index types; with the unsigned ones it is past nzmax.
        {"badFactor", "last Ljc -1", [&] { return args(setLjc(6, -1), goodB()); }},
        {"badFactor", "row 6 below supernode 0",
         [&] { return args(editL([](ref::Pattern& L) { L.ir[2] = 6; }), goodB()); }},
        {"badFactor", "row -1 below supernode 1",
         [&] { return args(editL([](ref::Pattern& L) { L.ir[8] = -1; }), goodB()); }},
        {"badFactor", "row 1 missing from column 0",
         [&] { return args(editL([](ref::Pattern& L) { L.ir[1] = 2; }), goodB()); }},
        {"badFactor", "row after supernode 0 inside it",
         [&] { return args(editL([](ref::Pattern& L) { L.ir[2] = 1; }), goodB()); }},
        {"badFactor", "column 0 shorter than supernode 0",
         [&] {
             return args(editL([](ref::Pattern& L) {
                             L.ir = {0, 1, 3, 4, 2, 5, 3, 4, 5, 4, 5, 5};
                             L.jc = {0, 1, 4, 6, 9, 11, 12};
                         }),
                         goodB());
         }},
        {"badFactor", "column 3 holds part of the root",
         [&] {
             return args(editL([](ref::Pattern& L) {
                             L.ir = {0, 1, 3, 4, 1, 3, 4, 2, 5, 3, 4, 4, 5, 5};
                             L.jc = {0, 4, 7, 9, 11, 13, 14};
                         }),
                         goodB());
         }},
        {"badPattern", "row 6", [&] { return args(good(), bCols(6, {{6}})); }},
        {"badPattern", "row -1", [&] { return args(good(), bCols(6, {{-1, 2}})); }},
        {"badPattern", "rows falling", [&] { return args(good(), bCols(6, {{1}, {4, 2}})); }},
        {"badPattern", "row repeated", [&] { return args(good(), bCols(6, {{3, 3}})); }},
        {"badPattern", "Bjc(0) = 1", [&] { return args(good(), setBjc(0, 1)); }},
        {"badPattern", "Bjc falls", [&] { return args(good(), setBjc(1, 4)); }},
        {"badPattern", "Bjc past nzmax", [&] { return args(good(), setBjc(2, 9)); }},
        {"badPattern", "last Bjc -1", [&] { return args(good(), setBjc(2, -1)); }},
    };
    // Partitions refused, for m = 6: not finite, not from 1, not rising, not ending at 7.
    for (const std::vector<double>& x : std::vector<std::vector<double>>{
             {1, 3, 4, nan}, {1, 3, inf, 7}, {2, 3, 4, 7}, {0.5, 3, 4, 7}, {-1, 3, 4, 7},
             {1, 3, 3, 7}, {1, 4, 3, 7}, {1, 3, 4, 6}, {1, 3, 4, 8}, {1, 3, 4, 7, 7},
             {1, 2, 3, 4, 5, 6, 7, 8}, {1, 3, 3.5, 7}, {1, 3, 1e300, 7}})
        cases.push_back({"badPartition", "xsuper " + ::testing::PrintToString(x),
                         [&, x] { return args(factor(ex, x), goodB()); }});

    for (const Case& c : cases) {
        const Inputs in = c.in();
        std::vector<const mxArray*> argv;
        for (const t::Array& a : in) argv.push_back(a.get());
        t::Result r;
        r.r = mexhost::callModule(t::module(MOD), c.nlhs, argv);
        for (const std::string& v : r.r.violations)
            ADD_FAILURE() << c.what << ": host violation: " << v;
        EXPECT_TRUE(r.failed()) << c.what;
        EXPECT_EQ(r.id(), std::string(MOD) + ":" + c.id) << c.what << ": " << r.r.message;
    }
}

// A result of 1.1e9 entries (1.1e6 columns that each reach all 1000 rows of a single
// supernode) needs more memory than the host gives: a clean error, whichever check meets it
// first (the row buffer's capacity would pass 2^31 - 1 entries soon after).
TEST(Snodepattern, CapacityOverflowRefused)
{
    const int m = 1000, n = 1100000;
    ref::Pattern L;
    L.m = L.n = m;
    L.jc.assign(m + 1, 2 * m - 1);  // columns 0 and 1 full below the diagonal, the rest empty
    L.jc[0] = 0;
    L.jc[1] = m;
    for (int i = 0; i < m; ++i) L.ir.push_back(i);
    for (int i = 1; i < m; ++i) L.ir.push_back(i);
    std::vector<int> jc(n + 1), ir(n, m - 1);
    for (int j = 0; j <= n; ++j) jc[j] = j;
    t::Array Ls = factor(L, {1, m + 1.0});
    t::Array B = t::sparse(m, n, jc, ir);
    t::Result r = t::call(MOD, 1, {Ls.get(), B.get()});
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.id() == "host:outOfMemory" || r.id() == "snodepattern:badSize")
        << r.id() << ": " << r.r.message;

    // With rows in the first supernode of a split partition the same B is accepted.
    std::vector<int> ir0(n, 0);
    t::Array Ls2 = factor(L, {1, 2, m + 1.0});
    t::Array B0 = t::sparse(m, n, jc, ir0);
    t::Result ok = t::call(MOD, 1, {Ls2.get(), B0.get()});
    ASSERT_FALSE(ok.failed()) << ok.r.message;
    EXPECT_EQ(mxGetJc(ok.out(0))[n], n);
}

}  // namespace

// Calls whose true reach is small are accepted however deep an up-front bound would guess
// the tree: every column its own supernode, so each column reaches only its own rows.
TEST(Snodepattern, ShallowForestsAreNotRefused)
{
    // The identity of order m as L's pattern, each column its own supernode.
    auto identity = [](int m, std::vector<double>& xsuper) {
        ref::Pattern I;
        I.m = I.n = m;
        for (int j = 1; j <= m; ++j) I.jc.push_back(j);
        for (int i = 0; i < m; ++i) I.ir.push_back(i);
        xsuper.clear();
        for (int s = 1; s <= m + 1; ++s) xsuper.push_back(s);
        return I;
    };
    // speye(46400): the result is the identity, and the buffer never grows.
    {
        const int m = 46400;
        std::vector<double> xsuper;
        const ref::Pattern I = identity(m, xsuper);
        t::Array Ls = factor(I, xsuper);
        t::Array B = sparseOf(I);
        t::Result r = t::call(MOD, 1, {Ls.get(), B.get()});
        ASSERT_FALSE(r.failed()) << r.id() << ": " << r.r.message;
        for (int j = 0; j <= m; ++j) ASSERT_EQ(mxGetJc(r.out(0))[j], j);
        for (int i = 0; i < m; ++i) ASSERT_EQ(mxGetIr(r.out(0))[i], i);
    }
    // 11000 columns of B with one entry in the last of 10^5 rows: 11000 entries.
    {
        const int m = 100000, n = 11000;
        std::vector<double> xsuper;
        const ref::Pattern I = identity(m, xsuper);
        std::vector<int> jc(n + 1), ir(n, m - 1);
        for (int j = 0; j <= n; ++j) jc[j] = j;
        t::Array Ls = factor(I, xsuper);
        t::Array B = t::sparse(m, n, jc, ir);
        t::Result r = t::call(MOD, 1, {Ls.get(), B.get()});
        ASSERT_FALSE(r.failed()) << r.id() << ": " << r.r.message;
        EXPECT_EQ(mxGetJc(r.out(0))[n], n);
        for (int j = 0; j < n; ++j) ASSERT_EQ(mxGetIr(r.out(0))[j], m - 1);
    }
}
