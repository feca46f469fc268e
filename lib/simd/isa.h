// isa.h: what each instruction set's source (portable.cpp, avx2.cpp, avx512.cpp, neon.cpp)
// includes before it compiles the bodies: every header the bodies use, the lane helpers that
// do not depend on the set, and the target region that a set beyond the build's own flags is
// compiled in.
//
// The vocabulary, which each set's vec*.inc gives as struct V: V::W lanes of type V::T;
// zero(), set1(x), load(p), store(p, x) (unaligned), add, sub, mul, div, sqrt (each one IEEE
// operation per lane), mulBroadcast(p, x) (x times *p in every lane), anyNotPositive(x) (some
// lane <= 0; NaN counts as positive), and gatherLanes<nn>(buf, a, m) / scatterLanes<nn>(a,
// buf, m), which put entry e of block b of the m blocks of nn entries at a (blocks from m on
// repeat block 0) at buf[e * W + b], and write the blocks below m back from there.  The sets
// with the Lorentz and double-double bodies also give gather(p, stride), abs, the ordered
// comparisons gt and ge returning a mask V::M, select(mask, a, b), maskFromBits, index/permute
// (lane i of the result is lane idx[i] of x), compressStore, and streamStore and streamFence
// (stores that need not pass through the caches, and the fence that makes them visible to the
// thread that joins this one).  struct Tile holds the register tile sizes of the Cholesky
// bodies: PV vectors per panel row, MR rows per tile, and CPV, CMR for the complex panel; and
// the orders of the tiles that the factors without pivoting share among threads
// (cholTiles.inc): TB (real) and CTB (Hermitian), from order WIDE_FROM on WTB and WCTB, never
// below simd.h's CHOL_TILE and CHOL_CTILE, whose tile counts size the scratch.
//
// The headers come first, outside any target region, so that their inline functions are
// compiled for the build's own CPU: an inline function compiled in two regions would be one
// function to the linker, which may keep the wider copy for every caller.
#ifndef SIMD_ISA_H
#define SIMD_ISA_H

#include "cholpivot.h"
#include "simd.h"
#include "sqrt2.h"
#include "threads.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

// A body's helper that must melt into its caller's loop.
#define SIMD_INLINE inline __attribute__((always_inline))

// The bodies from here to SIMD_TARGET_POP compiled for the instruction set `isa` ("avx2",
// "avx512f"), whatever the build's flags: a target region that GCC and Clang both honour.
// Such code runs only where simdKernelsOf gives its table.
#define SIMD_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define SIMD_TARGET_PUSH(isa) SIMD_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define SIMD_TARGET_POP SIMD_PRAGMA(clang attribute pop)
#else
#define SIMD_TARGET_PUSH(isa) SIMD_PRAGMA(GCC push_options) SIMD_PRAGMA(GCC target(isa))
#define SIMD_TARGET_POP SIMD_PRAGMA(GCC pop_options)
#endif

// The lane layout of the vocabulary's gatherLanes and scatterLanes, entry by entry, for the sets without a faster transpose: entry e of block b of the m blocks of nn
// entries at a (blocks from m on repeat block 0) at buf[e * W + b], and back.
template <int nn, int W>
inline void laneGatherScalar(double* buf, const double* a, int m)
{
    for (int b = 0; b < W; ++b) {
        const double* src = a + static_cast<std::ptrdiff_t>(b < m ? b : 0) * nn;
        for (int e = 0; e < nn; ++e) buf[e * W + b] = src[e];
    }
}
template <int nn, int W>
inline void laneScatterScalar(double* a, const double* buf, int m)
{
    for (int b = 0; b < m; ++b) {
        double* dst = a + static_cast<std::ptrdiff_t>(b) * nn;
        for (int e = 0; e < nn; ++e) dst[e] = buf[e * W + b];
    }
}

#endif
