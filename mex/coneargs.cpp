// The checks of the cone structure K that the cone modules share: K must describe blocks
// that every walk over the cone vectors can follow without leaving an array.  Only what a walk
// (or conepars itself) reads is checked; a field no walk uses may hold anything, since
// conepars reads every scalar safely (see lib/zelauxCone.cpp).
#include "nocontract.h"

#include "mexargs.h"

#include <algorithm>

namespace {

constexpr double LIMIT32 = 2147483648.0;  // 2^31: counts stay below it
constexpr int64_t MAX32 = 2147483647;

// The largest block order whose n^2 entries still fit in 32 bits.
constexpr int64_t MAX_ORDER = 46340;

// Element 0's field, or null.  An empty struct array has no element 0 and so no fields: it is
// the empty cone, as it is to conepars.  (Octave 7 answers a field of element 0 of an empty
// struct array with a pointer past its storage, and the embedded host flags the read.)
const mxArray* field(const mxArray* K, const char* name)
{
    return mxGetNumberOfElements(K) > 0 ? mxGetField(K, 0, name) : nullptr;
}

// A value that converts by truncation to a count in 0 .. 2^31 - 1.
bool isCount(double v) { return v >= 0.0 && v < LIMIT32; }

// A field conepars takes the data of as doubles: a size list or blkstart.
void checkDoubleField(const char* module, const mxArray* f, const char* kname, const char* name)
{
    if (!mxIsDouble(f) || mxIsComplex(f) || mxIsSparse(f)) {
        char got[96];
        argError(module, "badCone", "%s.%s must be a real full double array; it is %s.", kname,
                 name, describeArray(f, got, sizeof got));
    }
}

// A scalar field a walk uses, if present: anything the host's mxGetScalar reads (a numeric,
// logical or char array, full or sparse; its first element, the real part, as a double)
// holding a count.  Its value, or absent when the field is not there.
double usedScalar(const char* module, const mxArray* K, const char* kname, const char* name,
                  double absent)
{
    const mxArray* f = field(K, name);
    if (!f) return absent;
    char got[96];
    if (!holdsNumbers(mxGetClassID(f)))
        argError(module, "badCone", "%s.%s must hold a count; it is %s.", kname, name,
                 describeArray(f, got, sizeof got));
    // mxGetScalar has no value to give for an empty array (Octave raises its own error).
    if (elementCount(f) < 1)
        argError(module, "badCone", "%s.%s must hold a count; it is %s.", kname, name,
                 describeArray(f, got, sizeof got));
    const double v = mxGetScalar(f);
    if (!isCount(v))
        argError(module, "badCone", "%s.%s is %g; it must be a count from 0 to 2^31 - 1.", kname,
                 name, v);
    return v;
}

// What the size lists give, in 64 bits, exactly as conepars would derive it.
struct Totals {
    int64_t qN = 0, sN = 0, rsdpN = 0;
    int64_t qEntries = 0, rMaxn = 0, hMaxn = 0, rLen = 0, hLen = 0, rEntries = 0, hEntries = 0;
};

// A size list conepars counts and takes the data of: a real full double array whose count
// fits in 32 bits.  With readValues every value must be a count too.  Returns the count after
// the single-zero rule.
int64_t checkSizeList(const char* module, const mxArray* K, const char* kname, const char* name,
                      bool readValues, const double** data)
{
    const mxArray* f = field(K, name);
    *data = nullptr;
    if (!f) return 0;
    checkDoubleField(module, f, kname, name);
    const int64_t count = elementCount(f);
    if (count > MAX32)
        argError(module, "badCone", "%s.%s has %lld elements; at most 2^31 - 1 fit in 32 bits.",
                 kname, name, (long long)count);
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
    if (!mxIsStruct(K)) {
        char got[96];
        argError(module, "notStruct", "%s must be a cone structure (a struct); it is %s.", kname,
                 describeArray(K, got, sizeof got));
    }
    const bool psd = (needs & CONE_PSD) != 0, lorentz = (needs & CONE_LORENTZ) != 0;

    // K.l offsets every cone vector.  K.f is never used: nothing is skipped for it.
    usedScalar(module, K, kname, "l", 0);

    // Size lists: conepars counts all three and takes their data.  K.q is walked by every
    // module; K.s only by those that walk the PSD blocks (conepars's totals from it saturate
    // and are not used elsewhere); K.r is only counted.
    Totals t;
    const double *q, *r, *s;
    t.qN = checkSizeList(module, K, kname, "q", true, &q);
    checkSizeList(module, K, kname, "r", false, &r);
    t.sN = checkSizeList(module, K, kname, "s", psd, &s);
    // conepars reads the first rsdpN orders of K.s (or blkstart at qN + 1 + rsdpN) in every
    // module, whether or not the module walks the PSD blocks.
    t.rsdpN = (int64_t)usedScalar(module, K, kname, "rsdpN", (double)t.sN);
    if (t.rsdpN > t.sN)
        argError(module, "badCone", "%s.rsdpN is %lld; %s has %lld PSD block%s.", kname,
                 (long long)t.rsdpN, kname, (long long)t.sN, plural(t.sN));

    for (int64_t i = 0; i < t.qN; ++i) {
        int64_t n = (int64_t)q[i];
        if (lorentz && n < 1)
            argError(module, "badCone",
                     "%s.q(%lld) is %g; every Lorentz block needs at least one entry.", kname,
                     (long long)(i + 1), q[i]);
        t.qEntries += n;
    }
    for (int64_t i = 0; psd && i < t.sN; ++i) {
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
    if (lorentz && t.qEntries > MAX32) tooLarge(module, kname, "the sum of K.q");

    // The precomputed totals, when all six fields are there, replace the derived ones: what a
    // module uses of them must cover what the walk over the size lists reaches.  The Lorentz
    // walks use only blkstart's Lorentz part; conechol also the PSD parts and rLen, hLen,
    // rMaxn and hMaxn.  No module uses qMaxn, and without blkstart none of them is used.
    static const char* const pre[] = {"rLen", "hLen", "qMaxn", "rMaxn", "hMaxn"};
    bool allPre = field(K, "blkstart") != nullptr;
    for (const char* name : pre) allPre = allPre && field(K, name) != nullptr;
    Totals use = t;
    if (allPre) {
        const mxArray* b = field(K, "blkstart");
        checkDoubleField(module, b, kname, "blkstart");
        const int64_t have = elementCount(b), need = t.qN + t.sN + 2;
        if (have < need)
            argError(module, "badCone", "%s.blkstart has %lld element%s; it needs %lld.", kname,
                     (long long)have, plural(have), (long long)need);
        const double* B = mxGetPr(b);
        const int64_t q0 = t.qN + 1;
        const double diff[3] = {B[q0] - B[0], B[q0 + t.rsdpN] - B[q0],
                                B[q0 + t.sN] - B[q0 + t.rsdpN]};
        static const char* const part[3] = {"Lorentz blocks", "real PSD blocks",
                                            "complex PSD blocks"};
        for (int i = 0; i < 3; ++i)
            if ((i == 0 ? lorentz : psd) && !isCount(diff[i]))
                argError(module, "badCone",
                         "%s.blkstart gives %g as the size of the %s; it must be a count from "
                         "0 to 2^31 - 1.", kname, diff[i], part[i]);
        use.qEntries = (int64_t)diff[0];
        if (lorentz && use.qEntries < t.qEntries)
            argError(module, "badCone",
                     "%s.blkstart leaves %lld entr%s for the Lorentz blocks; %s.q needs %lld.",
                     kname, (long long)use.qEntries, use.qEntries == 1 ? "y" : "ies", kname,
                     (long long)t.qEntries);
        if (psd) {
            use.rEntries = (int64_t)diff[1];
            use.hEntries = (int64_t)diff[2];
            use.rLen = (int64_t)usedScalar(module, K, kname, "rLen", 0);
            use.hLen = (int64_t)usedScalar(module, K, kname, "hLen", 0);
            use.rMaxn = (int64_t)usedScalar(module, K, kname, "rMaxn", 0);
            use.hMaxn = (int64_t)usedScalar(module, K, kname, "hMaxn", 0);
            const int64_t have2[2] = {use.rEntries, use.hEntries};
            const int64_t need2[2] = {t.rEntries, t.hEntries};
            for (int i = 0; i < 2; ++i)
                if (have2[i] < need2[i])
                    argError(module, "badCone",
                             "%s.blkstart leaves %lld entr%s for the %s; %s.s needs %lld.",
                             kname, (long long)have2[i], have2[i] == 1 ? "y" : "ies",
                             part[i + 1], kname, (long long)need2[i]);
            if (use.rMaxn < t.rMaxn)
                argError(module, "badCone",
                         "%s.rMaxn is %lld; the largest real PSD block in %s.s has order %lld.",
                         kname, (long long)use.rMaxn, kname, (long long)t.rMaxn);
            if (use.hMaxn < t.hMaxn)
                argError(module, "badCone",
                         "%s.hMaxn is %lld; the largest complex PSD block in %s.s has order "
                         "%lld.", kname, (long long)use.hMaxn, kname, (long long)t.hMaxn);
            if (use.rLen + use.hLen < t.rLen + t.hLen)
                argError(module, "badCone",
                         "%s.rLen + %s.hLen is %lld; the orders in %s.s add up to %lld.", kname,
                         kname, (long long)(use.rLen + use.hLen), kname,
                         (long long)(t.rLen + t.hLen));
        }
    }
    if (psd) {
        if (use.rEntries + use.hEntries > MAX32) tooLarge(module, kname, "the PSD part");
        if (use.rLen + use.hLen > MAX32) tooLarge(module, kname, "the sum of the PSD orders");
        // Precomputed rLen and hLen size the permutation output.  Derived from K.s they never
        // exceed the PSD part of x (n <= n^2); larger values are tolerated up to a fixed slack,
        // so that a small x with a broken K cannot ask for gigabytes.
        const int64_t entries = use.rEntries + use.hEntries, slack = 65536;
        if (use.rLen + use.hLen > entries + slack)
            argError(module, "badCone",
                     "%s.rLen + %s.hLen is %lld; with %lld PSD entr%s it can be at most %lld.",
                     kname, kname, (long long)(use.rLen + use.hLen), (long long)entries,
                     entries == 1 ? "y" : "ies", (long long)(entries + slack));
        // conechol's work area is sized from the largest orders in K.s (see below).
        if (conecholWork(t.rMaxn, t.hMaxn) > MAX32)
            tooLarge(module, kname, "the work area for the largest PSD block");
    }
    conepars(K, k);
    // conechol sizes its scratch from rMaxn and hMaxn and reads them for nothing else.  Larger
    // precomputed maxima than the blocks need change no result, so they are cut to the largest
    // orders in K.s: a small x with generous maxima never asks for megabytes of scratch.
    if (psd) {
        k->rMaxn = (int)std::min<int64_t>(k->rMaxn, t.rMaxn);
        k->hMaxn = (int)std::min<int64_t>(k->hMaxn, t.hMaxn);
    }
}
