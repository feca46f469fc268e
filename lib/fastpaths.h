// fastpaths.h: the faster variants behind the Lorentz block loops, the double-double sums and
// the backward block pattern, exposed so that tests and benchmarks can run each one directly.
//
// Every variant gives the plain per-block loop's results bit for bit.  The SIMD variants run
// several consecutive blocks (or elements) of equal size side by side, one per lane; each lane
// performs exactly the scalar operations of its block in the written order (IEEE add, sub,
// mul, div and sqrt are exact per lane, no fused multiply-add), and every left-to-right sum is
// still formed term by term from +0.0.  The public entry points choose a variant once, from
// the CPU's features.
#ifndef FASTPATHS_H
#define FASTPATHS_H

#include "zelaux.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define FAST_X86 1
#else
#define FAST_X86 0
#endif

// The instruction sets a variant may use.
enum FastPath { FAST_PATH_PLAIN = 0, FAST_PATH_AVX2 = 1, FAST_PATH_AVX512 = 2 };
// Whether this CPU (and build) can run the variant.
bool fastPathAvailable(int path);
// The widest available variant, chosen at the first call.
int fastPathChosen();

/* ---- Lorentz block loops ---------------------------------------------------------------------
   The block loops of the Lorentz modules over nblk consecutive blocks, the size of block i being
   sizes[i] truncated to int (each >= 1).  The block data are contiguous, block after block; the
   per-block scalars are indexed by block.  path is one of FastPath (an unavailable one runs
   the plain loop). */

// powminhalf on every block: y_i = x_i^(-1/2) with determinant root d[i].
void powminhalfBlocks(double* y, const double* x, const double* d, const double* sizes, int nblk,
                      int path);
// qlmul on every block: y_i = the scaling map of p_i (root s[i]) applied to z_i.
void qlmulBlocks(double* y, const double* p, const double* z, const double* s,
                 const double* sizes, int nblk, int path);
// The direction module's block loop: per block f = (sigma*sqrt2) + r0, myqlmul into w, then
// lordirv into v (n - 1 entries per block) with b[i], c = w_i[0], e[i]; lambda holds the
// pairs, two entries per block.
void lordirvBlocks(double* v, double* w, const double* p, const double* q, const double* r,
                   const double* lambda, const double* sigma, const double* b, const double* e,
                   const double* sizes, int nblk, int path);

/* ---- Double-double sums ------------------------------------------------------------------------ */

// hi[i] = rquaddadd(&lo[i], h[i], l[i], y[i]) for i = 0..m-1.
void ddsumArray(double* hi, double* lo, const double* h, const double* l, const double* y, int m,
                int path);

#endif
