// The choice among the instruction-set variants of the fast paths, made once per process from
// the CPU's features.
#include "fastpaths.h"

bool fastPathAvailable(int path)
{
    switch (path) {
    case FAST_PATH_PLAIN: return true;
#if FAST_X86
    case FAST_PATH_AVX2: __builtin_cpu_init(); return __builtin_cpu_supports("avx2");
    case FAST_PATH_AVX512: __builtin_cpu_init(); return __builtin_cpu_supports("avx512f");
#endif
    default: return false;
    }
}

int fastPathChosen()
{
    static const int path = fastPathAvailable(FAST_PATH_AVX512) ? FAST_PATH_AVX512
                            : fastPathAvailable(FAST_PATH_AVX2) ? FAST_PATH_AVX2
                                                                : FAST_PATH_PLAIN;
    return path;
}
