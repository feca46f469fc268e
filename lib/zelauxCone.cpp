// The cone description: conepars reads the cone structure K into a coneInfo record, once per
// module call.  Sizes are doubles in K; every use truncates them toward zero to int.  The
// gateways validate what their walks use first (mex/coneargs.cpp); the fields they leave
// unchecked (K.f, and the precomputed fields a module does not use) are read here too, so
// every conversion saturates instead of leaving the int range, and no scalar is read from an
// array the host's mxGetScalar cannot read.
#include "nocontract.h"

#include "zelauxHost.h"

#include <climits>
#include <cstddef>

// v truncated toward zero to int; NaN gives 0 and values past the int range its nearest end.
// Inside the range this is the plain cast, so every count a checked call uses is unchanged.
static int toInt(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483648.0) return INT_MAX;
    if (v <= -2147483649.0) return INT_MIN;
    return (int)v;
}

// Element 0's field, or null.  An empty struct array has no element 0, so every field of it
// is absent (Octave 7 hands back a pointer past its storage for a field of element 0 there).
static const mxArray* coneField(const mxArray* K, const char* name)
{
    return mxGetNumberOfElements(K) > 0 ? mxGetField(K, 0, name) : nullptr;
}

// A scalar field as mxGetScalar reads it (the first element, or the first stored one of a
// sparse array, as a double), truncated to int.  An empty field, or one that holds no numbers
// (a cell, a struct), reads as 0: mxGetScalar fails on those.
static int scalarField(const mxArray* f)
{
    switch (mxGetClassID(f)) {
    case mxLOGICAL_CLASS: case mxCHAR_CLASS: case mxDOUBLE_CLASS: case mxSINGLE_CLASS:
    case mxINT8_CLASS: case mxUINT8_CLASS: case mxINT16_CLASS: case mxUINT16_CLASS:
    case mxINT32_CLASS: case mxUINT32_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS:
        break;
    default:
        return 0;
    }
    (void)mxGetData(f);  // before the dimensions: a lazy host value is built by this
    if (mxGetNumberOfElements(f) == 0) return 0;
    return toInt(mxGetScalar(f));
}

// Wrapping 32-bit arithmetic: the totals fit in 32 bits for every K the gateways accept.
static int add32(int a, int b) { return (int)((unsigned)a + (unsigned)b); }
static int mul32(int a, int b) { return (int)((unsigned)a * (unsigned)b); }

void someStats(int* maxn, int* sum, int* ssqr, const double* x, int n)
{
    int mx = 0, s = 0, q = 0;
    for (int i = 0; i < n; ++i) {
        int v = toInt(x[i]);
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
    const mxArray* f = coneField(K, name);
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
    f = coneField(K, "f");
    k->fN = f ? scalarField(f) : 0;
    f = coneField(K, "l");
    k->lN = f ? scalarField(f) : 0;
    sizeList(K, "q", &k->qN, &k->qSizes);
    sizeList(K, "r", &k->rN, &k->rSizes);
    sizeList(K, "s", &k->sN, &k->sSizes);
    f = coneField(K, "rsdpN");
    k->rsdpN = f ? scalarField(f) : k->sN;

    // Precomputed totals: used only when all five scalars and blkstart are present.
    static const char* const names[5] = {"rLen", "hLen", "qMaxn", "rMaxn", "hMaxn"};
    int* const dst[5] = {&k->rLen, &k->hLen, &k->qMaxn, &k->rMaxn, &k->hMaxn};
    int present = 0;
    while (present < 5 && (f = coneField(K, names[present])) != nullptr)
        *dst[present++] = scalarField(f);
    if (present == 5 && (f = coneField(K, "blkstart")) != nullptr) {
        const double* B = mxGetPr(f);
        const int q0 = k->qN + 1;
        k->qEntries = toInt(B[q0] - B[0]);
        k->rEntries = toInt(B[q0 + k->rsdpN] - B[q0]);
        k->hEntries = toInt(B[q0 + k->sN] - B[q0 + k->rsdpN]);
        return;
    }

    int ssqr;
    someStats(&k->qMaxn, &k->qEntries, &ssqr, k->qSizes, k->qN);
    someStats(&k->rMaxn, &k->rLen, &k->rEntries, k->sSizes, k->rsdpN);
    someStats(&k->hMaxn, &k->hLen, &k->hEntries, k->sSizes + k->rsdpN, k->sN - k->rsdpN);
    k->hEntries = mul32(k->hEntries, 2);  // a complex block of order n takes 2 n^2 entries
}
