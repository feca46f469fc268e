// Fuzzes snodepattern(Lstruct, B) through the embedded host: a sound supernodal factor of order
// up to 255, its supernode tree numbered in postorder or not (the walk's two paths), and a
// right-hand side, then broken partitions (unsorted, fractional, NaN, too short or long),
// factor row indices and column starts that leave the supernode rules or the storage, B with
// rows out of range or unsorted, full where sparse is expected, missing fields and wrong
// classes.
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
        if (!p.ir.empty()) p.ir[b.u32() % p.ir.size()] =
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

// The supernode tree: parent[s] > s, or nsuper for a root.  Each supernode's parent is a root
// with chance roots/256, otherwise one of the next reach supernodes.  In postorder the tree is
// renumbered so that every subtree is a range of numbers ending at its root; otherwise it is
// kept as drawn (which is rarely a postorder once it has a few branches).
static std::vector<int> supernodeTree(fz::Rng& g, int nsuper, int roots, int reach, bool postorder)
{
    std::vector<int> parent(static_cast<size_t>(nsuper), nsuper);
    for (int s = 0; s + 1 < nsuper; ++s)
        if (g.below(256) >= roots) parent[s] = s + 1 + g.below(std::min(reach, nsuper - s - 1));
    if (!postorder) return parent;
    // Children in ascending order, then a depth-first walk from each root in ascending order
    // that numbers every supernode after its children.
    std::vector<std::vector<int>> children(static_cast<size_t>(nsuper) + 1);
    for (int s = 0; s < nsuper; ++s) children[parent[s]].push_back(s);
    std::vector<int> label(static_cast<size_t>(nsuper)), stack;
    std::vector<size_t> next(static_cast<size_t>(nsuper) + 1, 0);
    int count = 0;
    stack.push_back(nsuper);
    while (!stack.empty()) {
        const int s = stack.back();
        if (next[s] < children[s].size()) {
            stack.push_back(children[s][next[s]++]);
        } else {
            stack.pop_back();
            if (s < nsuper) label[s] = count++;
        }
    }
    std::vector<int> renumbered(static_cast<size_t>(nsuper), nsuper);
    for (int s = 0; s < nsuper; ++s)
        renumbered[label[s]] = parent[s] < nsuper ? label[parent[s]] : nsuper;
    return renumbered;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fz::Bytes b(data, size);
    // Order 0 to 10 most of the time, up to 255 when the bytes ask for it: enough supernodes
    // for the walk's sorted emission, which pays only when the marked supernodes lie far apart.
    const int m = b.chance(128) ? b.u8() : b.below(11);
    const int split = b.u8(), roots = b.below(64), reach = 1 + b.u8();
    const bool postorder = b.chance(128);
    fz::Rng g(b.u32());

    // A partition of rows 0..m-1 into supernodes, 1-based as the caller gives it: a new
    // supernode starts at each row with chance (split + 1)/256.
    std::vector<double> xsuper{1.0};
    for (int r = 1; r < m; ++r)
        if (g.below(256) <= split) xsuper.push_back(r + 1.0);
    if (m > 0) xsuper.push_back(m + 1.0);
    const int nsuper = static_cast<int>(xsuper.size()) - 1;
    const std::vector<int> parent = supernodeTree(g, nsuper, roots, reach, postorder);

    // L: the columns of each supernode hold its own rows from the diagonal down, then the same
    // ascending rows below it: one row of the parent supernode (the tree's edge), and a few
    // later rows, which the kernels do not read.
    Pattern L;
    L.m = L.n = m;
    for (int s = 0; s < nsuper; ++s) {
        const int c = static_cast<int>(xsuper[s]) - 1, e = static_cast<int>(xsuper[s + 1]) - 1;
        std::vector<int> below;
        if (parent[s] < nsuper) {
            const int pc = static_cast<int>(xsuper[parent[s]]) - 1;
            const int pe = static_cast<int>(xsuper[parent[s] + 1]) - 1;
            below.push_back(pc + g.below(pe - pc));
            for (int k = g.below(4); k > 0 && below.back() + 1 < m; --k)
                below.push_back(below.back() + 1 + g.below(m - below.back() - 1));
        }
        for (int j = c; j < e; ++j) {
            for (int r = j; r < e; ++r) L.ir.push_back(r);
            L.ir.insert(L.ir.end(), below.begin(), below.end());
            L.jc.push_back(static_cast<int>(L.ir.size()));
        }
    }
    // B: a few columns of up to maxRows distinct rows each, few rows (hits far apart) or dense.
    Pattern B;
    B.m = m;
    B.n = m > 10 ? b.below(17) : b.below(6);
    const int maxRows = b.chance(64) ? m : 1 + b.below(8);
    for (int j = 0; j < B.n; ++j) {
        std::vector<int> rows;
        for (int k = m > 0 ? g.below(maxRows + 1) : 0; k > 0; --k) rows.push_back(g.below(m));
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        B.ir.insert(B.ir.end(), rows.begin(), rows.end());
        B.jc.push_back(static_cast<int>(B.ir.size()));
    }
    if (b.chance(15)) L.m = std::max(0, L.m + b.below(3) - 1);  // not square, or not B's order
    if (b.chance(15)) B.m = std::max(0, B.m + b.below(3) - 1);

    // The partition, damaged: an edge value, a fraction (truncated away), a swap, a length off.
    // Each entry of a short partition may be hit; a long one has one entry hit now and then.
    auto hit = [&](double& x) { x = b.chance(128) ? fz::special(b.u8()) : x + 0.5; };
    if (xsuper.size() <= 4) {
        for (double& x : xsuper)
            if (b.chance(10)) hit(x);
    } else if (b.chance(40)) {
        hit(xsuper[b.u32() % xsuper.size()]);
    }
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
