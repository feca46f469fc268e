// The cone structure K as the cone modules take it: the checks refuse only what would lead a
// walk out of an array, and the misspellings that would leave blocks out unread.  Every K in
// the first tables is let through, and each call gives, bit for bit, the results of the same
// call with the plain K it stands for: a scalar of any numeric, logical or char class, full or
// sparse, real or complex, is its first element (of a sparse one its first stored value), its
// real part, as a double; a field no walk uses holds anything; and an empty struct array is the
// empty cone.  The calls also run with the host's checks on, so no field is read in a way the
// host flags (Octave's mxGetScalar, for one, refuses a sparse complex array).
#include "support/mexcall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using t::Array;
using Fields = std::vector<std::pair<std::string, Array>>;

using t::cone;

template <typename T>
Array scalarOf(mxClassID cls, T v)
{
    Array a = t::numeric(cls, 1, 1);
    std::memcpy(mxGetData(a.get()), &v, sizeof v);
    return a;
}

Array logical(bool v)
{
    Array a(mxCreateLogicalMatrix(1, 1));
    *static_cast<uint8_t*>(mxGetData(a.get())) = v;
    return a;
}

Array complexScalar(double re, double im)
{
    Array a = t::numeric(mxDOUBLE_CLASS, 1, 1, mxCOMPLEX);
    mxGetPr(a.get())[0] = re;
    mxGetPi(a.get())[0] = im;
    return a;
}

// A 1-by-1 sparse complex array storing re + im*i, or storing nothing (its value 0).
Array sparseComplex(double re, double im, bool stored = true)
{
    Array a(mxCreateSparse(1, 1, 1, mxCOMPLEX));
    mxGetJc(a.get())[1] = stored ? 1 : 0;
    mxGetPr(a.get())[0] = re;
    mxGetPi(a.get())[0] = im;
    return a;
}

Array cell() { return Array(mxCreateCellMatrix(1, 1)); }

// Calls module with K as its last input and returns the bits of what it handed over.
std::vector<std::vector<uint64_t>> results(const char* module, int nlhs,
                                         std::vector<const mxArray*> in, const mxArray* K)
{
    in.push_back(K);
    t::Result r = t::call(module, nlhs, in);
    EXPECT_FALSE(r.failed()) << module << ": " << r.id() << ": " << r.r.message;
    std::vector<std::vector<uint64_t>> out;
    for (size_t i = 0; !r.failed() && i < r.r.out.size(); ++i) {
        out.emplace_back();
        for (double v : t::values(r.out(i))) out.back().push_back(t::bitsOf(v));
    }
    return out;
}

struct Row {
    const char* what;
    Array K, plain;
};

}  // namespace

// The Lorentz modules (l = 1, q = [3 2]); their walks use K.l, K.q, K.rsdpN (which indexes
// K.s) and, with the precomputed fields, blkstart's Lorentz part.
TEST(ConeFields, LorentzModulesTakeWhatTheirWalksCanUse)
{
    auto plain = [] { return cone(std::pair{"l", t::scalar(1)}, std::pair{"q", t::row({3, 2})}); };
    auto plus = [](Fields extra) {
        Fields f;
        f.emplace_back("l", t::scalar(1));
        f.emplace_back("q", t::row({3, 2}));
        for (auto& e : extra) f.push_back(std::move(e));
        return t::structOf(std::move(f));
    };
    auto one = [](const char* name, Array v) {
        Fields f;
        f.emplace_back(name, std::move(v));
        return f;
    };
    // All six precomputed fields, so that they are in use: blkstart's Lorentz part is right,
    // the rest is what no Lorentz walk reads.
    auto precomputed = [&](Array rLen, Array hLen, Array qMaxn, Array rMaxn, Array hMaxn) {
        Fields f;
        f.emplace_back("s", t::row({2}));
        f.emplace_back("rsdpN", t::scalar(1));
        f.emplace_back("rLen", std::move(rLen));
        f.emplace_back("hLen", std::move(hLen));
        f.emplace_back("qMaxn", std::move(qMaxn));
        f.emplace_back("rMaxn", std::move(rMaxn));
        f.emplace_back("hMaxn", std::move(hMaxn));
        f.emplace_back("blkstart", t::row({2, NAN, NAN, 7, NAN}));
        return plus(std::move(f));
    };
    auto withL = [](Array l) { return cone(std::pair{"l", std::move(l)}, std::pair{"q", t::row({3, 2})}); };
    Row rows[] = {
        {"K.l logical", withL(logical(true)), plain()},
        {"K.l int32", withL(scalarOf<int32_t>(mxINT32_CLASS, 1)), plain()},
        {"K.l uint8", withL(scalarOf<uint8_t>(mxUINT8_CLASS, 1)), plain()},
        {"K.l single 1.75, truncated", withL(scalarOf<float>(mxSINGLE_CLASS, 1.75f)), plain()},
        {"K.l complex, its real part", withL(complexScalar(1, 5)), plain()},
        {"K.l sparse", withL(t::sparse(1, 1, {0, 1}, {0})), plain()},
        {"K.l sparse complex, its real part", withL(sparseComplex(1.5, -4)), plain()},
        {"K.l char", withL(Array(mxCreateString("\x01"))), plain()},
        {"K.rsdpN int8 with K.s", plus([] {
             Fields f;
             f.emplace_back("s", t::row({2, 3}));
             f.emplace_back("rsdpN", scalarOf<int8_t>(mxINT8_CLASS, 1));
             return f;
         }()), plain()},
        {"K.rsdpN sparse complex with K.s", plus([] {
             Fields f;
             f.emplace_back("s", t::row({2, 3}));
             f.emplace_back("rsdpN", sparseComplex(1, 1));
             return f;
         }()), plain()},
        {"K.f sparse complex", plus(one("f", sparseComplex(NAN, 2))), plain()},
        {"K.f = -1", plus(one("f", t::scalar(-1))), plain()},
        {"K.f = []", plus(one("f", t::empty())), plain()},
        {"K.f = 1e300", plus(one("f", t::scalar(1e300))), plain()},
        {"K.f = NaN", plus(one("f", t::scalar(NAN))), plain()},
        {"K.f a cell", plus(one("f", cell())), plain()},
        {"K.f a string", plus(one("f", t::str("abc"))), plain()},
        {"K.rLen = -1 without blkstart", plus(one("rLen", t::scalar(-1))), plain()},
        {"K.rLen = [] without blkstart", plus(one("rLen", t::empty())), plain()},
        {"five precomputed scalars but no blkstart", plus([] {
             Fields f;
             for (const char* n : {"rLen", "hLen", "qMaxn", "rMaxn", "hMaxn"}) f.emplace_back(n, t::empty());
             return f;
         }()), plain()},
        {"precomputed scalars unused by the Lorentz walks",
         precomputed(t::empty(), t::scalar(-1), t::scalar(NAN), cell(), t::scalar(1e300)), plain()},
        {"precomputed scalars sparse complex",
         precomputed(sparseComplex(2, 1), sparseComplex(0, 1, false), sparseComplex(-3, 0),
                     sparseComplex(1e300, 1), sparseComplex(NAN, NAN)), plain()},
        {"PSD orders no Lorentz walk reads: NaN", plus(one("s", t::row({NAN}))), plain()},
        {"PSD orders no Lorentz walk reads: -2, 1e300, 0.5", plus(one("s", t::row({-2, 1e300, 0.5}))),
         plain()},
    };
    const Array x = t::col({9, 3, 1, 1, 2, 1}), d = t::col({2, 1}), z = t::col({1, 0, -0.5, 2, 1});
    const Array dp = t::col({0.5, 3, 1, 4, 1, 1}), a = t::col({1, 2}), r = t::col({0, 2, 1, 1, 3, 1});
    const Array sig = t::col({1, 1}), q = t::col({2, 1, 5, 1, 1}), lam = t::col({0, 1, 2, 1, 3});
    const Array delta = t::col({1, 2});
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(results("lornegroot", 1, {x.get(), d.get()}, row.K.get()),
                  results("lornegroot", 1, {x.get(), d.get()}, row.plain.get()));
        EXPECT_EQ(results("lorwmul", 1, {x.get(), d.get(), z.get()}, row.K.get()),
                  results("lorwmul", 1, {x.get(), d.get(), z.get()}, row.plain.get()));
        const std::vector<const mxArray*> in = {dp.get(), a.get(), r.get(), sig.get(),
                                                q.get(), lam.get(), delta.get()};
        EXPECT_EQ(results("lordirv", 3, in, row.K.get()), results("lordirv", 3, in, row.plain.get()));
    }
}

// conechol (l = 1, q = [3 2], s = [2 2] with one real block) uses the PSD fields as well, and
// the precomputed rLen, hLen, rMaxn and hMaxn when all six are there; qMaxn never.
TEST(ConeFields, ConecholTakesScalarsOfAnyNumericClass)
{
    auto K = [](Array l, Array rsdpN, Fields extra = {}) {
        Fields f;
        f.emplace_back("l", std::move(l));
        f.emplace_back("q", t::row({3, 2}));
        f.emplace_back("s", t::row({2, 2}));
        f.emplace_back("rsdpN", std::move(rsdpN));
        for (auto& e : extra) f.push_back(std::move(e));
        return t::structOf(std::move(f));
    };
    auto plainK = [&] { return K(t::scalar(1), t::scalar(1)); };
    // Precomputed fields for the same blocks, each scalar given as f makes it.
    auto pre = [](std::function<Array(double)> f, Array qMaxn) {
        Fields p;
        p.emplace_back("rLen", f(2));
        p.emplace_back("hLen", f(2));
        p.emplace_back("qMaxn", std::move(qMaxn));
        p.emplace_back("rMaxn", f(2));
        p.emplace_back("hMaxn", f(2));
        p.emplace_back("blkstart", t::row({2, 0, 0, 7, 11, 19}));
        return p;
    };
    auto asInt32 = [](double v) { return scalarOf<int32_t>(mxINT32_CLASS, (int32_t)v); };
    auto asSingle = [](double v) { return scalarOf<float>(mxSINGLE_CLASS, (float)v); };
    auto asDouble = [](double v) { return t::scalar(v); };
    auto asSparseComplex = [](double v) { return sparseComplex(v, 7); };
    Row rows[] = {
        {"K.l logical, K.rsdpN int32", K(logical(true), scalarOf<int32_t>(mxINT32_CLASS, 1)), plainK()},
        {"K.rsdpN single", K(t::scalar(1), scalarOf<float>(mxSINGLE_CLASS, 1.0f)), plainK()},
        {"K.rsdpN logical", K(t::scalar(1), logical(true)), plainK()},
        {"K.l and K.rsdpN sparse complex", K(sparseComplex(1, 1), sparseComplex(1.5, -1)), plainK()},
        {"K.l sparse complex storing nothing is 0", K(sparseComplex(5, 5, false), t::scalar(1)),
         K(t::scalar(0), t::scalar(1))},
        {"K.f = [] and K.rLen = [] without blkstart", K(t::scalar(1), t::scalar(1), [] {
             Fields f;
             f.emplace_back("f", t::empty());
             f.emplace_back("rLen", t::empty());
             return f;
         }()), plainK()},
        {"precomputed int32", K(t::scalar(1), t::scalar(1), pre(asInt32, asInt32(3))),
         K(t::scalar(1), t::scalar(1), pre(asDouble, asDouble(3)))},
        {"precomputed single, qMaxn empty", K(t::scalar(1), t::scalar(1), pre(asSingle, t::empty())),
         K(t::scalar(1), t::scalar(1), pre(asDouble, asDouble(3)))},
        {"precomputed qMaxn NaN", K(t::scalar(1), t::scalar(1), pre(asDouble, t::scalar(NAN))),
         K(t::scalar(1), t::scalar(1), pre(asDouble, asDouble(3)))},
        {"precomputed sparse complex, K.f too",
         K(t::scalar(1), t::scalar(1), [&] {
             Fields p = pre(asSparseComplex, sparseComplex(NAN, 1));
             p.emplace_back("f", sparseComplex(-1, 1));
             return p;
         }()),
         K(t::scalar(1), t::scalar(1), pre(asDouble, asDouble(3)))},
    };
    // x: l, two Lorentz blocks, a real block of order 2, a complex one (real then imaginary).
    const Array x = t::col({7, 3, 1, 1, 2, 1, 4, 1, 1, 3, 5, 1, 1, 6, 0, -0.5, 0.5, 0});
    for (Row& row : rows)
        for (int nlhs : {3, 4}) {
            SCOPED_TRACE(testing::Message() << row.what << ", nlhs " << nlhs);
            EXPECT_EQ(results("conechol", nlhs, {x.get()}, row.K.get()),
                      results("conechol", nlhs, {x.get()}, row.plain.get()));
        }
}

// An empty struct array, with fields or without, is the empty cone, as K = struct() is: no
// field of its missing element 0 is read.
TEST(ConeFields, AnEmptyStructArrayIsTheEmptyCone)
{
    const char* names[] = {"l", "q", "s"};
    Array none(mxCreateStructMatrix(0, 0, 0, nullptr)), withFields(mxCreateStructMatrix(1, 0, 3, names));
    Array plain = t::structOf({});
    const Array x = t::col({1, 2, 3}), e = t::empty();
    for (const Array* K : {&none, &withFields}) {
        EXPECT_EQ(results("lornegroot", 1, {x.get(), e.get()}, K->get()),
                  results("lornegroot", 1, {x.get(), e.get()}, plain.get()));
        EXPECT_EQ(results("lorwmul", 1, {x.get(), e.get(), e.get()}, K->get()),
                  results("lorwmul", 1, {x.get(), e.get(), e.get()}, plain.get()));
        const std::vector<const mxArray*> in = {x.get(), e.get(), x.get(), e.get(), e.get(), x.get(), e.get()};
        EXPECT_EQ(results("lordirv", 3, in, K->get()), results("lordirv", 3, in, plain.get()));
        for (int nlhs : {3, 4})
            EXPECT_EQ(results("conechol", nlhs, {x.get()}, K->get()),
                      results("conechol", nlhs, {x.get()}, plain.get()));
    }
}

// A field named as one of K's own but for case (K.S for K.s) is refused in every cone module
// while the exact name is absent, with the name it stands for; with the exact name there, and
// for any other name, it is the caller's own field and is not read.
TEST(ConeFields, CaseVariantsOfTheFieldNamesAreRefused)
{
    auto with = [](std::vector<const char*> names) {
        Fields f;
        for (const char* n : names) f.emplace_back(n, t::scalar(n[0] == 'q' || n[0] == 'Q' ? 3 : 0));
        return t::structOf(std::move(f));
    };
    // Each module with the inputs before K for the cone K.q = 3.
    const Array x = t::col({2, 1, 1}), d = t::col({1});
    struct Call {
        const char* module;
        int nlhs;
        std::vector<const mxArray*> in;
    };
    const Call calls[] = {
        {"conechol", 4, {x.get()}},
        {"lornegroot", 1, {x.get(), d.get()}},
        {"lorwmul", 1, {x.get(), d.get(), x.get()}},
        {"lordirv", 3, {x.get(), d.get(), x.get(), d.get(), x.get(), x.get(), d.get()}},
    };
    const std::pair<std::vector<const char*>, const char*> refused[] = {
        {{"q", "S"}, "K.S is not read (field names are case-sensitive); did you mean K.s?"},
        {{"Q"}, "K.Q is not read (field names are case-sensitive); did you mean K.q?"},
        {{"q", "L"}, "K.L is not read (field names are case-sensitive); did you mean K.l?"},
        {{"q", "s", "RsdpN"}, "K.RsdpN is not read (field names are case-sensitive); did you mean K.rsdpN?"},
        {{"q", "F"}, "K.F is not read (field names are case-sensitive); did you mean K.f?"},
        {{"q", "BlkStart"}, "K.BlkStart is not read (field names are case-sensitive); did you mean K.blkstart?"},
        {{"q", "qmaxn"}, "K.qmaxn is not read (field names are case-sensitive); did you mean K.qMaxn?"},
    };
    for (const auto& [names, message] : refused) {
        Array K = with(names);
        for (const Call& c : calls) {
            SCOPED_TRACE(testing::Message() << c.module << ": " << message);
            std::vector<const mxArray*> in = c.in;
            in.push_back(K.get());
            t::Result r = t::call(c.module, c.nlhs, in);
            EXPECT_EQ(r.id(), std::string(c.module) + ":badCone");
            EXPECT_EQ(r.r.message, message);
        }
    }
    const Array plain = with({"q"});
    for (std::vector<const char*> names :
         {std::vector<const char*>{"q", "s", "S"}, {"q", "Ss", "solver", "qq", "sdp", "L2"}}) {
        Array K = with(names);
        for (const Call& c : calls) {
            SCOPED_TRACE(testing::Message() << c.module << " with " << names.size() << " fields");
            EXPECT_EQ(results(c.module, c.nlhs, c.in, K.get()), results(c.module, c.nlhs, c.in, plain.get()));
        }
    }
    // An empty struct array is the empty cone, whatever its fields are called.
    const char* upper[] = {"S", "Q"};
    Array none(mxCreateStructMatrix(0, 1, 2, upper)), empty = t::structOf({});
    EXPECT_EQ(results("conechol", 4, {x.get()}, none.get()), results("conechol", 4, {x.get()}, empty.get()));
}
