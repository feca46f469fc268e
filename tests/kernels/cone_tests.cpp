// conepars: the counts, maxima and totals it derives from a cone structure, and when it takes
// the precomputed fields instead.
#include "support/mexcall.h"
#include "zelaux.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using t::Array;
using Fields = std::vector<std::pair<std::string, Array>>;

coneInfo parse(Fields fields)
{
    Array K = t::structOf(std::move(fields));
    coneInfo k;
    conepars(K.get(), &k);
    return k;
}

template <typename... A>
Fields fields(A&&... a)
{
    Fields f;
    (f.emplace_back(std::forward<A>(a)), ...);
    return f;
}

struct Derived {
    int qN, qMaxn, qEntries, sN, rsdpN, rMaxn, rLen, rEntries, hMaxn, hLen, hEntries;
};

void expectDerived(const coneInfo& k, const Derived& d)
{
    EXPECT_EQ(k.qN, d.qN);
    EXPECT_EQ(k.qMaxn, d.qMaxn);
    EXPECT_EQ(k.qEntries, d.qEntries);
    EXPECT_EQ(k.sN, d.sN);
    EXPECT_EQ(k.rsdpN, d.rsdpN);
    EXPECT_EQ(k.rMaxn, d.rMaxn);
    EXPECT_EQ(k.rLen, d.rLen);
    EXPECT_EQ(k.rEntries, d.rEntries);
    EXPECT_EQ(k.hMaxn, d.hMaxn);
    EXPECT_EQ(k.hLen, d.hLen);
    EXPECT_EQ(k.hEntries, d.hEntries);
}

}  // namespace

TEST(Conepars, LinearPartOnly)
{
    coneInfo k = parse(fields(std::pair{"l", t::scalar(5)}));
    EXPECT_EQ(k.lN, 5);
    EXPECT_EQ(k.fN, 0);
    EXPECT_EQ(k.rN, 0);
    expectDerived(k, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

TEST(Conepars, DerivedFromTheSizeLists)
{
    struct Case {
        const char* what;
        Fields K;
        Derived want;
    };
    Case cases[] = {
        {"q = 0 is no blocks", fields(std::pair{"q", t::scalar(0)}), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"q = -0 is no blocks", fields(std::pair{"q", t::scalar(-0.0)}), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"q = [0 0] is two empty blocks", fields(std::pair{"q", t::row({0, 0})}),
         {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"q = [3 5 4]", fields(std::pair{"q", t::row({3, 5, 4})}), {3, 5, 12, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"q as a 2-by-3 matrix", fields(std::pair{"q", t::mat(2, 3, {1, 2, 3, 4, 5, 6})}),
         {6, 6, 21, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"sizes truncate", fields(std::pair{"q", t::row({2.7, 3.9})}, std::pair{"s", t::row({2.7})}),
         {2, 3, 5, 1, 1, 2, 2, 4, 0, 0, 0}},
        {"s = [3 2], all real", fields(std::pair{"s", t::row({3, 2})}),
         {0, 0, 0, 2, 2, 3, 5, 13, 0, 0, 0}},
        {"s = [3 2], one real", fields(std::pair{"s", t::row({3, 2})}, std::pair{"rsdpN", t::scalar(1)}),
         {0, 0, 0, 2, 1, 3, 3, 9, 2, 2, 8}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectDerived(parse(std::move(c.K)), c.want);
    }
}

TEST(Conepars, PrecomputedFieldsNeedAllSix)
{
    auto precomputed = [](bool withBlkstart) {
        Fields f = fields(std::pair{"q", t::row({3, 4})}, std::pair{"s", t::row({2, 3})},
                          std::pair{"rsdpN", t::scalar(1)}, std::pair{"rLen", t::scalar(20)},
                          std::pair{"hLen", t::scalar(21)}, std::pair{"qMaxn", t::scalar(22)},
                          std::pair{"rMaxn", t::scalar(23)}, std::pair{"hMaxn", t::scalar(24)});
        // Only B[0], B[qN+1], B[qN+1+rsdpN] and B[qN+1+sN] count; the rest is never read.
        if (withBlkstart)
            f.emplace_back("blkstart", t::row({1, NAN, NAN, 8, 12, 30.5}));
        return f;
    };
    coneInfo k = parse(precomputed(true));
    expectDerived(k, {2, 22, 7, 2, 1, 23, 20, 4, 24, 21, 18});

    // Without blkstart every derived value is computed, replacing what was read.
    expectDerived(parse(precomputed(false)), {2, 4, 7, 2, 1, 2, 2, 4, 3, 3, 18});
}
