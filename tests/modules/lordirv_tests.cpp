// lordirv through the embedded host: layout of the inputs, the per-block results against the
// plain formulas, the hand-over for every nlhs, and the argument checks.
#include "reference/qdirv_ref.h"
#include "support/mexcall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Inputs for a cone of blocks of sizes n after lN linear entries, random with lambda1 < lambda2.
struct Inputs {
    // p and r hold the linear entries followed by the block entries, and q holds block entries
    // only. a, sigma and delta have one value per block, and lambda has the linear entries and
    // then a pair per block. With lN = 2 and sizes {3, 2}, p has 7 entries, q 5, a 2 and lambda 6.
    std::vector<double> p, a, r, sigma, q, lambda, delta;
};

Inputs randomInputs(std::mt19937_64& gen, int lN, const std::vector<int>& n)
{
    std::uniform_real_distribution<double> u(-1, 1), pos(0.5, 2);
    int qN = (int)n.size(), total = 0;
    for (int s : n) total += s;
    Inputs in;
    // All seven vectors draw from the one generator, so the order of the fill calls decides which
    // values each gets for a given seed.
    auto fill = [&](std::vector<double>& x, int len, std::uniform_real_distribution<double>& d) {
        x.resize(len);
        for (double& v : x) v = d(gen);
    };
    fill(in.p, lN + total, u);
    fill(in.r, lN + total, u);
    fill(in.q, total, u);
    fill(in.a, qN, pos);
    fill(in.sigma, qN, pos);
    fill(in.delta, qN, pos);
    fill(in.lambda, lN + 2 * qN, pos);
    // Adding the positive first value to the second makes lambda2 strictly larger, whatever was
    // drawn: 0.75 and 0.5 become the pair 0.75 and 1.25.
    for (int i = 0; i < qN; ++i) in.lambda[lN + 2 * i + 1] += in.lambda[lN + 2 * i];
    return in;
}

// K with the Lorentz sizes q (no field when empty), and with K.l when it is given.
t::Array cone(const std::vector<double>& q)
{
    std::vector<std::pair<std::string, t::Array>> f;
    // An empty list leaves the field out altogether, while {0} still gives a K.q holding one zero.
    // NoLorentzBlocks needs both forms.
    if (!q.empty()) f.emplace_back("q", t::row(q));
    return t::structOf(std::move(f));
}
t::Array cone(double l, const std::vector<double>& q)
{
    std::vector<std::pair<std::string, t::Array>> f;
    f.emplace_back("l", t::scalar(l));
    if (!q.empty()) f.emplace_back("q", t::row(q));
    return t::structOf(std::move(f));
}

t::Result callDirv(int nlhs, const Inputs& in, const mxArray* K)
{
    // These owners keep the seven arrays alive while the call uses the raw pointers. K stays with
    // the caller, who must keep it alive too.
    t::Array p = t::col(in.p), a = t::col(in.a), r = t::col(in.r), s = t::col(in.sigma),
             q = t::col(in.q), l = t::col(in.lambda), d = t::col(in.delta);
    return t::call("lordirv", nlhs, {p.get(), a.get(), r.get(), s.get(), q.get(), l.get(),
                                     d.get(), K});
}

void expectColumn(const mxArray* a, size_t rows)
{
    EXPECT_EQ((size_t)mxGetM(a), rows);
    EXPECT_EQ((size_t)mxGetN(a), 1u);
}

TEST(LordirvModule, MatchesPlainFormulas)
{
    struct Case {
        const char* what;
        // With -1 the overload of cone without K.l is used, and the reference gets 0 linear
        // entries.
        int lN;                  // -1: no l field
        std::vector<double> q;   // K.q as given
        // Used for the random inputs and the reference, while the module sees q. The two differ
        // when K.q has fractions: {3.9, 2.2, 17.99} must act as {3, 2, 17}.
        std::vector<int> n;      // the sizes it means
        void (*tweak)(Inputs&);  // special values, or null
    } const cases[] = {
        {"one block", -1, {5}, {5}, nullptr},
        {"block of size 1", 0, {1, 3, 1}, {1, 3, 1}, nullptr},
        {"linear part of 2: p, r, lambda offset, q not", 2, {3, 2}, {3, 2}, nullptr},
        {"sizes truncated", 1, {3.9, 2.2, 17.99}, {3, 2, 17}, nullptr},
        {"many sizes", 3, {2, 7, 8, 9, 15, 16, 17, 33, 4}, {2, 7, 8, 9, 15, 16, 17, 33, 4},
         nullptr},
        {"lambda1 = lambda2, lambda1 > lambda2", 2, {4, 4, 4}, {4, 4, 4},
         [](Inputs& in) {
             // Two linear entries come first, so the pairs start at 2, 4 and 6. Block 0 gets an
             // equal pair here, the next line puts lambda2 a quarter below lambda1 in block 1, and
             // block 2 stays ordinary for comparison.
             in.lambda[2 + 1] = in.lambda[2 + 0];
             in.lambda[2 + 3] = in.lambda[2 + 2] - 0.25;
         }},
        {"NaN in a lambda pair", 0, {3, 5, 3}, {3, 5, 3},
         [](Inputs& in) { in.lambda[2] = NaN; in.lambda[5] = NaN; }},
        {"zero delta", 1, {3, 4}, {3, 4}, [](Inputs& in) { in.delta[0] = 0.0; }},
    };
    // One generator serves the whole table, so inserting or resizing a case changes the random
    // data of those after it.
    std::mt19937_64 gen(31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Inputs in = randomInputs(gen, c.lN < 0 ? 0 : c.lN, c.n);
        // The tweak comes before both calculations, so module and reference see the same special
        // values.
        if (c.tweak) c.tweak(in);
        t::Array K = c.lN < 0 ? cone(c.q) : cone(c.lN, c.q);
        t::Result res = callDirv(3, in, K.get());
        ASSERT_FALSE(res.failed()) << res.r.message;
        ref::LordirvOut want = ref::lordirv(in.p, in.a, in.r, in.sigma, in.q, in.lambda,
                                            in.delta, c.lN < 0 ? 0 : c.lN, c.n);
        expectColumn(res.out(0), want.v.size());
        expectColumn(res.out(1), want.w.size());
        expectColumn(res.out(2), want.e.size());
        EXPECT_TRUE(t::sameValues(t::values(res.out(0)), want.v));
        EXPECT_TRUE(t::sameValues(t::values(res.out(1)), want.w));
        EXPECT_TRUE(t::sameValues(t::values(res.out(2)), want.e));
    }
}

TEST(LordirvModule, SpecialBlocksStayInTheirBlock)
{
    // Block 1 (entries 2..4 of v) is zero for equal lambdas, block 2 (5..6) NaN, block 3 (7..9)
    // non-finite from a zero delta; block 0 (0..1) keeps finite values.
    std::mt19937_64 gen(32);
    // Each block of n gives n - 1 entries of v, so these sizes give 2 + 3 + 2 + 3 = 10. The one
    // linear entry moves the lambda pairs to 1, 3, 5 and 7.
    Inputs in = randomInputs(gen, 1, {3, 4, 3, 4});
    in.lambda[1 + 3] = in.lambda[1 + 2];
    // Index 5 is the first lambda of block 2; its second one stays finite.
    in.lambda[1 + 4] = NaN;
    in.delta[3] = 0.0;
    t::Array K = cone(1, {3, 4, 3, 4});
    t::Result res = callDirv(3, in, K.get());
    ASSERT_FALSE(res.failed()) << res.r.message;
    std::vector<double> v = t::values(res.out(0)), e = t::values(res.out(2));
    // Stops here on a wrong length, because the loops below index v directly.
    ASSERT_EQ(v.size(), 10u);
    for (int j : {0, 1}) EXPECT_TRUE(std::isfinite(v[j])) << j;
    // Comparing bits demands +0.0; an ordinary comparison would also accept -0.0.
    for (int j : {2, 3, 4}) EXPECT_EQ(t::bitsOf(v[j]), 0u) << j;
    for (int j : {5, 6}) EXPECT_TRUE(std::isnan(v[j])) << j;
    // Either an infinity or a NaN will do here, while e below must be infinite.
    for (int j : {7, 8, 9}) EXPECT_FALSE(std::isfinite(v[j])) << j;
    EXPECT_TRUE(std::isinf(e[3]));
}

TEST(LordirvModule, NoLorentzBlocks)
{
    // Only the linear parts are needed (NaN here: nothing of them is used).
    for (const std::vector<double>& q : {std::vector<double>{}, std::vector<double>{0}}) {
        // a, sigma, q and delta stay empty, which is their exact length when there are no blocks.
        Inputs in;
        in.p = in.r = in.lambda = {NaN, NaN, NaN};
        // A lone zero in K.q means no blocks and is accepted, unlike a zero beside other sizes,
        // which RejectsBadArguments expects to fail as badCone.
        t::Array K = cone(3, q);
        t::Result res = callDirv(3, in, K.get());
        ASSERT_FALSE(res.failed()) << res.r.message;
        for (int i = 0; i < 3; ++i) expectColumn(res.out(i), 0);
    }
}

TEST(LordirvModule, HandsOverTheLeadingOutputs)
{
    std::mt19937_64 gen(33);
    Inputs in = randomInputs(gen, 1, {3, 2});
    t::Array K = cone(1, {3, 2});
    t::Result all = callDirv(3, in, K.get());
    ASSERT_FALSE(all.failed());
    for (int nlhs = 0; nlhs <= 3; ++nlhs) {
        SCOPED_TRACE(nlhs);
        t::Result res = callDirv(nlhs, in, K.get());
        ASSERT_FALSE(res.failed());
        // A call that asks for nothing still gets the first output, so nlhs of 0, 1, 2 and 3 hand
        // over 1, 1, 2 and 3 arrays.
        size_t handed = nlhs > 1 ? nlhs : 1;
        ASSERT_EQ(res.r.out.size(), handed);
        for (size_t i = 0; i < handed; ++i)
            EXPECT_TRUE(t::sameBits(t::values(res.out(i)), t::values(all.out(i))));
    }
}

TEST(LordirvModule, RejectsBadArguments)
{
    // K: l = 1, q = [2 3], so p and r need 6 entries, q 5, lambda 5, a, sigma, delta 2.
    const char* names[7] = {"p", "a", "r", "sigma", "q", "lambda", "delta"};
    const int need[7] = {6, 2, 6, 2, 5, 5, 2};
    std::vector<t::Array> good;
    for (int n : need) good.push_back(t::col(std::vector<double>(n, 1.0)));
    t::Array K = cone(1, {2, 3});
    // Slots 0 to 6 follow names and slot 7 is K. The result only borrows pointers, so good, K and
    // the replacement must outlive the call.
    auto withArg = [&](int slot, const mxArray* x) {
        std::vector<const mxArray*> in;
        for (auto& a : good) in.push_back(a.get());
        in.push_back(K.get());
        in[slot] = x;
        return in;
    };
    // Each violation the host records becomes a test failure, so a call that is refused with the
    // right identifier must also have kept the host's rules.
    auto run = [](int nlhs, const std::vector<const mxArray*>& in) {
        t::Result res;
        res.r = mexhost::callModule(t::module("lordirv"), nlhs, in);
        for (const std::string& v : res.r.violations) ADD_FAILURE() << "host violation: " << v;
        return res;
    };

    // Each input one entry short, named in the message.
    for (int i = 0; i < 7; ++i) {
        t::Array shortArg = t::col(std::vector<double>(need[i] - 1, 1.0));
        t::Result res = run(3, withArg(i, shortArg.get()));
        // The identifier is the same for all seven inputs, so the message has to show which one
        // was short.
        EXPECT_EQ(res.id(), "lordirv:tooShort") << names[i];
        EXPECT_NE(res.r.message.find(std::string(names[i]) + " has"), std::string::npos)
            << res.r.message;
    }
    // The exact lengths, given as rows, are accepted.
    {
        // The temporary row lives until the end of the full expression, and so through the call.
        t::Result res = run(3, withArg(0, t::row(std::vector<double>(6, 1.0)).get()));
        EXPECT_FALSE(res.failed()) << res.r.message;
    }

    struct Case {
        const char* what;
        int slot;  // -1: no replacement
        t::Array arg;
        int nlhs;
        const char* id;
    };
    // The expected identifiers also fix the order of the checks. In the "K.q too large" case each
    // size fits an int but their sum, 2147483649, does not; the vectors are far too short for it
    // as well, yet badCone must be reported, not tooShort.
    Case cases[] = {
        {"4 outputs", -1, nullptr, 4, "lordirv:nargout"},
        {"p int32", 0, t::numeric(mxINT32_CLASS, 6, 1), 3, "lordirv:notDouble"},
        {"sigma complex", 3, t::numeric(mxDOUBLE_CLASS, 2, 1, mxCOMPLEX), 3, "lordirv:notDouble"},
        {"delta sparse", 6, t::sparse(2, 1, {0, 2}, {0, 1}), 3, "lordirv:notDouble"},
        {"lambda a string", 5, t::str("abcde"), 3, "lordirv:notDouble"},
        {"K not a struct", 7, t::scalar(1), 3, "lordirv:notStruct"},
        {"K.q with a size 0", 7, cone(1, {2, 0}), 3, "lordirv:badCone"},
        {"K.q with a size 0.5", 7, cone(1, {2, 0.5}), 3, "lordirv:badCone"},
        {"K.q negative", 7, cone(1, {2, -3}), 3, "lordirv:badCone"},
        {"K.q NaN", 7, cone(1, {NaN}), 3, "lordirv:badCone"},
        {"K.l infinite", 7, cone(INFINITY, {2, 3}), 3, "lordirv:badCone"},
        {"K.l negative", 7, cone(-1, {2, 3}), 3, "lordirv:badCone"},
        {"K.q too large", 7, cone(0, {2147483647.0, 2}), 3, "lordirv:badCone"},
        {"K.rsdpN without PSD blocks", 7,
         t::structOf([] {
             std::vector<std::pair<std::string, t::Array>> f;
             f.emplace_back("l", t::scalar(1));
             f.emplace_back("q", t::row({2, 3}));
             f.emplace_back("rsdpN", t::scalar(4));
             return f;
         }()),
         3, "lordirv:badCone"},
    };
    for (Case& c : cases) {
        // Passing good[0] back into its own slot gives the unchanged valid call, in which at most
        // one argument is then replaced.
        std::vector<const mxArray*> in = withArg(0, good[0].get());
        if (c.slot >= 0) in[c.slot] = c.arg.get();
        t::Result res = run(c.nlhs, in);
        EXPECT_EQ(res.id(), c.id) << c.what << ": " << res.r.message;
    }
    for (int nrhs : {0, 7, 9}) {
        std::vector<const mxArray*> in = withArg(0, good[0].get());
        // Shrinking to 7 drops K, and growing to 9 appends a surplus p. Only 8 inputs are right.
        in.resize(nrhs, good[0].get());
        EXPECT_EQ(run(1, in).id(), "lordirv:nargin") << nrhs;
    }
}

}  // namespace
