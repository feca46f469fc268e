// The AVX-512 table: every body with the AVX-512F vocabulary, 8 lanes, compiled in an
// AVX-512F target region, and blocks of order up to 8 factored in registers (cholSmall.inc);
// simdKernelsOf gives it only where the CPU runs AVX-512F.  Contraction stays off
// (nocontract.h), though the set has fused multiply-add instructions.
#include "nocontract.h"

#include "isa.h"

#if SIMD_X86
#include <immintrin.h>

// GCC's own AVX-512 intrinsics start some results from an undefined vector, which its
// uninitialized-value warnings take for a fault once inlined.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

SIMD_TARGET_PUSH("avx512f")
namespace avx512 {
#define SIMD_ISA_AVX512 1
#include "vecAvx512.inc"
#include "cholBodies.inc"
#include "laneBodies.inc"

const simdKernels kernels = {
    "avx512", V::W,
    cholnopiv, prpicholnopiv, cholnopivInto, prpicholnopivInto, cholpivot, prpicholpivot, cholnopivLanes,
    powminhalfBlocks, qlmulBlocks, lordirvBlocks, ddsumArray,
};
}  // namespace avx512
SIMD_TARGET_POP
#endif
