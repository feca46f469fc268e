// The AVX2 table: every body with the AVX2 vocabulary, 4 lanes, compiled in an AVX2 target
// region; simdKernelsOf gives it only where the CPU runs AVX2.  Contraction stays off
// (nocontract.h), though the set has fused multiply-add instructions.
#include "nocontract.h"

#include "isa.h"

#if SIMD_X86
#include <immintrin.h>

SIMD_TARGET_PUSH("avx2")
namespace avx2 {
#include "vecAvx2.inc"
#include "cholBodies.inc"
#include "laneBodies.inc"

const simdKernels kernels = {
    "avx2", V::W,
    cholnopiv, prpicholnopiv, cholnopivInto, prpicholnopivInto, cholpivot, prpicholpivot, cholnopivLanes,
    powminhalfBlocks, qlmulBlocks, lordirvBlocks, ddsumArray,
};
}  // namespace avx2
SIMD_TARGET_POP
#endif
