// cholpaths.h: the instruction-set variants behind the dense Cholesky kernels, exposed so the
// tests can run each one directly.  Every variant gives the literal loops' results bit for
// bit: the blocking only runs independent sums side by side, each sum still formed term by
// term in increasing index order from +0.0, every product rounded before it is added.
#ifndef CHOLPATHS_H
#define CHOLPATHS_H

#include <cstddef>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define CHOL_X86 1
#else
#define CHOL_X86 0
#endif

// The widest panel any variant uses; the scratch of cholnopivw is n * CHOL_MAXPANEL doubles.
constexpr int CHOL_MAXPANEL = 24;
// The widest complex panel; the scratch of prpicholnopivw is 2 * n * CHOL_MAXCPANEL doubles.
constexpr int CHOL_MAXCPANEL = 16;

// The literal column-by-column loops, one realdot per entry.
int cholnopivLiteral(double* a, int n);

// Blocked in-place factor of the upper triangle of a, scratch w of n * CHOL_MAXPANEL doubles.
int cholnopivPortable(double* a, int n, double* w);
#if CHOL_X86
int cholnopivAvx2(double* a, int n, double* w);
int cholnopivAvx512(double* a, int n, double* w);
#endif

// The literal loops of the Hermitian factor, and its blocked variants with scratch w of
// 2 * n * CHOL_MAXCPANEL doubles.
int prpicholnopivLiteral(double* re, double* im, int n);
int prpicholnopivPortable(double* re, double* im, int n, double* w);
#if CHOL_X86
int prpicholnopivAvx2(double* re, double* im, int n, double* w);
int prpicholnopivAvx512(double* re, double* im, int n, double* w);
#endif

// Steps per block of the pivoted factors: the sums over earlier blocks are carried forward
// once per block.
constexpr int CHOL_PIVBLOCK = 32;

// The literal loops of the pivoted factors, and their blocked variants with scratch w of
// (n + CHOL_PIVBLOCK + 1) (n + CHOL_MAXPANEL) doubles (real) or
// (3 n + 2 CHOL_PIVBLOCK + 3) (n + CHOL_MAXPANEL) doubles (Hermitian).
int cholpivotLiteral(double* u, int* perm, const double* a, int n, double* d);
int prpicholpivotLiteral(double* ure, double* uim, int* perm, const double* are,
                         const double* aim, int n, double* d);
int cholpivotPortable(double* u, int* perm, const double* a, int n, double* d, double* w);
int prpicholpivotPortable(double* ure, double* uim, int* perm, const double* are,
                          const double* aim, int n, double* d, double* w);
#if CHOL_X86
int cholpivotAvx2(double* u, int* perm, const double* a, int n, double* d, double* w);
int prpicholpivotAvx2(double* ure, double* uim, int* perm, const double* are,
                      const double* aim, int n, double* d, double* w);
int cholpivotAvx512(double* u, int* perm, const double* a, int n, double* d, double* w);
int prpicholpivotAvx512(double* ure, double* uim, int* perm, const double* are,
                        const double* aim, int n, double* d, double* w);
#endif

// Runs of blocks of the same order up to this one are factored several at a time, one block per
// vector lane.
constexpr int CHOL_BATCHMAXN = 16;

// Factors the m blocks of order 1 <= n <= CHOL_BATCHMAXN at a (block b at a + b n^2), m at most
// cholnopivLanes(path): 0 with every factor written back, 1 with a untouched when some
// block has a pivot that is not positive.
int cholnopivLanesPortable(double* a, int n, int m);
#if CHOL_X86
int cholnopivLanesAvx2(double* a, int n, int m);
int cholnopivLanesAvx512(double* a, int n, int m);
#endif
// Blocks per call of a path's cholnopivLanes variant: its vector lanes.
int cholnopivLanes(int path);

// The variants this CPU can run, as chosen once at the first call.
enum CholPath { CHOL_PATH_PORTABLE = 0, CHOL_PATH_AVX2 = 1, CHOL_PATH_AVX512 = 2 };
bool cholPathAvailable(int path);
// The variant the public kernels run.
int cholPathChosen();

// The lane layout of the batched kernel, for instruction sets without a faster transpose:
// entry e of block b of the m blocks of nn entries at a (blocks from m on repeat block 0) goes
// to buf[e * L + b], and back from there for the blocks below m.
template <int nn, int L>
inline void laneGather(double* buf, const double* a, int m)
{
    for (int b = 0; b < L; ++b) {
        const double* src = a + static_cast<std::ptrdiff_t>(b < m ? b : 0) * nn;
        for (int e = 0; e < nn; ++e) buf[e * L + b] = src[e];
    }
}
template <int nn, int L>
inline void laneScatter(double* a, const double* buf, int m)
{
    for (int b = 0; b < m; ++b) {
        double* dst = a + static_cast<std::ptrdiff_t>(b) * nn;
        for (int e = 0; e < nn; ++e) dst[e] = buf[e * L + b];
    }
}

#endif
