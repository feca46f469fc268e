// The CPU check behind every fast path, made once per process, and the tables of this build.
#include "simd.h"

namespace {

// Whether this CPU and its operating system run the path (held by this build).
bool runs(int path)
{
    switch (path) {
    case SIMD_PORTABLE: return true;
#if SIMD_X86
    // The builtins also ask the operating system whether it saves the wider registers.
    case SIMD_AVX2: __builtin_cpu_init(); return __builtin_cpu_supports("avx2");
    case SIMD_AVX512: __builtin_cpu_init(); return __builtin_cpu_supports("avx512f");
#endif
#if SIMD_AARCH64
    case SIMD_NEON: return true;
#endif
    default: return false;
    }
}

const simdKernels* held(int path)
{
    switch (path) {
    case SIMD_PORTABLE: return &portable::kernels;
#if SIMD_X86
    case SIMD_AVX2: return &avx2::kernels;
    case SIMD_AVX512: return &avx512::kernels;
#endif
#if SIMD_AARCH64
    case SIMD_NEON: return &neon::kernels;
#endif
    default: return nullptr;
    }
}

}  // namespace

const simdKernels* simdKernelsOf(int path) { return runs(path) ? held(path) : nullptr; }

const simdKernels& simdChosen()
{
    static const simdKernels& chosen = *(simdKernelsOf(SIMD_AVX512)   ? simdKernelsOf(SIMD_AVX512)
                                         : simdKernelsOf(SIMD_AVX2)   ? simdKernelsOf(SIMD_AVX2)
                                         : simdKernelsOf(SIMD_NEON)   ? simdKernelsOf(SIMD_NEON)
                                                                      : simdKernelsOf(SIMD_PORTABLE));
    return chosen;
}

const char* simdName(int path)
{
    switch (path) {
    case SIMD_AVX2: return "avx2";
    case SIMD_AVX512: return "avx512";
    case SIMD_NEON: return "neon";
    default: return "portable";
    }
}
