// The threads of one call and their waiting (threads.h): started for a kernel and joined before
// it returns.
#include "threads.h"

#include <chrono>
#include <cstring>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

// One turn of a spin loop: the processor's pause hint where there is one.
inline void spinPause()
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) && defined(__GNUC__)
    __asm__ __volatile__("yield");
#endif
}

// Turns of the spin before a waiting thread sleeps (some 35 ns each on the machines measured,
// so about 70 us): enough for the short phases between two barriers, short enough that
// threads spinning for one that the system has descheduled soon make way.  Every SPIN_YIELD
// turns a spinning thread also offers its core.
constexpr int SPIN_TURNS = 1 << 11, SPIN_YIELD = 1 << 8;

std::atomic<SimdStart> starter{simdStartThread};
std::atomic<int> testShortAfter{-1};

// Starts threads 1..count-1 of a call into `started`; returns how many started.  A start that
// fails in any way ends the starting: the threads already running finish.
int startThreads(std::thread* started, int count, void (*body)(void*, int), void* arg)
{
    if (count > SIMD_MAXTHREADS) count = SIMD_MAXTHREADS;
    const SimdStart start = starter.load(std::memory_order_relaxed);
    int n = 0;
    for (int id = 1; id < count; ++id) {
        try {
            start(&started[n], body, arg, id);
        } catch (...) {
            break;  // the system has no more threads to give: the running ones share the work
        }
        if (!started[n].joinable()) break;
        ++n;
    }
    return n;
}

void joinThreads(std::thread* started, int n)
{
    for (int i = 0; i < n; ++i) started[i].join();
}

}  // namespace

void simdStartThread(std::thread* slot, void (*body)(void*, int), void* arg, int id)
{
    *slot = std::thread(body, arg, id);
}

void simdTestStarter(SimdStart start) { starter.store(start ? start : simdStartThread); }

void simdTestShortOfCpus(int barriers) { testShortAfter.store(barriers); }

void simdRunThreads(int count, void (*work)(void*, int), void* arg)
{
    std::thread started[SIMD_MAXTHREADS];
    const int n = startThreads(started, count, work, arg);
    work(arg, 0);
    joinThreads(started, n);
}

void simdShareUnits(int64_t units, int64_t grain, int threads,
                    void (*work)(void*, int64_t, int64_t), void* arg)
{
    if (units <= 0) return;
    if (grain < 1) grain = 1;
    const int64_t pieces = (units + grain - 1) / grain;
    if (threads > pieces) threads = static_cast<int>(pieces);
    if (threads <= 1) {
        work(arg, 0, units);
        return;
    }
    struct Job {
        void (*work)(void*, int64_t, int64_t);
        void* arg;
        int64_t units, grain;
        std::atomic<int64_t> next{0};
    } job{work, arg, units, grain};
    simdRunThreads(
        threads,
        [](void* a, int) {
            Job& j = *static_cast<Job*>(a);
            for (;;) {
                const int64_t u0 = j.next.fetch_add(j.grain, std::memory_order_relaxed);
                if (u0 >= j.units) return;
                j.work(j.arg, u0, u0 + j.grain < j.units ? u0 + j.grain : j.units);
            }
        },
        &job);
}

int simdMemoryThreads(int64_t bytes, int budget)
{
    const int64_t t = bytes / SIMD_MEMORY_THREAD_BYTES;
    if (t < 2) return 1;
    return t < budget ? static_cast<int>(t) : budget;
}

void simdCopy(double* dst, const double* src, int64_t count, int budget)
{
    struct Copy {
        double* dst;
        const double* src;
    } c{dst, src};
    // Pieces of 1 MiB: large enough that handing them out costs nothing, small enough to
    // balance threads that the system runs unevenly.
    simdShareUnits(count, int64_t(1) << 17, simdMemoryThreads(8 * count, budget),
                   [](void* a, int64_t u0, int64_t u1) {
                       const Copy& c = *static_cast<Copy*>(a);
                       std::memcpy(c.dst + u0, c.src + u0, sizeof(double) * static_cast<size_t>(u1 - u0));
                   },
                   &c);
}

void simdClear(double* dst, int64_t count, int budget)
{
    simdShareUnits(count, int64_t(1) << 17, simdMemoryThreads(8 * count, budget),
                   [](void* a, int64_t u0, int64_t u1) {
                       // +0.0 is the double whose bits are all clear.
                       std::memset(static_cast<double*>(a) + u0, 0, sizeof(double) * static_cast<size_t>(u1 - u0));
                   },
                   dst);
}

/* ---- Waiting ---------------------------------------------------------------------------------- */

// The sleeper counts itself, and the waker reads the count after making its condition true,
// both by read-modify-writes of the count, which the count's order puts one before the other:
// either the waker's read comes later and sees the sleeper (and wakes it, under the lock the
// sleeper holds while it looks), or the sleeper's comes later, takes up the waker's write, and
// so sees the condition.
int64_t SimdWait::until(bool (*ready)(const void*), const void* arg)
{
    if (ready(arg)) return 0;
    // The whole wait is timed, the spin too: a spinning thread that offers its core may get it
    // back only after other threads' time slices, which is the same sign of too few cores as a
    // long sleep.
    const auto start = std::chrono::steady_clock::now();
    const auto waited = [&] {
        const auto t = std::chrono::steady_clock::now() - start;
        return 1 + std::chrono::duration_cast<std::chrono::microseconds>(t).count();
    };
    for (int turn = 1; turn <= SPIN_TURNS; ++turn) {
        spinPause();
        if (turn % SPIN_YIELD == 0) std::this_thread::yield();
        if (ready(arg)) return waited();
    }
    sleepers_.fetch_add(1, std::memory_order_acq_rel);
    {
        std::unique_lock<std::mutex> hold(lock_);
        woken_.wait(hold, [&] { return ready(arg); });
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    return waited();
}

void SimdWait::wake()
{
    if (sleepers_.fetch_add(0, std::memory_order_acq_rel) > 0) {
        std::lock_guard<std::mutex> hold(lock_);
        woken_.notify_all();
    }
}

namespace {

constexpr uint64_t ONE_MEMBER = uint64_t(1) << 32;
inline uint32_t members(uint64_t state) { return static_cast<uint32_t>(state >> 32); }
inline uint32_t arrived(uint64_t state) { return static_cast<uint32_t>(state); }

// A team asked for as many members as the CPUs the calling thread may run on holds each member
// on a CPU of its own.  Left to itself the system places threads by how many each CPU runs,
// and where other threads share the CPUs (a BLAS library's threads spinning on after its own
// call, offering their CPUs at every turn) it often puts two members on one CPU and none on
// another, so that the team's barriers wait for a member that is not running: at order 2048
// on 8 CPUs beside 7 such threads, the pivoted factor took 33-39 ms against 17 on idle CPUs;
// held, 17.  A thread that does not offer its CPU (another process's work) keeps a member held
// beside it off for whole time slices instead, where the system would have moved it: so once
// a barrier has stayed shut LATE_US or more for a member (the one that opened it came that
// late; only at the brief barriers that end short phases, SimdTeam::sync), the team lets go,
// each member at its next barrier, the one held on that CPU to any CPU but that one, and the
// team knows it is short of CPUs (shortOfCpus).  A team asked for fewer members than the CPUs
// is left to the system, which may have idle CPUs to give it.  Held only for the call: the
// calling thread gets its own CPUs back before the team's call returns, the other members end
// with it.  Where the system has no such call, nothing is held.
constexpr int64_t LATE_US = 1000;

#if defined(__linux__)
// The CPUs the calling member came with, and the one it is held on (-1: not held).
thread_local const cpu_set_t* heldFrom = nullptr;
thread_local int heldOn = -1;
#endif

int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int cpuNow()
{
#if defined(__linux__)
    return sched_getcpu();
#else
    return -1;
#endif
}

// Once the team has found a CPU that another thread holds, every member is let go: the one held
// on that CPU may run on any of its CPUs but that one, the others on all of theirs.
void letGoFor(int cpu)
{
#if defined(__linux__)
    if (heldOn < 0) return;
    cpu_set_t mask = *heldFrom;
    if (heldOn == cpu) CPU_CLR(cpu, &mask);
    if (CPU_COUNT(&mask) > 0) sched_setaffinity(0, sizeof mask, &mask);
    heldOn = -1;
#else
    (void)cpu;
#endif
}

// The calling thread's own CPUs back, after its team.
void letGoOfCpu()
{
#if defined(__linux__)
    if (heldFrom) sched_setaffinity(0, sizeof *heldFrom, heldFrom);
    heldFrom = nullptr;
    heldOn = -1;
#endif
}

class Spread {
public:
#if defined(__linux__)
    // The calling thread's CPUs, before the team starts (its threads inherit them).
    Spread() { have_ = sched_getaffinity(0, sizeof mask_, &mask_) == 0; }
    // Whether a team of `size` members, started as one of `asked`, is held, and which CPU each
    // member takes: the caller (member 0) the one it runs on, the others the rest in
    // increasing order.
    bool plan(int asked, int size)
    {
        count_ = 0;
        if (!have_ || size < 2 || CPU_COUNT(&mask_) != asked) return false;
        const int here = sched_getcpu();
        int skip = -1;
        for (int c = 0; c < CPU_SETSIZE && count_ < asked; ++c)
            if (CPU_ISSET(c, &mask_)) {
                if (c == here) skip = count_;
                cpu_[count_++] = c;
            }
        if (skip > 0) std::swap(cpu_[0], cpu_[skip]);  // the caller stays where it is
        return true;
    }
    // Holds the calling member on its CPU.  A refusal leaves it where the system puts it.
    void hold(int id) const
    {
        if (id >= count_) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu_[id], &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0) {
            heldFrom = &mask_;
            heldOn = cpu_[id];
        }
    }

private:
    cpu_set_t mask_;
    bool have_ = false;
    int count_ = 0;
    int cpu_[SIMD_MAXTHREADS];
#else
    bool plan(int, int) { return false; }
    void hold(int) const {}
#endif
};

}  // namespace

// The last member to arrive (or a member leaving while all the others wait) opens the
// barrier: no member can touch the state until then, so the count is reset, and the next
// barrier's says cleared, before the generation moves on.  A barrier's says are read by its
// members before they arrive at the next one, whose opener clears the other slot.
void SimdTeam::release(uint64_t state)
{
    const unsigned gen = generation_.load(std::memory_order_relaxed);
    said_[(gen + 1) & 1].store(false, std::memory_order_relaxed);
    state_.store(static_cast<uint64_t>(members(state)) * ONE_MEMBER, std::memory_order_relaxed);
    if (held_) {
        openedAt_.store(nowUs(), std::memory_order_relaxed);
        openedOn_.store(cpuNow(), std::memory_order_relaxed);
    }
    generation_.fetch_add(1, std::memory_order_release);
    wait_.wake();
}

SimdTeam::Passed SimdTeam::sync(bool say, bool brief)
{
    const unsigned gen = generation_.load(std::memory_order_acquire);
    if (say) said_[gen & 1].store(true, std::memory_order_relaxed);
    const uint64_t s = state_.fetch_add(1, std::memory_order_acq_rel) + 1;
    Passed passed{false, 0};
    if (arrived(s) == members(s)) {
        release(s);
    } else {
        const bool judge = held_ && brief;
        const int64_t arrivedAt = judge ? nowUs() : 0;
        passed.waited = wait_.until([&] { return generation_.load(std::memory_order_acquire) != gen; });
        // The barrier stayed shut that long for this member (not counting any time it was
        // itself kept off its CPU after the opening): the opener's CPU is held by another
        // thread.  No later opening can come before this member arrives at the next barrier.
        if (judge && passed.waited >= LATE_US &&
            openedAt_.load(std::memory_order_relaxed) - arrivedAt >= LATE_US)
            lateOn_.store(openedOn_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    if (held_) {
        const int late = lateOn_.load(std::memory_order_relaxed);
        if (late >= 0) letGoFor(late);
    }
    passed.any = said_[gen & 1].load(std::memory_order_relaxed);
    return passed;
}

bool SimdTeam::shortOfCpus() const
{
    const int after = testShortAfter.load(std::memory_order_relaxed);
    return lateOn_.load(std::memory_order_relaxed) >= 0 ||
           (after >= 0 && generation_.load(std::memory_order_relaxed) >= static_cast<unsigned>(after));
}

void SimdTeam::leave()
{
    const uint64_t s = state_.fetch_sub(ONE_MEMBER, std::memory_order_acq_rel) - ONE_MEMBER;
    if (arrived(s) > 0 && arrived(s) == members(s)) release(s);
}

// The team is the threads that begin to run within TEAM_START_US of their start: a thread the
// system has not run by then has no free core, and a team that waited for it at every barrier
// would be slower than one without it.  (Started threads run within some 100 us here when
// cores are free.)
constexpr int64_t TEAM_START_US = 200;

void simdRunTeam(int count, void (*work)(void*, int, SimdTeam&), void* arg)
{
    // The members come to the gate, where they are counted in (their member ids in the order
    // they come) until the caller closes it, and wait until the team's size is known; a thread
    // that comes after the closing leaves at once.
    constexpr uint32_t CLOSED = 1u << 31;
    struct Job {
        void (*work)(void*, int, SimdTeam&);
        void* arg;
        SimdTeam team;
        std::atomic<uint32_t> gate{0};  // members counted in, and CLOSED
        std::atomic<bool> open{false};  // the team's size is known, and its CPUs
        SimdWait opened;
        Spread spread;
    } job{work, arg, {}, {}, {}, {}, {}};
    auto member = [](void* a, int) {
        Job& j = *static_cast<Job*>(a);
        uint32_t in = j.gate.load(std::memory_order_relaxed);
        do {
            if (in & CLOSED) return;
        } while (!j.gate.compare_exchange_weak(in, in + 1, std::memory_order_acq_rel));
        j.opened.until([&] { return j.open.load(std::memory_order_acquire); });
        j.spread.hold(static_cast<int>(in) + 1);
        j.work(j.arg, static_cast<int>(in) + 1, j.team);
        // The thread ends here, its CPUs with it: only the caller gets its own back.
    };
    std::thread started[SIMD_MAXTHREADS];
    const int n = startThreads(started, count, member, &job);
    const auto start = std::chrono::steady_clock::now();
    // The caller offers its CPU while it waits: a system may start a new thread on the CPU of
    // the thread that started it, where it would not run while the caller spins.
    while (job.gate.load(std::memory_order_acquire) < static_cast<uint32_t>(n) &&
           std::chrono::steady_clock::now() - start < std::chrono::microseconds(TEAM_START_US))
        std::this_thread::yield();
    const uint32_t in = job.gate.fetch_or(CLOSED, std::memory_order_acq_rel);
    job.team.size_ = static_cast<int>(in) + 1;
    job.team.state_.store(static_cast<uint64_t>(job.team.size_) * ONE_MEMBER, std::memory_order_relaxed);
    job.team.held_ = job.spread.plan(count < SIMD_MAXTHREADS ? count : SIMD_MAXTHREADS, job.team.size_);
    job.open.store(true, std::memory_order_release);
    job.opened.wake();
    job.spread.hold(0);
    work(arg, 0, job.team);
    letGoOfCpu();
    joinThreads(started, n);
}

void simdPublishPanel(SimdPanels* q, int J, bool failed)
{
    if (failed) {
        int f = q->failed.load();
        while (J < f && !q->failed.compare_exchange_weak(f, J)) {
        }
    } else {
        q->done.store(J + 1, std::memory_order_release);
    }
    q->wait.wake();
}

bool simdAwaitPanels(SimdPanels* q, int need)
{
    q->wait.until([&] {
        return q->done.load(std::memory_order_acquire) >= need ||
               q->failed.load(std::memory_order_acquire) < need;
    });
    return q->done.load(std::memory_order_acquire) >= need;
}

void simdSignal(SimdEvents* e)
{
    e->count.fetch_add(1, std::memory_order_acq_rel);
    e->wait.wake();
}

void simdAwaitEvent(SimdEvents* e, unsigned seen)
{
    e->wait.until([&] { return e->count.load(std::memory_order_acquire) != seen; });
}

void simdRunAfterHead(int threads, int from, int n, int chunk, void (*head)(void*),
                      void (*part)(void*, int, int), void* arg)
{
    struct Job {
        void (*head)(void*);
        void (*part)(void*, int, int);
        void* arg;
        int from, split, n, chunk, chunks, helpers;
        std::atomic<bool> ready{false};  // head() has finished
        std::atomic<int> next{0};
        SimdWait wait;

        void rest()
        {
            for (;;) {
                const int c = next.fetch_add(1, std::memory_order_relaxed);
                if (c >= chunks) return;
                const int j0 = from + c * chunk;
                part(arg, j0, split - j0 < chunk ? split : j0 + chunk);
            }
        }
    } job{head, part, arg, from, 0, n, chunk, 0, threads - 1, {}, {}, {}};
    job.split = n - (n - from < chunk ? n - from : chunk);
    job.chunks = static_cast<int>((static_cast<int64_t>(job.split) - from + chunk - 1) / chunk);
    simdRunThreads(
        2,
        [](void* a, int id) {
            Job& j = *static_cast<Job*>(a);
            if (id == 0) {
                j.head(j.arg);
                j.ready.store(true, std::memory_order_release);
                j.wait.wake();
                j.part(j.arg, j.split, j.n);
                j.rest();
            } else {
                simdRunThreads(
                    j.helpers,
                    [](void* b, int) {
                        Job& k = *static_cast<Job*>(b);
                        k.wait.until([&] { return k.ready.load(std::memory_order_acquire); });
                        k.rest();
                    },
                    a);
            }
        },
        &job);
}
