// conechol, lorwmul and lordirv on several threads through the embedded host: the thread count
// (OMP_NUM_THREADS, read at every call) changes no bit of any output.  conechol in both modes,
// for blocks large enough to be shared out and with a failing block after them; the Lorentz
// modules for a block long enough to share its tail, after the linear part and short blocks.
// And the budget: the host is asked for its setting only by a call that can use threads, and
// a call never runs more threads than OMP_NUM_THREADS, the host's setting or the CPUs the
// process may run on allow.
#include "support/emulation.h"
#include "support/matrices.h"
#include "support/mexcall.h"
#include "support/threadsenv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

using Vec = std::vector<double>;

using t::setVar;
using t::ThreadsEnv;

// Puts the host's thread setting back to none.
struct HostThreads {
    explicit HostThreads(int n) { mexhost::setMaxNumCompThreads(n); }
    ~HostThreads() { mexhost::setMaxNumCompThreads(0); }
};

// A real block of order n for conechol, with its K.
struct Block {
    t::Array x, K;
    explicit Block(int n)
    {
        std::mt19937_64 rng(79);
        Vec re, im;
        t::definite(re, im, n, false, rng);
        x = t::col(re);
        std::vector<std::pair<std::string, t::Array>> f;
        f.emplace_back("s", t::scalar(n));
        K = t::structOf(std::move(f));
    }
};

// conechol(x, K) with nlhs outputs on each thread count in turn (OMP_NUM_THREADS): every
// count's outputs are the first count's bits, with ok = 1 when `ok`, else 0.  Those outputs
// go to *want.
void conecholOnEveryCount(const t::Array& x, const t::Array& K, int nlhs,
                          const std::vector<const char*>& counts, bool ok, std::vector<Vec>* want)
{
    want->clear();
    for (const char* threads : counts) {
        SCOPED_TRACE(std::string(threads) + " threads, " + std::to_string(nlhs) + " outputs");
        setVar("OMP_NUM_THREADS", threads);
        const t::Result r = t::call("conechol", nlhs, {x.get(), K.get()});
        ASSERT_FALSE(r.failed()) << r.r.message;
        std::vector<Vec> got;
        for (const mxArray* a : r.r.out) got.push_back(t::values(a));
        EXPECT_EQ(got[2][0], ok ? 1.0 : 0.0);
        if (want->empty()) {
            *want = got;
            continue;
        }
        for (size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(t::sameValues(got[i], (*want)[i])) << "output " << i;
    }
}

#if defined(__linux__)
// The threads of this process now, from /proc/self/status.
int processThreads()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    int n = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "Threads: %d", &n) == 1) break;
    std::fclose(f);
    return n;
}

// The most threads the module ran at once during the call (the caller's included), sampled
// by a thread of the test's own while the call runs.
int peakModuleThreads(int nlhs, const Block& b)
{
    std::atomic<bool> running{true};
    std::atomic<int> peak{0};
    std::thread sampler([&] {
        while (running.load()) {
            const int n = processThreads();
            if (n > peak.load()) peak.store(n);
        }
    });
    while (peak.load() == 0) std::this_thread::yield();
    const int before = peak.load();  // this thread and the sampler
    const t::Result r = t::call("conechol", nlhs, {b.x.get(), b.K.get()});
    running = false;
    sampler.join();
    EXPECT_FALSE(r.failed()) << r.r.message;
    return peak.load() - before + 1;
}
#endif

}  // namespace

TEST(ConecholThreads, EveryThreadCountGivesTheSameBits)
{
    ThreadsEnv restore;
    std::mt19937_64 rng(77);
    // Real, real, then one Hermitian block; the first and the last are large enough for the
    // pivoted factors' team of threads, all three for the factor in place on threads.  Where
    // only the leading cases run (without pivoting), orders just large enough for the latter.
    const std::vector<int> orders = t::leadingCases ? std::vector<int>{600, 520, 400}
                                                    : std::vector<int>{1100, 600, 800};
    Vec x{5, 1, 2};                                // a Lorentz block first
    for (size_t b = 0; b < orders.size(); ++b) {
        Vec re, im;
        t::definite(re, im, orders[b], b == 2, rng);
        x.insert(x.end(), re.begin(), re.end());
        if (b == 2) x.insert(x.end(), im.begin(), im.end());
    }
    // The second PSD block fails at column 300 (the Hermitian block after it stays as x holds
    // it); or the Hermitian block fails 300 columns before its end (column 500).
    const size_t o0 = orders[0], o1 = orders[1], o2 = orders[2];
    Vec failing = x, failingLast = x;
    failing[3 + o0 * o0 + 300 * o1 + 300] = -1e9;
    failingLast[3 + o0 * o0 + o1 * o1 + (o2 - 300) * o2 + o2 - 300] = -1e9;
    std::vector<std::pair<std::string, t::Array>> f;
    f.emplace_back("q", t::scalar(3));
    f.emplace_back("s", t::row({double(o0), double(o1), double(o2)}));
    f.emplace_back("rsdpN", t::scalar(2));
    const t::Array K = t::structOf(std::move(f));
    // Where only the leading cases run, without pivoting: the kernel thread tests take the
    // pivoted team there.
    for (const Vec* input : t::leading({&x, &failing, &failingLast}, 1))
        for (int nlhs : t::leading({3, 4}, 1)) {
            std::vector<Vec> want;
            conecholOnEveryCount(t::col(*input), K, nlhs, t::leading({"1", "3", "2", "8"}, 2),
                                 input == &x, &want);
            if (HasFatalFailure()) return;
        }
}

// A long run of small blocks, shared among threads by block, with a block that fails part way
// (and the same run without it): every thread count gives the one-thread outputs, the blocks
// after the failing one left as the copy of x.
TEST(ConecholThreads, RunsOfSmallBlocksGiveTheSameBits)
{
    ThreadsEnv restore;
    std::mt19937_64 rng(80);
    const int n = 16, count = 8192;  // 2^21 entries: enough to be shared out
    Vec x;
    for (int b = 0; b < count; ++b) {
        Vec re, im;
        t::definite(re, im, n, false, rng);
        x.insert(x.end(), re.begin(), re.end());
    }
    Vec failing = x;
    failing[700 * n * n + 9 * (n + 1)] = -1.0;  // block 700 fails at column 9
    std::vector<std::pair<std::string, t::Array>> f;
    f.emplace_back("s", t::row(Vec(count, n)));
    const t::Array K = t::structOf(std::move(f));
    for (const Vec* input : {&x, &failing}) {
        std::vector<Vec> want;
        conecholOnEveryCount(t::col(*input), K, 3, {"1", "2", "3", "8"}, input == &x, &want);
        if (HasFatalFailure()) return;
        if (input == &failing) {
            for (size_t e = 701 * n * n; e < want[1].size(); ++e) ASSERT_EQ(want[1][e], failing[e]) << e;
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

// The host's own setting is asked only by a call that can use threads: never for small blocks,
// runs of small blocks, lornegroot or a short ddsum, nor when OMP_NUM_THREADS already allows
// one thread; once by a large block.
// (Neither budget test runs under emulation or ThreadSanitizer: the budget's code is the same on
// every platform, and the threads it allows run the kernels of the other thread tests.)
TEST(ThreadBudget, TheHostIsAskedOnlyByACallThatCanUseThreads)
{
    if (t::leadingCases) GTEST_SKIP() << "the same code in the full native runs";
    ThreadsEnv restore;
    HostThreads host(2);
    const Block small(40), large(1100);
    const t::Array x = t::col({3, 1, 1, 7, 2}), d = t::col({2.0, 3.0}),
                   K = t::cone(std::make_pair(std::string("q"), t::row({3, 2})));
    const t::Array h = t::col(Vec(1000, 1.0));
    struct Case {
        const char* what;
        const char* omp;  // null: unset
        std::function<t::Result()> call;
        unsigned long asked;
    } cases[] = {
        {"a small block", nullptr, [&] { return t::call("conechol", 3, {small.x.get(), small.K.get()}); }, 0},
        {"a small block, pivoted", nullptr, [&] { return t::call("conechol", 4, {small.x.get(), small.K.get()}); }, 0},
        {"lornegroot", nullptr, [&] { return t::call("lornegroot", 1, {x.get(), d.get(), K.get()}); }, 0},
        {"a short ddsum", nullptr, [&] { return t::call("ddsum", 2, {h.get(), h.get(), h.get()}); }, 0},
        {"a large block", nullptr, [&] { return t::call("conechol", 3, {large.x.get(), large.K.get()}); }, 1},
        {"a large block, pivoted", nullptr, [&] { return t::call("conechol", 4, {large.x.get(), large.K.get()}); }, 1},
        {"a large block, one thread asked for", "1", [&] { return t::call("conechol", 3, {large.x.get(), large.K.get()}); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setVar("OMP_NUM_THREADS", c.omp);
        const t::Result r = c.call();
        ASSERT_FALSE(r.failed()) << r.r.message;
        EXPECT_EQ(r.r.hostCalls, c.asked);
    }
}

#if defined(__linux__)
// A large block (which could use 8 threads) never runs more than the smallest allowance:
// OMP_NUM_THREADS, the host's setting (1, as in a parfor worker), or two CPUs of affinity as
// under "taskset -c 0,1", with OMP_NUM_THREADS unset.  The results stay the same bits.
TEST(ThreadBudget, ACallNeverRunsMoreThreadsThanAllowed)
{
    if (t::leadingCases) GTEST_SKIP() << "the same code in the full native runs";
    ThreadsEnv restore;
    const Block b(1200);
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int cpus = CPU_COUNT(&all);
    const struct {
        const char* what;
        const char* omp;
        int host, cpus;  // 0: as they are
        int most;
    } cases[] = {
        {"OMP_NUM_THREADS=3", "3", 0, 0, 3},
        {"the host's setting 1", nullptr, 1, 0, 1},
        {"the host's setting 2, OMP_NUM_THREADS=5", "5", 2, 0, 2},
        {"two CPUs of affinity", nullptr, 0, 2, 2},
        {"one CPU of affinity, OMP_NUM_THREADS=8", "8", 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.cpus > cpus) continue;
        setVar("OMP_NUM_THREADS", c.omp);
        HostThreads host(c.host);
        if (c.cpus) {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (int cpu = 0, taken = 0; taken < c.cpus; ++cpu)
                if (CPU_ISSET(cpu, &all)) {
                    CPU_SET(cpu, &some);
                    ++taken;
                }
            ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        }
        for (int nlhs : {3, 4}) EXPECT_LE(peakModuleThreads(nlhs, b), c.most) << nlhs << " outputs";
        sched_setaffinity(0, sizeof all, &all);
    }
    // And with room for them, threads do run (else the bounds above would show nothing).  On
    // a machine busy with other work the sampler, or the started thread itself, may not run
    // while the call lasts (a thread that starts late stays out of the call's team), so a few
    // calls are tried until one is seen with its second thread; none may show more.
    if (cpus >= 2) {
        setVar("OMP_NUM_THREADS", "2");
        int most = 0;
        for (int attempt = 0; attempt < 10 && most < 2; ++attempt) {
            const int peak = peakModuleThreads(3, b);
            if (peak > most) most = peak;
        }
        EXPECT_EQ(most, 2);
    }
}
#endif
