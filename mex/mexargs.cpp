// The argument checks every gateway shares.  They run before a module creates anything, so a
// failed check leaves nothing to free: mexErrMsgIdAndTxt does not return.
#include "nocontract.h"

#include "mexargs.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void argError(const char* module, const char* mnemonic, const char* fmt, ...)
{
    char id[96];
    char msg[512];
    std::snprintf(id, sizeof id, "%s:%s", module, mnemonic);
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    // The host names the function itself (Octave prefixes "module: ", MATLAB says "Error
    // using module"), so the message does not repeat it.
    mexErrMsgIdAndTxt(id, "%s", msg);
    std::abort();  // not reached: the host leaves the module from mexErrMsgIdAndTxt
}

namespace {

// Whether the article before the number n is "an": "an 8x1", "an 11x1", "an 18000x1".
bool anBefore(long long n)
{
    char d[24];
    const int len = std::snprintf(d, sizeof d, "%lld", n);
    return d[0] == '8' || (len % 3 == 2 && d[0] == '1' && (d[1] == '1' || d[1] == '8'));
}

}  // namespace

const char* describeArray(const mxArray* a, char* buf, size_t size)
{
    const mxClassID c = mxGetClassID(a);
    // The data pointer before the dimensions, as in elementCount: a lazy host value (a range)
    // is built by it.  Cells and structs have no data to take.
    if (holdsNumbers(c)) (void)mxGetData(a);
    const long long m = asInt64(mxGetM(a)), n = asInt64(mxGetN(a));
    if (c == mxSTRUCT_CLASS) {
        std::snprintf(buf, size, "%s %lldx%lld struct", anBefore(m) ? "an" : "a", m, n);
    } else {
        std::snprintf(buf, size, "%s %lldx%lld %s%s%s array", anBefore(m) ? "an" : "a", m, n,
                      mxIsSparse(a) ? "sparse " : "", mxIsComplex(a) ? "complex " : "",
                      mxGetClassName(a));
    }
    return buf;
}

void checkArgCount(const char* module, const char* usage, int nlhs, int maxOut, int nrhs,
                   int nIn)
{
    if (nrhs != nIn)
        argError(module, "nargin", "takes %d input%s; it was given %d. Usage: %s", nIn,
                 plural(nIn), nrhs, usage);
    if (nlhs > maxOut)
        argError(module, "nargout", "has at most %d output%s; %d %s requested. Usage: %s",
                 maxOut, plural(maxOut), nlhs, nlhs == 1 ? "was" : "were", usage);
}

void checkRealFull(const char* module, const mxArray* a, const char* name)
{
    if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a)) {
        char got[96];
        argError(module, "notDouble", "%s must be a real full double array; it is %s.", name,
                 describeArray(a, got, sizeof got));
    }
}

void checkMinLength(const char* module, const mxArray* a, const char* name, int64_t need,
                    const char* why, ...)
{
    const int64_t have = elementCount(a);
    if (have >= need) return;
    char reason[256];
    va_list ap;
    va_start(ap, why);
    std::vsnprintf(reason, sizeof reason, why, ap);
    va_end(ap);
    argError(module, "tooShort", "%s has %lld element%s; %s.", name, (long long)have,
             plural(have), reason);
}

void adviseLargePages(void* p, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t LARGE = uintptr_t(2) << 20;
    if (p == nullptr || bytes < 2 * LARGE) return;
    // Only the whole large pages inside the array: the advice covers none of the host's
    // memory around it.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + LARGE - 1) & ~(LARGE - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(LARGE - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

#if defined(HAVE_OCTAVE)
// builtin('zeros', len, 1), or null when the host cannot make it or gives anything but a fresh
// real full double column of len entries.
static mxArray* octaveZeros(int64_t len)
{
    mxArray* in[3] = {mxCreateString("zeros"), mxCreateDoubleScalar(static_cast<double>(len)),
                      mxCreateDoubleScalar(1.0)};
    mxArray* out[1] = {nullptr};
    mxArray* error = mexCallMATLABWithTrap(1, out, 3, in, "builtin");
    for (mxArray* a : in) mxDestroyArray(a);
    if (error) {
        mxDestroyArray(error);
        return nullptr;
    }
    mxArray* z = out[0];
    if (z && mxIsDouble(z) && !mxIsComplex(z) && !mxIsSparse(z) && mxGetNumberOfDimensions(z) == 2 &&
        mxGetM(z) == static_cast<size_t>(len) && mxGetN(z) == 1 && mxGetPr(z))
        return z;
    if (z) mxDestroyArray(z);
    return nullptr;
}
#endif

mxArray* createOutputColumn(int64_t len, bool cleared)
{
#if defined(HAVE_OCTAVE)
    if (len >= HANDOVER_FROM)
        if (mxArray* z = octaveZeros(len)) return z;
#endif
    const size_t m = static_cast<size_t>(len);
    mxArray* a = cleared ? mxCreateDoubleMatrix(m, 1, mxREAL)
                         : mxCreateUninitNumericMatrix(m, 1, mxDOUBLE_CLASS, mxREAL);
    adviseLargePages(mxGetPr(a), sizeof(double) * static_cast<size_t>(len));
    return a;
}

double* LateColumn::make(void* self)
{
    LateColumn& c = *static_cast<LateColumn*>(self);
    try {
        c.made = createOutputColumn(c.len, false);
        if (double* p = mxGetPr(c.made)) return p;
        throw std::bad_alloc();
    } catch (...) {
        c.error = std::current_exception();
        return nullptr;
    }
}

void LateColumn::raise() const { std::rethrow_exception(error); }
