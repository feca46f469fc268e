// The context of a call (zelaux.h): the table of the instruction set chosen once from the CPU,
// and the threads that the work of the kernels without a rule of their own can use.
#include "simd/simd.h"
#include "simd/threads.h"
#include "zelaux.h"

callContext chosenContext(int threads) { return callContext{&simdChosen(), threads < 1 ? 1 : threads}; }

int lorentzThreads(int n) { return lorentzBlockThreads(n, SIMD_MAXTHREADS); }

int memoryThreads(int64_t bytes) { return simdMemoryThreads(bytes, SIMD_MAXTHREADS); }
