// simd.h: the speed-only code behind the kernels of zelaux.h, as one table of fast entry points
// per instruction set, and the one check of the CPU that chooses among them.
//
// Every entry gives the plain loop's results bit for bit.  A fast body only runs independent
// operations side by side: each lane of a vector performs exactly the scalar operations of its
// block, entry or sum in the written order (IEEE add, sub, mul, div and sqrt are exact per
// lane, no fused multiply-add), and every sum is still formed term by term in increasing index
// order from +0.0.
//
// The folder:
//   cpu.cpp                     the CPU check, made once, and the tables this build holds
//   threads.h, threads.cpp      the threads of one call and all their waiting
//   portable.cpp, avx2.cpp, avx512.cpp, neon.cpp
//                               one per instruction set: its vocabulary, the bodies compiled
//                               with it, and its table (isa.h opens the compiler's target
//                               region where the set needs one)
//   vecPortable.inc, vecAvx2.inc, vecAvx512.inc, vecNeon.inc
//                               the vector vocabulary of each instruction set (its contract in
//                               isa.h) and its tile sizes
//   cholBodies.inc, laneBodies.inc
//                               the bodies, written once over the vocabulary: the Cholesky
//                               factors (chol*.inc), and the Lorentz block loops and the
//                               double-double sums (*Lanes.inc over lorentzRuns.inc)
// The bodies call nothing in lib/: a table entry left null is an operation the set has no
// fast body for, and lib/ runs its own plain loop instead.
#ifndef SIMD_H
#define SIMD_H

#include <cstdint>

// x86 vector paths need GCC or Clang (target regions, CPU feature builtins).  Every AArch64
// CPU has Advanced SIMD.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define SIMD_X86 1
#else
#define SIMD_X86 0
#endif
#if defined(__aarch64__) && defined(__ARM_NEON)
#define SIMD_AARCH64 1
#else
#define SIMD_AARCH64 0
#endif

// The instruction sets.  SIMD_PORTABLE is plain C++ for every CPU (the blocked Cholesky
// factors over pairs of doubles).  SIMD_AVX512 needs AVX-512F only.
enum SimdPath { SIMD_PORTABLE = 0, SIMD_AVX2 = 1, SIMD_AVX512 = 2, SIMD_NEON = 3 };
constexpr int SIMD_PATHS = 4;

// Whether a whole vector of w lanes fits from index j into n entries (0 <= j <= n): the lane
// loops test n - j >= w, which cannot overflow however close n is to 2^31, as j + w <= n
// would.
constexpr bool wholeVectorFits(int j, int n, int w) { return n - j >= w; }

// Scratch of the blocked Cholesky factors (the sizes are the same on every instruction set,
// so that the gateways size it once):
// the widest real panel of any set; the factor in place takes n * CHOL_MAXPANEL doubles on
// one thread;
constexpr int CHOL_MAXPANEL = 24;
// the widest complex panel; the Hermitian factor in place takes 2 * n * CHOL_MAXCPANEL on one
// thread;
constexpr int CHOL_MAXCPANEL = 16;
// on threads, the factors in place run tiles of at least CHOL_TILE (real) or CHOL_CTILE
// (Hermitian) rows and columns (each instruction set's Tile says how many, from which order;
// multiples of every panel width), with every panel of the factor packed in the
// scratch, its rows above the diagonal: about n^2 / 2 doubles (real) or 4 n^2 / 2 (Hermitian,
// whose open tiles hold four sums an entry, and n more for its pivot sums), bounded by the
// widest panel, and the schedule's state of one int per tile (sized for tiles of these orders,
// the most tiles);
constexpr int CHOL_TILE = 96, CHOL_CTILE = 32;
constexpr int64_t cholPackedFor(int n, int width)
{
    return (static_cast<int64_t>(n) + width) * (static_cast<int64_t>(n) + 2 * width) / 2;
}
constexpr int64_t cholTileStateFor(int n, int tile)
{
    // Ints, in doubles, with room to align the packed panels to a cache line.
    return (static_cast<int64_t>(n / tile + 1) * (n / tile + 4) / 2 + 1) / 2 + 8;
}
// Whether the factors in place of order n on `threads` threads run the tiles: on threads above
// one tile, and on one thread too from CHOL_ALONE_FROM on, where their packed rows, read from
// the caches, beat the one-thread factors' columns of the matrix, read again for every panel;
constexpr int CHOL_ALONE_FROM = 512;
constexpr bool cholTiled(int n, int threads)
{
    return n > CHOL_TILE && (threads > 1 || n >= CHOL_ALONE_FROM);
}
constexpr bool prpicholTiled(int n, int threads) { return cholTiled(n, threads); }
constexpr int64_t cholnopivScratchFor(int n, int threads)
{
    return !cholTiled(n, threads) ? static_cast<int64_t>(n) * CHOL_MAXPANEL
                                  : cholPackedFor(n, CHOL_MAXPANEL) + cholTileStateFor(n, CHOL_TILE);
}
constexpr int64_t prpicholnopivScratchFor(int n, int threads)
{
    return !prpicholTiled(n, threads)
               ? 2 * static_cast<int64_t>(n) * CHOL_MAXCPANEL
               : 4 * cholPackedFor(n, CHOL_MAXCPANEL) + cholTileStateFor(n, CHOL_CTILE) + n +
                     2 * CHOL_MAXCPANEL;
}
// the pivoted factors carry their sums forward once per block of CHOL_PIVBLOCK steps on one
// thread, CHOL_PIVTEAMBLOCK on a team (a pass over the sums then carries twice the steps, which
// took the factor at order 2048 on 8 threads from 16.7 to 15.7 ms; on one thread the longer
// blocks' steps cost what the pass saves, and more below order 512), with
// cholSumTriangle(n) + (2 P + 1) (n + CHOL_MAXPANEL) doubles (real) or
// 2 cholSumTriangle(n) + (n + 4 P + 3) (n + CHOL_MAXPANEL) (Hermitian), P = cholPivSteps(n),
// for every thread count;
// from order CHOL_PIVTEAM_FROM on they may run on a team of threads, whose members hand one
// another CHOL_PIVNOTES doubles more of it at each step (two steps of notes, one for each of up
// to 64 members and one more, 2 CHOL_PIVTEAMBLOCK doubles and a cache line of their own each).
constexpr int CHOL_PIVBLOCK = 32, CHOL_PIVTEAMBLOCK = 64;
// The doubles of a triangle of the pivoted factors' sums at order n, rounded up to a whole
// 64-byte line: its rows from a little before the diagonal (at most 30 columns), of
// n + CHOL_MAXPANEL columns.
constexpr int64_t cholSumTriangle(int n)
{
    const int64_t m = n;
    return (m * (m + CHOL_MAXPANEL) - m * (m - 1) / 2 + 32 * m + 7) / 8 * 8;
}
constexpr int CHOL_PIVTEAM_FROM = 160;
constexpr int64_t CHOL_PIVNOTES = 2 * (64 + 1) * (2 * CHOL_PIVTEAMBLOCK + 8) + 8;
// The order from which a team's blocks are CHOL_PIVTEAMBLOCK steps (below it CHOL_PIVBLOCK, as
// on one thread): the least order the library gives a pivoted team (a complex block's).  Below
// it the larger scratch would serve no call; in Octave it made the call at order 512 twice as
// slow on one thread, its fresh memory then taken from the system at every call.
constexpr int CHOL_PIVTEAMBLOCK_FROM = 768;
// The most steps in a block of the pivoted factors at order n, whatever the threads.
constexpr int cholPivSteps(int n) { return n >= CHOL_PIVTEAMBLOCK_FROM ? CHOL_PIVTEAMBLOCK : CHOL_PIVBLOCK; }
// Runs of real blocks of the same order up to this one are factored one block per lane.
constexpr int CHOL_BATCHMAXN = 16;

// Lorentz blocks from LORENTZ_THREADS_FROM entries on are shared among threads (their tails,
// after the chain of their sums), one thread per LORENTZ_THREAD_ENTRIES entries up to the
// call's budget, handed out in chunks of LORENTZ_CHUNK entries; below it, one thread beats
// starting more.  Such blocks are also too long for the caches, and their tails are written
// with streaming stores on every thread count.
constexpr int LORENTZ_THREADS_FROM = 1 << 19;
constexpr int LORENTZ_THREAD_ENTRIES = 1 << 17;
constexpr int LORENTZ_CHUNK = 1 << 13;
static_assert(LORENTZ_THREADS_FROM / LORENTZ_THREAD_ENTRIES >= 2, "a shared block has two threads");
// The threads for a Lorentz block of n entries within a budget.
constexpr int lorentzBlockThreads(int n, int budget)
{
    return n < LORENTZ_THREADS_FROM ? 1 : n / LORENTZ_THREAD_ENTRIES < budget ? n / LORENTZ_THREAD_ENTRIES : budget;
}

// One instruction set's fast entry points, each named as the kernel of zelaux.h it stands
// behind and taking that kernel's arguments (n >= 1) and then the threads it may run.
struct simdKernels {
    const char* name;  // "portable", "avx2", "avx512", "neon"
    int lanes;         // doubles per vector register

    // The Cholesky factors, with the scratch above.  The factors in place share the tiles
    // of a block among their threads; the pivoted ones carry their sums forward on them.  The
    // same bits for every count.  With `complete`, a factor in place that runs the tiles
    // (cholTiled, prpicholTiled) and succeeds also writes the strict lower triangle as triu2sym (real) or
    // triu2herm (Hermitian, with the imaginary diagonal) complete it; otherwise, and after a
    // pivot that is not positive, those entries are neither read nor written.  With `from`
    // (fromRe, fromIm) not null, the input is that block, apart from a: the results are those
    // of copying it into a first (the tiles read it there instead).
    int (*cholnopiv)(double* a, int n, double* w, int threads, bool complete, const double* from);
    int (*prpicholnopiv)(double* re, double* im, int n, double* w, int threads, bool complete,
                         const double* fromRe, const double* fromIm);
    // The same on the tiles (cholTiled, prpicholTiled), completed, from the block at `from`
    // into an array that does not exist yet: make(arg) makes it on the calling thread while
    // the other threads already work on the tiles, and returns it (a Hermitian pair as one
    // array, the imaginary parts after the real ones), or null: then nothing is written and
    // the result is 2.
    int (*cholnopivInto)(double* (*make)(void*), void* arg, const double* from, int n, double* w,
                         int threads);
    int (*prpicholnopivInto)(double* (*make)(void*), void* arg, const double* fromRe,
                             const double* fromIm, int n, double* w, int threads);
    int (*cholpivot)(double* u, int* perm, const double* a, int n, double* d, double* w,
                     int threads);
    int (*prpicholpivot)(double* ure, double* uim, int* perm, const double* are,
                         const double* aim, int n, double* d, double* w, int threads);
    // Factors the m <= lanes blocks of order 1 <= n <= CHOL_BATCHMAXN at a (block b at
    // a + b n^2): 0 with every factor written back, 1 with a untouched when some block has a
    // pivot that is not positive.
    int (*cholnopivLanes)(double* a, int n, int m);

    // The Lorentz block loops over nblk consecutive blocks, block i of sizes[i] (truncated,
    // >= 1) entries; qlmul's and lordirv's share a long block's tail among their threads.
    void (*powminhalfBlocks)(double* y, const double* x, const double* d, const double* sizes,
                             int nblk);
    void (*qlmulBlocks)(double* y, const double* p, const double* z, const double* s,
                        const double* sizes, int nblk, int threads);
    void (*lordirvBlocks)(double* v, double* w, const double* p, const double* q,
                          const double* r, const double* lambda, const double* sigma,
                          const double* b, const double* e, const double* sizes, int nblk,
                          int threads);

    // The double-double sums of the leading whole vectors of m elements; returns how many
    // elements it summed (a multiple of lanes), the rest being the plain loop's.
    int (*ddsumArray)(double* hi, double* lo, const double* h, const double* l, const double* y,
                      int m);
};

// The table of each instruction set this build holds (the others are not compiled).
namespace portable { extern const simdKernels kernels; }
#if SIMD_X86
namespace avx2 { extern const simdKernels kernels; }
namespace avx512 { extern const simdKernels kernels; }
#endif
#if SIMD_AARCH64
namespace neon { extern const simdKernels kernels; }
#endif

// The table of a path, or null when this build does not hold it or this CPU (with its
// operating system) cannot run it.
const simdKernels* simdKernelsOf(int path);
// The widest path this CPU runs, chosen at the first call.
const simdKernels& simdChosen();
// "portable", "avx2", "avx512" or "neon", whether or not this build holds it.
const char* simdName(int path);

#endif
