/* mex.h: the embedded host's module interface.
 *
 * A strict stand-in for the MEX and matrix interface that the modules are written against.
 * Counts, sizes and sparse indices come in two configurations, chosen when the host, the modules
 * and the tests are built (the CMake option MEX_LARGE_INDEX defines MEX_LARGE_INDEX for all of
 * them, so that the modules and tests of one build agree with its host):
 *   - by default 32-bit signed, as on the host the modules were first written for;
 *   - with MEX_LARGE_INDEX the large-array types: mwSize and mwIndex are size_t (unsigned) and
 *     mwSignedIndex is ptrdiff_t.
 * Module code converts at the boundary so that it builds unchanged against either, and against
 * a host whose index types are 64-bit signed.  Everything the modules call is declared here; the
 * rest serves the tests that build inputs and the argument checks (class, complexity, sparsity
 * queries).
 *
 * Strictness: every misuse (a read through the wrong accessor, a double free, foreign memory
 * installed into an array, an array destroyed after it was handed out, ...) is recorded as a
 * violation that the calling test sees; see mexhost.h.
 */
#ifndef EMBEDDED_MEX_H
#define EMBEDDED_MEX_H

#include <cstddef>
#include <cstdint>

#ifdef MEX_LARGE_INDEX
typedef size_t mwSize;
typedef size_t mwIndex;
typedef ptrdiff_t mwSignedIndex;
#else
typedef int32_t mwSize;
typedef int32_t mwIndex;
typedef int32_t mwSignedIndex;
#endif

struct mxArray;
typedef struct mxArray mxArray;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS
} mxClassID;

/* The host's functions, exported from its shared library.  A Windows DLL exports what its
 * link lists (the host's is linked with every symbol exported), so no attribute is needed
 * there. */
#if defined(_WIN32)
#define MEXHOST_API extern "C"
#else
#define MEXHOST_API extern "C" __attribute__((visibility("default")))
#endif

/* Errors: leaves mexFunction at once; the host frees what the call allocated. */
MEXHOST_API __attribute__((noreturn)) void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...);

/* Host memory: zero-filled, tracked per call. */
MEXHOST_API void* mxCalloc(size_t n, size_t size);
/* mxMalloc's memory is not cleared: here it holds the garbage pattern 0xA5 in every byte. */
MEXHOST_API void* mxMalloc(size_t n);
MEXHOST_API void* mxRealloc(void* p, size_t bytes);
MEXHOST_API void mxFree(void* p);

/* Creation and destruction. */
MEXHOST_API mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c);
MEXHOST_API mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c);
/* As mxCreateNumericMatrix, but the data is not cleared: here it holds a garbage pattern (every
   byte 0xA5), so that a module that reads what it has not written gives wrong results. */
MEXHOST_API mxArray* mxCreateUninitNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c);
MEXHOST_API mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n);
MEXHOST_API mxArray* mxCreateString(const char* s);
MEXHOST_API mxArray* mxCreateCellMatrix(mwSize m, mwSize n);
MEXHOST_API mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** names);
MEXHOST_API mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity c);
MEXHOST_API void mxDestroyArray(mxArray* a);

/* Queries. */
MEXHOST_API mxClassID mxGetClassID(const mxArray* a);
MEXHOST_API const char* mxGetClassName(const mxArray* a);
MEXHOST_API bool mxIsDouble(const mxArray* a);
MEXHOST_API bool mxIsComplex(const mxArray* a);
MEXHOST_API bool mxIsSparse(const mxArray* a);
MEXHOST_API bool mxIsStruct(const mxArray* a);
MEXHOST_API bool mxIsNumeric(const mxArray* a);
MEXHOST_API bool mxIsEmpty(const mxArray* a);
MEXHOST_API mwSize mxGetM(const mxArray* a);
MEXHOST_API mwSize mxGetN(const mxArray* a);
MEXHOST_API size_t mxGetNumberOfElements(const mxArray* a);

/* Data access. */
MEXHOST_API double* mxGetPr(const mxArray* a);
MEXHOST_API double* mxGetPi(const mxArray* a);
MEXHOST_API void* mxGetData(const mxArray* a);
MEXHOST_API double mxGetScalar(const mxArray* a);
MEXHOST_API mxArray* mxGetField(const mxArray* s, mwIndex i, const char* name);
/* The number of fields of a struct array, and the name of field f (0-based). */
MEXHOST_API int mxGetNumberOfFields(const mxArray* s);
MEXHOST_API const char* mxGetFieldNameByNumber(const mxArray* s, int f);
MEXHOST_API void mxSetField(mxArray* s, mwIndex i, const char* name, mxArray* value);
MEXHOST_API mxArray* mxGetCell(const mxArray* c, mwIndex i);
MEXHOST_API void mxSetCell(mxArray* c, mwIndex i, mxArray* value);

/* Sparse storage. */
MEXHOST_API mwIndex* mxGetJc(const mxArray* a);
MEXHOST_API mwIndex* mxGetIr(const mxArray* a);
MEXHOST_API mwSize mxGetNzmax(const mxArray* a);
MEXHOST_API void mxSetJc(mxArray* a, mwIndex* jc);
MEXHOST_API void mxSetIr(mxArray* a, mwIndex* ir);
MEXHOST_API void mxSetPr(mxArray* a, double* pr);
MEXHOST_API void mxSetNzmax(mxArray* a, mwSize nzmax);

/* Calls a function of the host by name, returning null on success and an error object (which
 * the caller destroys) when the function fails or does not exist.  The embedded host has one
 * such function, "maxNumCompThreads" with no inputs and one output: the stand-in for a host's
 * own thread setting, mexhost::setMaxNumCompThreads; without that setting it does not exist. */
MEXHOST_API mxArray* mexCallMATLABWithTrap(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[],
                                           const char* name);

/* The module entry point, as every module defines it. */
extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#endif
