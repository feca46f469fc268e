// The checks of the cone structure K that the cone modules share.  conepars reads K once, safely
// whatever it holds; the checks judge what it read: the record, and the facts of the read that
// a message or a 32-bit record cannot show (a field's array, a scalar before truncation, the
// totals of the size lists in 64 bits).  K must describe blocks that every walk over the cone
// vectors can follow without leaving an array.  Only what a walk (or the record's use) relies
// on is checked; a field no walk uses may hold anything.
#include "nocontract.h"

#include "mexargs.h"

#include <cstring>

namespace {

constexpr double LIMIT32 = 2147483648.0;  // 2^31: counts stay below it
constexpr int64_t MAX32 = 2147483647;

// The largest block order whose n^2 entries still fit in 32 bits.
constexpr int64_t MAX_ORDER = 46340;

// The fields of K that conepars reads.
const char* const CONE_FIELDS[] = {"f",     "l",    "q",    "r",     "s",     "rsdpN",
                                   "rLen",  "hLen", "qMaxn", "rMaxn", "hMaxn", "blkstart"};

// A value that converts by truncation to a count in 0 .. 2^31 - 1.
bool isCount(double v) { return v >= 0.0 && v < LIMIT32; }

bool sameButCase(const char* a, const char* b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    return *a == *b;
}

// A field named as conepars's own except in case (K.S, K.Q, K.RsdpN) while the exact name is
// absent is a misspelling: it would leave blocks out without a word.  Other fields are the
// caller's own and stay unread.  An empty struct array is the empty cone, whatever its fields.
void checkFieldNames(const char* module, const mxArray* K, const char* kname)
{
    if (mxGetNumberOfElements(K) < 1) return;
    const int n = mxGetNumberOfFields(K);
    for (int i = 0; i < n; ++i) {
        const char* name = mxGetFieldNameByNumber(K, i);
        for (const char* want : CONE_FIELDS) {
            if (std::strcmp(name, want) == 0 || !sameButCase(name, want)) continue;
            bool exact = false;
            for (int j = 0; j < n && !exact; ++j)
                exact = std::strcmp(mxGetFieldNameByNumber(K, j), want) == 0;
            if (!exact)
                argError(module, "badCone",
                         "%s.%s is not read (field names are case-sensitive); did you mean %s.%s?",
                         kname, name, kname, want);
        }
    }
}

// A field conepars takes the data of as doubles: a size list or blkstart.
void checkDoubles(const char* module, const coneField& f, const char* kname, const char* name)
{
    if (!f.doubles) {
        char got[96];
        argError(module, "badCone", "%s.%s must be a real full double array; it is %s.", kname,
                 name, describeArray(f.a, got, sizeof got));
    }
}

// A scalar field a walk uses, if present: anything the host reads a scalar from (a numeric,
// logical or char array, full or sparse; its first element, the real part, as a double)
// holding a count.
void checkCount(const char* module, const coneField& f, const char* kname, const char* name)
{
    if (!f.a) return;
    if (!f.numbers || f.count < 1) {
        char got[96];
        argError(module, "badCone", "%s.%s must hold a count; it is %s.", kname, name,
                 describeArray(f.a, got, sizeof got));
    }
    if (!isCount(f.value))
        argError(module, "badCone", "%s.%s is %g; it must be a count from 0 to 2^31 - 1.", kname,
                 name, f.value);
}

// A size list conepars counts and takes the data of, if present: a real full double array
// whose count fits in 32 bits.  With walked, every value (the count after the single-zero
// rule, at sizes) must be a count too.
void checkSizeList(const char* module, const coneField& f, const char* kname, const char* name,
                   bool walked, int count, const double* sizes)
{
    if (!f.a) return;
    checkDoubles(module, f, kname, name);
    if (f.count > MAX32)
        argError(module, "badCone", "%s.%s has %lld elements; at most 2^31 - 1 fit in 32 bits.",
                 kname, name, (long long)f.count);
    for (int i = 0; walked && i < count; ++i)
        if (!isCount(sizes[i]))
            argError(module, "badCone",
                     "%s.%s(%d) is %g; sizes must be finite, from 0 to 2^31 - 1.", kname, name,
                     i + 1, sizes[i]);
}

void tooLarge(const char* module, const char* kname, const char* what)
{
    argError(module, "badCone", "%s: %s does not fit in 32 bits.", kname, what);
}

const char* entriesWord(int64_t n) { return n == 1 ? "y" : "ies"; }

}  // namespace

void checkCone(const char* module, const mxArray* K, const char* kname, int needs, coneInfo* k,
               psdOrders* largest)
{
    if (!mxIsStruct(K)) {
        char got[96];
        argError(module, "notStruct", "%s must be a cone structure (a struct); it is %s.", kname,
                 describeArray(K, got, sizeof got));
    }
    checkFieldNames(module, K, kname);
    coneRead r;
    conepars(K, k, &r);
    const coneTotals& t = r.lists;
    const bool psd = (needs & CONE_PSD) != 0, lorentz = (needs & CONE_LORENTZ) != 0;

    // K.l offsets every cone vector.  K.f is never used: nothing is skipped for it.
    checkCount(module, r.l, kname, "l");

    // Size lists: conepars counts all three and takes their data.  K.q is walked by every
    // module; K.s only by those that walk the PSD blocks (its totals are used nowhere else);
    // K.r is only counted.
    checkSizeList(module, r.q, kname, "q", true, k->qN, k->qSizes);
    checkSizeList(module, r.r, kname, "r", false, k->rN, k->rSizes);
    checkSizeList(module, r.s, kname, "s", psd, k->sN, k->sSizes);
    // rsdpN splits K.s (or blkstart at qN + 1 + rsdpN) in every module, whether or not the
    // module walks the PSD blocks.
    checkCount(module, r.rsdpN, kname, "rsdpN");
    if (k->rsdpN > k->sN)
        argError(module, "badCone", "%s.rsdpN is %d; %s has %d PSD block%s.", kname, k->rsdpN,
                 kname, k->sN, plural(k->sN));

    for (int i = 0; lorentz && i < k->qN; ++i)
        if (static_cast<int64_t>(k->qSizes[i]) < 1)
            argError(module, "badCone",
                     "%s.q(%d) is %g; every Lorentz block needs at least one entry.", kname,
                     i + 1, k->qSizes[i]);
    for (int i = 0; psd && i < k->sN; ++i)
        if (static_cast<int64_t>(k->sSizes[i]) > MAX_ORDER)
            argError(module, "badCone",
                     "%s.s(%d) is %g; a block of that order has more entries than fit in 32 "
                     "bits.", kname, i + 1, k->sSizes[i]);
    if (lorentz && t.qEntries > MAX32) tooLarge(module, kname, "the sum of K.q");

    // What the module uses: the record's totals.  With all six precomputed fields they come
    // from K and must cover what the walk over the size lists reaches; otherwise they are the
    // size lists' own, taken here in 64 bits.  The Lorentz walks use only blkstart's Lorentz
    // part; conechol also the PSD parts and rLen and hLen (and rMaxn and hMaxn, which need only
    // be at least the largest orders).  No module uses qMaxn, and without blkstart none of them
    // is used.
    int64_t rEntries = t.rEntries, hEntries = t.hEntries, rLen = t.rLen, hLen = t.hLen;
    if (r.precomputed) {
        checkDoubles(module, r.blkstart, kname, "blkstart");
        const int64_t have = r.blkstart.count, need = static_cast<int64_t>(k->qN) + k->sN + 2;
        if (have < need)
            argError(module, "badCone", "%s.blkstart has %lld element%s; it needs %lld.", kname,
                     (long long)have, plural(have), (long long)need);
        // Now conepars has taken the parts (rsdpN is within 0..sN).
        static const char* const part[3] = {"Lorentz blocks", "real PSD blocks",
                                            "complex PSD blocks"};
        for (int i = 0; i < 3; ++i)
            if ((i == 0 ? lorentz : psd) && !isCount(r.parts[i]))
                argError(module, "badCone",
                         "%s.blkstart gives %g as the size of the %s; it must be a count from "
                         "0 to 2^31 - 1.", kname, r.parts[i], part[i]);
        if (lorentz && k->qEntries < t.qEntries)
            argError(module, "badCone",
                     "%s.blkstart leaves %d entr%s for the Lorentz blocks; %s.q needs %lld.",
                     kname, k->qEntries, entriesWord(k->qEntries), kname,
                     (long long)t.qEntries);
        if (psd) {
            rEntries = k->rEntries;
            hEntries = k->hEntries;
            checkCount(module, r.rLen, kname, "rLen");
            checkCount(module, r.hLen, kname, "hLen");
            checkCount(module, r.rMaxn, kname, "rMaxn");
            checkCount(module, r.hMaxn, kname, "hMaxn");
            rLen = k->rLen;
            hLen = k->hLen;
            const int64_t have2[2] = {rEntries, hEntries}, need2[2] = {t.rEntries, t.hEntries};
            for (int i = 0; i < 2; ++i)
                if (have2[i] < need2[i])
                    argError(module, "badCone",
                             "%s.blkstart leaves %lld entr%s for the %s; %s.s needs %lld.",
                             kname, (long long)have2[i], entriesWord(have2[i]), part[i + 1],
                             kname, (long long)need2[i]);
            if (k->rMaxn < t.rMaxn)
                argError(module, "badCone",
                         "%s.rMaxn is %d; the largest real PSD block in %s.s has order %d.",
                         kname, k->rMaxn, kname, t.rMaxn);
            if (k->hMaxn < t.hMaxn)
                argError(module, "badCone",
                         "%s.hMaxn is %d; the largest complex PSD block in %s.s has order %d.",
                         kname, k->hMaxn, kname, t.hMaxn);
            if (rLen + hLen < t.rLen + t.hLen)
                argError(module, "badCone",
                         "%s.rLen + %s.hLen is %lld; the orders in %s.s add up to %lld.", kname,
                         kname, (long long)(rLen + hLen), kname, (long long)(t.rLen + t.hLen));
        }
    }
    if (psd) {
        if (rEntries + hEntries > MAX32) tooLarge(module, kname, "the PSD part");
        if (rLen + hLen > MAX32) tooLarge(module, kname, "the sum of the PSD orders");
        // Precomputed rLen and hLen size the permutation output.  Derived from K.s they never
        // exceed the PSD part of x (n <= n^2); larger values are tolerated up to a fixed slack,
        // so that a small x with a broken K cannot ask for gigabytes.
        const int64_t entries = rEntries + hEntries, slack = 65536;
        if (rLen + hLen > entries + slack)
            argError(module, "badCone",
                     "%s.rLen + %s.hLen is %lld; with %lld PSD entr%s it can be at most %lld.",
                     kname, kname, (long long)(rLen + hLen), (long long)entries,
                     entriesWord(entries), (long long)(entries + slack));
    }
    if (largest) *largest = {t.rMaxn, t.hMaxn};
}
