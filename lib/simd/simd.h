// simd.h: the instruction-set paths behind the kernels that have fast variants, the one check
// of the CPU that chooses among them, and each variant by an explicit path, for the tests and
// the benchmarks.  The public kernels of zelaux.h run simdChosen(); nothing else asks about the
// CPU.
//
// Every variant gives the plain loop's results bit for bit.  A variant only runs independent
// operations side by side: each lane of a vector performs exactly the scalar operations of its
// block, entry or sum in the written order (IEEE add, sub, mul, div and sqrt are exact per
// lane, no fused multiply-add), and every sum is still formed term by term in increasing index
// order from +0.0.
//
// The speed-only code lives in this folder:
//   cpu.cpp                    the CPU check, made once
//   threads.cpp                the threads of one call (OMP_NUM_THREADS or the cores)
//   lorentzThreads.h           a long Lorentz block's tail shared among them
//   eachIsa.inc                compiles a body once per instruction set, in target regions that
//                              GCC and Clang both honour, with that set's vocabulary
//   vecPortable.inc, vecAvx2.inc, vecAvx512.inc
//                              the vector vocabulary of each instruction set and its tile sizes
//   *.inc                      the bodies, written once over the vocabulary
//   cholSimd.cpp, powminhalfLanes.cpp, qlmulLanes.cpp, lordirvLanes.cpp, ddsumLanes.cpp
//                              one per operation: its bodies compiled per instruction set and
//                              the dispatch by path
#ifndef SIMD_H
#define SIMD_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// x86 vector paths need GCC or Clang (target regions, CPU feature builtins); elsewhere only the
// portable path exists.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define SIMD_X86 1
#else
#define SIMD_X86 0
#endif

// The paths.  SIMD_PORTABLE is plain C++ for every CPU: the blocked Cholesky kernels over
// pairs of doubles, and for the Lorentz loops and the double-double sums the reference loops
// themselves.  SIMD_AVX512 needs AVX-512F only.
enum SimdPath { SIMD_PORTABLE = 0, SIMD_AVX2 = 1, SIMD_AVX512 = 2 };
constexpr int SIMD_PATHS = 3;

// Whether a whole vector of w lanes fits from index j into n entries (0 <= j <= n): the lane
// loops test n - j >= w, which cannot overflow however close n is to 2^31, as j + w <= n
// would.
constexpr bool wholeVectorFits(int j, int n, int w) { return n - j >= w; }

// Whether this CPU and this build can run the path.
bool simdAvailable(int path);
// The widest available path, chosen at the first call.
int simdChosen();
// "portable", "avx2" or "avx512".
const char* simdName(int path);

/* ---- Threads ---------------------------------------------------------------------------------
   A kernel may share out which entries or blocks each thread computes, never the order of a
   sum: its results are the same bits for every thread count. */

// Never more threads than this for one kernel.
constexpr int SIMD_MAXTHREADS = 64;
// Threads for a kernel with the given number of independent units of work worth a thread
// each: at most that many, at most OMP_NUM_THREADS when it is set (a positive count), otherwise
// at most the machine's cores; 1 for fewer than 2 units.
int simdThreads(int64_t units);
// Runs work(arg, id) for id = 0..count-1, id 0 on the calling thread and each other one on a
// thread of its own, and returns when all have returned.  Fewer run when the system refuses a
// thread, so work must share out its units dynamically.
void simdRunThreads(int count, void (*work)(void*, int), void* arg);

// Runs work(arg, u0, u1) over [0, units) in pieces [u0, u1) of `grain` units, each piece once,
// on up to `threads` threads, each taking the next piece as it finishes one (so pieces of
// unequal cost balance themselves).  For passes whose every unit writes its own entries.
void simdShareUnits(int64_t units, int64_t grain, int threads,
                    void (*work)(void*, int64_t, int64_t), void* arg);
// Threads for a pass over memory that moves `bytes` bytes to fresh memory: one per
// SIMD_MEMORY_THREAD_BYTES, from twice that (the first touch of fresh pages and the copy
// itself both scale with threads, up to the memory's bandwidth), within simdThreads' limit.
constexpr int64_t SIMD_MEMORY_THREAD_BYTES = int64_t(4) << 20;
int simdMemoryThreads(int64_t bytes);
// dst[i] = src[i] for i = 0..count-1 (the arrays do not overlap), in pieces on
// simdMemoryThreads(8 count) threads.
void simdCopy(double* dst, const double* src, int64_t count);
// dst[i] = +0.0 for i = 0..count-1, in pieces on simdMemoryThreads(8 count) threads.
void simdClear(double* dst, int64_t count);

// The threads of one kernel call as a team that meets at barriers: started once for the call
// and joined before it returns, so a kernel with many short phases pays the start of its
// threads once, not once per phase.
class SimdTeam {
public:
    // Members that started (1 to the count asked for); member ids are 0..size()-1.
    int size() const { return size_; }
    // Waits until every member still in the team has arrived here; whatever a member wrote
    // before it arrived is visible to every member after.  A short spin first (the phases
    // between barriers are short), then the waiting members sleep.
    void sync();
    // Leaves the team for good: later barriers no longer wait for this member, and it must
    // not call sync again.
    void leave();

private:
    friend void simdRunTeam(int, void (*)(void*, int, SimdTeam&), void*);
    void release(uint64_t state);
    int size_ = 1;
    // Members still in the team in the high 32 bits, those arrived at the barrier in the low.
    std::atomic<uint64_t> state_{0};
    std::atomic<unsigned> generation_{0};  // passed barriers
    std::atomic<int> sleepers_{0};
    std::mutex lock_;
    std::condition_variable wake_;
};

// Runs work(arg, id, team) for id = 0..team.size()-1, id 0 on the calling thread and each
// other one on a thread of its own, and returns when all have returned.  When the system
// refuses a thread, the team is smaller than count (team.size() says how large).
void simdRunTeam(int count, void (*work)(void*, int, SimdTeam&), void* arg);

/* ---- Per-path variants -----------------------------------------------------------------------
   Each takes the path first (one that simdAvailable accepts) and then the arguments of the
   public kernel of zelaux.h it stands behind. */

// Lorentz block loops over nblk consecutive blocks, block i of sizes[i] (truncated, >= 1)
// entries, the block data contiguous and the per-block scalars indexed by block.  On the AVX2
// and AVX-512 paths qlmul and lordirv share a long block's tail among up to `threads` threads
// (0: as many as simdThreads allows; lorentzThreads.h), its sums still one chain on one
// thread: the same bits for every count.
void powminhalfBlocksOn(int path, double* y, const double* x, const double* d,
                        const double* sizes, int nblk);
void qlmulBlocksOn(int path, double* y, const double* p, const double* z, const double* s,
                   const double* sizes, int nblk, int threads = 1);
void lordirvBlocksOn(int path, double* v, double* w, const double* p, const double* q,
                     const double* r, const double* lambda, const double* sigma, const double* b,
                     const double* e, const double* sizes, int nblk, int threads = 1);

// Double-double sums of m elements.
void ddsumArrayOn(int path, double* hi, double* lo, const double* h, const double* l,
                  const double* y, int m);

// The widest panel of any path; cholnopivw's scratch is n * CHOL_MAXPANEL doubles.
constexpr int CHOL_MAXPANEL = 24;
// The widest complex panel; prpicholnopivw's scratch is 2 * n * CHOL_MAXCPANEL doubles.
constexpr int CHOL_MAXCPANEL = 16;
// Steps per block of the pivoted factors: the sums over earlier blocks are carried forward
// once per block.  Scratch: (n + CHOL_PIVBLOCK + 1) (n + CHOL_MAXPANEL) doubles (real),
// (3 n + 2 CHOL_PIVBLOCK + 3) (n + CHOL_MAXPANEL) doubles (Hermitian).
constexpr int CHOL_PIVBLOCK = 32;
// Runs of blocks of the same order up to this one are factored one block per vector lane.
constexpr int CHOL_BATCHMAXN = 16;

// The blocked Cholesky kernels, n >= 1, with the scratch above.  The factors without pivoting
// share the panels of a block among `threads` threads (the same bits for every count), each
// with scratch of its own: threads times the scratch above for the Hermitian factor; the real
// one takes its panels in groups of CHOL_GROUPCOLS columns, n CHOL_GROUPCOLS doubles per
// thread (cholnopivScratchFor).
constexpr int CHOL_GROUPCOLS = 96;
constexpr int64_t cholnopivScratchFor(int n, int threads)
{
    return static_cast<int64_t>(n) * (threads <= 1 ? CHOL_MAXPANEL : CHOL_GROUPCOLS * threads);
}
int cholnopivOn(int path, double* a, int n, double* w, int threads = 1);
int prpicholnopivOn(int path, double* re, double* im, int n, double* w, int threads = 1);
// The pivoted factors carry their sums forward on `threads` threads (rows of the carried
// sums shared out), with the same scratch and the same bits for every count.
int cholpivotOn(int path, double* u, int* perm, const double* a, int n, double* d, double* w,
                int threads = 1);
int prpicholpivotOn(int path, double* ure, double* uim, int* perm, const double* are,
                    const double* aim, int n, double* d, double* w, int threads = 1);
// Factors the m blocks of order 1 <= n <= CHOL_BATCHMAXN at a (block b at a + b n^2), m at
// most cholnopivLanes(path): 0 with every factor written back, 1 with a untouched when some
// block has a pivot that is not positive.
int cholnopivLanesOn(int path, double* a, int n, int m);
// Blocks per call of cholnopivLanesOn: the path's vector lanes.
int cholnopivLanes(int path);

#endif
