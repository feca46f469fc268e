// y = lorwmul(p, s, z, K): block by block, the scaling map of the Lorentz block p_i (with
// determinant root s(i)) applied to z_i.  p is laid out by K; z and y hold the Lorentz part
// only.
#include "nocontract.h"

#include "mexargs.h"

static const char* const MODULE = "lorwmul";
static const char* const USAGE = "y = lorwmul(p, s, z, K)";

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    coneInfo k;
    checkArgCount(MODULE, USAGE, nlhs, 1, nrhs, 4);
    checkRealFull(MODULE, prhs[0], "p");
    checkRealFull(MODULE, prhs[1], "s");
    checkRealFull(MODULE, prhs[2], "z");
    checkCone(MODULE, prhs[3], "K", CONE_LORENTZ, &k);
    checkMinLength(MODULE, prhs[0], "p", (int64_t)k.lN + k.qEntries, "K needs %lld",
                   (long long)k.lN + k.qEntries);
    checkMinLength(MODULE, prhs[1], "s", k.qN, "K has %d Lorentz block%s", k.qN, plural(k.qN));
    checkMinLength(MODULE, prhs[2], "z", k.qEntries, "K needs %d", k.qEntries);

    const callContext call = callContextFor(lorentzThreads(k.qMaxn));
    const double* p = mxGetPr(prhs[0]);
    const double* s = mxGetPr(prhs[1]);
    const double* z = mxGetPr(prhs[2]);
    plhs[0] = createOutputColumn(k.qEntries, true);
    double* y = mxGetPr(plhs[0]);

    qlmulBlocks(y, p + k.lN, z, s, k.qSizes, k.qN, call);
}
