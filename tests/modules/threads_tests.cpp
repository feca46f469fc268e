// conechol, lorwmul and lordirv on several threads through the embedded host: the thread count
// (OMP_NUM_THREADS, read at every call) changes no bit of any output.  conechol in both modes,
// for blocks large enough to be shared out and with a failing block after them; the Lorentz
// modules for a block long enough to share its tail, after the linear part and short blocks.
#include "support/emulation.h"
#include "support/matrices.h"
#include "support/mexcall.h"
#include "support/threadsenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Vec = std::vector<double>;

using t::setVar;
using t::ThreadsEnv;

}  // namespace

TEST(ConecholThreads, EveryThreadCountGivesTheSameBits)
{
    ThreadsEnv restore;
    std::mt19937_64 rng(77);
    // Real, real, then one Hermitian block; the first is large enough for the pivoted
    // factor's team of threads, the others for the factor in place.
    const std::vector<int> orders{800, 397, 400};
    Vec x{5, 1, 2};                                // a Lorentz block first
    for (size_t b = 0; b < orders.size(); ++b) {
        Vec re, im;
        t::definite(re, im, orders[b], b == 2, rng);
        x.insert(x.end(), re.begin(), re.end());
        if (b == 2) x.insert(x.end(), im.begin(), im.end());
    }
    Vec failing = x;
    failing[3 + 800 * 800 + 200 * 397 + 200] = -1e9;  // the second PSD block fails at column 200
    std::vector<std::pair<std::string, t::Array>> f;
    f.emplace_back("q", t::scalar(3));
    f.emplace_back("s", t::row({800, 397, 400}));
    f.emplace_back("rsdpN", t::scalar(2));
    const t::Array K = t::structOf(std::move(f));
    for (const Vec* input : t::leading({&x, &failing}, 1))
        for (int nlhs : {3, 4}) {
            const t::Array xa = t::col(*input);
            std::vector<Vec> want;
            for (const char* threads : t::leading({"1", "2", "3", "8"}, 2)) {
                SCOPED_TRACE(std::string(threads) + " threads, " + std::to_string(nlhs) + " outputs");
                setVar("OMP_NUM_THREADS", threads);
                const t::Result r = t::call("conechol", nlhs, {xa.get(), K.get()});
                ASSERT_FALSE(r.failed()) << r.r.message;
                std::vector<Vec> got;
                for (const mxArray* a : r.r.out) got.push_back(t::values(a));
                EXPECT_EQ(got[2][0], input == &x ? 1.0 : 0.0);
                if (want.empty()) {
                    want = got;
                    continue;
                }
                for (size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(t::sameValues(got[i], want[i])) << "output " << i;
            }
        }
}

TEST(LorentzThreads, EveryThreadCountGivesTheSameBits)
{
    ThreadsEnv restore;
    std::mt19937_64 rng(78);
    std::uniform_real_distribution<double> u(-1, 1), pos(0.5, 2);
    const int lN = 2, longBlock = (1 << 19) + 1001;
    const std::vector<double> sizes{4, double(longBlock), 3};
    const int qN = 3, qEntries = 4 + longBlock + 3;
    auto draw = [&](int len, std::uniform_real_distribution<double>& d) {
        Vec x(len);
        for (double& v : x) v = d(rng);
        return x;
    };
    const Vec p = draw(lN + qEntries, u), r = draw(lN + qEntries, u), q = draw(qEntries, u),
              z = draw(qEntries, u), s = draw(qN, pos), a = draw(qN, pos), sigma = draw(qN, pos),
              delta = draw(qN, pos);
    Vec lambda = draw(lN + 2 * qN, pos);
    lambda[lN + 3] += lambda[lN + 2];  // the long block's direction is computed, not zero
    std::vector<std::pair<std::string, t::Array>> f;
    f.emplace_back("l", t::scalar(lN));
    f.emplace_back("q", t::row(sizes));
    const t::Array K = t::structOf(std::move(f));
    const t::Array pa = t::col(p), ra = t::col(r), qa = t::col(q), za = t::col(z), sa = t::col(s),
                   aa = t::col(a), siga = t::col(sigma), la = t::col(lambda), da = t::col(delta);
    std::vector<Vec> want;
    for (const char* threads : {"1", "2", "3", "8"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        setVar("OMP_NUM_THREADS", threads);
        const t::Result y = t::call("lorwmul", 1, {pa.get(), sa.get(), za.get(), K.get()});
        ASSERT_FALSE(y.failed()) << y.r.message;
        const t::Result d = t::call("lordirv", 3, {pa.get(), aa.get(), ra.get(), siga.get(), qa.get(),
                                                   la.get(), da.get(), K.get()});
        ASSERT_FALSE(d.failed()) << d.r.message;
        std::vector<Vec> got{t::values(y.out(0))};
        for (const mxArray* o : d.r.out) got.push_back(t::values(o));
        if (want.empty()) {
            want = got;
            continue;
        }
        for (size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(t::sameBits(got[i], want[i])) << "output " << i;
    }
}
