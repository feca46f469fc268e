// conechol through the embedded host: worked values, the output hand-over for every nlhs, the
// failure states of both modes, a randomised comparison with a plain composition of the
// reference kernels, and the argument checks.
#include "support/matrices.h"
#include "support/mexcall.h"
#include "reference/chol_ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Vec = std::vector<double>;
using t::Array;

const double NaN = std::numeric_limits<double>::quiet_NaN();

// A cone structure with the given Lorentz sizes and PSD orders (fields left out when empty)
// and the scalars rsdpN and l unless they are NaN.
Array cone(const Vec& q, const Vec& s, double rsdpN = NaN, double l = NaN)
{
    std::vector<std::pair<std::string, Array>> f;
    if (!std::isnan(l)) f.emplace_back("l", t::scalar(l));
    if (!q.empty()) f.emplace_back("q", t::row(q));
    if (!s.empty()) f.emplace_back("s", t::row(s));
    if (!std::isnan(rsdpN)) f.emplace_back("rsdpN", t::scalar(rsdpN));
    return t::structOf(std::move(f));
}

Vec cat(std::initializer_list<Vec> parts)
{
    Vec v;
    for (const Vec& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

struct Outputs {
    Vec roots, factors, perm;
    double flag = -1;
};

// Calls conechol with nlhs outputs and collects what it handed over.
Outputs run(const Vec& x, const Array& K, int nlhs)
{
    Array xa = t::col(x);
    t::Result r = t::call("conechol", nlhs, {xa.get(), K.get()});
    Outputs o;
    EXPECT_FALSE(r.failed()) << r.id() << ": " << r.r.message;
    if (r.failed()) return o;
    EXPECT_EQ(r.r.out.size(), static_cast<size_t>(std::max(nlhs, 1)));
    for (size_t i = 0; i < r.r.out.size(); ++i) {
        EXPECT_EQ(mxGetN(r.out(i)), 1) << "output " << i + 1 << " is not a column";
        const Vec v = t::values(r.out(i));
        if (i == 0) o.roots = v;
        if (i == 1) o.factors = v;
        if (i == 2) o.flag = v.at(0);
        if (i == 3) o.perm = v;
    }
    return o;
}

}  // namespace

TEST(Conechol, LorentzRoots)
{
    struct Case {
        Vec x;
        double flag, root;
    } cases[] = {
        {{3, 1}, 1, 2},                  // determinant 4
        {{1, 3}, 0, 0},                  // determinant -4: the root stays 0
        {{5, 3, 4}, 1, 0},               // on the boundary: v = 0 passes
        {{-3}, 1, std::sqrt(4.5)},       // order 1: only the determinant's sign is tested
        {{NaN, 1}, 1, NaN},              // a NaN determinant passes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x[0]);
        Outputs o = run(c.x, cone({static_cast<double>(c.x.size())}, {}), 3);
        EXPECT_EQ(o.flag, c.flag);
        EXPECT_TRUE(t::sameBits(o.roots, {c.root}));
        EXPECT_TRUE(o.factors.empty());
    }
}

// Lorentz block (3, 1) then a real 2x2 block diag(1, 4): pivoting only with four outputs.
TEST(Conechol, SmallConeInBothModes)
{
    const Vec x = {3, 1, 1, 0, 0, 4};
    Array K = cone({2}, {2}, 1);
    Outputs p = run(x, K, 4);
    EXPECT_TRUE(t::sameBits(p.roots, {2}));
    EXPECT_TRUE(t::sameBits(p.factors, {2, 0, 0, 1}));
    EXPECT_EQ(p.flag, 1);
    EXPECT_TRUE(t::sameBits(p.perm, {2, 1}));
    Outputs u = run(x, K, 3);
    EXPECT_TRUE(t::sameBits(u.roots, {2}));
    EXPECT_TRUE(t::sameBits(u.factors, {1, 0, 0, 2}));
    EXPECT_EQ(u.flag, 1);
}

// Every nlhs hands over max(nlhs, 1) outputs; the host checks that the others were destroyed
// and that no slot past them was written.
TEST(Conechol, OutputCountSelectsHandOverAndMode)
{
    const Vec x = {3, 1, 1, 0, 0, 4};
    Array K = cone({2}, {2}, 1);
    for (int nlhs = 0; nlhs <= 4; ++nlhs) {
        SCOPED_TRACE(nlhs);
        Outputs o = run(x, K, nlhs);
        EXPECT_TRUE(t::sameBits(o.roots, {2}));
        if (nlhs >= 2) { EXPECT_TRUE(t::sameBits(o.factors, nlhs == 4 ? Vec{2, 0, 0, 1} : Vec{1, 0, 0, 2})); }
        if (nlhs >= 3) { EXPECT_EQ(o.flag, 1); }
    }
}

TEST(Conechol, EmptyAndOrderZeroBlocks)
{
    // Only a linear part: every output but the flag is 0 x 1.
    Array K = cone({}, {}, NaN, 3);
    Array x = t::col({7, 8, 9});
    t::Result r = t::call("conechol", 4, {x.get(), K.get()});
    ASSERT_FALSE(r.failed());
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(mxGetM(r.out(i)), 0) << i;
        EXPECT_EQ(mxGetN(r.out(i)), 1) << i;
    }
    EXPECT_TRUE(t::sameBits(t::values(r.out(2)), {1}));

    // Order-0 blocks, real and complex, around a real 1x1 block: they take no entries and pass.
    Array K0 = cone({}, {0, 1, 0}, 2);
    for (int nlhs : {3, 4}) {
        Outputs o = run({9}, K0, nlhs);
        EXPECT_EQ(o.flag, 1);
        EXPECT_TRUE(t::sameBits(o.factors, {3}));
        if (nlhs == 4) { EXPECT_TRUE(t::sameBits(o.perm, {1})); }
    }
}

// A = [[4, 2+2i], [2-2i, 3]] factors to U = [[2, 1+i], [0, 1]]; presented with its rows and
// columns swapped it needs pivoting, which undoes the swap.  The imaginary diagonal of the
// input (7 and -0) is never used and comes back +0.
TEST(Conechol, HermitianBlock)
{
    const Vec want = {2, 1, 1, 1, 0, -1, 1, 0};
    const Vec a = {4, 2, 2, 3, 7, -2, 2, -0.0};
    const Vec swapped = {3, 2, 2, 4, 7, 2, -2, -0.0};
    Array K = cone({}, {2}, 0);
    Outputs u = run(a, K, 3);
    EXPECT_EQ(u.flag, 1);
    EXPECT_TRUE(t::sameBits(u.factors, want));
    Outputs p = run(swapped, K, 4);
    EXPECT_EQ(p.flag, 1);
    EXPECT_TRUE(t::sameBits(p.factors, want));
    EXPECT_TRUE(t::sameBits(p.perm, {2, 1}));
}

// The same matrix as a real block and as a Hermitian block with zero imaginary part: the real
// parts of the factors agree bit for bit and the imaginary part is zero.
TEST(Conechol, HermitianWithZeroImaginaryPartMatchesReal)
{
    const int n = 5;
    Vec a(n * n), z(n * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) a[i + j * n] = i == j ? 10.0 + i : 1.0 / (1 + i + j);
    Array K = cone({}, {n, n}, 1);
    for (int nlhs : {3, 4}) {
        Outputs o = run(cat({a, a, z}), K, nlhs);
        ASSERT_EQ(o.flag, 1);
        ASSERT_EQ(o.factors.size(), 3u * n * n);
        EXPECT_TRUE(t::sameBits(Vec(o.factors.begin() + n * n, o.factors.begin() + 2 * n * n),
                                Vec(o.factors.begin(), o.factors.begin() + n * n)));
        for (int i = 2 * n * n; i < 3 * n * n; ++i) EXPECT_EQ(o.factors[i], 0.0);
        if (nlhs == 4) {
            EXPECT_TRUE(t::sameBits(Vec(o.perm.begin() + n, o.perm.end()),
                                    Vec(o.perm.begin(), o.perm.begin() + n)));
        }
    }
}

// A failing Lorentz block stops everything: later roots stay 0, no PSD block is factored, and
// in the pivoting mode every permutation entry is 1.
TEST(Conechol, LorentzFailureStopsBeforePsdBlocks)
{
    const Vec x = {3, 1, 1, 3, 3, 1, /* PSD */ 1, 0, 0, 4, 9};
    Array K = cone({2, 2, 2}, {2, 1});
    for (int nlhs : {3, 4}) {
        Outputs o = run(x, K, nlhs);
        EXPECT_EQ(o.flag, 0);
        EXPECT_TRUE(t::sameBits(o.roots, {2, 0, 0}));
        EXPECT_TRUE(t::sameBits(o.factors, {0, 0, 0, 0, 0}));
        if (nlhs == 4) { EXPECT_TRUE(t::sameBits(o.perm, {1, 1, 1})); }
    }
}

// Real blocks diag(1, 4), then a failing 3x3, then a complex 2x2.
TEST(Conechol, PsdFailureStates)
{
    Array K = cone({}, {2, 3, 2}, 2);
    const Vec first = {1, 0, 0, 4};
    const Vec herm = {4, 2, 2, 3, 0, -2, 2, 0};
    // Pivoting: diag(-1, -2, 5) takes position 2, then fails at step 1 after swapping -1 (now at
    // position 2) ahead of -2: partial permutation (2, 0, 1), 1-based (3, 1, 2).
    const Vec bad = {-1, 0, 0, 0, -2, 0, 0, 0, 5};
    Outputs p = run(cat({first, bad, herm}), K, 4);
    EXPECT_EQ(p.flag, 0);
    EXPECT_TRUE(t::sameBits(p.factors, cat({{2, 0, 0, 1}, Vec(9 + 8, 0.0)})));
    EXPECT_TRUE(t::sameBits(p.perm, {2, 1, 3, 1, 2, 1, 1}));

    // Without pivoting: [[4, 6, 0], [6, 5, 0], [0, 0, 1]] fails at k = 1, leaving U(0,0) = 2,
    // U(0,1) = 3 over the copy; its lower triangle (99) and the later blocks stay as copied.
    const Vec partial = {4, 99, 99, 6, 5, 99, 0, 0, 1};
    const Vec hermIn = {4, 2, 2, 3, 7, -2, 2, 7};
    Outputs u = run(cat({first, partial, hermIn}), K, 3);
    EXPECT_EQ(u.flag, 0);
    EXPECT_TRUE(t::sameBits(u.factors, cat({{1, 0, 0, 2}, {2, 99, 99, 3, 5, 99, 0, 0, 1}, hermIn})));
}

namespace {

// The expected outputs by a plain composition of the reference kernels and explicit loops.
Outputs expected(const Vec& x, int lN, const Vec& q, const Vec& s, int rsdpN, bool pivot)
{
    Outputs o;
    o.flag = 1;
    size_t pos = lN;
    o.roots.assign(q.size(), 0.0);
    for (size_t i = 0; i < q.size() && o.flag == 1; ++i) {
        const int n = static_cast<int>(q[i]);
        double ss = 0.0;
        for (int l = 1; l < n; ++l) ss = ss + x[pos + l] * x[pos + l];
        const double r = std::sqrt(ss), v = ((r + x[pos]) * (x[pos] - r)) * 0.5;
        if (v < 0) o.flag = 0;
        else o.roots[i] = std::sqrt(v), pos += n;
    }
    size_t psdLen = 0, permLen = 0;
    for (size_t b = 0; b < s.size(); ++b)
        psdLen += (b < static_cast<size_t>(rsdpN) ? 1 : 2) * s[b] * s[b], permLen += s[b];
    o.factors.assign(psdLen, 0.0);
    o.perm.assign(permLen, 1.0);
    if (o.flag == 0) return o;
    if (!pivot) std::copy(x.begin() + pos, x.begin() + pos + psdLen, o.factors.begin());
    size_t out = 0, pp = 0;
    for (size_t b = 0; b < s.size(); ++b) {
        const int n = static_cast<int>(s[b]);
        const size_t nn = static_cast<size_t>(n) * n;
        const bool cx = b >= static_cast<size_t>(rsdpN);
        double* re = &o.factors[out];
        double* im = cx ? re + nn : nullptr;
        Vec ur(nn, 0.0), ui(nn, 0.0), d(n);
        std::vector<int> perm(n);
        int rc;
        if (pivot)
            rc = cx ? ref::prpicholpivot(ur.data(), ui.data(), perm.data(), &x[pos], &x[pos + nn], n, d.data())
                    : ref::cholpivot(ur.data(), perm.data(), &x[pos], n, d.data());
        else
            rc = cx ? ref::prpicholnopiv(re, im, n) : ref::cholnopiv(re, n);
        if (pivot)
            for (int k = 0; k < n; ++k) o.perm[pp + k] = perm[k] + 1.0;
        if (rc) {
            o.flag = 0;
            return o;
        }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int r = std::min(i, j), c = std::max(i, j);
                const size_t src = pivot ? r + static_cast<size_t>(perm[c]) * n : r + static_cast<size_t>(c) * n;
                const double vr = pivot ? ur[src] : re[src];
                if (i > j || pivot) re[i + j * n] = vr;
                if (!cx) continue;
                const double vi = pivot ? ui[src] : im[src];
                im[i + j * n] = i == j ? +0.0 : i < j ? vi : -vi;
            }
        pos += cx ? 2 * nn : nn;
        out += cx ? 2 * nn : nn;
        pp += n;
    }
    return o;
}

// A random Hermitian positive definite block G^H G + I, appended to x: n*n real parts, then for
// a complex block n*n imaginary parts with junk on the diagonal (drawn for a real block too).
void appendBlock(Vec& x, int n, bool complex, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Vec re, im;
    t::definite(re, im, n, complex, rng, t::REAL_PARTS_FIRST);
    for (int i = 0; i < n; ++i) im[i + i * n] = u(rng);
    x.insert(x.end(), re.begin(), re.end());
    if (complex) x.insert(x.end(), im.begin(), im.end());
}

}  // namespace

// Mixed cones, with and without the precomputed fields (with generous maxima), in both modes:
// succeeding, failing in a Lorentz block, and failing in a chosen PSD block.  The last layout
// has pivoted blocks on both sides of order 128, where the module moves factors into pivot
// order in place instead of from a staging area.
TEST(Conechol, RandomConesMatchReferenceComposition)
{
    struct Layout {
        int lN;
        Vec q, s;
        int rsdpN;
    } layouts[] = {
        {3, {1, 4, 2}, {3, 0, 5, 2}, 2},
        {0, {}, {7, 1, 12}, 0},
        {1, {5}, {6, 4, 3}, 3},
        {0, {2, 9}, {17, 1, 0, 8}, 1},
        {0, {}, {129, 4, 6, 131}, 2},
    };
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const Layout& L : layouts)
        for (int variant = 0; variant < 3; ++variant)
            for (int precomputed = 0; precomputed < 2; ++precomputed) {
                SCOPED_TRACE(::testing::Message() << "layout q" << L.q.size() << " s" << L.s.size()
                                                  << " variant " << variant << " pre " << precomputed);
                Vec x(L.lN);
                for (auto& v : x) v = u(rng);
                const int failQ = variant == 1 && !L.q.empty() ? static_cast<int>(L.q.size()) - 1 : -1;
                for (size_t i = 0; i < L.q.size(); ++i) {
                    const int n = static_cast<int>(L.q[i]);
                    Vec b(n);
                    double nrm = 0;
                    for (int l = 1; l < n; ++l) b[l] = u(rng), nrm += b[l] * b[l];
                    b[0] = static_cast<int>(i) == failQ && n > 1 ? 0.5 * std::sqrt(nrm)
                                                                 : std::sqrt(nrm) + 0.5 + u(rng) * 0.25;
                    x.insert(x.end(), b.begin(), b.end());
                }
                const size_t psdStart = x.size();
                for (size_t b = 0; b < L.s.size(); ++b)
                    appendBlock(x, static_cast<int>(L.s[b]), b >= static_cast<size_t>(L.rsdpN), rng);
                if (variant == 2) {
                    // Make the second non-empty block indefinite through one diagonal entry.
                    size_t pos = psdStart;
                    for (size_t b = 0, seen = 0; b < L.s.size(); ++b) {
                        const size_t n = static_cast<size_t>(L.s[b]);
                        if (n > 0 && ++seen == 2) {
                            x[pos + (n / 2) * (n + 1)] = -1.0;
                            break;
                        }
                        pos += (b < static_cast<size_t>(L.rsdpN) ? 1 : 2) * n * n;
                    }
                }
                x.push_back(12345.0);  // a trailing entry nothing may read into the results

                std::vector<std::pair<std::string, Array>> f;
                f.emplace_back("l", t::scalar(L.lN));
                f.emplace_back("q", t::row(L.q.empty() ? Vec{0} : L.q));
                f.emplace_back("s", t::row(L.s));
                f.emplace_back("rsdpN", t::scalar(L.rsdpN));
                if (precomputed) {
                    double rLen = 0, hLen = 0, rMax = 0, hMax = 0, qE = 0, rE = 0, hE = 0;
                    for (double n : L.q) qE += n;
                    for (size_t b = 0; b < L.s.size(); ++b) {
                        const double n = L.s[b];
                        if (b < static_cast<size_t>(L.rsdpN)) rLen += n, rMax = std::max(rMax, n), rE += n * n;
                        else hLen += n, hMax = std::max(hMax, n), hE += 2 * n * n;
                    }
                    Vec B(L.q.size() + L.s.size() + 2, -1.0);
                    B[0] = 10;
                    B[L.q.size() + 1] = 10 + qE;
                    B[L.q.size() + 1 + L.rsdpN] = 10 + qE + rE;
                    B[L.q.size() + 1 + L.s.size()] = 10 + qE + rE + hE;
                    f.emplace_back("rLen", t::scalar(rLen));
                    f.emplace_back("hLen", t::scalar(hLen));
                    f.emplace_back("qMaxn", t::scalar(0));
                    f.emplace_back("rMaxn", t::scalar(rMax + 3));
                    f.emplace_back("hMaxn", t::scalar(hMax + 2));
                    f.emplace_back("blkstart", t::row(B));
                }
                Array K = t::structOf(std::move(f));
                for (int nlhs : {3, 4}) {
                    Outputs got = run(x, K, nlhs);
                    Outputs want = expected(x, L.lN, L.q, L.s, L.rsdpN, nlhs == 4);
                    EXPECT_EQ(got.flag, want.flag) << "nlhs " << nlhs;
                    EXPECT_EQ(got.flag, variant == 0 || (variant == 1 && failQ < 0) ? 1 : 0);
                    EXPECT_TRUE(t::sameBits(got.roots, want.roots)) << "nlhs " << nlhs;
                    EXPECT_TRUE(t::sameBits(got.factors, want.factors)) << "nlhs " << nlhs;
                    if (nlhs == 4) { EXPECT_TRUE(t::sameBits(got.perm, want.perm)); }
                }
            }
}

// Every input the module cannot work on safely is refused with an identifier, before anything
// is created (the host reports leaks otherwise).
TEST(Conechol, BadInputsAreRejected)
{
    const Vec six = {3, 1, 1, 0, 0, 4};
    auto good = [] { return cone({2}, {2}, 1); };
    struct Case {
        const char* what;
        int nlhs;
        std::vector<Array> in;
        const char* id;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, int nlhs, Array x, Array K, const char* id) {
        std::vector<Array> in;
        in.push_back(std::move(x));
        if (K) in.push_back(std::move(K));
        cases.push_back({what, nlhs, std::move(in), id});
    };
    add("one input", 1, t::col(six), nullptr, "conechol:nargin");
    {
        std::vector<Array> in;
        in.push_back(t::col(six));
        in.push_back(good());
        in.push_back(t::scalar(1));
        cases.push_back({"three inputs", 1, std::move(in), "conechol:nargin"});
    }
    add("five outputs", 5, t::col(six), good(), "conechol:nargout");
    add("x single", 1, t::numeric(mxSINGLE_CLASS, 6, 1), good(), "conechol:notDouble");
    add("x int32", 1, t::numeric(mxINT32_CLASS, 6, 1), good(), "conechol:notDouble");
    add("x complex", 1, t::numeric(mxDOUBLE_CLASS, 6, 1, mxCOMPLEX), good(), "conechol:notDouble");
    add("x sparse", 1, t::sparse(6, 1, {0, 6}, {0, 1, 2, 3, 4, 5}), good(), "conechol:notDouble");
    add("x a string", 1, t::str("abcdef"), good(), "conechol:notDouble");
    add("K not a struct", 1, t::col(six), t::scalar(2), "conechol:notStruct");
    add("x one short", 4, t::col({3, 1, 1, 0, 0}), good(), "conechol:tooShort");
    add("x short by the linear part", 3, t::col(six), cone({2}, {2}, 1, 1), "conechol:tooShort");
    add("x short by a complex block", 3, t::col(six), cone({2}, {2}, 0), "conechol:tooShort");
    add("Lorentz size 0", 1, t::col(six), cone({2, 0}, {2}, 1), "conechol:badCone");
    add("Lorentz size 0.5", 1, t::col(six), cone({0.5}, {2}, 1), "conechol:badCone");
    add("negative order", 1, t::col(six), cone({2}, {-2}, 1), "conechol:badCone");
    add("NaN order", 1, t::col(six), cone({2}, {NaN}, 1), "conechol:badCone");
    add("rsdpN > sN", 1, t::col(six), cone({2}, {2}, 2), "conechol:badCone");
    add("negative rsdpN", 1, t::col(six), cone({2}, {2}, -1), "conechol:badCone");
    add("order squared overflows", 1, t::col(six), cone({2}, {46341}, 1), "conechol:badCone");
    add("PSD part overflows", 1, t::col(six), cone({}, {40000, 40000}), "conechol:badCone");
    {
        auto pre = [](double rMaxn, double hMaxn, const Vec& blk) {
            std::vector<std::pair<std::string, Array>> f;
            const std::pair<const char*, double> scalars[] = {
                {"q", 2}, {"s", 2}, {"rsdpN", 1}, {"rLen", 2}, {"hLen", 0},
                {"qMaxn", 2}, {"rMaxn", rMaxn}, {"hMaxn", hMaxn}};
            for (const auto& sc : scalars) f.emplace_back(sc.first, t::scalar(sc.second));
            f.emplace_back("blkstart", t::row(blk));
            return t::structOf(std::move(f));
        };
        // blkstart {0, unread, 2, 6}: two Lorentz entries, then four real PSD entries.
        add("precomputed fields accepted", 4, t::col({3, 1}), pre(2, 0, {0, 99, 2, 6}), "conechol:tooShort");
        add("rMaxn too small", 4, t::col(six), pre(1, 0, {0, 99, 2, 6}), "conechol:badCone");
        add("blkstart too short", 4, t::col(six), pre(2, 0, {0, 99, 2}), "conechol:badCone");
        add("blkstart Lorentz part too small", 4, t::col(six), pre(2, 0, {0, 99, 1, 5}), "conechol:badCone");
        add("blkstart PSD part too small", 4, t::col(six), pre(2, 0, {0, 99, 2, 5}), "conechol:badCone");
        {
            // ... or a permutation output and work of 10^8 entries.
            std::vector<std::pair<std::string, Array>> f;
            const std::pair<const char*, double> scalars[] = {
                {"q", 2}, {"s", 2}, {"rsdpN", 1}, {"rLen", 1e8}, {"hLen", 0},
                {"qMaxn", 2}, {"rMaxn", 2}, {"hMaxn", 0}};
            for (const auto& sc : scalars) f.emplace_back(sc.first, t::scalar(sc.second));
            f.emplace_back("blkstart", t::row({0, 99, 2, 6}));
            add("rLen far past the orders", 4, t::col(six), t::structOf(std::move(f)), "conechol:badCone");
        }
        {
            // conechol uses the precomputed rLen, hLen, rMaxn and hMaxn, and every part of
            // blkstart: each must hold a count.
            auto broken = [](const char* name, Array v, const Vec& blk) {
                std::vector<std::pair<std::string, Array>> f;
                const std::pair<const char*, double> scalars[] = {
                    {"q", 2}, {"s", 2}, {"rsdpN", 1}, {"rLen", 2}, {"hLen", 0},
                    {"qMaxn", 2}, {"rMaxn", 2}, {"hMaxn", 0}};
                for (const auto& sc : scalars)
                    if (std::string(sc.first) == name) f.emplace_back(sc.first, std::move(v));
                    else f.emplace_back(sc.first, t::scalar(sc.second));
                f.emplace_back("blkstart", t::row(blk));
                return t::structOf(std::move(f));
            };
            const Vec blk = {0, 99, 2, 6};
            add("precomputed rLen empty", 4, t::col(six), broken("rLen", t::empty(), blk), "conechol:badCone");
            add("precomputed hLen NaN", 4, t::col(six), broken("hLen", t::scalar(NaN), blk), "conechol:badCone");
            add("precomputed rMaxn a cell", 4, t::col(six),
                broken("rMaxn", Array(mxCreateCellMatrix(1, 1)), blk), "conechol:badCone");
            add("blkstart real PSD part NaN", 4, t::col(six), broken("hMaxn", t::scalar(0), {0, 99, 2, NaN}),
                "conechol:badCone");
        }
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const mxArray*> in;
        for (const Array& a : c.in) in.push_back(a.get());
        t::Result r;
        r.r = mexhost::callModule(t::module("conechol"), c.nlhs, in);
        for (const std::string& v : r.r.violations) ADD_FAILURE() << "host violation: " << v;
        EXPECT_TRUE(r.failed());
        EXPECT_EQ(r.id(), c.id) << r.r.message;
    }
}

// Precomputed maxima may exceed the largest orders; they size only the scratch, so the results
// are those of exact maxima and the scratch stays as small as the blocks need.
TEST(Conechol, GenerousPrecomputedMaximaChangeNothing)
{
    auto cone = [](double rMaxn, double hMaxn) {
        std::vector<std::pair<std::string, Array>> f;
        const std::pair<const char*, double> scalars[] = {
            {"q", 2}, {"s", 2}, {"rsdpN", 1}, {"rLen", 2}, {"hLen", 0},
            {"qMaxn", 2}, {"rMaxn", rMaxn}, {"hMaxn", hMaxn}};
        for (const auto& sc : scalars) f.emplace_back(sc.first, t::scalar(sc.second));
        f.emplace_back("blkstart", t::row({0, 99, 2, 6}));
        return t::structOf(std::move(f));
    };
    Array x = t::col({3, 1, 1, 0, 0, 4}), exact = cone(2, 0);
    for (auto [rMaxn, hMaxn] : {std::pair{2000.0, 0.0}, {2.0, 300.0}, {2.0, 40000.0}})
        for (int nlhs : {3, 4}) {
            SCOPED_TRACE(testing::Message() << rMaxn << " " << hMaxn << " nlhs " << nlhs);
            Array generous = cone(rMaxn, hMaxn);
            t::Result want = t::call("conechol", nlhs, {x.get(), exact.get()});
            t::Result got = t::call("conechol", nlhs, {x.get(), generous.get()});
            ASSERT_FALSE(got.failed()) << got.r.message;
            for (int i = 0; i < nlhs; ++i)
                EXPECT_TRUE(t::sameBits(t::values(got.out(i)), t::values(want.out(i))));
            EXPECT_EQ(got.r.peakBytes, want.r.peakBytes);
        }
}
