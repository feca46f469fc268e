// What the machine can do, for the table's last column: a STREAM-style triad
// a = b + s*c over arrays far larger than the caches (24 bytes per element, the write
// allocation not counted), and the peak of separate multiply and add instructions: twelve
// independent chains of acc = acc + x*y, kept in registers.
#include "bench.h"

#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#pragma GCC optimize("fp-contract=off")

namespace {

constexpr long TRIAD_N = 1L << 23;  // 8 Mi doubles, 64 MiB per array
constexpr long PEAK_STEPS = 1L << 16;
// Read at run time, so that the compiler cannot evaluate the peak loops ahead.
volatile double peakFactor = 0.999999;
volatile long peakSteps = PEAK_STEPS;

void triad(benchmark::State& st)
{
    std::vector<double> a(TRIAD_N), b(TRIAD_N, 1.0), c(TRIAD_N, 2.0);
    const double s = 3.0;
    for (auto _ : st) {
        double* ap = a.data();
        const double *bp = b.data(), *cp = c.data();
        for (long i = 0; i < TRIAD_N; ++i) ap[i] = bp[i] + s * cp[i];
        benchmark::DoNotOptimize(ap);
        benchmark::ClobberMemory();
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Twelve named accumulators (an array would live in memory), each acc = acc + x*y.
#define PEAK_BODY(T, MUL, ADD, SET1)                                                      \
    const T y = SET1(peakFactor);                                                         \
    T x0 = SET1(1e-9), x1 = SET1(2e-9), x2 = SET1(3e-9), x3 = SET1(4e-9), x4 = SET1(5e-9), \
      x5 = SET1(6e-9), x6 = SET1(7e-9), x7 = SET1(8e-9), x8 = SET1(9e-9), x9 = SET1(1e-8), \
      x10 = SET1(1.1e-8), x11 = SET1(1.2e-8);                                             \
    T c0 = SET1(0), c1 = c0, c2 = c0, c3 = c0, c4 = c0, c5 = c0, c6 = c0, c7 = c0,        \
      c8 = c0, c9 = c0, c10 = c0, c11 = c0;                                               \
    for (long s = 0; s < steps; ++s) {                                                    \
        c0 = ADD(c0, MUL(x0, y)); c1 = ADD(c1, MUL(x1, y)); c2 = ADD(c2, MUL(x2, y));     \
        c3 = ADD(c3, MUL(x3, y)); c4 = ADD(c4, MUL(x4, y)); c5 = ADD(c5, MUL(x5, y));     \
        c6 = ADD(c6, MUL(x6, y)); c7 = ADD(c7, MUL(x7, y)); c8 = ADD(c8, MUL(x8, y));     \
        c9 = ADD(c9, MUL(x9, y)); c10 = ADD(c10, MUL(x10, y)); c11 = ADD(c11, MUL(x11, y)); \
    }                                                                                     \
    c0 = ADD(ADD(ADD(c0, c1), ADD(c2, c3)), ADD(ADD(c4, c5), ADD(c6, c7)));               \
    c0 = ADD(c0, ADD(ADD(c8, c9), ADD(c10, c11)));                                        \
    double o[8];                                                                          \
    std::memcpy(o, &c0, sizeof(double));                                                  \
    return o[0];

__attribute__((target("avx512f"))) double peak512(long steps)
{
    PEAK_BODY(__m512d, _mm512_mul_pd, _mm512_add_pd, _mm512_set1_pd)
}

__attribute__((target("avx2"))) double peak256(long steps)
{
    PEAK_BODY(__m256d, _mm256_mul_pd, _mm256_add_pd, _mm256_set1_pd)
}
#endif

const bool registered = [] {
    addBench("machine", "triad bandwidth", 24.0 * TRIAD_N, "GB/s", triad);
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        addBench("machine", "peak mul+add avx512", 12.0 * 8 * 2 * PEAK_STEPS, "GF/s",
                 [](benchmark::State& st) {
                     for (auto _ : st) benchmark::DoNotOptimize(peak512(peakSteps));
                 });
    if (__builtin_cpu_supports("avx2"))
        addBench("machine", "peak mul+add avx2", 12.0 * 4 * 2 * PEAK_STEPS, "GF/s",
                 [](benchmark::State& st) {
                     for (auto _ : st) benchmark::DoNotOptimize(peak256(peakSteps));
                 });
#endif
    return true;
}();

}  // namespace
