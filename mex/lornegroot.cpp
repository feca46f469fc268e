// y = lornegroot(x, d, K): the inverse square root of every Lorentz block of x, given each
// block's determinant root d(i).  y holds the Lorentz part only, block after block.
#include "nocontract.h"

#include "mexargs.h"

static const char* const MODULE = "lornegroot";
static const char* const USAGE = "y = lornegroot(x, d, K)";

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    coneInfo k;
    checkArgCount(MODULE, USAGE, nlhs, 1, nrhs, 3);
    checkRealFull(MODULE, prhs[0], "x");
    checkRealFull(MODULE, prhs[1], "d");
    checkCone(MODULE, prhs[2], "K", CONE_LORENTZ, &k);
    checkMinLength(MODULE, prhs[0], "x", (int64_t)k.lN + k.qEntries, "K needs %lld",
                   (long long)k.lN + k.qEntries);
    checkMinLength(MODULE, prhs[1], "d", k.qN, "K has %d Lorentz block%s", k.qN, plural(k.qN));

    const callContext call = callContextFor(1);  // one thread: threads made it slower
    const double* x = mxGetPr(prhs[0]);
    const double* d = mxGetPr(prhs[1]);
    plhs[0] = createOutputColumn(k.qEntries, true);
    double* y = mxGetPr(plhs[0]);

    powminhalfBlocks(y, x + k.lN, d, k.qSizes, k.qN, call);
}
