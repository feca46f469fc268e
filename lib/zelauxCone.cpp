// The cone description: conepars reads the cone structure K into a coneInfo record, once per
// module call.  Sizes are doubles in K; every use truncates them toward zero to int.  The
// gateways judge what conepars read (mex/coneargs.cpp), after it read it: so conepars reads any
// K safely.  It looks at each field's class before it takes its data, reads no scalar the
// host's mxGetScalar cannot read, converts every value saturating instead of leaving the int
// range, and indexes no array past its end, whatever the fields hold.
#include "nocontract.h"

#include "zelauxHost.h"

#include <climits>
#include <cstddef>
#include <cstdint>

// v truncated toward zero to int; NaN gives 0 and values past the int range its nearest end.
// Inside the range this is the plain cast, so every count a checked call uses is unchanged.
static int toInt(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483648.0) return INT_MAX;
    if (v <= -2147483649.0) return INT_MIN;
    return (int)v;
}

// The low 32 bits of v as a signed value: what wrapping 32-bit arithmetic gives.
static int low32(uint64_t v) { return (int)(uint32_t)v; }

// Maximum (from 0), sum and sum of squares of the n sizes at x, each truncated by toInt, the
// sums wrapping in 64 bits.  Their low 32 bits are the results of wrapping 32-bit arithmetic;
// the sums are exact while the sizes are counts below 2^31 (squares: at most 46340) and n is
// below 2^31.
static void stats(int* maxn, uint64_t* sum, uint64_t* ssqr, const double* x, int n)
{
    int mx = 0;
    uint64_t s = 0, q = 0;
    for (int i = 0; i < n; ++i) {
        const int v = toInt(x[i]);
        if (v > mx) mx = v;
        s += (uint64_t)(int64_t)v;
        q += (uint64_t)((int64_t)v * v);
    }
    *maxn = mx;
    *sum = s;
    *ssqr = q;
}

void someStats(int* maxn, int* sum, int* ssqr, const double* x, int n)
{
    uint64_t s, q;
    stats(maxn, &s, &q, x, n);
    *sum = low32(s);
    *ssqr = low32(q);
}

// Element 0's field as found, unread: absent when K has no such field, and always for an empty
// struct array, which has no element 0 (Octave 7 hands back a pointer past its storage for a
// field of element 0 there).  The data pointer is taken before the dimensions (elementCount)
// and only of an array that holds numbers (the host has none for a cell or a struct).
static coneField findField(const mxArray* K, const char* name)
{
    coneField f = {};
    f.a = mxGetNumberOfElements(K) > 0 ? mxGetField(K, 0, name) : nullptr;
    if (!f.a) return f;
    f.numbers = holdsNumbers(mxGetClassID(f.a));
    if (!f.numbers) return f;
    f.count = elementCount(f.a);
    f.doubles = mxGetClassID(f.a) == mxDOUBLE_CLASS && !mxIsComplex(f.a) && !mxIsSparse(f.a);
    return f;
}

// A scalar field: found, and its value as mxGetScalar gives it (the first element as a double,
// the real part of a complex one; of a sparse array the first stored value, 0 when none is).
// Octave's mxGetScalar raises an error of its own for a sparse complex array, so the real part
// of its first stored value is read from its values here.  0 when the field is absent, empty
// or holds no numbers.
static coneField scalarField(const mxArray* K, const char* name)
{
    coneField f = findField(K, name);
    if (!f.numbers || f.count < 1) return f;
    if (mxIsSparse(f.a) && mxIsComplex(f.a))
        f.value = asInt64(mxGetJc(f.a)[mxGetN(f.a)]) > 0 ? mxGetPr(f.a)[0] : 0.0;
    else
        f.value = mxGetScalar(f.a);
    return f;
}

// A size list: count = rows*cols in 32 bits, data in place; a single zero counts as an empty
// list.  A list that is not a real full double array counts as absent (the checks refuse it).
static coneField sizeList(const mxArray* K, const char* name, int* count, const double** sizes)
{
    const coneField f = findField(K, name);
    *count = 0;
    if (!f.doubles) return f;
    *sizes = mxGetPr(f.a);
    *count = low32((uint64_t)f.count);
    if (*count == 1 && (*sizes)[0] == 0.0) *count = 0;
    return f;
}

void conepars(const mxArray* K, coneInfo* k, coneRead* read)
{
    coneRead own;
    coneRead& r = read ? *read : own;
    r = coneRead();
    k->qSizes = k->rSizes = k->sSizes = nullptr;
    r.f = scalarField(K, "f");
    k->fN = toInt(r.f.value);
    r.l = scalarField(K, "l");
    k->lN = toInt(r.l.value);
    r.q = sizeList(K, "q", &k->qN, &k->qSizes);
    r.r = sizeList(K, "r", &k->rN, &k->rSizes);
    r.s = sizeList(K, "s", &k->sN, &k->sSizes);
    r.rsdpN = scalarField(K, "rsdpN");
    k->rsdpN = r.rsdpN.a ? toInt(r.rsdpN.value) : k->sN;

    // Precomputed totals: used only when all five scalars and blkstart are present.
    static const char* const names[5] = {"rLen", "hLen", "qMaxn", "rMaxn", "hMaxn"};
    coneField* const found[5] = {&r.rLen, &r.hLen, &r.qMaxn, &r.rMaxn, &r.hMaxn};
    int* const dst[5] = {&k->rLen, &k->hLen, &k->qMaxn, &k->rMaxn, &k->hMaxn};
    int present = 0;
    while (present < 5 && (*found[present] = scalarField(K, names[present])).a != nullptr) {
        *dst[present] = toInt(found[present]->value);
        ++present;
    }
    if (present == 5) r.blkstart = findField(K, "blkstart");
    r.precomputed = r.blkstart.a != nullptr;

    // The walks over K.s take rsdpN within 0..sN, so that no K leads them past its end.
    const int real = k->rsdpN < 0 ? 0 : k->rsdpN > k->sN ? k->sN : k->rsdpN;
    if (r.precomputed) {
        // blkstart's four boundaries B[0], B[qN+1], B[qN+1+rsdpN], B[qN+1+sN], when it has them.
        const int64_t q0 = (int64_t)k->qN + 1, need = q0 + k->sN + 1;
        if (r.blkstart.doubles && k->qN >= 0 && k->sN >= 0 && real == k->rsdpN &&
            r.blkstart.count >= need) {
            const double* B = mxGetPr(r.blkstart.a);
            r.parts[0] = B[q0] - B[0];
            r.parts[1] = B[q0 + k->rsdpN] - B[q0];
            r.parts[2] = B[q0 + k->sN] - B[q0 + k->rsdpN];
        }
        k->qEntries = toInt(r.parts[0]);
        k->rEntries = toInt(r.parts[1]);
        k->hEntries = toInt(r.parts[2]);
        if (!read) return;  // the size lists' totals are for the checks alone
    }

    // The totals of the size lists: the record's derived values unless the precomputed fields
    // replace them (whatever was read from those above is overwritten then).
    uint64_t qEntries, qSsqr, rLen, rSsqr, hLen, hSsqr;
    coneTotals& t = r.lists;
    stats(&t.qMaxn, &qEntries, &qSsqr, k->qSizes, k->qN);
    stats(&t.rMaxn, &rLen, &rSsqr, k->sSizes, real);
    stats(&t.hMaxn, &hLen, &hSsqr, k->sSizes + real, k->sN - real);
    t.qEntries = (int64_t)qEntries;
    t.rLen = (int64_t)rLen;
    t.rEntries = (int64_t)rSsqr;
    t.hLen = (int64_t)hLen;
    t.hEntries = (int64_t)(2 * hSsqr);  // a complex block of order n takes 2 n^2 entries
    if (r.precomputed) return;
    k->qMaxn = t.qMaxn;
    k->qEntries = low32(qEntries);
    k->rMaxn = t.rMaxn;
    k->rLen = low32(rLen);
    k->rEntries = low32(rSsqr);
    k->hMaxn = t.hMaxn;
    k->hLen = low32(hLen);
    k->hEntries = low32(2 * hSsqr);
}
