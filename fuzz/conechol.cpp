// Fuzzes conechol(x, K) through the embedded host: cone structures of every kind, x too short or
// too long, PSD blocks that factor, fail or hold edge values, both modes and nlhs 0 to 6.  The
// wide shapes (fuzzinput.h) give runs of small real blocks (the batched kernels), orders past 8
// (the blocked kernels) and from 32 (the pivoted blocked kernels), real and Hermitian; one block
// of the call, anywhere in its run, may be made to fail.
#include "fuzzinput.h"

namespace {

// How the chosen block breaks: a negative diagonal entry (the unpivoted factor stops at that
// column, the pivoted one at its last step), a semidefinite block of lower rank (a pivot that
// rounds to zero or below, or passes), an edge value (NaN, Inf, huge, subnormal) planted
// anywhere in the block, or one entry below the diagonal nudged, so that the block still
// factors but is no longer bit for bit symmetric (the pivoted kernels then read the upper
// triangle only).
enum Break { NONE, NEGATIVE_DIAGONAL, LOW_RANK, EDGE_VALUE, ASYMMETRIC };

// Block n of x (re, then im when complex): diagonally dominant, so that it factors, unless
// broken.
void psdBlock(std::vector<double>& x, fz::Rng& g, int n, bool complex, Break brk, fz::Bytes& b)
{
    const size_t nn = static_cast<size_t>(n) * n;
    if (n == 0) return;  // no entries to break
    std::vector<double> re(nn), im(nn);
    auto at = [n](int i, int j) { return static_cast<size_t>(i) + static_cast<size_t>(j) * n; };
    if (brk == LOW_RANK) {  // G^H G, G of rank r < n rows
        const int r = g.below(n);
        std::vector<double> gr(static_cast<size_t>(r) * n), gi(gr.size());
        for (double& v : gr) v = g.centred();
        if (complex)
            for (double& v : gi) v = g.centred();
        for (int j = 0; j < n; ++j)
            for (int i = 0; i <= j; ++i) {
                double sr = 0, si = 0;
                for (int l = 0; l < r; ++l) {
                    const double ar = gr[l + static_cast<size_t>(i) * r], ai = gi[l + static_cast<size_t>(i) * r];
                    const double br = gr[l + static_cast<size_t>(j) * r], bi = gi[l + static_cast<size_t>(j) * r];
                    sr += ar * br + ai * bi;  // conj(a) b
                    si += ar * bi - ai * br;
                }
                re[at(i, j)] = re[at(j, i)] = sr;
                im[at(i, j)] = i == j ? 0.0 : si;
                im[at(j, i)] = i == j ? 0.0 : -si;
            }
    } else {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i <= j; ++i) {
                const double v = i == j ? n + 1.0 + g.centred() : g.centred();
                re[at(i, j)] = re[at(j, i)] = v;
                const double w = i == j || !complex ? 0.0 : g.centred();
                im[at(i, j)] = w;
                im[at(j, i)] = -w;
            }
        if (brk == NEGATIVE_DIAGONAL) {
            const int p = g.below(n);
            re[at(p, p)] = -1.0 - g.centred();
        } else if (brk == EDGE_VALUE) {
            std::vector<double>& part = complex && b.chance(128) ? im : re;
            part[static_cast<size_t>(g.below(static_cast<int>(nn)))] = fz::special(b.u8());
        } else if (brk == ASYMMETRIC && n > 1) {
            const int j = g.below(n - 1), i = j + 1 + g.below(n - j - 1);
            std::vector<double>& part = complex && b.chance(128) ? im : re;
            part[at(i, j)] += 0.25;
        }
    }
    x.insert(x.end(), re.begin(), re.end());
    if (complex) x.insert(x.end(), im.begin(), im.end());
}

// x for sh: the linear part, Lorentz blocks well inside the cone, then the PSD blocks, so the
// bytes reach the factorization itself.
std::vector<double> niceX(fz::Bytes& b, const fz::Shape& sh)
{
    std::vector<double> x(static_cast<size_t>(sh.lN), 1.0);
    for (double q : sh.q) {
        x.push_back(q + 10.0);
        for (int k = 1; k < static_cast<int>(q); ++k) x.push_back(1.0);
    }
    const int sN = static_cast<int>(sh.s.size());
    const int broken = sN > 0 && b.chance(90) ? static_cast<int>(b.u32() % sN) : -1;
    const Break brk = broken >= 0 ? static_cast<Break>(1 + b.below(4)) : NONE;
    fz::Rng g(b.u32());
    for (int blk = 0; blk < sN; ++blk)
        psdBlock(x, g, static_cast<int>(sh.s[blk]), blk >= sh.rsdpN, blk == broken ? brk : NONE, b);
    return x;
}

}  // namespace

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
