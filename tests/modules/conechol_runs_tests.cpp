// conechol without pivoting on cones of many real blocks, where runs of blocks of the same
// small order are factored several at a time: the factors, the flag and, on a failure in any
// block of a run, the failing block's partial factor and the later blocks as copied, against
// the reference loops block by block.
#include "support/matrices.h"
#include "support/mexcall.h"
#include "reference/chol_ref.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Vec = std::vector<double>;

TEST(ConecholRuns, RealBlocksMatchReferenceBlockByBlock)
{
    const Vec orders = {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 3, 3, 0, 16, 16, 16, 1, 1, 1, 20, 20, 8, 5};
    Vec s = orders;
    s.push_back(4);  // a Hermitian block after the real ones
    std::vector<std::pair<std::string, t::Array>> f;
    f.emplace_back("s", t::row(s));
    f.emplace_back("rsdpN", t::scalar(static_cast<double>(orders.size())));
    t::Array K = t::structOf(std::move(f));
    std::mt19937_64 rng(7);
    for (int fail = -1; fail < static_cast<int>(orders.size()); ++fail) {
        if (fail >= 0 && orders[fail] == 0) continue;
        SCOPED_TRACE("failing block " + std::to_string(fail));
        Vec x;
        std::vector<size_t> start;
        for (size_t b = 0; b < orders.size(); ++b) {
            const int n = static_cast<int>(orders[b]);
            start.push_back(x.size());
            Vec a = t::definite(n, rng, t::OVER_N);
            if (static_cast<int>(b) == fail) a[(n - 1) * (n + 1)] = -1.0;
            x.insert(x.end(), a.begin(), a.end());
        }
        Vec herm(32, 0.0);
        for (int i = 0; i < 4; ++i) herm[i * 5] = 2.0;  // 2I, imaginary part zero
        x.insert(x.end(), herm.begin(), herm.end());

        // The expected factors: the copy, then block by block until the first failure, each
        // factor's lower triangle mirrored from its upper one.
        Vec want = x;
        bool ok = true;
        for (size_t b = 0; b < orders.size() && ok; ++b) {
            const int n = static_cast<int>(orders[b]);
            double* a = want.data() + start[b];
            ok = ref::cholnopiv(a, n) == 0;
            for (int j = 0; ok && j < n; ++j)
                for (int i = j + 1; i < n; ++i) a[i + j * n] = a[j + i * n];
        }
        if (ok) {
            double* re = want.data() + want.size() - 32;
            double* im = re + 16;
            ASSERT_EQ(ref::prpicholnopiv(re, im, 4), 0);
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    if (i > j) re[i + 4 * j] = re[j + 4 * i], im[i + 4 * j] = -im[j + 4 * i];
                    if (i == j) im[i + 4 * j] = 0.0;
                }
        }

        t::Array xa = t::col(x);
        t::Result r = t::call("conechol", 3, {xa.get(), K.get()});
        ASSERT_FALSE(r.failed()) << r.id();
        EXPECT_EQ(t::values(r.out(2)).at(0), ok ? 1.0 : 0.0);
        EXPECT_EQ(ok, fail < 0);
        EXPECT_TRUE(t::sameBits(t::values(r.out(1)), want));
    }
}

}  // namespace
