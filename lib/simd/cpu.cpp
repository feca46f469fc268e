// The CPU check behind every fast path, made once per process.
#include "simd.h"

bool simdAvailable(int path)
{
    switch (path) {
    case SIMD_PORTABLE: return true;
#if SIMD_X86
    // The builtins also ask the operating system whether it saves the wider registers.
    case SIMD_AVX2: __builtin_cpu_init(); return __builtin_cpu_supports("avx2");
    case SIMD_AVX512: __builtin_cpu_init(); return __builtin_cpu_supports("avx512f");
#endif
    default: return false;
    }
}

int simdChosen()
{
    static const int path = simdAvailable(SIMD_AVX512) ? SIMD_AVX512
                            : simdAvailable(SIMD_AVX2) ? SIMD_AVX2
                                                       : SIMD_PORTABLE;
    return path;
}

const char* simdName(int path)
{
    switch (path) {
    case SIMD_AVX2: return "avx2";
    case SIMD_AVX512: return "avx512";
    default: return "portable";
    }
}
