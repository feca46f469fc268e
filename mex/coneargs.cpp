// The checks of the cone structure K that the cone modules share: K must describe blocks
// that every walk over the cone vectors can follow without leaving an array.
#include "nocontract.h"

#include "mexargs.h"

#include <algorithm>

namespace {

constexpr double LIMIT32 = 2147483648.0;  // 2^31: counts stay below it
constexpr int64_t MAX32 = 2147483647;

// The largest block order whose n^2 entries still fit in 32 bits.
constexpr int64_t MAX_ORDER = 46340;

const mxArray* field(const mxArray* K, const char* name) { return mxGetField(K, 0, name); }

// A value that converts by truncation to a count in 0 .. 2^31 - 1.
bool isCount(double v) { return v >= 0.0 && v < LIMIT32; }

void checkDoubleField(const char* module, const mxArray* f, const char* kname, const char* name)
{
    if (!mxIsDouble(f) || mxIsComplex(f) || mxIsSparse(f))
        argError(module, "badCone", "%s.%s must be a real full double array.", kname, name);
    if (elementCount(f) > MAX32)
        argError(module, "badCone", "%s.%s has more elements than fit in 32 bits.", kname, name);
}

// A present scalar field: a real double array whose first element is a count.
void checkScalarField(const char* module, const mxArray* K, const char* kname, const char* name)
{
    const mxArray* f = field(K, name);
    if (!f) return;
    checkDoubleField(module, f, kname, name);
    if (elementCount(f) < 1)
        argError(module, "badCone", "%s.%s is empty; it must hold a count.", kname, name);
    double v = mxGetPr(f)[0];
    if (!isCount(v))
        argError(module, "badCone",
                 "%s.%s is %g; it must be a finite count from 0 to 2^31 - 1.", kname, name, v);
}

// What the size lists give, in 64 bits, exactly as conepars would derive it.
struct Totals {
    int64_t qN = 0, sN = 0, rsdpN = 0;
    int64_t qEntries = 0, rMaxn = 0, hMaxn = 0, rLen = 0, hLen = 0, rEntries = 0, hEntries = 0;
};

// Checks a size list's values and returns its count after the single-zero rule.
int64_t checkSizeList(const char* module, const mxArray* K, const char* kname, const char* name,
                      bool readValues, const double** data)
{
    const mxArray* f = field(K, name);
    *data = nullptr;
    if (!f) return 0;
    checkDoubleField(module, f, kname, name);
    int64_t count = elementCount(f);
    const double* x = mxGetPr(f);
    if (count == 1 && x[0] == 0.0) return 0;
    if (readValues)
        for (int64_t i = 0; i < count; ++i)
            if (!isCount(x[i]))
                argError(module, "badCone",
                         "%s.%s(%lld) is %g; sizes must be finite, from 0 to 2^31 - 1.", kname,
                         name, (long long)(i + 1), x[i]);
    *data = x;
    return count;
}

void tooLarge(const char* module, const char* kname, const char* what)
{
    argError(module, "badCone", "%s: %s does not fit in 32 bits.", kname, what);
}

}  // namespace

void checkCone(const char* module, const mxArray* K, const char* kname, int needs, coneInfo* k)
{
    if (!mxIsStruct(K) || mxGetNumberOfElements(K) < 1)
        argError(module, "notStruct", "%s must be a cone structure (a non-empty struct).", kname);

    // Every scalar field conepars may read: converted by truncation, so it must be a count.
    static const char* const scalars[] = {"f", "l", "rsdpN", "rLen", "hLen",
                                          "qMaxn", "rMaxn", "hMaxn"};
    for (const char* name : scalars) checkScalarField(module, K, kname, name);

    // Size lists: q and s are truncated by conepars, r is only counted.
    Totals t;
    const double *q, *r, *s;
    t.qN = checkSizeList(module, K, kname, "q", true, &q);
    checkSizeList(module, K, kname, "r", false, &r);
    t.sN = checkSizeList(module, K, kname, "s", true, &s);
    const mxArray* f = field(K, "rsdpN");
    t.rsdpN = f ? (int64_t)mxGetPr(f)[0] : t.sN;
    // conepars reads the first rsdpN orders of K.s (or blkstart at qN + 1 + rsdpN) in every
    // module, whether or not the module walks the PSD blocks.
    if (t.rsdpN > t.sN)
        argError(module, "badCone", "%s.rsdpN is %lld; there are only %lld PSD blocks.", kname,
                 (long long)t.rsdpN, (long long)t.sN);

    for (int64_t i = 0; i < t.qN; ++i) {
        int64_t n = (int64_t)q[i];
        if ((needs & CONE_LORENTZ) && n < 1)
            argError(module, "badCone",
                     "%s.q(%lld) is %g; every Lorentz block needs at least one entry.", kname,
                     (long long)(i + 1), q[i]);
        t.qEntries += n;
    }
    for (int64_t i = 0; (needs & CONE_PSD) && i < t.sN; ++i) {
        int64_t n = (int64_t)s[i];
        if (n > MAX_ORDER)
            argError(module, "badCone",
                     "%s.s(%lld) is %g; a block of that order has more entries than fit in 32 "
                     "bits.", kname, (long long)(i + 1), s[i]);
        if (i < t.rsdpN) {
            t.rMaxn = std::max(t.rMaxn, n);
            t.rLen += n;
            t.rEntries += n * n;
        } else {
            t.hMaxn = std::max(t.hMaxn, n);
            t.hLen += n;
            t.hEntries += 2 * n * n;
        }
    }
    if ((needs & CONE_LORENTZ) && t.qEntries > MAX32) tooLarge(module, kname, "the sum of K.q");

    // The precomputed totals, when all six fields are there, replace the derived ones: they
    // must cover what the walk over the size lists reaches.
    static const char* const pre[] = {"rLen", "hLen", "qMaxn", "rMaxn", "hMaxn"};
    bool allPre = field(K, "blkstart") != nullptr;
    for (const char* name : pre) allPre = allPre && field(K, name) != nullptr;
    Totals use = t;
    if (allPre) {
        const mxArray* b = field(K, "blkstart");
        checkDoubleField(module, b, kname, "blkstart");
        if (elementCount(b) < t.qN + t.sN + 2)
            argError(module, "badCone", "%s.blkstart has %lld elements; it needs %lld.", kname,
                     (long long)elementCount(b), (long long)(t.qN + t.sN + 2));
        const double* B = mxGetPr(b);
        const int64_t q0 = t.qN + 1;
        const double diff[3] = {B[q0] - B[0], B[q0 + t.rsdpN] - B[q0],
                                B[q0 + t.sN] - B[q0 + t.rsdpN]};
        for (double d : diff)
            if (!isCount(d))
                argError(module, "badCone",
                         "%s.blkstart gives a part of %g entries; it must be a count.", kname, d);
        use.qEntries = (int64_t)diff[0];
        use.rEntries = (int64_t)diff[1];
        use.hEntries = (int64_t)diff[2];
        use.rLen = (int64_t)mxGetPr(field(K, "rLen"))[0];
        use.hLen = (int64_t)mxGetPr(field(K, "hLen"))[0];
        use.rMaxn = (int64_t)mxGetPr(field(K, "rMaxn"))[0];
        use.hMaxn = (int64_t)mxGetPr(field(K, "hMaxn"))[0];
        if ((needs & CONE_LORENTZ) && use.qEntries < t.qEntries)
            argError(module, "badCone", "%s.blkstart gives %lld Lorentz entries; K.q needs %lld.",
                     kname, (long long)use.qEntries, (long long)t.qEntries);
        if (needs & CONE_PSD) {
            if (use.rEntries < t.rEntries || use.hEntries < t.hEntries)
                argError(module, "badCone",
                         "%s.blkstart gives %lld real and %lld complex PSD entries; K.s needs "
                         "%lld and %lld.", kname, (long long)use.rEntries,
                         (long long)use.hEntries, (long long)t.rEntries, (long long)t.hEntries);
            if (use.rMaxn < t.rMaxn || use.hMaxn < t.hMaxn)
                argError(module, "badCone",
                         "%s.rMaxn and %s.hMaxn are %lld and %lld; K.s needs at least %lld and "
                         "%lld.", kname, kname, (long long)use.rMaxn, (long long)use.hMaxn,
                         (long long)t.rMaxn, (long long)t.hMaxn);
            if (use.rLen + use.hLen < t.rLen + t.hLen)
                argError(module, "badCone",
                         "%s.rLen + %s.hLen is %lld; the orders in K.s add up to %lld.", kname,
                         kname, (long long)(use.rLen + use.hLen), (long long)(t.rLen + t.hLen));
        }
    }
    if (needs & CONE_PSD) {
        if (use.rEntries + use.hEntries > MAX32) tooLarge(module, kname, "the PSD part");
        if (use.rLen + use.hLen > MAX32) tooLarge(module, kname, "the sum of the PSD orders");
        // Precomputed rLen and hLen size the permutation output.  Derived from K.s they never
        // exceed the PSD part of x (n <= n^2); larger values are tolerated up to a fixed slack,
        // so that a small x with a broken K cannot ask for gigabytes.
        const int64_t psd = use.rEntries + use.hEntries, slack = 65536;
        if (use.rLen + use.hLen > psd + slack)
            argError(module, "badCone",
                     "%s.rLen + %s.hLen is %lld, far more than the %lld PSD entries allow.",
                     kname, kname, (long long)(use.rLen + use.hLen), (long long)psd);
        // conechol's work area is sized from the largest orders in K.s (see below).
        if (conecholWork(t.rMaxn, t.hMaxn) > MAX32)
            tooLarge(module, kname, "the work area for the largest PSD block");
    }
    conepars(K, k);
    // conechol sizes its scratch from rMaxn and hMaxn and reads them for nothing else.  Larger
    // precomputed maxima than the blocks need change no result, so they are cut to the largest
    // orders in K.s: a small x with generous maxima never asks for megabytes of scratch.
    if (needs & CONE_PSD) {
        k->rMaxn = (int)std::min<int64_t>(k->rMaxn, t.rMaxn);
        k->hMaxn = (int)std::min<int64_t>(k->hMaxn, t.hMaxn);
    }
}
