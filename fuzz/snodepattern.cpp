// Fuzzes snodepattern(Lstruct, B) through the embedded host: a sound supernodal factor and right
// hand side, then broken partitions (unsorted, fractional, NaN, too short or long), factor row
// indices and column starts that leave the supernode rules or the storage, B with rows out of
// range or unsorted, full where sparse is expected, missing fields and wrong classes.
#include "fuzzinput.h"

struct Pattern {
    int m = 0, n = 0;
    std::vector<int> jc{0}, ir;
};

// Damage to a pattern: a row index or column start moved, or storage smaller than jc says.
static mxArray* damaged(fz::Bytes& b, Pattern p)
{
    int nzmax = -1;
    switch (b.chance(50) ? b.below(4) : -1) {
    case 0:
        if (!p.ir.empty()) p.ir[static_cast<size_t>(b.below(static_cast<int>(p.ir.size())))] =
                               b.chance(128) ? b.below(p.m + 3) - 1 : static_cast<int>(b.u32());
        break;
    case 1: p.jc[static_cast<size_t>(b.below(p.n + 1))] += b.below(7) - 3; break;
    case 2: nzmax = std::max(0, static_cast<int>(p.ir.size()) - 1 - b.below(2)); break;
    case 3:
        if (p.ir.size() > 1) std::swap(p.ir[0], p.ir[1]);
        break;
    default: break;
    }
    if (b.chance(8)) {  // full where sparse is expected
        mxArray* a = mxCreateDoubleMatrix(p.m, p.n, mxREAL);
        for (size_t k = 0; k < static_cast<size_t>(p.m) * p.n; ++k) mxGetPr(a)[k] = fz::value(b);
        return a;
    }
    return fz::sparseOf(p.m, p.n, p.jc, p.ir, nzmax);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fz::loadOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fz::Bytes b(data, size);
    const int m = b.below(11);

    // A partition of rows 0..m-1 into supernodes, 1-based as the caller gives it.
    std::vector<double> xsuper{1.0};
    for (int r = 1; r < m; ++r)
        if (b.chance(100)) xsuper.push_back(r + 1.0);
    if (m > 0) xsuper.push_back(m + 1.0);
    const int nsuper = static_cast<int>(xsuper.size()) - 1;

    // L: the first column of each supernode holds its own rows, then ascending rows below it.
    Pattern L;
    L.m = L.n = m;
    for (int s = 0; s < nsuper; ++s) {
        const int c = static_cast<int>(xsuper[s]) - 1, e = static_cast<int>(xsuper[s + 1]) - 1;
        std::vector<int> below;
        for (int r = e; r < m; ++r)
            if (b.chance(80)) below.push_back(r);
        for (int j = c; j < e; ++j) {
            for (int r = j; r < e; ++r) L.ir.push_back(r);
            L.ir.insert(L.ir.end(), below.begin(), below.end());
            L.jc.push_back(static_cast<int>(L.ir.size()));
        }
    }
    Pattern B;
    B.m = m;
    B.n = b.below(6);
    for (int j = 0; j < B.n; ++j) {
        for (int r = 0; r < m; ++r)
            if (b.chance(50)) B.ir.push_back(r);
        B.jc.push_back(static_cast<int>(B.ir.size()));
    }
    if (b.chance(15)) L.m = std::max(0, L.m + b.below(3) - 1);  // not square, or not B's order
    if (b.chance(15)) B.m = std::max(0, B.m + b.below(3) - 1);

    // The partition, damaged: an edge value, a fraction (truncated away), a swap, a length off.
    for (double& x : xsuper)
        if (b.chance(10)) x = b.chance(128) ? fz::special(b.u8()) : x + 0.5;
    if (xsuper.size() > 2 && b.chance(10)) std::swap(xsuper[1], xsuper[2]);
    if (b.chance(10)) {
        if (b.chance(128)) xsuper.pop_back();
        else xsuper.push_back(m + 2.0);
    }

    std::vector<std::pair<const char*, mxArray*>> f;
    if (!b.chance(8)) f.emplace_back("L", fz::maybeReplace(b, damaged(b, L)));
    if (!b.chance(8)) f.emplace_back("xsuper", fz::maybeReplace(b, fz::vectorOf(b, xsuper)));
    if (b.chance(20)) f.emplace_back("extra", fz::anyArray(b));
    if (b.chance(128) && f.size() > 1) std::swap(f[0], f[1]);
    std::vector<const char*> names;
    for (auto& fld : f) names.push_back(fld.first);
    mxArray* S = mxCreateStructMatrix(b.chance(8) ? 0 : 1, 1, static_cast<int>(names.size()),
                                      names.data());
    fz::Pool orphans;  // fields a 0-element struct cannot hold
    for (auto& fld : f) {
        if (mxGetNumberOfElements(S) > 0) mxSetField(S, 0, fld.first, fld.second);
        else orphans.keep(fld.second);
    }
    mxArray* Bm = fz::maybeReplace(b, damaged(b, B));
    fz::callAndCheck(fz::loadOnce(), "snodepattern", b, {fz::maybeReplace(b, S), Bm}, 1);
    return 0;
}
