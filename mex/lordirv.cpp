// [v, w, e] = lordirv(p, a, r, sigma, q, lambda, delta, K): per Lorentz block, w_i the scaling
// map of r_i applied to q_i, e_i = sigma_i*(a_i/delta_i), and v_i the direction of n - 1
// entries.  p, r and lambda carry the linear part of K in front; q holds the Lorentz part only;
// a, sigma and delta hold one entry per block, lambda two (lambda1, lambda2).
#include "nocontract.h"

#include "mexargs.h"

static const char* const MODULE = "lordirv";
static const char* const USAGE = "[v, w, e] = lordirv(p, a, r, sigma, q, lambda, delta, K)";

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    static const char* const names[7] = {"p", "a", "r", "sigma", "q", "lambda", "delta"};
    coneInfo k;
    checkArgCount(MODULE, USAGE, nlhs, 3, nrhs, 8);
    for (int i = 0; i < 7; ++i) checkRealFull(MODULE, prhs[i], names[i]);
    checkCone(MODULE, prhs[7], "K", CONE_LORENTZ, &k);
    const int64_t need[7] = {(int64_t)k.lN + k.qEntries, k.qN, (int64_t)k.lN + k.qEntries, k.qN,
                             k.qEntries, (int64_t)k.lN + 2 * (int64_t)k.qN, k.qN};
    for (int i = 0; i < 7; ++i)
        checkMinLength(MODULE, prhs[i], names[i], need[i], "K needs %lld", (long long)need[i]);

    const callContext call = callContextFor(lorentzThreads(k.qMaxn));
    const double* p = mxGetPr(prhs[0]);
    const double* a = mxGetPr(prhs[1]);
    const double* r = mxGetPr(prhs[2]);
    const double* sigma = mxGetPr(prhs[3]);
    const double* q = mxGetPr(prhs[4]);
    const double* lambda = mxGetPr(prhs[5]);
    const double* delta = mxGetPr(prhs[6]);
    mxArray* out[3];
    out[0] = createOutputColumn(k.qEntries - k.qN, true);
    double* v = mxGetPr(out[0]);
    out[1] = createOutputColumn(k.qEntries, true);
    double* w = mxGetPr(out[1]);
    out[2] = mxCreateDoubleMatrix(k.qN, 1, mxREAL);
    double* e = mxGetPr(out[2]);
    double* b = static_cast<double*>(mxCalloc(k.qN > 1 ? k.qN : 1, sizeof(double)));

    realHadadiv(b, a, delta, k.qN);
    realHadamard(e, sigma, b, k.qN);
    lordirvBlocks(v, w, p + k.lN, q, r + k.lN, lambda + k.lN, sigma, b, e, k.qSizes, k.qN, call);
    mxFree(b);

    const int handed = nlhs > 1 ? nlhs : 1;
    for (int i = 0; i < 3; ++i) {
        if (i < handed)
            plhs[i] = out[i];
        else
            mxDestroyArray(out[i]);
    }
}
