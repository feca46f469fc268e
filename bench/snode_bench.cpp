// snodepattern's work on the factor of a 2-D grid Laplacian (316 x 316, about 10^5 rows, in
// nested-dissection order) with its fundamental supernodes, for a narrow B (1,000 random
// columns of one to three entries) and for B = the identity.  Each iteration does what the
// module does after its checks: the supernode maps, the row-index buffer of 4m + nnz(B)
// entries, the pattern, and the buffer's release.  "plain" is symbbwmat, which scans every
// supernode for every column; "project" symbbwmatTree, which walks the tree from the
// column's own supernodes (with its scratch obtained and released in each iteration, as the
// module does).  Rates count the output's row indices.
#include "bench.h"
#include "zelauxHost.h"
#include "reference/snode_ref.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ref::Pattern;

// Nested-dissection numbering of the k x k grid: the halves of a rectangle first, then the
// grid line that separates them.
void dissect(std::vector<int>& order, int& next, int k, int x0, int x1, int y0, int y1)
{
    if (x1 <= x0 || y1 <= y0) return;
    if ((x1 - x0) * (y1 - y0) <= 4) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) order[y * k + x] = next++;
        return;
    }
    if (x1 - x0 >= y1 - y0) {
        const int xm = (x0 + x1) / 2;
        dissect(order, next, k, x0, xm, y0, y1);
        dissect(order, next, k, xm + 1, x1, y0, y1);
        for (int y = y0; y < y1; ++y) order[y * k + xm] = next++;
    } else {
        const int ym = (y0 + y1) / 2;
        dissect(order, next, k, x0, x1, y0, ym);
        dissect(order, next, k, x0, x1, ym + 1, y1);
        for (int x = x0; x < x1; ++x) order[ym * k + x] = next++;
    }
}

// The pattern of the Cholesky factor of the permuted 5-point Laplacian: the elimination tree,
// then each column as its own lower entries of A joined with its children's columns.
Pattern gridFactor(int k)
{
    const int m = k * k;
    std::vector<int> order(m);
    int next = 0;
    dissect(order, next, k, 0, k, 0, k);
    std::vector<std::vector<int>> lower(m);  // rows i > j of A's column j
    for (int y = 0; y < k; ++y)
        for (int x = 0; x < k; ++x) {
            const int a = order[y * k + x];
            const int nb[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (const auto& c : nb)
                if (c[0] >= 0 && c[0] < k && c[1] >= 0 && c[1] < k) {
                    const int b = order[c[1] * k + c[0]];
                    if (b > a) lower[a].push_back(b);
                }
        }
    std::vector<std::vector<int>> col(m);
    std::vector<std::vector<int>> children(m);
    std::vector<int> mark(m, -1);
    for (int j = 0; j < m; ++j) {
        std::vector<int>& c = col[j];
        c.push_back(j);
        mark[j] = j;
        for (int i : lower[j])
            if (mark[i] != j) mark[i] = j, c.push_back(i);
        for (int ch : children[j]) {
            for (int i : col[ch])
                if (i > j && mark[i] != j) mark[i] = j, c.push_back(i);
        }
        std::sort(c.begin(), c.end());
        if (c.size() > 1) children[c[1]].push_back(j);
    }
    Pattern L;
    L.m = L.n = m;
    for (int j = 0; j < m; ++j) {
        L.ir.insert(L.ir.end(), col[j].begin(), col[j].end());
        L.jc.push_back((int)L.ir.size());
        std::vector<int>().swap(col[j]);
    }
    return L;
}

struct Setup {
    Pattern L, B;
    std::vector<int> xsuper;
};

template <bool TREE>
long long run(const Setup& s)
{
    const int m = s.L.m, n = s.B.n, nsuper = (int)s.xsuper.size() - 1;
    std::vector<int> snode(m), below(nsuper), bwnz(nsuper), jc(n + 1);
    std::vector<char> mark(nsuper + 1);
    getSnodeBelow(below.data(), snode.data(), s.L.jc.data(), s.L.ir.data(), s.xsuper.data(),
                  nsuper);
    int cap = 4 * m + s.B.nnz();
    int* ir = static_cast<int*>(mxCalloc(cap, sizeof(int)));
    if (TREE) {
        int* work = static_cast<int*>(mxCalloc(snodeTreeScratch(nsuper), sizeof(int)));
        symbbwmatTree(jc.data(), &ir, &cap, s.B.jc.data(), s.B.ir.data(), snode.data(),
                      s.xsuper.data(), below.data(), nsuper, m, n, bwnz.data(), mark.data(), work);
        mxFree(work);
    } else {
        symbbwmat(jc.data(), &ir, &cap, s.B.jc.data(), s.B.ir.data(), snode.data(),
                  s.xsuper.data(), below.data(), nsuper, m, n, bwnz.data(), mark.data());
    }
    benchmark::DoNotOptimize(ir);
    mxFree(ir);
    return jc[n];
}

const bool registered = [] {
    auto base = std::make_shared<Setup>();
    base->L = gridFactor(316);
    base->xsuper = ref::fundamentalSupernodes(base->L);
    const int m = base->L.m;

    auto narrow = std::make_shared<Setup>(*base);
    std::mt19937 g(5);
    narrow->B = Pattern();
    narrow->B.m = m;
    narrow->B.n = 1000;
    for (int j = 0; j < 1000; ++j) {
        std::vector<int> rows;
        const int count = 1 + (int)(g() % 3);
        while ((int)rows.size() < count) {
            const int r = (int)(g() % m);
            if (std::find(rows.begin(), rows.end(), r) == rows.end()) rows.push_back(r);
        }
        std::sort(rows.begin(), rows.end());
        narrow->B.ir.insert(narrow->B.ir.end(), rows.begin(), rows.end());
        narrow->B.jc.push_back((int)narrow->B.ir.size());
    }
    auto diag = std::make_shared<Setup>(*base);
    diag->B = Pattern();
    diag->B.m = diag->B.n = m;
    for (int j = 0; j < m; ++j) {
        diag->B.ir.push_back(j);
        diag->B.jc.push_back(j + 1);
    }

    const std::string grid = "snodepattern grid 316^2 (nsuper " +
                             std::to_string(base->xsuper.size() - 1) + ", nnz(L) " +
                             std::to_string(base->L.nnz()) + "), ";
    for (const auto& c : {std::make_pair(std::string("B 1000 narrow columns"), narrow),
                          std::make_pair(std::string("B = identity"), diag)}) {
        const auto s = c.second;
        const double out = (double)run<true>(*s);
        addBench(grid + c.first, "plain", out, "Ge/s", [=](benchmark::State& st) {
            for (auto _ : st) benchmark::DoNotOptimize(run<false>(*s));
        });
        addBench(grid + c.first, "project", out, "Ge/s", [=](benchmark::State& st) {
            for (auto _ : st) benchmark::DoNotOptimize(run<true>(*s));
        });
    }
    return true;
}();

}  // namespace
