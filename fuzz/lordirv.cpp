// Fuzzes lordirv(p, a, r, sigma, q, lambda, delta, K) through the embedded host.
#include "fuzzinput.h"

// Turns each fuzz input into one lordirv call with eight arguments and three outputs. One shape
// drawn from the bytes gives both the cone K and the vector lengths.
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
    const int64_t qN = static_cast<int64_t>(sh.q.size()), full = sh.lN + sh.qEntries();
    // Lengths in argument order: p, a, r, sigma, q, lambda, delta.
    const int64_t lens[7] = {full, qN, full, qN, sh.qEntries(), sh.lN + 2 * qN, qN};
    std::vector<mxArray*> in;
    for (int64_t len : lens) in.push_back(fz::maybeReplace(b, fz::vectorFor(b, len)));
    in.push_back(fz::maybeReplace(b, K));
    fz::callAndCheck(fz::loadOnce(), "lordirv", b, in, 3);
    return 0;
}
