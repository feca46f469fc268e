// The threads of one call: started for a kernel and joined before it returns, so no thread
// outlives the call (nothing is left to stop when the module is cleared), and no thread but
// the caller's ever touches the host.
#include "simd.h"

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// OMP_NUM_THREADS when it holds a positive count, otherwise the machine's cores.
int threadLimit()
{
    if (const char* v = std::getenv("OMP_NUM_THREADS")) {
        char* end = nullptr;
        const long t = std::strtol(v, &end, 10);
        if (end != v && t >= 1) return t < SIMD_MAXTHREADS ? static_cast<int>(t) : SIMD_MAXTHREADS;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores < 1 ? 1 : cores < SIMD_MAXTHREADS ? static_cast<int>(cores) : SIMD_MAXTHREADS;
}

// One turn of a spin loop: the processor's pause hint where there is one.
inline void spinPause()
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) && defined(__GNUC__)
    __asm__ __volatile__("yield");
#endif
}

// Turns of the spin before a waiting member sleeps (some 35 ns each on the machines measured,
// so about 70 us): enough for the short phases between two barriers, short enough that
// members spinning for one that the system has descheduled (more threads than free cores)
// soon make way.  Every SPIN_YIELD turns a spinning member also offers its core.
constexpr int SPIN_TURNS = 1 << 11, SPIN_YIELD = 1 << 8;

constexpr uint64_t ONE_MEMBER = uint64_t(1) << 32;
inline uint32_t members(uint64_t state) { return static_cast<uint32_t>(state >> 32); }
inline uint32_t arrived(uint64_t state) { return static_cast<uint32_t>(state); }

}  // namespace

int simdThreads(int64_t units)
{
    if (units < 2) return 1;
    const int limit = threadLimit();
    return units < limit ? static_cast<int>(units) : limit;
}

void simdRunThreads(int count, void (*work)(void*, int), void* arg)
{
    std::vector<std::thread> started;
    for (int id = 1; id < count; ++id) {
        try {
            started.emplace_back(work, arg, id);
        } catch (const std::system_error&) {
            break;  // the system has no more threads to give: the running ones share the work
        }
    }
    work(arg, 0);
    for (std::thread& t : started) t.join();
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

int simdMemoryThreads(int64_t bytes) { return simdThreads(bytes / SIMD_MEMORY_THREAD_BYTES); }

void simdCopy(double* dst, const double* src, int64_t count)
{
    struct Copy {
        double* dst;
        const double* src;
    } c{dst, src};
    // Pieces of 1 MiB: large enough that handing them out costs nothing, small enough to
    // balance threads that the system runs unevenly.
    simdShareUnits(count, int64_t(1) << 17, simdMemoryThreads(8 * count),
                   [](void* a, int64_t u0, int64_t u1) {
                       const Copy& c = *static_cast<Copy*>(a);
                       std::memcpy(c.dst + u0, c.src + u0, sizeof(double) * static_cast<size_t>(u1 - u0));
                   },
                   &c);
}

void simdClear(double* dst, int64_t count)
{
    simdShareUnits(count, int64_t(1) << 17, simdMemoryThreads(8 * count),
                   [](void* a, int64_t u0, int64_t u1) {
                       // +0.0 is the double whose bits are all clear.
                       std::memset(static_cast<double*>(a) + u0, 0, sizeof(double) * static_cast<size_t>(u1 - u0));
                   },
                   dst);
}

// The last member to arrive (or a member leaving while all the others wait) opens the
// barrier: no member can touch the state until then, so the count is reset before the
// generation moves on.
void SimdTeam::release(uint64_t state)
{
    state_.store(static_cast<uint64_t>(members(state)) * ONE_MEMBER, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0) {
        std::lock_guard<std::mutex> hold(lock_);
        wake_.notify_all();
    }
}

void SimdTeam::sync()
{
    const unsigned gen = generation_.load(std::memory_order_acquire);
    const uint64_t s = state_.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (arrived(s) == members(s)) {
        release(s);
        return;
    }
    for (int turn = 1; turn <= SPIN_TURNS; ++turn) {
        if (generation_.load(std::memory_order_acquire) != gen) return;
        spinPause();
        if (turn % SPIN_YIELD == 0) std::this_thread::yield();
    }
    // The sleeper count is raised before the last look at the generation, and the releaser
    // moves the generation before it looks at the count: one of the two sees the other.
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [&] { return generation_.load(std::memory_order_seq_cst) != gen; });
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

void SimdTeam::leave()
{
    const uint64_t s = state_.fetch_sub(ONE_MEMBER, std::memory_order_acq_rel) - ONE_MEMBER;
    if (arrived(s) > 0 && arrived(s) == members(s)) release(s);
}

void simdRunTeam(int count, void (*work)(void*, int, SimdTeam&), void* arg)
{
    SimdTeam team;
    // The members wait for the gate until the team's size is known.
    struct Gate {
        std::mutex lock;
        std::condition_variable open;
        bool opened = false;
    } gate;
    auto member = [&](int id) {
        {
            std::unique_lock<std::mutex> hold(gate.lock);
            gate.open.wait(hold, [&] { return gate.opened; });
        }
        work(arg, id, team);
    };
    std::vector<std::thread> started;
    for (int id = 1; id < count; ++id) {
        try {
            started.emplace_back(member, id);
        } catch (const std::system_error&) {
            break;  // the system has no more threads to give: a smaller team
        }
    }
    team.size_ = static_cast<int>(started.size()) + 1;
    team.state_.store(static_cast<uint64_t>(team.size_) * ONE_MEMBER, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> hold(gate.lock);
        gate.opened = true;
    }
    gate.open.notify_all();
    work(arg, 0, team);
    for (std::thread& t : started) t.join();
}
