// Fuzzes lorwmul(p, s, z, K) through the embedded host.
#include "fuzzinput.h"

// Sizes p, s and z from the same shape that K is built from, then calls lorwmul with these four
// arguments for one output.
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
    mxArray* p = fz::maybeReplace(b, fz::vectorFor(b, sh.lN + sh.qEntries()));
    mxArray* s = fz::maybeReplace(b, fz::vectorFor(b, static_cast<int64_t>(sh.q.size())));
    // z is sh.lN elements shorter than p, which also covers the lN part.
    mxArray* z = fz::maybeReplace(b, fz::vectorFor(b, sh.qEntries()));
    K = fz::maybeReplace(b, K);
    fz::callAndCheck(fz::loadOnce(), "lorwmul", b, {p, s, z, K}, 1);
    return 0;
}
