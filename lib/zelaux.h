/* zelaux.h: the kernel library of the cone modules.
 *
 * All counts and indices are 32-bit signed (int).  Floating point is IEEE double, round to
 * nearest, every product rounded before it is added; sums start at +0.0 and run in increasing
 * index order.  No kernel obtains memory, keeps state, prints or reports an error; the
 * gateways in mex/ check the arguments before any kernel runs.  Nothing declared here touches
 * the host: the two routines that do, conepars and the snodepattern walks, are declared in
 * zelauxHost.h.
 *
 * Kernels with faster variants (the Cholesky factors, the Lorentz block loops, the
 * double-double sums, the passes over memory around the factors) take the call's context last:
 * the instruction set's table of fast entry points (simd/simd.h) and the thread budget, both
 * decided once by the gateway.  Every variant gives the results of the plain loops declared
 * here, bit for bit, on every table and every thread count.
 */
#ifndef ZELAUX_H
#define ZELAUX_H

#include "sqrt2.h"

#include <cstdint>

/* ---- The context of one call -------------------------------------------------------------- */

struct simdKernels;

/* What a call decides once, at its gateway, and hands to every kernel it runs: the table of
   fast entry points of the instruction set that runs it, and the most threads that any kernel
   of the call may run (at least 1).  No kernel asks the machine or the environment again. */
struct callContext {
    const simdKernels* isa;
    int threads;
};

/* The context of the widest instruction set this CPU runs (simdChosen, chosen once), with
   `threads` threads. */
callContext chosenContext(int threads);

/* The threads that a kernel's work can use, 1 where one thread is as fast: a kernel runs the
   smaller of this and its context's threads.  The gateways ask the machine for a budget only
   when their call can use more than one. */
int cholnopivThreads(int n);        /* a real factor in place of order n */
int prpicholnopivThreads(int n);    /* a Hermitian factor in place of order n */
int cholpivotThreads(int n);        /* a real pivoted factor of order n */
int prpicholpivotThreads(int n);    /* a Hermitian pivoted factor of order n */
int lorentzThreads(int n);          /* a Lorentz block of n entries (lorwmul, lordirv) */
int memoryThreads(int64_t bytes);   /* a pass that moves `bytes` bytes to fresh memory */

/* ---- Cone description (zelauxCone) ------------------------------------------------------- */

/* Counts, maxima and entry totals derived from a cone structure K. */
struct coneInfo {
    int fN, lN, qN, rN, sN, rsdpN;
    int qMaxn, rMaxn, hMaxn;
    int rLen, hLen;
    int qEntries, rEntries, hEntries;
    const double* qSizes; /* elements of K.q; meaningful while qN > 0 */
    const double* rSizes; /* elements of K.r; meaningful while rN > 0 */
    const double* sSizes; /* elements of K.s; meaningful while sN > 0 */
};

/* Maximum (from 0), sum and sum of squares of the n values x truncated to int (saturating, NaN
   as 0), in wrapping 32-bit integer arithmetic; all 0 for n <= 0. */
void someStats(int* maxn, int* sum, int* ssqr, const double* x, int n);

/* ---- Scaled vector updates (zelauxScalarmul) ----------------------------------------------- */

/* r = alpha*x.  r may equal x. */
void scalarmul(double* r, const double* x, int n, double alpha);
/* r = r + alpha*x, the product rounded first. */
void addscalarmul(double* r, const double* x, int n, double alpha);
/* r = r - alpha*x, the product rounded first. */
void subscalarmul(double* r, const double* x, int n, double alpha);

/* ---- Dot products (zelauxRdot) -------------------------------------------------------------- */

/* sum x[i]*y[i], i = 0..n-1, left to right from +0.0; +0.0 for n <= 0. */
double realdot(const double* x, const double* y, int n);
/* sum x[i]*x[i], i = 0..n-1, left to right from +0.0; +0.0 for n <= 0. */
double realssqr(const double* x, int n);

/* ---- Fills (zelauxFill) ---------------------------------------------------------------------- */

/* x[k] = from + k for k = 0..to-from-1; nothing when to <= from. */
void fromto(int* x, int from, int to);
/* x[i] = +0.0 for i = 0..n-1. */
void fzeros(double* x, int n);

/* ---- Element-wise products (blkaux) ----------------------------------------------------------- */

/* z = x .* y.  z may equal x or y. */
void realHadamard(double* z, const double* x, const double* y, int n);
/* z = x ./ y, no guard against zero divisors.  z may equal x or y. */
void realHadadiv(double* z, const double* x, const double* y, int n);

/* ---- Triangle mirroring and row permutation (zelauxTriu) ------------------------------------- */

/* A(c,j) = A(j,c) for c < j: the strict upper triangle from the strict lower one. */
void tril2sym(double* a, int n);
/* A(j,c) = A(c,j) for c < j: the strict lower triangle from the strict upper one. */
void triu2sym(double* a, int n);
/* tril2sym(re); im(c,c) = +0; im(c,j) = -im(j,c) for c < j. */
void tril2herm(double* re, double* im, int n);
/* triu2sym(re); im(c,c) = +0; im(j,c) = -im(c,j) for c < j. */
void triu2herm(double* re, double* im, int n);
/* Rows 0..k of column k of dst = rows 0..k of column perm[k] of src, k = 0..n-1.  dst and src
   must not overlap; the strict lower triangle of dst is not written. */
void uperm(double* dst, const double* src, const int* perm, int n);
/* The same in place: rows 0..k of column k of u become rows 0..k of column perm[k] of u, for
   a permutation perm of 0..n-1; hold holds n doubles of scratch.  The strict lower triangle of
   u is not written; perm is changed during the call and restored.  Slower than uperm for
   blocks that stay in the cache, faster for large ones, and without a second array. */
void upermInPlace(double* u, int* perm, int n, double* hold);
/* The same, with a large block shared out among the context's threads: columns of the
   completions and of uperm, each entry written once from an entry nobody writes; bands of rows
   of upermInPlace, each band read and written by one thread.  The results do not depend on
   the threads. */
void triu2sym(double* a, int n, const callContext& c);
void triu2herm(double* re, double* im, int n, const callContext& c);
void uperm(double* dst, const double* src, const int* perm, int n, const callContext& c);
void upermInPlace(double* u, int* perm, int n, double* hold, const callContext& c);
/* dst[i] = src[i] for i = 0..count-1 (no overlap): the copy of blocks into a factor output,
   in pieces on the context's threads when it is large. */
void blockcopy(double* dst, const double* src, int64_t count, const callContext& c);

/* ---- Dense Cholesky kernels (zelauxChol) ------------------------------------------------------
   Return 0 when the block was factored, 1 when a pivot v was not positive (v <= 0; a NaN pivot
   passes).  Upper factors: A = U'U, or A = U^H U for a Hermitian pair (re, im). */

/* In place over the upper triangle of a (n*n, column-major); the strict lower triangle is
   neither read nor written. */
int cholnopiv(double* a, int n);
/* Doubles of scratch that cholnopivw needs for a block of order n in the context. */
int64_t cholnopivScratch(int n, const callContext& c);
/* cholnopiv with the caller's scratch w (cholnopivScratch(n, c) doubles): the same results,
   by the context's blocked path at every order, on min(cholnopivThreads(n), c.threads)
   threads. */
int cholnopivw(double* a, int n, double* w, const callContext& c);
/* The block `from` (or a itself when from is null) copied into a, cholnopivw, then, when it
   succeeds, the strict lower triangle completed as triu2sym(a, n, c) completes it: a block
   completed to a full matrix, or after a failure the partial factor over the copy.  Large
   blocks on threads read the input where it is and write the mirror from the factor's tiles,
   saving two passes over the block.  from and a must not overlap. */
int cholnopivFull(double* a, const double* from, int n, double* w, const callContext& c);
/* cholnopivFull of the block `from` into an array that the calling thread makes meanwhile:
   make(arg), called once on the calling thread, returns the n^2 doubles the factor goes to, or
   null (then nothing is written and the result is 2).  Where the block runs on the tiles,
   the other threads factor it while make runs, so that making a large output (in Octave,
   fresh memory of Octave's own) and the factor overlap; elsewhere make runs first. */
int cholnopivFullInto(double* (*make)(void*), void* arg, const double* from, int n, double* w,
                      const callContext& c);
/* Factors count consecutive blocks of order n in place (block b at a + b n^2) with the results
   of cholnopivw on each in turn, scratch w: returns the index of the first block that fails
   (count when none does), which holds its partial factor, the later blocks as they were.  Runs
   of small blocks are factored several at a time, and long runs of them shared out among
   min(cholnopivRunThreads(n, count), c.threads) threads by block; the blocks after a failing
   one that another thread had begun are put back from `from`, the blocks as a held them on
   entry (read only then; it may be null when c.threads is 1). */
int cholnopivRun(double* a, const double* from, int n, int count, double* w, const callContext& c);
/* Threads that cholnopivRun can use for a run of count blocks of order n. */
int cholnopivRunThreads(int n, int count);
/* Hermitian pair in place over the upper triangles; im's diagonal is neither read nor
   written. */
int prpicholnopiv(double* re, double* im, int n);
/* Doubles of scratch that prpicholnopivw needs for a block of order n in the context. */
int64_t prpicholnopivScratch(int n, const callContext& c);
/* prpicholnopiv with the caller's scratch w (prpicholnopivScratch(n, c) doubles), on
   min(prpicholnopivThreads(n), c.threads) threads. */
int prpicholnopivw(double* re, double* im, int n, double* w, const callContext& c);
/* The pair (fromRe, fromIm) (or (re, im) itself when fromRe is null) copied into (re, im),
   prpicholnopivw, then, when it succeeds, the pair completed as triu2herm(re, im, n, c)
   completes it, as cholnopivFull. */
int prpicholnopivFull(double* re, double* im, const double* fromRe, const double* fromIm, int n,
                      double* w, const callContext& c);
/* prpicholnopivFull into the 2 n^2 doubles that make(arg) returns (the real parts, then the
   imaginary ones), as cholnopivFullInto. */
int prpicholnopivFullInto(double* (*make)(void*), void* arg, const double* fromRe,
                          const double* fromIm, int n, double* w, const callContext& c);
/* The literal column-by-column loops, one realdot per entry: the reference under every blocked
   variant (cholnopivw and the others run those, with the same results). */
int cholnopivLiteral(double* a, int n);
int prpicholnopivLiteral(double* re, double* im, int n);
int cholpivotLiteral(double* u, int* perm, const double* a, int n, double* d);
int prpicholpivotLiteral(double* ure, double* uim, int* perm, const double* are,
                         const double* aim, int n, double* d);
/* Symmetric pivoting.  Reads the full input a; writes the factor column of pivot k at column
   perm[k] of u (rows 0..k), the 0-based permutation and the diagonal work d (n). */
int cholpivot(double* u, int* perm, const double* a, int n, double* d);
/* Doubles of scratch that cholpivotw needs for a block of order n, on every thread count. */
int64_t cholpivotScratch(int n);
/* cholpivot with the caller's scratch w (cholpivotScratch(n) doubles), or none (w null, by the
   literal loop): the same results, on min(cholpivotThreads(n), c.threads) threads. */
int cholpivotw(double* u, int* perm, const double* a, int n, double* d, double* w,
               const callContext& c);
/* The Hermitian pivoting kernel; the diagonal goes to ure only. */
int prpicholpivot(double* ure, double* uim, int* perm, const double* are, const double* aim,
                  int n, double* d);
/* Doubles of scratch that prpicholpivotw needs for a block of order n. */
int64_t prpicholpivotScratch(int n);
/* prpicholpivot with the caller's scratch w (prpicholpivotScratch(n) doubles, or null). */
int prpicholpivotw(double* ure, double* uim, int* perm, const double* are, const double* aim,
                   int n, double* d, double* w, const callContext& c);

/* ---- Per-block Lorentz routines ----------------------------------------------------------------- */

/* (qdet) Determinant of the Lorentz block x of n entries: ((r + x0)*(x0 - r))*0.5 with
   r = sqrt(realssqr(x + 1, n - 1)). */
double qdet(const double* x, int n);

/* (powminhalf) Inverse square root of the block x (n >= 1 entries) with determinant root d. */
void powminhalf(double* y, const double* x, int n, double d);

/* (qlmul) The scaling map of the block p (determinant root s) applied to z.  qscale writes the
   first stage and returns the multiple of p that qlmul then adds. */
double qscale(double* y, const double* p, const double* z, int n, double s);
void qlmul(double* y, const double* p, const double* z, int n, double s);

/* (qdirv) The direction module's per-block routines. */
void myqlmul(double* w, const double* r, const double* q, int n, double sigma, double f);
void lordirv(double* v, const double* p, const double* q, const double* r, const double* lambda,
             int n, double b, double c, double e, double f);
void isscalardiv(double* x, int n, double s);

/* The block loops of the Lorentz modules over nblk consecutive blocks, the size of block i
   being sizes[i] truncated to int (each >= 1).  The block data are contiguous, block after
   block; the per-block scalars are indexed by block.  Each runs its context's fast body, or
   the plain per-block routine above block after block where the table has none. */

/* powminhalf on every block: y_i = x_i^(-1/2) with determinant root d[i]. */
void powminhalfBlocks(double* y, const double* x, const double* d, const double* sizes, int nblk,
                      const callContext& c);
/* qlmul on every block: y_i = the scaling map of p_i (root s[i]) applied to z_i; a long block
   on min(lorentzThreads(n), c.threads) threads. */
void qlmulBlocks(double* y, const double* p, const double* z, const double* s,
                 const double* sizes, int nblk, const callContext& c);
/* The direction module's block loop: per block f = (sigma*sqrt2) + r0, myqlmul into w, then
   lordirv into v (n - 1 entries per block) with b[i], c = w_i[0], e[i]; lambda holds the
   pairs, two entries per block.  A long block as in qlmulBlocks. */
void lordirvBlocks(double* v, double* w, const double* p, const double* q, const double* r,
                   const double* lambda, const double* sigma, const double* b, const double* e,
                   const double* sizes, int nblk, const callContext& c);

/* ---- Double-double addition (rquaddadd) ---------------------------------------------------------- */

/* (h + l) + y as a pair: returns the high part, stores the low part in *low.  No final
   renormalisation. */
double rquaddadd(double* low, double h, double l, double y);
/* hi[i] = rquaddadd(&lo[i], h[i], l[i], y[i]) for i = 0..m-1; a long array in pieces on
   min(memoryThreads(40 m), c.threads) threads, each element a sum of its own. */
void ddsumArray(double* hi, double* lo, const double* h, const double* l, const double* y, int m,
                const callContext& c);

/* ---- Supernodal backward pattern (snode) --------------------------------------------------------
   Idx is the host's sparse index type: int32_t or size_t in the embedded host (by its build),
   int64_t in Octave; the supernode arrays are int.  Instantiated for int32_t, int64_t and
   size_t. */

template <typename Idx>
void getSnodeBelow(int* snodeBelow, int* snode, const Idx* Ljc, const Idx* Lir, const int* xsuper,
                   int nsuper);
template <typename Idx>
void bwnzsuper(int* bwnz, char* mark, const Idx* colir, int colnnz, const int* snode,
               const int* xsuper, const int* snodeBelow);
/* The row buffer's capacity before a column with nnz rows already written: cap while
   m + nnz entries fit, cap + m + nnz otherwise, in 64 bits (the walks refuse a capacity past
   2^31 - 1 before the buffer grows). */
int64_t snodeGrownCapacity(int cap, int m, int nnz);
/* Ints of scratch that symbbwmatTree needs for nsuper supernodes. */
int snodeTreeScratch(int nsuper);

#endif
