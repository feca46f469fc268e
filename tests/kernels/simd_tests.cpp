// The path choice: the widest path the CPU and the operating system can run, read here from the
// CPU's own feature words (cpuid and xgetbv) rather than from the builtins the library uses.
// The suite runs in the GCC and in the Clang build, so it shows that each compiler's build
// picks AVX-512 (or AVX2) where the machine has it, and Advanced SIMD on every AArch64 CPU.
#include "simd/simd.h"
#include "zelaux.h"

#include <gtest/gtest.h>

#include <cstdio>

#if SIMD_X86
#include <cpuid.h>
#endif

namespace {

int widestPathOfThisMachine()
{
#if SIMD_X86
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return SIMD_PORTABLE;
    const bool osxsave = c & (1u << 27);
    if (!osxsave || !__get_cpuid_count(7, 0, &a, &b, &c, &d)) return SIMD_PORTABLE;
    const bool avx2 = b & (1u << 5), avx512f = b & (1u << 16);
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    const bool ymm = (lo & 0x6) == 0x6, zmm = (lo & 0xe6) == 0xe6;
    if (avx512f && zmm) return SIMD_AVX512;
    if (avx2 && ymm) return SIMD_AVX2;
#elif SIMD_AARCH64
    return SIMD_NEON;
#endif
    return SIMD_PORTABLE;
}

// Whether the machine runs the path, given its widest one.
bool machineRuns(int path, int widest)
{
    if (path == SIMD_PORTABLE) return true;
    if (widest == SIMD_NEON) return path == SIMD_NEON;
    return path != SIMD_NEON && path <= widest;
}

}  // namespace

TEST(SimdChoice, WidestPathTheMachineRuns)
{
    const int want = widestPathOfThisMachine();
    EXPECT_STREQ(simdChosen().name, simdName(want)) << "the machine runs " << simdName(want);
    for (int p = 0; p < SIMD_PATHS; ++p) {
        const simdKernels* k = simdKernelsOf(p);
        EXPECT_EQ(k != nullptr, machineRuns(p, want)) << simdName(p);
        if (k) {
            EXPECT_STREQ(k->name, simdName(p));
        }
    }
    EXPECT_EQ(chosenContext(3).isa, &simdChosen());
#if defined(__clang__)
    std::printf("[ clang build ] chosen path: %s\n", simdChosen().name);
#else
    std::printf("[ gcc build ] chosen path: %s\n", simdChosen().name);
#endif
}

// The lane loops' bound, next to 2^31: a whole vector fits only while w entries remain, and
// the test itself never overflows (j + w would pass INT32_MAX in the last rows).
TEST(SimdChoice, WholeVectorBoundHoldsNearTheTopOfInt)
{
    const int top = 2147483647;
    struct Row {
        int j, n, w;
        bool fits;
    } rows[] = {{0, 0, 8, false},         {0, 8, 8, true},          {1, 8, 8, false},
                {top - 8, top, 8, true},  {top - 7, top, 8, false}, {top - 4, top, 4, true},
                {top, top, 4, false},     {top - 1, top - 1, 2, false}};
    for (const Row& r : rows)
        EXPECT_EQ(wholeVectorFits(r.j, r.n, r.w), r.fits) << r.j << " of " << r.n << ", w = " << r.w;
}
