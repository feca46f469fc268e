// Fuzzes lornegroot(x, d, K) through the embedded host.
#include "fuzzinput.h"

// Sizes x and d from the same shape that K is built from, then calls lornegroot for one output.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fz::loadOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fz::Bytes b(data, size);
    const fz::Shape sh = fz::shape(b, false);
    mxArray* K = fz::coneOf(b, sh);
    mxArray* x = fz::maybeReplace(b, fz::vectorFor(b, sh.lN + sh.qEntries()));
    mxArray* d = fz::maybeReplace(b, fz::vectorFor(b, static_cast<int64_t>(sh.q.size())));
    // x and d took their lengths from sh, so a changed K does not resize them.
    K = fz::maybeReplace(b, K);
    fz::callAndCheck(fz::loadOnce(), "lornegroot", b, {x, d, K}, 1);
    return 0;
}
