// lorentzThreads.h: one long Lorentz block on several threads.  The block's sums stay one
// chain on one thread, in index order from +0.0; only the tail entries, each computed from
// the finished sums and its own inputs, are shared out, so every thread count gives the same
// bits.  The threads are started while the chain runs and joined before the call returns.
#ifndef LORENTZ_THREADS_H
#define LORENTZ_THREADS_H

#include "simd.h"

#include <atomic>
#include <cstdint>
#include <thread>

// Blocks from this many entries on are shared among threads, one thread per
// LORENTZ_THREAD_ENTRIES entries up to the count the caller allows; below it, one thread
// beats starting more (docs/kernels.md, "Lorentz blocks").
constexpr int LORENTZ_THREADS_FROM = 1 << 19;
constexpr int LORENTZ_THREAD_ENTRIES = 1 << 17;
// The tail is handed out in chunks of this many entries, each to the next free thread.
constexpr int LORENTZ_CHUNK = 1 << 13;
static_assert(LORENTZ_THREADS_FROM / LORENTZ_THREAD_ENTRIES >= 2, "a shared block has two threads");

// The caller's thread count that leaves the choice to simdThreads (OMP_NUM_THREADS or the
// cores), asked only when a block is long enough to share: the public kernels pass it.
constexpr int LORENTZ_ANY_THREADS = 0;

// The threads for a block of n entries when the caller allows `threads` (or
// LORENTZ_ANY_THREADS): 1 below LORENTZ_THREADS_FROM, else one per LORENTZ_THREAD_ENTRIES
// entries up to that.
inline int lorentzBlockThreads(int n, int threads)
{
    if (threads == 1 || n < LORENTZ_THREADS_FROM) return 1;
    const int most = n / LORENTZ_THREAD_ENTRIES;
    if (threads == LORENTZ_ANY_THREADS) return simdThreads(most);
    return threads < most ? threads : most;
}

namespace {

// Runs head() once, then part(j0, j1) over the entries [from, n) in chunks, on `threads`
// threads (at least 2).  head() is the chain and everything the tail needs from it; part
// computes the entries j0 <= j < j1, reading only what head() finished.
//
// The calling thread starts one thread and runs head() at once; that thread starts the
// others, so that the start costs fall while the chain runs.  They wait for head() by
// yielding rather than asleep: waking a sleeping thread cost more, and varied more, than the
// wait itself (docs/kernels.md).  The caller then takes the block's last chunk, whose inputs
// the chain loaded last and its caches still hold, and every thread takes the remaining
// chunks one by one, so the work is done however many threads the system grants.
template <typename Head, typename Part>
void shareLongBlock(int threads, int from, int n, Head& head, Part& part)
{
    struct Job {
        Head* head;
        Part* part;
        int from, split, n, chunks, helpers;
        std::atomic<bool> ready{false};  // head() has finished
        std::atomic<int> next{0};

        void rest()
        {
            for (;;) {
                const int c = next.fetch_add(1, std::memory_order_relaxed);
                if (c >= chunks) return;
                const int j0 = from + c * LORENTZ_CHUNK;
                (*part)(j0, split - j0 < LORENTZ_CHUNK ? split : j0 + LORENTZ_CHUNK);
            }
        }
        void help()
        {
            while (!ready.load(std::memory_order_acquire)) std::this_thread::yield();
            rest();
        }
    };
    Job job;
    job.head = &head;
    job.part = &part;
    job.from = from;
    job.split = n - (n - from < LORENTZ_CHUNK ? n - from : LORENTZ_CHUNK);
    job.n = n;
    job.chunks = static_cast<int>((static_cast<int64_t>(job.split) - from + LORENTZ_CHUNK - 1) /
                                  LORENTZ_CHUNK);
    job.helpers = threads - 1;
    simdRunThreads(
        2,
        [](void* arg, int id) {
            Job& j = *static_cast<Job*>(arg);
            if (id == 0) {
                (*j.head)();
                j.ready.store(true, std::memory_order_release);
                (*j.part)(j.split, j.n);
                j.rest();
            } else {
                simdRunThreads(j.helpers, [](void* a, int) { static_cast<Job*>(a)->help(); }, arg);
            }
        },
        &job);
}

}  // namespace

#endif
