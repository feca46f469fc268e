// The threads of a call: a thread that fails to start, in any of the ways a start can fail, at
// any start of a kernel's threads, leaves the started ones to finish and the results as one
// thread gives them; and the CPUs a cgroup CPU quota allows, read from both versions' files.
#include "mexargs.h"
#include "simd/simd.h"
#include "simd/threads.h"
#include "support/bits.h"
#include "support/emulation.h"
#include "support/matrices.h"
#include "support/paths.h"
#include "zelaux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sched.h>
#include <time.h>
#endif

namespace {

using Vec = std::vector<double>;

// A starter whose start number `failAt` (counting every start from 1) fails by `kind`, and
// every later one too, as a system that has run out of threads or memory would.
enum Kind { SYSTEM_ERROR, BAD_ALLOC, OTHER };
std::atomic<int> starts{0}, failed{0};
int failAt = 0;
Kind kind = SYSTEM_ERROR;

void failingStart(std::thread* slot, void (*body)(void*, int), void* arg, int id)
{
    if (starts.fetch_add(1) + 1 >= failAt) {
        failed.fetch_add(1);
        switch (kind) {
        case SYSTEM_ERROR: throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        case BAD_ALLOC: throw std::bad_alloc();
        case OTHER: throw 17;
        }
    }
    simdStartThread(slot, body, arg, id);
}

// Puts the system's starter back whatever the test's end.
struct Starter {
    Starter(int at, Kind k)
    {
        starts = 0;
        failed = 0;
        failAt = at;
        kind = k;
        simdTestStarter(failingStart);
    }
    ~Starter() { simdTestStarter(nullptr); }
};

// The threaded kernels' inputs: a factor in place (panels in groups), a pivoted factor (a team
// with barriers), a long Lorentz block (a chain, then helpers started by a helper), long
// double-double sums and a triangle completion (pieces).
struct Inputs {
    static constexpr int nopivN = 530, pivotN = 800, triuN = 1600;
    static constexpr int lorentzN = LORENTZ_THREADS_FROM + 3 * LORENTZ_THREAD_ENTRIES + 77;
    static constexpr int ddsumM = (1 << 22) + 3;
    Vec nopiv, pivot, p, z, h, l, y, triu;
    Inputs()
    {
        std::mt19937_64 rng(8100);
        nopiv = t::definite(nopivN, rng, t::MIXED | t::OVER_N);
        pivot = t::definite(pivotN, rng, t::MIXED | t::OVER_N);
        p = t::randomValues(rng, lorentzN, t::NO_SPECIALS);
        z = t::randomValues(rng, lorentzN, t::NO_SPECIALS);
        h = t::randomValues(rng, ddsumM, 0.0);
        l = t::randomValues(rng, ddsumM, 0.0);
        y = t::randomValues(rng, ddsumM, 0.0);
        triu = t::randomValues(rng, triuN * triuN, 0.0);
    }
};

struct Outputs {
    std::vector<Vec> v;
    std::vector<int> codes;
};

Outputs runKernels(const Inputs& in, int threads)
{
    const callContext c = chosenContext(threads);
    Outputs o;
    // The factors through their table's entries, so that their thread counts are the test's
    // whatever the orders from which the library gives them threads.
    {
        const int n = Inputs::nopivN;
        Vec a = in.nopiv, w(static_cast<size_t>(cholnopivScratchFor(n, threads)));
        o.codes.push_back(c.isa->cholnopiv(a.data(), n, w.data(), threads, false, nullptr));
        o.v.push_back(a);
    }
    {
        const int n = Inputs::pivotN;
        Vec u(static_cast<size_t>(n) * n, 0.0), d(n), w(static_cast<size_t>(cholpivotScratch(n)));
        std::vector<int> perm(n);
        o.codes.push_back(c.isa->cholpivot(u.data(), perm.data(), in.pivot.data(), n, d.data(), w.data(), threads));
        o.v.push_back(u);
        o.v.push_back(Vec(perm.begin(), perm.end()));
    }
    {
        const double s = 0.75, size = Inputs::lorentzN;
        Vec y(Inputs::lorentzN);
        qlmulBlocks(y.data(), in.p.data(), in.z.data(), &s, &size, 1, c);
        o.v.push_back(y);
    }
    {
        Vec hi(Inputs::ddsumM), lo(Inputs::ddsumM);
        ddsumArray(hi.data(), lo.data(), in.h.data(), in.l.data(), in.y.data(), Inputs::ddsumM, c);
        o.v.push_back(hi);
        o.v.push_back(lo);
    }
    {
        Vec a = in.triu;
        triu2sym(a.data(), Inputs::triuN, c);
        o.v.push_back(a);
    }
    return o;
}

}  // namespace

// Every kernel that runs threads, on 5 threads, with the first, second or fourth start failing
// in each way: the threads started before it finish, the call goes on with fewer, and every
// output is the one-thread output, bit for bit.
TEST(ThreadStarts, AFailedStartLeavesTheResultsAsOneThreadGivesThem)
{
    const Inputs in;
    const Outputs one = runKernels(in, 1);
    for (Kind k : t::leading({BAD_ALLOC, SYSTEM_ERROR, OTHER}, 1))
        for (int at : t::leading({2, 1, 4}, 1)) {
            SCOPED_TRACE("failure " + std::to_string(k) + " from start " + std::to_string(at));
            Starter failing(at, k);
            const Outputs got = runKernels(in, 5);
            EXPECT_GT(failed.load(), 0) << "no start failed";
            ASSERT_EQ(got.codes, one.codes);
            for (size_t i = 0; i < one.v.size(); ++i) ASSERT_TRUE(t::sameBits(got.v[i], one.v[i])) << "output " << i;
        }
}

#if defined(__linux__)
namespace {

// The first `count` CPUs the calling thread may run on (fewer when it has fewer).
cpu_set_t firstCpus(const cpu_set_t& all, int count)
{
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&some) < count; ++cpu)
        if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &some);
    return some;
}

int lastCpu(const cpu_set_t& set)
{
    int last = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) last = cpu;
    return last;
}

}  // namespace

// Pivoted factors on a team that waits for its members: a team of 4 whose members all share
// one CPU, so that they wait for one another at the step barriers and member 0 takes the
// steps of blocks alone, runs of them between the team's, while the others share the carries
// and leave as the rows shrink; and teams of 4 that find themselves short of CPUs (as when
// another thread takes a held member's CPU) within the first block's steps or a few blocks
// later, so that member 0 takes every later step alone from the middle of a block (real and
// Hermitian, factored whole and failing late, in a block of member 0's): the one-thread bits.
TEST(ThreadStarts, APivotedTeamOnCrowdedCpusGivesTheOneThreadBits)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    struct Crowd {
        int cpus;       // the first this many of the test's CPUs; 0: all of them
        int shortFrom;  // the barrier from which the team is short of CPUs; -1: never
    };
    const Crowd crowds[] = {{1, -1}, {0, 5}, {0, 150}};
    const int n = 800;
    const size_t nn = static_cast<size_t>(n) * n;
    std::mt19937_64 rng(8200);
    for (const Crowd& crowd : t::leading(crowds, 2))
    for (bool complex : t::leading({false, true}, 1))
        for (bool fail : t::leading({false, true}, 1)) {
            SCOPED_TRACE(std::string(complex ? "Hermitian" : "real") + (fail ? ", failing" : "") +
                         (crowd.cpus ? ", one CPU" : ", short of CPUs from barrier " + std::to_string(crowd.shortFrom)));
            Vec re, im;
            t::definite(re, im, n, complex, rng);
            if (fail) re[static_cast<size_t>(n - 9) * (n + 1)] = -1.0;
            Vec w(static_cast<size_t>(prpicholpivotScratch(n)));
            auto run = [&](int threads, Vec& u, Vec& v, std::vector<int>& perm, Vec& d) {
                u.assign(nn, 0.0);
                v.assign(nn, 0.0);
                perm.assign(n, -1);
                d.assign(n, 0.0);
                const simdKernels& isa = simdChosen();
                return complex ? isa.prpicholpivot(u.data(), v.data(), perm.data(), re.data(), im.data(), n,
                                                   d.data(), w.data(), threads)
                               : isa.cholpivot(u.data(), perm.data(), re.data(), n, d.data(), w.data(), threads);
            };
            Vec u1, v1, d1, u, v, d;
            std::vector<int> p1, p;
            const int code = run(1, u1, v1, p1, d1);
            const cpu_set_t some = crowd.cpus ? firstCpus(all, crowd.cpus) : all;
            ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
            simdTestShortOfCpus(crowd.shortFrom);
            const int got = run(4, u, v, p, d);
            simdTestShortOfCpus(-1);
            sched_setaffinity(0, sizeof all, &all);
            EXPECT_EQ(got, code);
            EXPECT_EQ(code, fail ? 1 : 0);
            ASSERT_TRUE(t::sameValues(u, u1));
            ASSERT_TRUE(t::sameValues(v, v1));
            ASSERT_TRUE(t::sameValues(d, d1));
            ASSERT_EQ(p, p1);
        }
}
#endif

#if defined(__linux__)
namespace {

// What a member saw of its CPUs during its team's call.
struct Seen {
    cpu_set_t held, after;  // its CPUs before the first barrier, and after the second
    bool short_ = false;    // whether the team knew then that it is short of CPUs
};

struct TeamRun {
    Seen seen[3];
    int size = 0;
    int sleepUs = 0;     // member 1's wait before the first barrier
    bool brief = true;   // whether the first barrier ends a short phase
};

// A team of `threads` on the calling thread's CPUs, each member noting what it sees; tries up
// to a hundred calls, a millisecond apart, until the team is as large as asked (a thread that
// the system does not run soon after its start is left out, as on CPUs busy with other tests).
bool runTeam(TeamRun& r, int threads)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (attempt > 0) {
            const timespec pause{0, 1000000L};
            nanosleep(&pause, nullptr);
        }
        simdRunTeam(
            threads,
            [](void* arg, int id, SimdTeam& team) {
                TeamRun& r = *static_cast<TeamRun*>(arg);
                if (id == 0) r.size = team.size();
                Seen& s = r.seen[id];
                sched_getaffinity(0, sizeof s.held, &s.held);
                if (id == 1 && r.sleepUs > 0) {
                    const timespec pause{0, r.sleepUs * 1000L};
                    nanosleep(&pause, nullptr);
                }
                team.sync(false, r.brief);
                team.sync();
                s.short_ = team.shortOfCpus();
                sched_getaffinity(0, sizeof s.after, &s.after);
            },
            &r);
        if (r.size == threads) return true;
    }
    return false;
}

}  // namespace

// A team asked for as many members as the calling thread's CPUs holds each member on a CPU of
// its own, the caller on the one it runs on, and gives the caller its CPUs back at the end;
// a team asked for fewer is left on all of them.  A member that comes to a brief barrier long
// after the others (here it sleeps; another thread on its CPU would keep it off as long) lets
// the team go: it may run on any CPU but its own, the others on all of theirs, and the team
// knows it is short of CPUs; at a barrier after a long phase that says nothing.
TEST(TeamThreads, ATeamAsLargeAsItsCpusHoldsEachMemberOnOneUntilOneComesLate)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one CPU";
    const cpu_set_t two = firstCpus(all, 2);
    struct Case {
        int cpus, sleepUs;
        bool brief;
    };
    // With no wait of its own, a member may still come late to a brief barrier on a busy
    // machine (the system may keep it off its CPU), so that case is not judged at all.
    int unformed = 0;
    for (const Case& c : {Case{2, 0, false}, Case{2, 50000, true}, Case{2, 50000, false}, Case{3, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.cpus) + " CPUs, member 1 waiting " + std::to_string(c.sleepUs) + " us" +
                     (c.brief ? "" : " before a barrier after a long phase"));
        const bool late = c.sleepUs > 0 && c.brief;
        const cpu_set_t cpus = firstCpus(all, c.cpus);
        if (CPU_COUNT(&cpus) < c.cpus) continue;
        ASSERT_EQ(sched_setaffinity(0, sizeof cpus, &cpus), 0);
        TeamRun r;
        r.sleepUs = c.sleepUs;
        r.brief = c.brief;
        const bool whole = runTeam(r, 2);
        cpu_set_t back;
        sched_getaffinity(0, sizeof back, &back);
        sched_setaffinity(0, sizeof all, &all);
        EXPECT_TRUE(CPU_EQUAL(&back, &cpus)) << "the caller's CPUs are not its own again";
        if (!whole) {  // the system never ran the second thread in time: nothing more to see
            ++unformed;
            continue;
        }
        const Seen &m0 = r.seen[0], &m1 = r.seen[1];
        if (c.cpus > 2) {
            EXPECT_TRUE(CPU_EQUAL(&m0.held, &cpus) && CPU_EQUAL(&m1.held, &cpus)) << "held, not asked for all CPUs";
            continue;
        }
        ASSERT_EQ(CPU_COUNT(&m0.held), 1);
        ASSERT_EQ(CPU_COUNT(&m1.held), 1);
        cpu_set_t both;
        CPU_OR(&both, &m0.held, &m1.held);
        EXPECT_TRUE(CPU_EQUAL(&both, &two)) << "not one member on each CPU";
        EXPECT_EQ(m0.short_, late);
        EXPECT_EQ(m1.short_, late);
        if (!late) {
            EXPECT_TRUE(CPU_EQUAL(&m1.after, &m1.held)) << "let go with no member late";
        } else {
            EXPECT_TRUE(CPU_EQUAL(&m0.after, &two)) << "member 0 still held";
            cpu_set_t rest = two;
            CPU_CLR(lastCpu(m1.held), &rest);
            EXPECT_TRUE(CPU_EQUAL(&m1.after, &rest)) << "the late member may still run on its CPU";
        }
    }
    if (unformed > 0) std::printf("%d of the cases found no team of 2 in a hundred calls\n", unformed);
}
#endif

#if !defined(_WIN32)
namespace {

// A cgroup tree of the test's own: the process's cgroup file and the files under the mount.
struct CgroupTree {
    std::string root;
    CgroupTree()
    {
        char dir[] = "/tmp/cgroupXXXXXX";
        root = mkdtemp(dir);
    }
    ~CgroupTree() { std::system(("rm -rf '" + root + "'").c_str()); }
    void write(const std::string& path, const std::string& text)
    {
        std::string dir = root;
        for (size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at)
            mkdir((root + path.substr(0, at)).c_str(), 0700);
        FILE* f = std::fopen((root + path).c_str(), "w");
        ASSERT_NE(f, nullptr) << path;
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    int cpus() { return cgroupCpus((root + "/self").c_str(), (root + "/fs").c_str()); }
};

}  // namespace

// The CPUs a quota allows, from the files of either version: the process's own cgroup and the
// root, the smaller one; none without a quota (v2 "max", v1 -1) or without the files; a
// fraction of a CPU rounds down, to at least 1.
TEST(ThreadBudget, CgroupQuotaOfEitherVersion)
{
    const struct {
        const char* self;
        std::vector<std::pair<const char*, const char*>> files;
        int cpus;
        const char* what;
    } cases[] = {
        {"0::/job\n", {{"/fs/job/cpu.max", "200000 100000\n"}}, 2, "v2, two CPUs"},
        {"0::/job\n", {{"/fs/job/cpu.max", "max 100000\n"}}, 0, "v2, no quota"},
        {"0::/job\n", {{"/fs/job/cpu.max", "150000 100000\n"}}, 1, "v2, one and a half"},
        {"0::/job\n", {{"/fs/job/cpu.max", "20000 100000\n"}}, 1, "v2, a fifth"},
        {"0::/\n", {{"/fs/cpu.max", "400000 100000\n"}}, 4, "v2, a container at the root"},
        {"0::/a/b\n", {{"/fs/a/b/cpu.max", "800000 100000\n"}, {"/fs/cpu.max", "300000 100000\n"}}, 3,
         "v2, the root's smaller quota"},
        {"12:memory:/x\n4:cpu,cpuacct:/job\n",
         {{"/fs/cpu,cpuacct/job/cpu.cfs_quota_us", "300000\n"}, {"/fs/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         3, "v1, cpu,cpuacct"},
        {"4:cpuacct,cpu:/job\n",
         {{"/fs/cpu/job/cpu.cfs_quota_us", "-1\n"}, {"/fs/cpu/job/cpu.cfs_period_us", "100000\n"}}, 0,
         "v1, no quota"},
        {"4:cpuacct:/job\n",
         {{"/fs/cpu/job/cpu.cfs_quota_us", "100000\n"}, {"/fs/cpu/job/cpu.cfs_period_us", "100000\n"}}, 0,
         "v1, a hierarchy without cpu"},
        {"0::/job\n", {}, 0, "no files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CgroupTree tree;
        tree.write("/self", c.self);
        for (const auto& f : c.files) tree.write(f.first, f.second);
        EXPECT_EQ(tree.cpus(), c.cpus);
    }
    EXPECT_EQ(cgroupCpus("/nonexistent/cgroup", "/nonexistent"), 0);
}
#endif
