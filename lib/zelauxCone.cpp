// The cone description: conepars reads the cone structure K into a coneInfo record, once per
// module call.  Sizes are doubles in K; every use truncates them toward zero to int.  The
// gateways validate K first (mex/mexargs.cpp), so every conversion here is in range.
#include "nocontract.h"

#include "zelaux.h"

#include <cstddef>

// Wrapping 32-bit arithmetic: the totals fit in 32 bits for every K the gateways accept.
static int add32(int a, int b) { return (int)((unsigned)a + (unsigned)b); }
static int mul32(int a, int b) { return (int)((unsigned)a * (unsigned)b); }

void someStats(int* maxn, int* sum, int* ssqr, const double* x, int n)
{
    int mx = 0, s = 0, q = 0;
    for (int i = 0; i < n; ++i) {
        int v = (int)x[i];
        if (v > mx) mx = v;
        s = add32(s, v);
        q = add32(q, mul32(v, v));
    }
    *maxn = mx;
    *sum = s;
    *ssqr = q;
}

// A size list: count = rows*cols, data in place; a single zero counts as an empty list.
static void sizeList(const mxArray* K, const char* name, int* count, const double** sizes)
{
    const mxArray* f = mxGetField(K, 0, name);
    if (!f) {
        *count = 0;
        return;
    }
    *sizes = mxGetPr(f);  // before the dimensions: a lazy host value is built by this
    size_t m = mxGetM(f);
    size_t n = mxGetN(f);
    *count = (int)(m * n);
    if (*count == 1 && (*sizes)[0] == 0.0) *count = 0;
}

void conepars(const mxArray* K, coneInfo* k)
{
    const mxArray* f;
    k->qSizes = k->rSizes = k->sSizes = nullptr;
    f = mxGetField(K, 0, "f");
    k->fN = f ? (int)mxGetScalar(f) : 0;
    f = mxGetField(K, 0, "l");
    k->lN = f ? (int)mxGetScalar(f) : 0;
    sizeList(K, "q", &k->qN, &k->qSizes);
    sizeList(K, "r", &k->rN, &k->rSizes);
    sizeList(K, "s", &k->sN, &k->sSizes);
    f = mxGetField(K, 0, "rsdpN");
    k->rsdpN = f ? (int)mxGetScalar(f) : k->sN;

    // Precomputed totals: used only when all five scalars and blkstart are present.
    static const char* const names[5] = {"rLen", "hLen", "qMaxn", "rMaxn", "hMaxn"};
    int* const dst[5] = {&k->rLen, &k->hLen, &k->qMaxn, &k->rMaxn, &k->hMaxn};
    int present = 0;
    while (present < 5 && (f = mxGetField(K, 0, names[present])) != nullptr)
        *dst[present++] = (int)mxGetScalar(f);
    if (present == 5 && (f = mxGetField(K, 0, "blkstart")) != nullptr) {
        const double* B = mxGetPr(f);
        const int q0 = k->qN + 1;
        k->qEntries = (int)(B[q0] - B[0]);
        k->rEntries = (int)(B[q0 + k->rsdpN] - B[q0]);
        k->hEntries = (int)(B[q0 + k->sN] - B[q0 + k->rsdpN]);
        return;
    }

    int ssqr;
    someStats(&k->qMaxn, &k->qEntries, &ssqr, k->qSizes, k->qN);
    someStats(&k->rMaxn, &k->rLen, &k->rEntries, k->sSizes, k->rsdpN);
    someStats(&k->hMaxn, &k->hLen, &k->hEntries, k->sSizes + k->rsdpN, k->sN - k->rsdpN);
    k->hEntries = mul32(k->hEntries, 2);  // a complex block of order n takes 2 n^2 entries
}
