// Dense Cholesky factorizations of one real symmetric or complex Hermitian block, without and
// with symmetric diagonal pivoting: the literal loops, where every inner product is one sum
// over two contiguous column prefixes of the upper factor, and the public kernels, which run
// the blocked bodies of their context's table (simd/), with the same bits.  A pivot v fails when
// v <= 0; a NaN pivot passes and its NaN square root spreads into the factor.
#include "nocontract.h"

#include "cholpivot.h"
#include "simd/simd.h"
#include "simd/threads.h"
#include "zelaux.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

inline double* column(double* a, int j, int n) { return a + static_cast<std::ptrdiff_t>(j) * n; }

// dot(u, v; m) term by term from +0.0, as realdot sums it, inline: in the pivoted loops for
// small blocks the call would cost more than the sum.
inline double dotInline(const double* u, const double* v, int m)
{
    double t = 0.0;
    for (int l = 0; l < m; ++l) t = t + u[l] * v[l];
    return t;
}

}  // namespace

// In-place upper factor, column by column: U(i,k) = (A(i,k) - U(:,i)'U(:,k)) / U(i,i).
int cholnopivLiteral(double* a, int n)
{
    for (int k = 0; k < n; ++k) {
        double* ak = column(a, k, n);
        double s = 0.0;
        for (int i = 0; i < k; ++i) {
            const double* ai = column(a, i, n);
            const double t = realdot(ai, ak, i);
            const double u = (ak[i] - t) / ai[i];
            ak[i] = u;
            s = u * u + s;
        }
        const double delta = ak[k] - s;
        if (delta <= 0.0) return 1;
        ak[k] = std::sqrt(delta);
    }
    return 0;
}

namespace {

// The kernels without scratch take the blocked path while its scratch fits this stack buffer
// (32 KiB), and the literal loops above that.
constexpr int STACK_DOUBLES = 4096;
// Below this order the pivoted literal loops beat the blocked path's setup (clearing and
// filling its scratch).
constexpr int PIVOT_LITERAL_BELOW = 32;

// Real blocks from this order on are factored in place by several threads, one more per
// ROWS_PER_THREAD rows, Hermitian ones (four times the work an entry, in smaller tiles) from
// CTHREADS_FROM on, one more per CROWS_PER_THREAD rows, as measured in the call from Octave;
// below these, or with fewer rows per thread, the tiles are too few to keep the threads busy,
// and starting them costs more than they save.
constexpr int THREADS_FROM = 512, ROWS_PER_THREAD = 96;
constexpr int CTHREADS_FROM = 320, CROWS_PER_THREAD = 64;
// The pivoted factors' team: one member per PIVOT_ROWS_PER_MEMBER rows from PIVOT_TEAM_FROM
// on (a Hermitian block, four times the work of a real one, from PIVOT_TEAM_FROM_COMPLEX).
// Its steps meet at two barriers each, so it starts later than the factors in place.
constexpr int PIVOT_TEAM_FROM = 1024, PIVOT_TEAM_FROM_COMPLEX = 768, PIVOT_ROWS_PER_MEMBER = 256;
static_assert(PIVOT_TEAM_FROM >= CHOL_PIVTEAMBLOCK_FROM && PIVOT_TEAM_FROM_COMPLEX >= CHOL_PIVTEAMBLOCK_FROM,
              "every team the library starts takes the team's longer blocks");

inline int atMost(int t, int budget) { return t < budget ? t : budget; }

// The context of a kernel without one: the chosen table, on the calling thread alone.
inline callContext oneThread() { return chosenContext(1); }

}  // namespace

int cholnopivThreads(int n) { return n < THREADS_FROM ? 1 : atMost(n / ROWS_PER_THREAD, SIMD_MAXTHREADS); }

int prpicholnopivThreads(int n)
{
    return n < CTHREADS_FROM ? 1 : atMost(n / CROWS_PER_THREAD, SIMD_MAXTHREADS);
}

int cholpivotThreads(int n)
{
    return n < PIVOT_TEAM_FROM ? 1 : atMost(n / PIVOT_ROWS_PER_MEMBER, SIMD_MAXTHREADS);
}

int prpicholpivotThreads(int n)
{
    return n < PIVOT_TEAM_FROM_COMPLEX ? 1 : atMost(n / PIVOT_ROWS_PER_MEMBER, SIMD_MAXTHREADS);
}

int64_t cholnopivScratch(int n, const callContext& c)
{
    return n > 0 ? cholnopivScratchFor(n, atMost(cholnopivThreads(n), c.threads)) : 0;
}

int cholnopivw(double* a, int n, double* w, const callContext& c)
{
    if (n <= 0) return 0;
    return c.isa->cholnopiv(a, n, w, atMost(cholnopivThreads(n), c.threads), false, nullptr);
}

int cholnopivFull(double* a, const double* from, int n, double* w, const callContext& c)
{
    if (n <= 0) return 0;
    const int threads = atMost(cholnopivThreads(n), c.threads);
    if (cholTiled(n, threads)) return c.isa->cholnopiv(a, n, w, threads, true, from);
    if (from) blockcopy(a, from, static_cast<int64_t>(n) * n, c);
    if (c.isa->cholnopiv(a, n, w, threads, false, nullptr)) return 1;
    triu2sym(a, n, c);
    return 0;
}

int cholnopivFullInto(double* (*make)(void*), void* arg, const double* from, int n, double* w,
                      const callContext& c)
{
    const int threads = atMost(cholnopivThreads(n), c.threads);
    if (n > 0 && cholTiled(n, threads)) return c.isa->cholnopivInto(make, arg, from, n, w, threads);
    double* a = make(arg);
    return a ? cholnopivFull(a, from, n, w, c) : 2;
}

namespace {

// A run of blocks on the calling thread: groups of blocks, one per lane; a group with a
// failing block is redone block by block, which stops at that block with its partial factor.
// A single block left over takes the one-block kernel.
int runOnOneThread(double* a, int n, int count, double* w, const callContext& c)
{
    const std::ptrdiff_t nn = static_cast<std::ptrdiff_t>(n) * n;
    int b = 0;
    if (n >= 1 && n <= CHOL_BATCHMAXN) {
        const int width = c.isa->lanes;
        while (count - b >= 2) {
            const int m = count - b < width ? count - b : width;
            if (c.isa->cholnopivLanes(a + b * nn, n, m) == 0) {
                b += m;
                continue;
            }
            for (const int end = b + m; b < end; ++b)
                if (cholnopivw(a + b * nn, n, w, c)) return b;
        }
    }
    for (; b < count; ++b)
        if (cholnopivw(a + b * nn, n, w, c)) return b;
    return count;
}

// Runs of blocks up to this order are shared out among threads by block, RUN_CHUNK blocks at a
// time, when they hold RUN_ENTRIES_FROM entries or more, with a thread per RUN_WORK_PER_THREAD
// multiply-adds (n^3/6 a block).  Below that the threads cost more than they save: a thread
// that only computes is not moved off a CPU that another thread of the call already runs on
// until the system balances its CPUs, often a millisecond or more after its start, and a run
// of 1000 blocks of order 16 (0.35 ms on one thread) took 0.5-0.7 ms with 3 threads.  The
// runs measured took less on threads than on one from about 2^21 entries on, whatever their
// order (about 2-3 ms on one thread).
constexpr int RUN_THREADS_MAXN = 64, RUN_CHUNK = 32;
constexpr double RUN_WORK_PER_THREAD = 2e5, RUN_ENTRIES_FROM = 1 << 21;

}  // namespace

int cholnopivRunThreads(int n, int count)
{
    if (n < 1 || n > RUN_THREADS_MAXN || double(count) * n * n < RUN_ENTRIES_FROM) return 1;
    const double work = double(count) * n * n * n / 6.0;
    const double byWork = work / RUN_WORK_PER_THREAD, byChunks = double(count) / RUN_CHUNK;
    const double t = byWork < byChunks ? byWork : byChunks;
    return t < 2 ? 1 : t < SIMD_MAXTHREADS ? static_cast<int>(t) : SIMD_MAXTHREADS;
}

int cholnopivRun(double* a, const double* from, int n, int count, double* w, const callContext& c)
{
    const int threads = from ? atMost(cholnopivRunThreads(n, count), c.threads) : 1;
    if (threads <= 1) return runOnOneThread(a, n, count, w, c);
    // Chunks taken in order by the next free thread, each thread with scratch of its own on
    // its stack (the blocks are small).  A thread that meets a failing block stops there, and
    // no chunk after a known failure is begun; the chunks after the first failure that were
    // begun all the same are put back from `from`.
    struct Job {
        double* a;
        const double* from;
        int n, count, chunks;
        callContext one;
        std::atomic<int> next{0}, failed{INT32_MAX};
    } job{a, from, n, count, (count + RUN_CHUNK - 1) / RUN_CHUNK, callContext{c.isa, 1}};
    simdRunThreads(
        threads,
        [](void* arg, int) {
            Job& j = *static_cast<Job*>(arg);
            const std::ptrdiff_t nn = static_cast<std::ptrdiff_t>(j.n) * j.n;
            double w[STACK_DOUBLES];
            for (;;) {
                const int ch = j.next.fetch_add(1, std::memory_order_relaxed);
                const int b0 = ch * RUN_CHUNK;
                if (ch >= j.chunks || b0 > j.failed.load(std::memory_order_relaxed)) return;
                const int m = j.count - b0 < RUN_CHUNK ? j.count - b0 : RUN_CHUNK;
                const int f = runOnOneThread(j.a + b0 * nn, j.n, m, w, j.one);
                if (f < m) {
                    int seen = j.failed.load();
                    while (b0 + f < seen && !j.failed.compare_exchange_weak(seen, b0 + f)) {
                    }
                    return;
                }
            }
        },
        &job);
    const int failed = job.failed.load();
    if (failed == INT32_MAX) return count;
    // Every block after the failing one as it was: the rest of the failing chunk was never
    // touched, the chunks after it may have been.
    const std::ptrdiff_t nn = static_cast<std::ptrdiff_t>(n) * n;
    const int restoreFrom = (failed / RUN_CHUNK + 1) * RUN_CHUNK;
    if (restoreFrom < count)
        simdCopy(a + restoreFrom * nn, from + restoreFrom * nn, (count - restoreFrom) * nn, c.threads);
    return failed;
}

int cholnopiv(double* a, int n)
{
    if (n <= 0) return 0;
    const callContext c = oneThread();
    if (cholnopivScratch(n, c) > STACK_DOUBLES) return cholnopivLiteral(a, n);
    double w[STACK_DOUBLES];
    return cholnopivw(a, n, w, c);
}

int64_t prpicholnopivScratch(int n, const callContext& c)
{
    return n > 0 ? prpicholnopivScratchFor(n, atMost(prpicholnopivThreads(n), c.threads)) : 0;
}

int prpicholnopivw(double* re, double* im, int n, double* w, const callContext& c)
{
    if (n <= 0) return 0;
    return c.isa->prpicholnopiv(re, im, n, w, atMost(prpicholnopivThreads(n), c.threads), false,
                                nullptr, nullptr);
}

int prpicholnopivFull(double* re, double* im, const double* fromRe, const double* fromIm, int n,
                      double* w, const callContext& c)
{
    if (n <= 0) return 0;
    const int threads = atMost(prpicholnopivThreads(n), c.threads);
    if (prpicholTiled(n, threads)) return c.isa->prpicholnopiv(re, im, n, w, threads, true, fromRe, fromIm);
    if (fromRe) {
        blockcopy(re, fromRe, static_cast<int64_t>(n) * n, c);
        blockcopy(im, fromIm, static_cast<int64_t>(n) * n, c);
    }
    if (c.isa->prpicholnopiv(re, im, n, w, threads, false, nullptr, nullptr)) return 1;
    triu2herm(re, im, n, c);
    return 0;
}

int prpicholnopivFullInto(double* (*make)(void*), void* arg, const double* fromRe,
                          const double* fromIm, int n, double* w, const callContext& c)
{
    const int threads = atMost(prpicholnopivThreads(n), c.threads);
    if (n > 0 && prpicholTiled(n, threads))
        return c.isa->prpicholnopivInto(make, arg, fromRe, fromIm, n, w, threads);
    double* p = make(arg);
    return p ? prpicholnopivFull(p, p + static_cast<std::ptrdiff_t>(n) * n, fromRe, fromIm, n, w, c) : 2;
}

int prpicholnopiv(double* re, double* im, int n)
{
    if (n <= 0) return 0;
    const callContext c = oneThread();
    if (prpicholnopivScratch(n, c) > STACK_DOUBLES) return prpicholnopivLiteral(re, im, n);
    double w[STACK_DOUBLES];
    return prpicholnopivw(re, im, n, w, c);
}

int64_t cholpivotScratch(int n)
{
    return n > 0 ? cholSumTriangle(n) + (2 * cholPivSteps(n) + 1) * (static_cast<int64_t>(n) + CHOL_MAXPANEL) +
                       (n >= CHOL_PIVTEAM_FROM ? CHOL_PIVNOTES : 0)
                 : 0;
}

int cholpivotw(double* u, int* perm, const double* a, int n, double* d, double* w,
               const callContext& c)
{
    if (n <= 0) return 0;
    if (!w || n < PIVOT_LITERAL_BELOW) return cholpivotLiteral(u, perm, a, n, d);
    return c.isa->cholpivot(u, perm, a, n, d, w, atMost(cholpivotThreads(n), c.threads));
}

int cholpivot(double* u, int* perm, const double* a, int n, double* d)
{
    if (n <= 0) return 0;
    if (cholpivotScratch(n) > STACK_DOUBLES) return cholpivotLiteral(u, perm, a, n, d);
    double w[STACK_DOUBLES];
    return cholpivotw(u, perm, a, n, d, w, oneThread());
}

int64_t prpicholpivotScratch(int n)
{
    return n > 0 ? 2 * cholSumTriangle(n) + (static_cast<int64_t>(n) + 4 * cholPivSteps(n) + 3) *
                                                    (static_cast<int64_t>(n) + CHOL_MAXPANEL) +
                       (n >= CHOL_PIVTEAM_FROM ? CHOL_PIVNOTES : 0)
                 : 0;
}

int prpicholpivotw(double* ure, double* uim, int* perm, const double* are, const double* aim,
                   int n, double* d, double* w, const callContext& c)
{
    if (n <= 0) return 0;
    if (!w || n < PIVOT_LITERAL_BELOW) return prpicholpivotLiteral(ure, uim, perm, are, aim, n, d);
    return c.isa->prpicholpivot(ure, uim, perm, are, aim, n, d, w,
                                atMost(prpicholpivotThreads(n), c.threads));
}

int prpicholpivot(double* ure, double* uim, int* perm, const double* are, const double* aim,
                  int n, double* d)
{
    if (n <= 0) return 0;
    if (prpicholpivotScratch(n) > STACK_DOUBLES)
        return prpicholpivotLiteral(ure, uim, perm, are, aim, n, d);
    double w[STACK_DOUBLES];
    return prpicholpivotw(ure, uim, perm, are, aim, n, d, w, oneThread());
}

// In-place Hermitian upper factor from A(i,k) = sum over l <= i of conj(U(l,i)) U(l,k).
int prpicholnopivLiteral(double* re, double* im, int n)
{
    for (int k = 0; k < n; ++k) {
        double* rk = column(re, k, n);
        double* ik = column(im, k, n);
        double s = 0.0;
        for (int i = 0; i < k; ++i) {
            const double* ri = column(re, i, n);
            const double* ii = column(im, i, n);
            const double t1 = realdot(ri, rk, i);
            const double t2 = realdot(ii, ik, i);
            const double ure = (rk[i] - (t2 + t1)) / ri[i];
            rk[i] = ure;
            s = ure * ure + s;
            const double t3 = realdot(ii, rk, i);
            const double t4 = realdot(ri, ik, i);
            const double uim = ((t3 - t4) + ik[i]) / ri[i];
            ik[i] = uim;
            s = uim * uim + s;
        }
        const double delta = rk[k] - s;
        if (delta <= 0.0) return 1;
        rk[k] = std::sqrt(delta);
    }
    return 0;
}

// Pivoted factor: step k takes the largest remaining work diagonal (lowest position on ties)
// and writes row k of the factor into the columns named by the permutation.
int cholpivotLiteral(double* u, int* perm, const double* a, int n, double* d)
{
    pivotStart(d, perm, a, n);
    for (int k = 0; k < n; ++k) {
        double best;
        choosePivot(&best, d, perm, k, n);
        const int p = perm[k];
        if (best <= 0.0) return 1;
        const double r = std::sqrt(best);
        double* up = column(u, p, n);
        const double* ap = a + p;
        up[k] = r;
        for (int j = k + 1; j < n; ++j) {
            const int q = perm[j];
            double* uq = column(u, q, n);
            const double x = (ap[static_cast<std::ptrdiff_t>(q) * n] - dotInline(up, uq, k)) / r;
            uq[k] = x;
            d[j] = d[j] - x * x;
        }
    }
    return 0;
}

// Hermitian pivoted factor; the diagonal r goes to the real factor only.
int prpicholpivotLiteral(double* ure, double* uim, int* perm, const double* are,
                         const double* aim, int n, double* d)
{
    pivotStart(d, perm, are, n);
    for (int k = 0; k < n; ++k) {
        double best;
        choosePivot(&best, d, perm, k, n);
        const int p = perm[k];
        if (best <= 0.0) return 1;
        const double r = std::sqrt(best);
        double* rp = column(ure, p, n);
        double* ip = column(uim, p, n);
        rp[k] = r;
        for (int j = k + 1; j < n; ++j) {
            const int q = perm[j];
            const std::ptrdiff_t pq = p + static_cast<std::ptrdiff_t>(q) * n;
            double* rq = column(ure, q, n);
            double* iq = column(uim, q, n);
            const double t1 = dotInline(rp, rq, k);
            const double t2 = dotInline(ip, iq, k);
            const double xre = (are[pq] - (t2 + t1)) / r;
            rq[k] = xre;
            d[j] = d[j] - xre * xre;
            const double t3 = dotInline(ip, rq, k);
            const double t4 = dotInline(rp, iq, k);
            const double xim = ((t3 - t4) + aim[pq]) / r;
            iq[k] = xim;
            d[j] = d[j] - xim * xim;
        }
    }
    return 0;
}
