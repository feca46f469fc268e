// The context of a call (zelaux.h): the table of the instruction set chosen once from the CPU,
// and the threads that the work of the kernels without a rule of their own can use.
#include "simd/simd.h"
#include "simd/threads.h"
#include "zelaux.h"

#include <atomic>

callContext chosenContext(int threads) { return callContext{&simdChosen(), threads < 1 ? 1 : threads}; }

int lorentzThreads(int n) { return lorentzBlockThreads(n, SIMD_MAXTHREADS); }

int memoryThreads(int64_t bytes) { return simdMemoryThreads(bytes, SIMD_MAXTHREADS); }

void runBeside(void (*beside)(void*), void* bArg, void (*work)(void*), void* wArg)
{
    struct Job {
        void (*beside)(void*);
        void* bArg;
        void (*work)(void*);
        void* wArg;
        std::atomic<bool> taken{false};
    } job{beside, bArg, work, wArg};
    simdRunThreads(
        2,
        [](void* p, int id) {
            Job& j = *static_cast<Job*>(p);
            if (id == 0) j.beside(j.bArg);
            if (!j.taken.exchange(true, std::memory_order_acq_rel)) j.work(j.wArg);
        },
        &job);
}
