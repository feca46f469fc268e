// Fuzzes ddsum(h, l, y) through the embedded host: h of any shape, l and y shorter or longer.
#include "fuzzinput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fz::loadOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fz::Bytes b(data, size);
    // Up to 8 elements mostly; up to 40 when the bytes ask, for whole vectors and tails.
    const int m = b.chance(100) ? b.below(41) : b.below(9), n = b.below(4);
    std::vector<mxArray*> in;
    in.push_back(fz::maybeReplace(b, fz::doubles(b, m, n)));
    for (int k = 0; k < 2; ++k) {
        const int mk = b.chance(40) ? b.below(m + 3) : m, nk = b.chance(40) ? b.below(4) : 1;
        in.push_back(fz::maybeReplace(b, fz::doubles(b, mk, nk)));
    }
    fz::callAndCheck(fz::loadOnce(), "ddsum", b, in, 2);
    return 0;
}
