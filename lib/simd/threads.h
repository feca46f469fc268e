// threads.h: the threads of one call, and every way they wait for one another.
//
// A kernel may share out which entries or blocks each thread computes, never the order of a
// sum: its results are the same bits for every thread count.  The threads are started for one
// kernel and joined before it returns, so none outlives the call (nothing is left to stop when
// the module is cleared), and they run only kernels: no thread but the caller's touches the
// host.  How many threads a call may run is decided once, by its gateway (the budget in
// callContext); nothing here reads the environment.
//
// A thread that the system refuses to start (any failure: no thread left, no memory) is not an
// error: the threads already started finish, and the work they share out dynamically is done
// by fewer, with the same results.
#ifndef SIMD_THREADS_H
#define SIMD_THREADS_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Never more threads than this for one kernel.
constexpr int SIMD_MAXTHREADS = 64;

/* ---- Starting and joining -------------------------------------------------------------------- */

// Starts a thread that runs body(arg, id) into *slot; throws whatever std::thread throws when
// the system refuses one.
using SimdStart = void (*)(std::thread* slot, void (*body)(void*, int), void* arg, int id);
void simdStartThread(std::thread* slot, void (*body)(void*, int), void* arg, int id);
// For the tests only: the starter that every start uses from now on (null: simdStartThread),
// so that a test can make a chosen start fail in a chosen way under any kernel.
void simdTestStarter(SimdStart start);
// For the tests only: from now on every team is short of CPUs (SimdTeam::shortOfCpus) once it
// has passed `barriers` barriers, as if another thread had taken a member's CPU then; -1 for
// none but the real ones.
void simdTestShortOfCpus(int barriers);

// Runs work(arg, id) for id = 0..count-1, id 0 on the calling thread and each other one on a
// thread of its own, and returns when all have returned.  Fewer run when the system refuses a
// thread, so work must share out its units dynamically.
void simdRunThreads(int count, void (*work)(void*, int), void* arg);

// Runs work(arg, u0, u1) over [0, units) in pieces [u0, u1) of `grain` units, each piece once,
// on up to `threads` threads, each taking the next piece as it finishes one (so pieces of
// unequal cost balance themselves).  For passes whose every unit writes its own entries.
void simdShareUnits(int64_t units, int64_t grain, int threads,
                    void (*work)(void*, int64_t, int64_t), void* arg);

// Threads for a pass that moves `bytes` bytes to fresh memory, within the budget: one per
// SIMD_MEMORY_THREAD_BYTES, from twice that (the first touch of fresh pages and the copy itself
// both scale with threads, up to the memory's bandwidth); 1 below.
constexpr int64_t SIMD_MEMORY_THREAD_BYTES = int64_t(4) << 20;
int simdMemoryThreads(int64_t bytes, int budget);
// dst[i] = src[i] for i = 0..count-1 (the arrays do not overlap), in pieces on
// simdMemoryThreads(8 count, budget) threads.
void simdCopy(double* dst, const double* src, int64_t count, int budget);
// dst[i] = +0.0 for i = 0..count-1, in pieces on simdMemoryThreads(8 count, budget) threads.
void simdClear(double* dst, int64_t count, int budget);

/* ---- Waiting ----------------------------------------------------------------------------------
   Every wait spins a short while, offering its core now and then, and then sleeps until the
   thread that makes its condition true wakes it.  The spin covers the short waits between
   phases of one kernel; the sleep keeps a thread that waits for one the system has
   descheduled (more threads than free cores, another process's threads among them) from
   taking that thread's core. */

class SimdWait {
public:
    // Returns once ready(arg) holds: the microseconds it waited, spin and sleep (0 when ready(arg)
    // held at once).
    // ready reads what the waker wrote before wake().
    int64_t until(bool (*ready)(const void*), const void* arg);
    // The same for a callable ready() (a lambda that captures what it reads).
    template <class Ready>
    int64_t until(const Ready& ready)
    {
        return until([](const void* r) { return (*static_cast<const Ready*>(r))(); }, &ready);
    }
    // Called after making a condition true, so that the threads asleep on it look again.
    void wake();

private:
    std::atomic<int> sleepers_{0};
    std::mutex lock_;
    std::condition_variable woken_;
};

// The threads of one kernel call as a team that meets at barriers: started once for the call
// and joined before it returns, so a kernel with many short phases pays the start of its
// threads once, not once per phase.
class SimdTeam {
public:
    // Members that started (1 to the count asked for); member ids are 0..size()-1.
    int size() const { return size_; }
    // Waits until every member still in the team has arrived here; whatever a member wrote
    // before it arrived is visible to every member after.  Each member brings a say, and
    // learns whether any member said yes (every member the same answer), and how long its own
    // wait took (microseconds, 0 for none).  A brief barrier ends a short phase of even shares
    // (a step), so that a member that comes to it long after the others was kept off its CPU;
    // only those are taken as a sign that another thread holds a member's CPU (after a long
    // phase a member may be late for other reasons, such as the system filling fresh memory).
    struct Passed {
        bool any;
        int64_t waited;
    };
    Passed sync(bool say = false, bool brief = false);
    // Leaves the team for good: later barriers no longer wait for this member, and it must
    // not call sync again.
    void leave();
    // Whether a member held on a CPU of its own had to leave it, another thread keeping it
    // off (threads.cpp): the team has more members than CPUs for the rest of the call.
    bool shortOfCpus() const;

private:
    friend void simdRunTeam(int, void (*)(void*, int, SimdTeam&), void*);
    void release(uint64_t state);
    int size_ = 1;
    // Members still in the team in the high 32 bits, those arrived at the barrier in the low.
    std::atomic<uint64_t> state_{0};
    std::atomic<unsigned> generation_{0};  // passed barriers
    std::atomic<bool> said_[2] = {{false}, {false}};  // the says of even and odd barriers
    // Members held on CPUs of their own (threads.cpp): when the last barrier opened and the
    // CPU of the member that opened it, and the CPU of one that the others waited long for.
    bool held_ = false;
    std::atomic<int64_t> openedAt_{0};
    std::atomic<int> openedOn_{-1}, lateOn_{-1};
    SimdWait wait_;
};

// Runs work(arg, id, team) for id = 0..team.size()-1, id 0 on the calling thread and each
// other one on a thread of its own, and returns when all have returned.  When the system
// refuses a thread, or does not run one soon after its start (no free core), the team is
// smaller than count (team.size() says how large).  Where count is the number of CPUs the
// calling thread may run on, each member is held on a CPU of its own until a barrier shows
// that another thread holds one of them (threads.cpp); the calling thread's CPUs are its own
// again when this returns.
void simdRunTeam(int count, void (*work)(void*, int, SimdTeam&), void* arg);

// The panels of one factor shared among threads, taken in order: a thread takes the next
// panel, waits for the panels before it that its rows read, and publishes it when it is
// written back.  After a failure at panel F no later panel writes anything (each needs panel
// F's columns), so the partial state is the single thread's.
struct SimdPanels {
    std::atomic<int> next{0};            // the next panel (or group of panels) to take
    std::atomic<int> done{0};            // panels 0..done-1 are written back
    std::atomic<int> failed{INT32_MAX};  // the failing panel, when one failed
    SimdWait wait;
};
// Panel J written back (J + 1 done), or failed.
void simdPublishPanel(SimdPanels* q, int J, bool failed);
// Waits until panels 0..need-1 are written back; false when one of them failed.
bool simdAwaitPanels(SimdPanels* q, int need);

// A count of events (work made ready, a failure) that idle threads wait on: a thread reads the
// count, looks for work, and when it finds none waits until the count has moved past what it
// read, so that no event between its look and its wait is missed.
struct SimdEvents {
    std::atomic<unsigned> count{0};
    SimdWait wait;
};
// The count now, read before looking for work.
inline unsigned simdEventsSeen(const SimdEvents* e) { return e->count.load(std::memory_order_acquire); }
// One more event: whatever the caller wrote before is visible to the threads it wakes.
void simdSignal(SimdEvents* e);
// Waits until the count differs from `seen`.
void simdAwaitEvent(SimdEvents* e, unsigned seen);

// One chain, then work shared out that reads what it finished: runs head(arg) once, then
// part(arg, j0, j1) over [from, n) in chunks of `chunk` entries, on `threads` threads (at least
// 2).  The calling thread starts one thread and runs head() at once; that thread starts the
// others, so that the start costs fall while the chain runs, and they wait for head().  The
// caller then takes the last chunk, whose inputs the chain read last and its caches still
// hold, and every thread takes the remaining chunks one by one, so the work is done however
// many threads the system grants.
void simdRunAfterHead(int threads, int from, int n, int chunk, void (*head)(void*),
                      void (*part)(void*, int, int), void* arg);

#endif
