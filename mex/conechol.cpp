// [roots, factors, ok, perm] = conechol(x, K): the determinant root of every Lorentz block of x,
// the Cholesky factor of every PSD block of x completed to a full symmetric or Hermitian matrix,
// and a flag that is 1 when every block passed.  With exactly four outputs the PSD blocks are
// factored with symmetric pivoting and perm receives each block's 1-based pivot order.
#include "nocontract.h"

#include "mexargs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

static const char* const MODULE = "conechol";
static const char* const USAGE = "[d, factors, ok, perm] = conechol(x, K)";

// Roots of the Lorentz blocks at *x into roots; false at the first negative determinant, whose
// root and all later ones stay as they are.  *x moves past every block that passed.
static bool lorentzPass(double* roots, const double** x, const coneInfo& k)
{
    for (int i = 0; i < k.qN; ++i) {
        const int n = static_cast<int>(k.qSizes[i]);
        const double v = qdet(*x, n);
        if (v < 0.0) return false;
        roots[i] = std::sqrt(v);
        *x += n;
    }
    return true;
}

// Pivoted blocks up to this order are factored into a staging area of the work memory and
// copied into pivot order (uperm); larger ones are factored into the output and moved into
// pivot order there (upermInPlace), which saves a second n^2 array and its pass over fresh
// memory but costs more than the copy while the block is small enough for the caches.
constexpr int STAGED_UPTO = 128;

// Doubles of the pivoting work area for the largest real and complex orders: the diagonal work
// array, then the staging area of the largest orders up to STAGED_UPTO (two arrays for a
// complex block).
static int64_t pivotWork(int64_t rMaxn, int64_t hMaxn)
{
    const int64_t r = std::min<int64_t>(rMaxn, STAGED_UPTO), h = std::min<int64_t>(hMaxn, STAGED_UPTO);
    return std::max(rMaxn, hMaxn) + std::max(r * r, 2 * h * h);
}

// Pivoted factors of the PSD blocks at x into out, and their 0-based permutations into perm;
// false at the first block that fails, whose entries of out are then not counted.  *written
// counts the entries of out that hold finished factors.  Each factor goes into pivot order,
// then its lower triangle is completed.  work holds pivotWork doubles: the diagonal work array
// (max(rMaxn, hMaxn) doubles, which upermInPlace reuses), then the staging area; scratch (or
// null) the pivoted kernels' scratch for the largest blocks.
static bool pivotPass(double* out, int* perm, const double* x, const coneInfo& k,
                      const psdOrders& largest, double* work, double* scratch, int64_t* written,
                      const callContext& call)
{
    double* d = work;
    double* stage = work + std::max(largest.rMaxn, largest.hMaxn);
    for (int b = 0; b < k.sN; ++b) {
        const int n = static_cast<int>(k.sSizes[b]);
        const std::ptrdiff_t nn = static_cast<std::ptrdiff_t>(n) * n;
        const bool staged = n <= STAGED_UPTO;
        double* ure = staged ? stage : out;
        // One factor array from where the kernel wrote it into pivot order at dst.
        auto intoPivotOrder = [&](double* dst, const double* u) {
            if (staged) uperm(dst, u, perm, n, call);
            else upermInPlace(dst, perm, n, d, call);
        };
        if (b < k.rsdpN) {
            if (cholpivotw(ure, perm, x, n, d, scratch, call)) return false;
            intoPivotOrder(out, ure);
            triu2sym(out, n, call);
            *written += nn;
        } else {
            double* uim = ure + nn;
            if (prpicholpivotw(ure, uim, perm, x, x + nn, n, d, scratch, call)) return false;
            intoPivotOrder(out, ure);
            intoPivotOrder(out + nn, uim);
            triu2herm(out, out + nn, n, call);
            *written += 2 * nn;
            x += nn;
            out += nn;
        }
        x += nn;
        out += nn;
        perm += n;
    }
    return true;
}

// The runs of real blocks of one order that inPlacePass hands to cholnopivRun, as
// run(order, blocks).
template <typename Run>
static void realRuns(const coneInfo& k, Run run)
{
    for (int b = 0, e; b < k.rsdpN; b = e) {
        const int n = static_cast<int>(k.sSizes[b]);
        for (e = b + 1; e < k.rsdpN && static_cast<int>(k.sSizes[e]) == n;) ++e;
        run(n, e - b);
    }
}

// Factors of the PSD blocks of x (psdLen entries) into out, each completed to a full matrix;
// false at the first block that fails, which holds its partial factor over a copy of its
// input, the later blocks holding copies of theirs: every entry of out is written.  Blocks
// large enough for threads go from x straight into their factors (on threads the tiles read
// them there and write the mirror too); the others are copied first and factored in place.
// scratch holds cholnopivScratch(rMaxn) and prpicholnopivScratch(hMaxn) doubles for the call.
// With late (lateFirst), out is made by late while the first block's threads already work,
// and set here.
static bool inPlacePass(double*& out, const double* x, int64_t psdLen, const coneInfo& k,
                        double* scratch, const callContext& call, LateColumn* late)
{
    int64_t at = 0;  // leading entries of out written
    bool ok = true;
    // The first block into the output made meanwhile; an error in making it is raised once
    // the block's threads have ended.
    auto intoLate = [&](int rc) {
        if (rc == 2) late->raise();
        out = mxGetPr(late->made);
        late = nullptr;
        return rc == 0;
    };
    realRuns(k, [&](int n, int count) {
        if (!ok) return;
        const std::ptrdiff_t nn = static_cast<std::ptrdiff_t>(n) * n;
        if (cholnopivThreads(n) > 1) {
            for (int j = 0; j < count && ok; ++j, at += nn)
                ok = late ? intoLate(cholnopivFullInto(LateColumn::make, late, x, n, scratch, call))
                          : cholnopivFull(out + at, x + at, n, scratch, call) == 0;
            return;
        }
        blockcopy(out + at, x + at, nn * count, call);
        const int done = cholnopivRun(out + at, x + at, n, count, scratch, call);
        for (int j = 0; j < done; ++j) triu2sym(out + at + j * nn, n, call);
        at += nn * count;
        ok = done == count;
    });
    for (int b = k.rsdpN; ok && b < k.sN; ++b) {
        const int n = static_cast<int>(k.sSizes[b]);
        const std::ptrdiff_t nn = static_cast<std::ptrdiff_t>(n) * n;
        ok = late ? intoLate(prpicholnopivFullInto(LateColumn::make, late, x, x + nn, n, scratch, call))
                  : prpicholnopivFull(out + at, out + at + nn, x + at, x + at + nn, n, scratch, call) == 0;
        at += 2 * nn;
    }
    if (at < psdLen) blockcopy(out + at, x + at, psdLen - at, call);
    return ok;
}

// Whether the factors may be made late (LateColumn): in the Octave build, without pivoting, a
// large output whose first block runs on threads; then making the output, fresh memory that
// Octave fills, overlaps the factor instead of coming before it.
static bool lateFirst(const coneInfo& k, bool pivot, int64_t psdLen)
{
    if (!LATE_OUTPUTS || pivot || k.sN == 0 || psdLen < HANDOVER_FROM) return false;
    const int n = static_cast<int>(k.sSizes[0]);
    return k.rsdpN > 0 ? cholnopivThreads(n) > 1 : prpicholnopivThreads(n) > 1;
}

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    coneInfo k;
    psdOrders largest;
    checkArgCount(MODULE, USAGE, nlhs, 4, nrhs, 2);
    checkRealFull(MODULE, prhs[0], "x");
    checkCone(MODULE, prhs[1], "K", CONE_LORENTZ | CONE_PSD, &k, &largest);
    const int64_t xNeed = static_cast<int64_t>(k.lN) + k.qEntries + k.rEntries + k.hEntries;
    checkMinLength(MODULE, prhs[0], "x", xNeed, "K needs %lld", static_cast<long long>(xNeed));

    const bool pivot = nlhs == 4;
    const int psdLen = k.rEntries + k.hEntries, permLen = k.rLen + k.hLen;
    // The largest orders in K.s, whatever precomputed maxima say, decide the threads and the
    // scratch.
    const int rMaxn = largest.rMaxn, hMaxn = largest.hMaxn;
    // Threads, for the largest blocks, for runs of small ones and for the passes over the
    // factors' memory.
    int factorThreads = pivot ? std::max(cholpivotThreads(rMaxn), prpicholpivotThreads(hMaxn))
                              : std::max(cholnopivThreads(rMaxn), prpicholnopivThreads(hMaxn));
    if (!pivot)
        realRuns(k, [&](int n, int count) {
            factorThreads = std::max(factorThreads, cholnopivRunThreads(n, count));
        });
    const callContext call = callContextFor(std::max(factorThreads, memoryThreads(8 * int64_t(psdLen))));
    // The factors and the permutation are created uncleared: every entry is written below
    // (the factors' blocks that a failure leaves unreached are cleared then).  The
    // permutation exists only when it is asked for, which is when the blocks are pivoted.
    LateColumn late{psdLen, nullptr, nullptr};
    const bool lateFactors = lateFirst(k, pivot, psdLen);
    mxArray* out[4] = {mxCreateDoubleMatrix(k.qN, 1, mxREAL),
                       lateFactors ? nullptr : createOutputColumn(psdLen, false),
                       mxCreateDoubleMatrix(1, 1, mxREAL),
                       pivot ? mxCreateUninitNumericMatrix(permLen, 1, mxDOUBLE_CLASS, mxREAL)
                             : nullptr};
    // Scratch, sized once for the largest blocks.  In place, only the blocked kernels' own
    // scratch.  Pivoting, the pivoting work area (pivotWork), then the pivoted kernels'
    // scratch, which grows as n^2: when the total would not fit 32 bits they run without it,
    // by their literal loops, with the same results.  The kernels clear or write what they
    // read of it.
    int64_t base = 0,
            extra = std::max(cholnopivScratch(rMaxn, call), prpicholnopivScratch(hMaxn, call));
    bool pivotScratch = false;
    if (pivot) {
        base = pivotWork(rMaxn, hMaxn);
        const int64_t need = std::max(cholpivotScratch(rMaxn), prpicholpivotScratch(hMaxn));
        pivotScratch = base + need <= INT32_MAX;
        extra = pivotScratch ? need : 0;
    }
    // The pivot orders of blocks after a failure stay 0 (1 in the output): cleared.
    int* perm = pivot ? static_cast<int*>(mxCalloc(static_cast<size_t>(permLen), sizeof(int)))
                      : nullptr;
    double* work = static_cast<double*>(mxMalloc(static_cast<size_t>(base + extra) * sizeof(double)));
    const double* x = mxGetPr(prhs[0]) + k.lN;
    double* factors = out[1] ? mxGetPr(out[1]) : nullptr;
    adviseLargePages(work, sizeof(double) * static_cast<size_t>(base + extra));
    int64_t written = 0;  // leading entries of factors written
    bool ok = lorentzPass(mxGetPr(out[0]), &x, k);
    if (ok && pivot) {
        ok = pivotPass(factors, perm, x, k, largest, work, pivotScratch ? work + base : nullptr,
                       &written, call);
    } else if (ok) {
        ok = inPlacePass(factors, x, psdLen, k, work, call, lateFactors ? &late : nullptr);
        written = psdLen;
    }
    if (!out[1]) {  // made late, or not at all when a Lorentz block failed first
        out[1] = late.made ? late.made : createOutputColumn(psdLen, false);
        factors = mxGetPr(out[1]);
    }
    if (written < psdLen)
        std::memset(factors + written, 0, sizeof(double) * static_cast<size_t>(psdLen - written));
    if (pivot) {
        double* p = mxGetPr(out[3]);
        for (int j = 0; j < permLen; ++j) p[j] = static_cast<double>(perm[j]) + 1.0;
    }
    mxGetPr(out[2])[0] = ok ? 1.0 : 0.0;
    mxFree(perm);
    mxFree(work);

    const int handed = std::max(nlhs, 1);
    for (int i = 0; i < 4; ++i) {
        if (i < handed) plhs[i] = out[i];
        else if (out[i]) mxDestroyArray(out[i]);
    }
}
