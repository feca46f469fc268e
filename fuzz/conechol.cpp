// Fuzzes conechol(x, K) through the embedded host: cone structures of every kind, x too short or
// too long, PSD blocks that factor, fail or hold edge values, both modes and nlhs 0 to 6.
#include "fuzzinput.h"

// x for sh: the linear part, Lorentz blocks well inside the cone, then diagonally dominant
// symmetric and Hermitian blocks, so the bytes reach the factorization itself.
static std::vector<double> niceX(fz::Bytes& b, const fz::Shape& sh)
{
    std::vector<double> x(static_cast<size_t>(sh.lN), 1.0);
    for (double q : sh.q) {
        x.push_back(10.0);
        for (int k = 1; k < static_cast<int>(q); ++k) x.push_back(1.0);
    }
    for (size_t blk = 0; blk < sh.s.size(); ++blk) {
        const int n = static_cast<int>(sh.s[blk]);
        const bool complex = static_cast<int>(blk) >= sh.rsdpN;
        std::vector<double> re(static_cast<size_t>(n) * n), im(re.size());
        for (int j = 0; j < n; ++j)
            for (int i = 0; i <= j; ++i) {
                const double v = i == j ? n + 1.0 + b.below(3) : fz::value(b) * 0.1;
                re[i + j * n] = re[j + i * n] = v;
                const double w = i == j ? 0.0 : fz::value(b) * 0.1;
                im[i + j * n] = w;
                im[j + i * n] = -w;
            }
        if (n > 0 && b.chance(30)) re[static_cast<size_t>(b.below(n * n))] = fz::special(b.u8());
        x.insert(x.end(), re.begin(), re.end());
        if (complex) x.insert(x.end(), im.begin(), im.end());
    }
    return x;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fz::loadOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fz::Bytes b(data, size);
    const fz::Shape sh = fz::shape(b, true);
    const bool nice = !b.chance(60);
    mxArray* K = fz::coneOf(b, sh);
    const int64_t len = sh.lN + sh.qEntries() + sh.psdEntries();
    mxArray* x = nice ? fz::vectorFor(b, len, niceX(b, sh)) : fz::vectorFor(b, len);
    x = fz::maybeReplace(b, x);
    K = fz::maybeReplace(b, K);
    fz::callAndCheck(fz::loadOnce(), "conechol", b, {x, K}, b.chance(128) ? 4 : 3);
    return 0;
}
