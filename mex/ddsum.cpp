// [hi, lo] = ddsum(h, l, y): element by element, the double-double sum (h + l) + y as a high
// and a low part.  The row count m of h sets how many elements are added; the first m values
// of each input are taken in storage order.
#include "nocontract.h"

#include "mexargs.h"

#include <cstdint>

static const char* const MODULE = "ddsum";
static const char* const USAGE = "[hi, lo] = ddsum(h, l, y)";

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    checkArgCount(MODULE, USAGE, nlhs, 2, nrhs, 3);
    checkRealFull(MODULE, prhs[0], "h");
    checkRealFull(MODULE, prhs[1], "l");
    checkRealFull(MODULE, prhs[2], "y");
    const double* h = mxGetPr(prhs[0]);  // before the dimensions (elementCount)
    const int64_t rows = asInt64(mxGetM(prhs[0]));
    if (rows > INT32_MAX)
        argError(MODULE, "badSize", "h has %lld rows; at most 2^31 - 1 are supported.",
                 (long long)rows);
    // h with m rows but no columns holds no values to read.
    const long long r = rows;
    checkMinLength(MODULE, prhs[0], "h", rows, "it has %lld row%s", r, plural(rows));
    checkMinLength(MODULE, prhs[1], "l", rows, "h has %lld row%s", r, plural(rows));
    checkMinLength(MODULE, prhs[2], "y", rows, "h has %lld row%s", r, plural(rows));

    const int m = static_cast<int>(rows);
    const callContext call = callContextFor(memoryThreads(40 * rows));
    const double* l = mxGetPr(prhs[1]);
    const double* y = mxGetPr(prhs[2]);
    // Created uncleared: the sums write every entry.
    mxArray* hi = createOutputColumn(m, false);
    double* s = mxGetPr(hi);
    mxArray* lo = createOutputColumn(m, false);
    double* low = mxGetPr(lo);

    ddsumArray(s, low, h, l, y, m, call);

    plhs[0] = hi;
    if (nlhs >= 2)
        plhs[1] = lo;
    else
        mxDestroyArray(lo);
}
