// The Advanced SIMD table of AArch64: every body with the NEON vocabulary, 2 lanes.  Advanced
// SIMD is part of the base architecture, so the build's own flags compile it, with no target
// region, and simdKernelsOf gives it on every AArch64 CPU.  Contraction stays off
// (nocontract.h), though the set has fused multiply-add instructions and GCC fuses by
// default there.  Elsewhere an empty unit.
#include "nocontract.h"

#include "isa.h"

#if SIMD_AARCH64
#include <arm_neon.h>

namespace neon {
#include "vecNeon.inc"
#include "cholBodies.inc"
#include "laneBodies.inc"

const simdKernels kernels = {
    "neon", V::W,
    cholnopiv, prpicholnopiv, cholnopivInto, prpicholnopivInto, cholpivot, prpicholpivot, cholnopivLanes,
    powminhalfBlocks, qlmulBlocks, lordirvBlocks, ddsumArray,
};
}  // namespace neon
#endif
