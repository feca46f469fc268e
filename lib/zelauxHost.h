/* zelauxHost.h: the two library routines that work on host arrays, for the gateways in mex/.
 * conepars reads the cone structure K; the snodepattern walks grow their output's row buffer
 * with mxRealloc.  Everything else of the library (zelaux.h) works on plain arrays alone.
 */
#ifndef ZELAUX_HOST_H
#define ZELAUX_HOST_H

#include "mex.h"
#include "zelaux.h"

#include <cstdint>
#include <type_traits>

/* ---- Reading host arrays --------------------------------------------------------------------- */

/* Whether arrays of class c hold numbers the host's mxGetData and mxGetScalar read (numeric,
   logical and char arrays); cells, structs and the classes a host adds (function handles,
   objects) do not. */
inline bool holdsNumbers(mxClassID c)
{
    switch (c) {
    case mxLOGICAL_CLASS: case mxCHAR_CLASS: case mxDOUBLE_CLASS: case mxSINGLE_CLASS:
    case mxINT8_CLASS: case mxUINT8_CLASS: case mxINT16_CLASS: case mxUINT16_CLASS:
    case mxINT32_CLASS: case mxUINT32_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS:
        return true;
    default:
        return false;
    }
}

/* A host size or index (mwSize, mwIndex: 32-bit or 64-bit signed, or unsigned, by host) as a
   64-bit signed value.  A negative one stays negative; an unsigned one past INT64_MAX saturates
   there, so that every range check made on the result refuses it as too large instead of
   seeing it wrap to a negative value. */
template <typename T>
inline int64_t asInt64(T v)
{
    static_assert(std::is_integral<T>::value, "host sizes and indices are integers");
    if constexpr (std::is_unsigned<T>::value)
        return v > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(v);
    else
        return static_cast<int64_t>(v);
}

/* The element count of the numeric array a (rows times columns) as a 64-bit value, whatever
   the host's types; INT64_MAX when the product is larger (an empty array can have that many
   rows).  The data pointer is taken first: a host may hold a value lazily (Octave keeps a
   range such as 1:5 as its limits) and build the array only when its data is asked for, and
   Octave 7 leaks the dimensions it caches when they are read before that. */
inline int64_t elementCount(const mxArray* a)
{
    (void)mxGetData(a);
    int64_t count;
    if (__builtin_mul_overflow(asInt64(mxGetM(a)), asInt64(mxGetN(a)), &count)) return INT64_MAX;
    return count;
}

/* ---- Cone description (zelauxCone) ------------------------------------------------------------ */

/* One field of K as conepars found it. */
struct coneField {
    const mxArray* a; /* the field's array; null when K has no such field */
    int64_t count;    /* its element count (elementCount); 0 unless it holds numbers */
    bool numbers;     /* it holds numbers (holdsNumbers), so a scalar can be read from it */
    bool doubles;     /* a real full double array: the only kind whose data conepars takes */
    double value;     /* a scalar field's value before truncation: its first element as a
                         double (the real part; of a sparse array the first stored value, 0
                         when none is); 0 when it is empty or holds no numbers */
};

/* The derived values of coneInfo as the size lists give them, the sums in 64 bits: exact while
   every size is a count below 2^31 (rEntries and hEntries: every order at most 46340); their
   low 32 bits are the record's derived values whatever the sizes. */
struct coneTotals {
    int qMaxn, rMaxn, hMaxn;
    int64_t qEntries, rLen, hLen, rEntries, hEntries;
};

/* What conepars found in K besides the record, for the argument checks (mex/coneargs.cpp):
   every field it looked at, and the totals of the size lists, also when the precomputed fields
   replace them in the record. */
struct coneRead {
    coneField f, l, q, r, s, rsdpN, rLen, hLen, qMaxn, rMaxn, hMaxn, blkstart;
    bool precomputed; /* all six precomputed fields are present: the record holds them */
    double parts[3];  /* blkstart's Lorentz, real PSD and complex PSD parts (the differences
                         before truncation), when it was usable (see conepars); else 0 */
    coneTotals lists; /* from the size lists */
};

/* Fill *k from the cone structure K (element 0; an empty struct array is an empty cone), and
   *read, when given, with what was found.  The precomputed fields rLen, hLen, qMaxn, rMaxn,
   hMaxn and blkstart are used only when all six are present.  Scalars are read as mxGetScalar
   reads them (a sparse complex one from its values, which Octave's mxGetScalar refuses), an
   empty one or one that holds no numbers as 0; every value is truncated to int, saturating at
   the ends of its range (NaN gives 0).  Any K is read without a read the host refuses and
   without leaving an array: a size list that is not a real full double array counts as
   absent, rsdpN is kept within 0..sN for the walks, and blkstart's parts are taken only from a
   real full double array of at least qN + sN + 2 elements (else they are 0). */
void conepars(const mxArray* K, coneInfo* k, coneRead* read = nullptr);

/* ---- Supernodal backward pattern (snode): the walks that build B1's rows --------------------- */

/* How a pattern walk ended: done, the host had no memory for a resize, or the row buffer's
   capacity would pass 2^31 - 1 (refused before it grows).  Either way *ir and *maxnnz describe
   the buffer the caller owns. */
enum { SNODE_OK = 0, SNODE_NOMEMORY = 1, SNODE_TOOLARGE = 2 };
/* Builds jc (n + 1) and the row indices; *ir may move when it is resized with mxRealloc, and
   *maxnnz returns the final capacity.  Returns SNODE_OK or the failure. */
template <typename Idx>
int symbbwmat(Idx* jc, Idx** ir, int* maxnnz, const Idx* Bjc, const Idx* Bir, const int* snode,
               const int* xsuper, const int* snodeBelow, int nsuper, int m, int n, int* bwnz,
               char* mark);
/* symbbwmat with the same results (jc, rows, every resize and the final capacity), reaching the
   supernodes of each column by walking the supernodal tree down from the column's own
   supernodes instead of scanning every supernode.  work: snodeTreeScratch(nsuper) ints. */
template <typename Idx>
int symbbwmatTree(Idx* jc, Idx** ir, int* maxnnz, const Idx* Bjc, const Idx* Bir,
                   const int* snode, const int* xsuper, const int* snodeBelow, int nsuper, int m,
                   int n, int* bwnz, char* mark, int* work);

#endif
