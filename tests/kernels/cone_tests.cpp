// conepars: the counts, maxima and totals it derives from a cone structure, and when it takes
// the precomputed fields instead.
#include "support/mexcall.h"
#include "zelauxHost.h"

#include <gtest/gtest.h>

#include <climits>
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

// Fields no module walk uses reach conepars unchecked: whatever they hold is read without an
// out-of-range conversion (UBSan watches in the sanitized build) and without a read the host
// flags, and the values the walks use stay those of the plain cone.
TEST(Conepars, UncheckedFieldsReadSafely)
{
    auto base = [] {
        return fields(std::pair{"l", t::scalar(2)}, std::pair{"q", t::row({3, 4})},
                      std::pair{"s", t::row({2, 3})}, std::pair{"rsdpN", t::scalar(1)});
    };
    auto with = [&](const char* name, Array v) {
        Fields f = base();
        f.emplace_back(name, std::move(v));
        return f;
    };
    const Derived plain = {2, 4, 7, 2, 1, 2, 2, 4, 3, 3, 18};
    struct Case {
        const char* what;
        Fields K;
        int fN;
    };
    Case cases[] = {
        {"K.f = 1e300", with("f", t::scalar(1e300)), INT_MAX},
        {"K.f = -1e300", with("f", t::scalar(-1e300)), INT_MIN},
        {"K.f = NaN", with("f", t::scalar(NAN)), 0},
        {"K.f = -1", with("f", t::scalar(-1)), -1},
        {"K.f = []", with("f", t::empty()), 0},
        {"K.f a cell", with("f", Array(mxCreateCellMatrix(1, 1))), 0},
        {"K.f a struct", with("f", t::structOf({})), 0},
        {"K.f int8", with("f", t::numeric(mxINT8_CLASS, 1, 1)), 0},
        {"K.rLen = [] without blkstart", with("rLen", t::empty()), 0},
        {"K.rLen = 1e300 without blkstart", with("rLen", t::scalar(1e300)), 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        coneInfo k = parse(std::move(c.K));
        EXPECT_EQ(k.fN, c.fN);
        EXPECT_EQ(k.lN, 2);
        expectDerived(k, plain);
        EXPECT_TRUE(mexhost::takeOutsideViolations().empty());
    }

    // All five precomputed scalars unusable but present, with blkstart: each is read as it
    // saturates; blkstart's parts likewise.
    Fields f = base();
    for (const char* name : {"rLen", "hLen", "qMaxn"}) f.emplace_back(name, t::empty());
    f.emplace_back("rMaxn", t::scalar(NAN));
    f.emplace_back("hMaxn", t::scalar(-1e300));
    f.emplace_back("blkstart", t::row({3, NAN, NAN, 1e300, -1e300, 4}));
    coneInfo k = parse(std::move(f));
    EXPECT_EQ(k.rLen, 0);
    EXPECT_EQ(k.rMaxn, 0);
    EXPECT_EQ(k.hMaxn, INT_MIN);
    EXPECT_EQ(k.qEntries, INT_MAX);
    EXPECT_EQ(k.rEntries, INT_MIN);
    EXPECT_EQ(k.hEntries, INT_MAX);
    EXPECT_TRUE(mexhost::takeOutsideViolations().empty());

    // PSD orders no Lorentz walk reads: their totals saturate per order and wrap in the sums.
    k = parse(fields(std::pair{"q", t::row({3})}, std::pair{"s", t::row({NAN, 1e300, -5, 2})}));
    EXPECT_EQ(k.qEntries, 3);
    EXPECT_EQ(k.sN, 4);
    EXPECT_EQ(k.rMaxn, INT_MAX);
}

// Scalars are read as the host's mxGetScalar reads them: the first element as a double,
// whatever the numeric class.
TEST(Conepars, ScalarsOfAnyNumericClass)
{
    auto one = [](mxClassID cls, double v) {
        Array a = t::numeric(cls, 1, 1);
        void* p = mxGetData(a.get());
        switch (cls) {
        case mxUINT8_CLASS: *static_cast<uint8_t*>(p) = (uint8_t)v; break;
        case mxINT32_CLASS: *static_cast<int32_t*>(p) = (int32_t)v; break;
        case mxSINGLE_CLASS: *static_cast<float*>(p) = (float)v; break;
        default: ADD_FAILURE() << "class not covered";
        }
        return a;
    };
    coneInfo k = parse(fields(std::pair{"l", one(mxINT32_CLASS, 5)},
                              std::pair{"s", t::row({2, 3})},
                              std::pair{"rsdpN", one(mxUINT8_CLASS, 1)}));
    EXPECT_EQ(k.lN, 5);
    EXPECT_EQ(k.rsdpN, 1);
    EXPECT_EQ(k.hEntries, 18);
    k = parse(fields(std::pair{"l", one(mxSINGLE_CLASS, 2.75)}));
    EXPECT_EQ(k.lN, 2);
    EXPECT_TRUE(mexhost::takeOutsideViolations().empty());
}

// An empty struct array has no element 0: every field is absent and the cone is empty, and no
// field of it is read (the host flags a read at index 0 there).
TEST(Conepars, EmptyStructArrayIsTheEmptyCone)
{
    const char* names[] = {"l", "q", "s"};
    for (int nfields : {0, 3}) {
        Array K(mxCreateStructMatrix(nfields ? 1 : 0, 0, nfields, names));
        coneInfo k;
        conepars(K.get(), &k);
        EXPECT_EQ(k.lN, 0);
        EXPECT_EQ(k.fN, 0);
        expectDerived(k, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        EXPECT_TRUE(mexhost::takeOutsideViolations().empty());
    }
}

// The gateways judge K after conepars has read it, so conepars reads every K within its
// arrays and without a read the host flags, whatever the fields hold: a size list of another
// class counts as absent, rsdpN past K.s splits nothing beyond it, and blkstart's parts are
// taken only from a real double array that has them all.
TEST(Conepars, ReadsAnyKWithinItsArrays)
{
    auto five = [](Fields f, Array blkstart) {
        for (const char* n : {"rLen", "hLen", "qMaxn", "rMaxn", "hMaxn"}) f.emplace_back(n, t::scalar(1));
        f.emplace_back("blkstart", std::move(blkstart));
        return f;
    };
    struct Case {
        const char* what;
        Fields K;
        Derived want;
    };
    Case cases[] = {
        {"q int32, s a cell", fields(std::pair{"q", t::numeric(mxINT32_CLASS, 1, 2)},
                                     std::pair{"s", Array(mxCreateCellMatrix(1, 1))}),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"q complex, s sparse", fields(std::pair{"q", t::numeric(mxDOUBLE_CLASS, 1, 1, mxCOMPLEX)},
                                       std::pair{"s", t::sparse(1, 1, {0, 1}, {0})}),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"rsdpN 1e9 past s = [2 3]", fields(std::pair{"s", t::row({2, 3})}, std::pair{"rsdpN", t::scalar(1e9)}),
         {0, 0, 0, 2, 1000000000, 3, 5, 13, 0, 0, 0}},
        {"rsdpN -4", fields(std::pair{"s", t::row({2, 3})}, std::pair{"rsdpN", t::scalar(-4)}),
         {0, 0, 0, 2, -4, 0, 0, 0, 3, 5, 26}},
        {"blkstart one short", five(fields(std::pair{"q", t::row({3})}, std::pair{"s", t::row({2})}), t::row({1, 4, 4})),
         {1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0}},
        {"blkstart int32", five(fields(std::pair{"q", t::row({3})}), t::numeric(mxINT32_CLASS, 1, 9)),
         {1, 1, 0, 0, 0, 1, 1, 0, 1, 1, 0}},
        {"blkstart with rsdpN past s", five(fields(std::pair{"s", t::row({2})}, std::pair{"rsdpN", t::scalar(7)}),
                                            t::row({1, 1, 5, 5, 5, 5, 5, 5, 5, 5, 5})),
         {0, 1, 0, 1, 7, 1, 1, 0, 1, 1, 0}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectDerived(parse(std::move(c.K)), c.want);
        EXPECT_TRUE(mexhost::takeOutsideViolations().empty());
    }
}

// What the checks see besides the record: each scalar before truncation (a sparse complex one
// by the real part of its first stored value), and the totals of the size lists in 64 bits,
// also where the precomputed fields replace them in the record.
TEST(Conepars, TheReadKeepsWhatTheRecordCannotShow)
{
    Array sc(mxCreateSparse(1, 3, 1, mxCOMPLEX));
    mwIndex* jc = mxGetJc(sc.get());
    jc[1] = 0, jc[2] = 1, jc[3] = 1;
    mxGetPr(sc.get())[0] = 2.75;
    mxGetPi(sc.get())[0] = -1;
    Array K = t::structOf(fields(
        std::pair{"l", std::move(sc)}, std::pair{"q", t::row({3, 2147483647.0, 2147483647.0})},
        std::pair{"s", t::row({46340, 46340, 5})}, std::pair{"rsdpN", t::scalar(2.5)},
        std::pair{"rLen", t::scalar(1)}, std::pair{"hLen", t::scalar(2)}, std::pair{"qMaxn", t::scalar(3)},
        std::pair{"rMaxn", t::scalar(1e10)}, std::pair{"hMaxn", t::scalar(5)},
        std::pair{"blkstart", t::row({1, 0, 0, 0, 11.5, 0, 12, 20})}));
    coneInfo k;
    coneRead r;
    conepars(K.get(), &k, &r);
    EXPECT_TRUE(mexhost::takeOutsideViolations().empty());
    EXPECT_EQ(r.l.value, 2.75);
    EXPECT_EQ(k.lN, 2);
    EXPECT_EQ(r.rMaxn.value, 1e10);
    EXPECT_EQ(k.rMaxn, INT_MAX);
    EXPECT_TRUE(r.precomputed);
    EXPECT_EQ(r.parts[0], 10.5);
    EXPECT_EQ(r.parts[1], 0.5);
    EXPECT_EQ(r.parts[2], 8.0);
    EXPECT_EQ(k.qEntries, 10);
    EXPECT_EQ(r.lists.qEntries, 4294967297LL);
    EXPECT_EQ(r.lists.qMaxn, 2147483647);
    EXPECT_EQ(r.lists.rMaxn, 46340);
    EXPECT_EQ(r.lists.rLen, 92680);
    EXPECT_EQ(r.lists.rEntries, 2LL * 46340 * 46340);
    EXPECT_EQ(r.lists.hMaxn, 5);
    EXPECT_EQ(r.lists.hEntries, 50);
    EXPECT_EQ(r.q.count, 3);
    EXPECT_TRUE(r.q.doubles);
    EXPECT_FALSE(r.l.doubles);
}
