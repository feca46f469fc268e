// Every module when the host runs out of memory: for representative calls of each module, the
// sweep fails each allocation the call makes in turn (k = 1, 2, ... up to the allocations the
// call makes when nothing fails), once the way MATLAB fails (the allocation ends the call with
// an error) and once the way Octave 7 does (mxRealloc returns null, the other allocators end
// the call).  Each run must end either in the same results as the call that did not fail or
// in a clean error: no crash, nothing left unfreed or misused in the host's books (every call
// goes through t::call, which fails the test on any violation), no output handed over.
#include "support/matrices.h"
#include "support/mexcall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using t::Array;
using Vec = std::vector<double>;

struct Case {
    const char* name;
    const char* module;
    int nlhs;
    std::function<std::vector<Array>()> inputs;
};

// The bits of every output, sparse structure included.
std::vector<std::string> fingerprint(const t::Result& r)
{
    std::vector<std::string> f;
    for (const mxArray* a : r.r.out) {
        std::string s;
        if (!a) {
            f.push_back("(none)");
            continue;
        }
        const size_t stored = mxIsSparse(a) ? static_cast<size_t>(mxGetNzmax(a))
                                            : mxGetNumberOfElements(a);
        s.append(reinterpret_cast<const char*>(mxGetPr(a)), stored * sizeof(double));
        if (mxIsSparse(a)) {
            const size_t n = static_cast<size_t>(mxGetN(a));
            s.append(reinterpret_cast<const char*>(mxGetJc(a)), (n + 1) * sizeof(mwIndex));
            s.append(reinterpret_cast<const char*>(mxGetIr(a)), stored * sizeof(mwIndex));
        }
        f.push_back(s + "|" + std::to_string(mxGetM(a)) + "x" + std::to_string(mxGetN(a)));
    }
    return f;
}

std::vector<const mxArray*> raw(const std::vector<Array>& in)
{
    std::vector<const mxArray*> p;
    for (const Array& a : in) p.push_back(a.get());
    return p;
}

// A cone structure from its fields, each a row of doubles.
Array cone(std::initializer_list<std::pair<const char*, Vec>> fields)
{
    std::vector<std::pair<std::string, Array>> f;
    for (const auto& p : fields) f.emplace_back(p.first, t::row(p.second));
    return t::structOf(std::move(f));
}

// A cone point: Lorentz blocks well inside, PSD blocks positive definite, so that every
// kernel runs to the end.
Vec conePoint(int l, const std::vector<int>& q, const std::vector<int>& s, int rsdpN,
              std::mt19937_64& rng)
{
    Vec x(static_cast<size_t>(l), 1.0);
    for (int n : q) {
        x.push_back(n + 1.0);
        for (int j = 1; j < n; ++j) x.push_back(0.5);
    }
    for (size_t b = 0; b < s.size(); ++b) {
        Vec re, im;
        t::definite(re, im, s[b], static_cast<int>(b) >= rsdpN, rng);
        x.insert(x.end(), re.begin(), re.end());
        if (static_cast<int>(b) >= rsdpN) x.insert(x.end(), im.begin(), im.end());
    }
    return x;
}

std::vector<Case> cases()
{
    std::vector<Case> c;
    c.push_back({"conechol, both kinds of PSD blocks", "conechol", 3, [] {
        std::mt19937_64 rng(1);
        std::vector<Array> in;
        in.push_back(t::col(conePoint(1, {3, 2}, {3, 20, 4}, 2, rng)));
        in.push_back(cone({{"l", {1}}, {"q", {3, 2}}, {"s", {3, 20, 4}},
                           {"rsdpN", {2}}}));
        return in;
    }});
    c.push_back({"conechol, pivoting", "conechol", 4, [] {
        std::mt19937_64 rng(2);
        std::vector<Array> in;
        in.push_back(t::col(conePoint(0, {3}, {40, 3}, 1, rng)));
        in.push_back(cone({{"q", {3}}, {"s", {40, 3}}, {"rsdpN", {1}}}));
        return in;
    }});
    c.push_back({"lornegroot", "lornegroot", 1, [] {
        std::vector<Array> in;
        in.push_back(t::col({7, 3, 1, 1, 2, 1}));
        in.push_back(t::col({std::sqrt(3.5), std::sqrt(1.5)}));
        in.push_back(cone({{"l", {1}}, {"q", {3, 2}}}));
        return in;
    }});
    c.push_back({"lorwmul", "lorwmul", 1, [] {
        std::vector<Array> in;
        in.push_back(t::col({7, 3, 1, 1, 2, 1}));
        in.push_back(t::col({std::sqrt(3.5), std::sqrt(1.5)}));
        in.push_back(t::col({1, 0, 0, 1, 0}));
        in.push_back(cone({{"l", {1}}, {"q", {3, 2}}}));
        return in;
    }});
    c.push_back({"lordirv", "lordirv", 3, [] {
        std::vector<Array> in;
        in.push_back(t::col({2, 0.5, 0.5}));
        in.push_back(t::col({4}));
        in.push_back(t::col({2, 1, 0}));
        in.push_back(t::col({std::sqrt(1.5)}));
        in.push_back(t::col({3, 0, 1}));
        in.push_back(t::col({1, 3}));
        in.push_back(t::col({2}));
        in.push_back(cone({{"q", {3}}}));
        return in;
    }});
    // A column that reaches every row of a chain of supernodes, so that the row buffer grows
    // (mxRealloc) before the last column and shrinks at the end.
    c.push_back({"snodepattern, growing buffer", "snodepattern", 1, [] {
        const int m = 6, n = 12;
        std::vector<int> ljc{0}, lir;
        for (int j = 0; j < m; ++j) {
            for (int i = j; i < m; ++i) lir.push_back(i);
            ljc.push_back(static_cast<int>(lir.size()));
        }
        std::vector<int> bjc{0}, bir;
        for (int j = 0; j < n; ++j) {
            bir.push_back(m - 1);
            bjc.push_back(static_cast<int>(bir.size()));
        }
        std::vector<std::pair<std::string, Array>> f;
        f.emplace_back("L", t::sparse(m, m, ljc, lir));
        f.emplace_back("xsuper", t::row({1, 2, 3, 4, 5, 6, 7}));
        std::vector<Array> in;
        in.push_back(t::structOf(std::move(f)));
        in.push_back(t::sparse(m, n, bjc, bir));
        return in;
    }});
    c.push_back({"ddsum", "ddsum", 2, [] {
        std::vector<Array> in;
        in.push_back(t::col({1, 1, 3}));
        in.push_back(t::col({0, std::ldexp(1.0, -60), 0}));
        in.push_back(t::col({std::ldexp(1.0, 53), 1, -3}));
        return in;
    }});
    return c;
}

struct FailNone {
    ~FailNone() { mexhost::failAllocation(mexhost::FailMode::none, 0); }
};

}  // namespace

TEST(OutOfMemory, EveryAllocationOfEveryModuleFailsCleanly)
{
    FailNone restore;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<Array> in = c.inputs();
        unsigned long count;
        std::vector<std::string> want;
        {
            const t::Result ok = t::call(c.module, c.nlhs, raw(in));
            ASSERT_FALSE(ok.failed()) << ok.r.message;
            count = ok.r.allocations;
            want = fingerprint(ok);
        }
        ASSERT_GT(count, 0u);
        bool reallocated = false;
        int hostErrors = 0, moduleErrors = 0, results = 0;
        for (mexhost::FailMode mode : {mexhost::FailMode::matlab, mexhost::FailMode::octave}) {
            for (unsigned long k = 1; k <= count; ++k) {
                SCOPED_TRACE(std::string(mode == mexhost::FailMode::matlab ? "MATLAB" : "Octave") +
                             " way, allocation " + std::to_string(k) + " of " +
                             std::to_string(count));
                mexhost::failAllocation(mode, k);
                const t::Result r = t::call(c.module, c.nlhs, raw(in));
                mexhost::failAllocation(mexhost::FailMode::none, 0);
                ASSERT_TRUE(r.r.failureInjected);
                if (r.failed()) {
                    EXPECT_TRUE(r.r.out.empty());
                    EXPECT_TRUE(r.id() == "host:outOfMemory" ||
                                r.id() == std::string(c.module) + ":outOfMemory")
                        << r.id() << ": " << r.r.message;
                    reallocated = reallocated || r.id() != "host:outOfMemory";
                    ++(r.id() == "host:outOfMemory" ? hostErrors : moduleErrors);
                } else {
                    ++results;
                    EXPECT_EQ(fingerprint(r), want) << "a result after a failed allocation";
                }
            }
        }
        std::printf("[ sweep ] %-36s %3lu allocations x 2 ways: %d host errors, %d %s:outOfMemory, "
                    "%d results\n", c.name, count, hostErrors, moduleErrors, c.module, results);
        if (std::string(c.module) == "snodepattern") {
            EXPECT_TRUE(reallocated) << "no mxRealloc of the call failed the Octave way";
        }
    }
}
