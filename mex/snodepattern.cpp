// B1 = snodepattern(Lstruct, B): the pattern, all values 1.0, of the rows that the backward
// solve with the supernodal factor Lstruct.L (supernodes Lstruct.xsuper, 1-based) can reach
// for each column of the sparse matrix B.  B1 has the size of B.
#include "nocontract.h"

#include "mexargs.h"
#include "zelauxHost.h"

#include <cstdint>

static const char* const MODULE = "snodepattern";
static const char* const USAGE = "B1 = snodepattern(Lstruct, B)";

namespace {

constexpr int64_t MAX32 = 2147483647;
using LL = long long;  // for %lld

const mxArray* needField(const mxArray* s, const char* name)
{
    const mxArray* f = mxGetField(s, 0, name);
    if (!f) argError(MODULE, "noField", "Lstruct has no field \"%s\".", name);
    return f;
}

void checkSparse(const mxArray* a, const char* name)
{
    if (!mxIsSparse(a) || mxIsComplex(a)) {
        char got[96];
        argError(MODULE, "notSparse", "%s must be a real sparse matrix; it is %s.", name,
                 describeArray(a, got, sizeof got));
    }
}

// Column starts that begin at 0, never fall and stay within the storage.  The host's indices
// may be unsigned (a "negative" start is then a huge one), so every comparison with a 64-bit
// bound goes through asInt64.
void checkColumnStarts(const mxArray* a, int64_t n, const char* mnemonic, const char* name)
{
    const mwIndex* jc = mxGetJc(a);
    bool ok = asInt64(jc[0]) == 0 && asInt64(jc[n]) <= asInt64(mxGetNzmax(a));
    for (int64_t j = 0; ok && j < n; ++j) ok = jc[j] <= jc[j + 1];
    if (!ok) argError(MODULE, mnemonic, "%s has inconsistent column starts.", name);
}

// The 0-based integer partition entry i: the double truncated toward zero, minus 1.
int64_t partition(const double* x, int64_t i) { return static_cast<int64_t>(x[i]) - 1; }

// Refuses L when it has an entry above its diagonal, naming the first: an L that the checks
// below refuse is most often the upper factor given for the lower one.  The column starts of L
// are consistent (checkColumnStarts).
void refuseUpper(const mxArray* L, int64_t m)
{
    const mwIndex* jc = mxGetJc(L);
    const mwIndex* ir = mxGetIr(L);
    for (int64_t j = 0; j < m; ++j)
        for (int64_t p = asInt64(jc[j]); p < asInt64(jc[j + 1]); ++p)
            if (asInt64(ir[p]) >= 0 && asInt64(ir[p]) < j)
                argError(MODULE, "badFactor",
                         "Lstruct.L has an entry above its diagonal (row %lld of column %lld); it "
                         "must be the lower triangular factor: for an upper factor U, pass U'.",
                         LL(asInt64(ir[p]) + 1), LL(j + 1));
}

// Everything the kernels rely on; nothing has been created yet.
void checkArgs(int nlhs, int nrhs, const mxArray* prhs[])
{
    checkArgCount(MODULE, USAGE, nlhs, 1, nrhs, 2);
    if (!mxIsStruct(prhs[0]) || mxGetNumberOfElements(prhs[0]) < 1) {
        char got[96];
        argError(MODULE, "notStruct", "Lstruct must be a non-empty struct; it is %s.",
                 describeArray(prhs[0], got, sizeof got));
    }
    const mxArray* L = needField(prhs[0], "L");
    const mxArray* xs = needField(prhs[0], "xsuper");
    const mxArray* B = prhs[1];
    checkSparse(L, "Lstruct.L");
    checkRealFull(MODULE, xs, "Lstruct.xsuper");
    checkSparse(B, "B");

    // Sizes: m and n + 1 are 32-bit counts, L is m-by-m.
    const int64_t m = asInt64(mxGetM(B)), n = asInt64(mxGetN(B));
    const int64_t lm = asInt64(mxGetM(L)), ln = asInt64(mxGetN(L));
    if (lm != ln) argError(MODULE, "badSize", "Lstruct.L must be square; it is %lldx%lld.", LL(lm), LL(ln));
    if (lm != m)
        argError(MODULE, "badSize", "B has %lld row%s; Lstruct.L has %lld.", LL(m), plural(m),
                 LL(lm));
    if (m > MAX32 || n >= MAX32)
        argError(MODULE, "badSize",
                 "B is %lldx%lld; 32-bit counts allow at most 2^31 - 1 rows and 2^31 - 2 columns.",
                 LL(m), LL(n));

    // B: consistent columns, rows ascending within 0..m-1.
    checkColumnStarts(B, n, "badPattern", "B");
    const mwIndex* Bjc = mxGetJc(B);
    const mwIndex* Bir = mxGetIr(B);
    for (int64_t j = 0; j < n; ++j)
        for (int64_t p = asInt64(Bjc[j]); p < asInt64(Bjc[j + 1]); ++p)
            if (asInt64(Bir[p]) < 0 || asInt64(Bir[p]) >= m ||
                (p > asInt64(Bjc[j]) && Bir[p] <= Bir[p - 1]))
                argError(MODULE, "badPattern",
                         "B's column %lld has row indices that are not ascending in 1..%lld.",
                         LL(j + 1), LL(m));

    // The partition: after truncation, 1 = xsuper(1) < xsuper(2) < ... < xsuper(end) = m + 1.
    const int64_t count = elementCount(xs);
    const double* x = mxGetPr(xs);
    if (count < 1)
        argError(MODULE, "tooShort", "Lstruct.xsuper is empty; it must rise from 1 to m + 1 = %lld.",
                 LL(m + 1));
    if (count > m + 1)
        argError(MODULE, "badPartition", "Lstruct.xsuper has %lld entries; m + 1 = %lld is the most.",
                 LL(count), LL(m + 1));
    for (int64_t i = 0; i < count; ++i)
        if (!(x[i] >= 1.0 && x[i] < static_cast<double>(m) + 2.0) ||
            (i == 0 && partition(x, 0) != 0) || (i > 0 && partition(x, i) <= partition(x, i - 1)))
            argError(MODULE, "badPartition",
                     "Lstruct.xsuper must rise strictly from 1 to m + 1 = %lld; entry %lld is %g.",
                     LL(m + 1), LL(i + 1), x[i]);
    if (partition(x, count - 1) != m)
        argError(MODULE, "badPartition", "Lstruct.xsuper must end at m + 1 = %lld.",
                 LL(m + 1));

    // L: the first column of each supernode begins with the supernode's own rows; the row
    // after them, if any, lies in a later supernode and gives the below-supernode.
    checkColumnStarts(L, m, "badFactor", "Lstruct.L");
    const mwIndex* Ljc = mxGetJc(L);
    const mwIndex* Lir = mxGetIr(L);
    const int64_t nsuper = count - 1;
    for (int64_t s = 0; s < nsuper; ++s) {
        const int64_t c = partition(x, s), end = partition(x, s + 1);
        const int64_t start = asInt64(Ljc[c]), p = start + (end - c);
        bool ok = p <= asInt64(Ljc[c + 1]);
        for (int64_t q = start; ok && q < p; ++q) ok = asInt64(Lir[q]) == c + (q - start);
        if (!ok) {
            refuseUpper(L, m);
            argError(MODULE, "badFactor",
                     "column %lld of Lstruct.L must begin with its supernode's rows %lld..%lld.",
                     LL(c + 1), LL(c + 1), LL(end));
        }
        // The row as the host holds it, 1-based (as a double, so that no index type overflows).
        if (p < asInt64(Ljc[c + 1]) && (asInt64(Lir[p]) < end || asInt64(Lir[p]) >= m))
            argError(MODULE, "badFactor",
                     "column %lld of Lstruct.L: row %.0f below its supernode is not in %lld..%lld.",
                     LL(c + 1), static_cast<double>(Lir[p]) + 1.0, LL(end + 1), LL(m));
    }

    // The row buffer starts at 4m + nnz(B) entries; the walks check each growth themselves and
    // refuse a capacity past 32 bits before it grows.
    if (4 * m + asInt64(Bjc[n]) > MAX32)
        argError(MODULE, "badSize", "B has %lld rows and %lld entries; 4 m + nnz(B) must fit in 32 bits.",
                 LL(m), LL(asInt64(Bjc[n])));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    checkArgs(nlhs, nrhs, prhs);
    const mxArray* L = mxGetField(prhs[0], 0, "L");
    const mxArray* xs = mxGetField(prhs[0], 0, "xsuper");
    const mxArray* B = prhs[1];
    const int m = static_cast<int>(mxGetM(B)), n = static_cast<int>(mxGetN(B));
    const mwIndex* Bjc = mxGetJc(B);
    const int nsuper = static_cast<int>(elementCount(xs)) - 1;
    const double* xd = mxGetPr(xs);

    // An empty factor (m = 0) gets room for one entry too, like every empty result with m >= 1:
    // capacity 1, the spare row index 0 and the value 1.0.
    int maxnnz = 4 * m + static_cast<int>(Bjc[n]);
    if (maxnnz < 1) maxnnz = 1;
    mwIndex* jc = static_cast<mwIndex*>(mxCalloc(static_cast<size_t>(n) + 1, sizeof(mwIndex)));
    mwIndex* ir = static_cast<mwIndex*>(mxCalloc(maxnnz, sizeof(mwIndex)));
    int* snode = static_cast<int*>(mxCalloc(m, sizeof(int)));
    int* xsuper = static_cast<int*>(mxCalloc(static_cast<size_t>(nsuper) + 1, sizeof(int)));
    int* snodeBelow = static_cast<int*>(mxCalloc(nsuper, sizeof(int)));
    int* bwnz = static_cast<int*>(mxCalloc(nsuper, sizeof(int)));
    char* mark = static_cast<char*>(mxCalloc(static_cast<size_t>(nsuper) + 1, 1));
    int* work = static_cast<int*>(mxCalloc(snodeTreeScratch(nsuper), sizeof(int)));
    for (int i = 0; i <= nsuper; ++i) xsuper[i] = static_cast<int>(xd[i]) - 1;

    getSnodeBelow(snodeBelow, snode, mxGetJc(L), mxGetIr(L), xsuper, nsuper);
    const int status = symbbwmatTree(jc, &ir, &maxnnz, Bjc, mxGetIr(B), snode, xsuper,
                                     snodeBelow, nsuper, m, n, bwnz, mark, work);
    mxFree(work);
    mxFree(mark);
    mxFree(bwnz);
    mxFree(snodeBelow);
    mxFree(xsuper);
    mxFree(snode);
    if (status != SNODE_OK) {
        mxFree(ir);
        mxFree(jc);
        if (status == SNODE_TOOLARGE)
            argError(MODULE, "badSize",
                     "the pattern of B needs a row buffer of more than 2^31 - 1 entries (it had "
                     "grown to %lld).", LL(maxnnz));
        argError(MODULE, "outOfMemory",
                 "the host has no memory to grow the pattern of B past %lld row indices.", LL(maxnnz));
    }

    plhs[0] = mxCreateSparse(m, n, 1, mxREAL);
    mxFree(mxGetJc(plhs[0]));
    mxFree(mxGetIr(plhs[0]));
    mxFree(mxGetPr(plhs[0]));
    double* pr = static_cast<double*>(mxCalloc(maxnnz, sizeof(double)));
    mxSetJc(plhs[0], jc);
    mxSetIr(plhs[0], ir);
    mxSetPr(plhs[0], pr);
    mxSetNzmax(plhs[0], maxnnz);
    for (int i = 0; i < maxnnz; ++i) pr[i] = 1.0;
}
