// The long Lorentz blocks of lorwmul and lordirv on several threads (lib/simd/lorentzThreads.h):
// every thread count gives the one-thread bits, and those are the plain loop's, for blocks at
// the sharing threshold and above it with a ragged last chunk, between short blocks (so the
// pointers after the long block are checked too), with infinities reaching the tail through
// the block's head and with NaN and infinities among the summed entries.
#include "reference/qdirv_ref.h"
#include "reference/vector_ref.h"
#include "simd/simd.h"
#include "support/bits.h"
#include "support/matrices.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Vec = std::vector<double>;

class LorentzPath : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (!simdKernelsOf(GetParam())) GTEST_SKIP() << "no " << simdName(GetParam()) << " here";
    }
};

const double inf = std::numeric_limits<double>::infinity();

struct LongCase {
    int n;           // the long block's entries
    double special;  // randomValues' share of +-0, +-Inf and NaN
    bool infHead;    // an infinite head entry, so infinite scalars reach every tail entry
    const char* what;
};
const LongCase longCases[] = {
    {LORENTZ_THREADS_FROM, 0.0, false, "the shortest shared block"},
    {9 * LORENTZ_THREAD_ENTRIES + 4099, 0.0, false, "nine threads' worth, a ragged last chunk"},
    {LORENTZ_THREADS_FROM + 77, 0.0, true, "an infinite head entry"},
    {LORENTZ_THREADS_FROM + 5, 2e-6, false, "NaN and infinities among the summed entries"},
};

// Short blocks around the long one: a group's worth of size 3 after it on every path.
std::vector<int> blockSizes(int n) { return {5, n, 3, 3, 3, 3, 3, 3, 3, 3, 2}; }

std::vector<double> asDoubles(const std::vector<int>& n) { return Vec(n.begin(), n.end()); }

int total(const std::vector<int>& n)
{
    int t = 0;
    for (int s : n) t += s;
    return t;
}

}  // namespace

TEST_P(LorentzPath, QlmulThreadsGiveTheOneThreadBits)
{
    std::mt19937_64 g(7100 + GetParam());
    for (const LongCase& c : longCases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> n = blockSizes(c.n);
        const int len = total(n), nb = static_cast<int>(n.size());
        Vec p = t::randomValues(g, len, c.special), z = t::randomValues(g, len, c.special);
        const Vec s = t::randomValues(g, nb, t::NO_SPECIALS);
        if (c.infHead) z[n[0]] = inf;  // alpha infinite: +-Inf or NaN in every tail entry
        Vec want(len);
        for (int i = 0, at = 0; i < nb; at += n[i], ++i) ref::qlmul(&want[at], &p[at], &z[at], n[i], s[i]);
        const Vec sizes = asDoubles(n);
        Vec one(len, 7.0);
        qlmulBlocks(one.data(), p.data(), z.data(), s.data(), sizes.data(), nb, t::onPath(GetParam(), 1));
        ASSERT_TRUE(t::sameValues(one, want));
        for (int threads : {2, 3, 5, 9}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            Vec y(len, 7.0);
            qlmulBlocks(y.data(), p.data(), z.data(), s.data(), sizes.data(), nb, t::onPath(GetParam(), threads));
            ASSERT_TRUE(t::sameBits(y, one));
        }
    }
}

// Both branches of the direction for the long block: lambda1 < lambda2 (v computed), the
// reverse (v all zeros, w still computed) and a NaN in the pair (computed from the NaN).
TEST_P(LorentzPath, DirectionThreadsGiveTheOneThreadBits)
{
    std::mt19937_64 g(7200 + GetParam());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const LongCase& c : longCases)
        for (const double l2 : {3.0, 1.0, nan}) {
            SCOPED_TRACE(std::string(c.what) + ", lambda = (2, " + std::to_string(l2) + ")");
            const std::vector<int> n = blockSizes(c.n);
            const int len = total(n), nb = static_cast<int>(n.size());
            Vec p = t::randomValues(g, len, c.special), q = t::randomValues(g, len, c.special),
                r = t::randomValues(g, len, c.special);
            const Vec sigma = t::randomValues(g, nb, t::NO_SPECIALS),
                      b = t::randomValues(g, nb, t::NO_SPECIALS),
                      e = t::randomValues(g, nb, t::NO_SPECIALS);
            Vec lambda = t::randomValues(g, 2 * nb, t::NO_SPECIALS);
            lambda[2] = 2.0;
            lambda[3] = l2;
            if (c.infHead) q[n[0]] = inf;  // rho infinite, and beta and gamma with it
            Vec wantV(len - nb), wantW(len);
            for (int i = 0, at = 0, vat = 0; i < nb; at += n[i], vat += n[i] - 1, ++i) {
                const double f = sigma[i] * ref::qdirvSqrt2 + r[at];
                ref::myqlmul(&wantW[at], &r[at], &q[at], n[i], sigma[i], f);
                ref::lordirvBlock(&wantV[vat], &p[at], &q[at], &r[at], &lambda[2 * i], n[i], b[i],
                                  wantW[at], e[i], f);
            }
            const Vec sizes = asDoubles(n);
            auto run = [&](int threads, Vec& v, Vec& w) {
                v.assign(len - nb, 7.0);
                w.assign(len, 7.0);
                lordirvBlocks(v.data(), w.data(), p.data(), q.data(), r.data(), lambda.data(), sigma.data(), b.data(), e.data(), sizes.data(), nb, t::onPath(GetParam(), threads));
            };
            Vec v1, w1, v, w;
            run(1, v1, w1);
            ASSERT_TRUE(t::sameValues(w1, wantW));
            ASSERT_TRUE(t::sameValues(v1, wantV));
            for (int threads : {2, 3, 5, 9}) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                run(threads, v, w);
                ASSERT_TRUE(t::sameBits(w, w1));
                ASSERT_TRUE(t::sameBits(v, v1));
            }
        }
}

// The portable table has no Lorentz bodies: the plain loops run on the calling thread
// whatever the count.
INSTANTIATE_TEST_SUITE_P(Paths, LorentzPath, ::testing::Values(SIMD_AVX2, SIMD_AVX512, SIMD_NEON),
                         [](const ::testing::TestParamInfo<int>& p) { return simdName(p.param); });
