// The argument checks every gateway shares.  They run before a module creates anything, so a
// failed check leaves nothing to free: mexErrMsgIdAndTxt does not return.
#include "nocontract.h"

#include "mexargs.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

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

void checkArgCount(const char* module, int nlhs, int maxOut, int nrhs, int nIn)
{
    if (nrhs != nIn)
        argError(module, "nargin", "takes %d inputs; it was given %d.", nIn, nrhs);
    if (nlhs > maxOut)
        argError(module, "nargout", "has at most %d output%s; %d were requested.", maxOut,
                 maxOut == 1 ? "" : "s", nlhs);
}

void checkRealFull(const char* module, const mxArray* a, const char* name)
{
    if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a))
        argError(module, "notDouble", "%s must be a real full double array.", name);
}

void checkMinLength(const char* module, const mxArray* a, const char* name, int64_t need)
{
    int64_t have = elementCount(a);
    if (have < need)
        argError(module, "tooShort", "%s has %lld elements; the cone structure needs %lld.", name,
                 (long long)have, (long long)need);
}
