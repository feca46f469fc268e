// The threads of one call: started for a kernel and joined before it returns, so no thread
// outlives the call (nothing is left to stop when the module is cleared), and no thread but
// the caller's ever touches the host.
#include "simd.h"

#include <cstdlib>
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
