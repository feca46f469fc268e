// The backward block pattern of a supernodal factor: which rows of the solution of the backward
// solve with L can be nonzero, supernode by supernode, for each column of a sparse right-hand
// side.  The supernode arrays are int; only the arrays exchanged with the host use Idx, which
// may be unsigned: rows are compared with int bounds only after a cast to int (every row is
// below m, a 32-bit count), and column starts are only subtracted in non-decreasing order.
#include "nocontract.h"

#include "zelauxHost.h"

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <type_traits>

// snode[r] = supernode of row r; snodeBelow[s] = supernode of L's first row below s, or nsuper.
template <typename Idx>
void getSnodeBelow(int* snodeBelow, int* snode, const Idx* Ljc, const Idx* Lir, const int* xsuper,
                   int nsuper)
{
    if (nsuper <= 0) return;

    int r = xsuper[0];
    for (int s = 0; s < nsuper; ++s)
        for (; r < xsuper[s + 1]; ++r) snode[r] = s;

    // The first column of each supernode lists its own rows first, then the rows below.
    int c = 0;
    for (int s = 0; s < nsuper; ++s) {
        const int nsub = xsuper[s + 1] - c;
        const Idx p = Ljc[c] + nsub;
        snodeBelow[s] = p < Ljc[c + 1] ? snode[Lir[p]] : nsuper;
        c += nsub;
    }
}

// The direct hits of one column: hit(k, e) for each supernode k that the ascending rows colir
// (colnnz >= 1) reach, in ascending order, e one past the column's last row in k.  Returns
// the last supernode hit.  Every walk finds its hits here.
template <typename Idx, typename Hit>
static inline int directHits(const Idx* colir, int colnnz, const int* snode, const int* xsuper,
                             Hit hit)
{
    const int last = static_cast<int>(colir[colnnz - 1]);
    for (int i = 0;;) {
        const int k = snode[colir[i]];
        const int e = xsuper[k + 1];
        if (last < e) {
            hit(k, last + 1);
            return k;
        }
        // last lies beyond supernode k, so this stops at a row of the column.
        for (++i; static_cast<int>(colir[i]) < e; ++i) {
        }
        hit(k, static_cast<int>(colir[i - 1]) + 1);
        if (i >= colnnz) return k;
    }
}

// Marks each supernode that the ascending rows colir reach; bwnz = one past its last reached row.
template <typename Idx>
void bwnzsuper(int* bwnz, char* mark, const Idx* colir, int colnnz, const int* snode,
               const int* xsuper, const int* snodeBelow)
{
    if (colnnz <= 0) return;

    const int k = directHits(colir, colnnz, snode, xsuper, [&](int s, int e) {
        bwnz[s] = e;
        mark[s] = 1;
    });

    // Below-supernodes have higher indices, so one descending pass carries the marks down.
    for (int s = k - 1; s >= 0; --s)
        if (mark[snodeBelow[s]]) {
            mark[s] = 1;
            bwnz[s] = xsuper[s + 1];
        }
}

// The row-index buffer's capacity rule, shared by every walk so that all give the same
// buffer: before a column, when fewer than m entries are free, grow by m + nnz at once (a
// column adds at most m rows; each growth more than doubles the capacity)...  The sizes are
// formed in 64 bits; a capacity past 2^31 - 1 is refused before anything grows, and when the
// host has no memory (Octave's mxRealloc returns null) *rows and *cap still describe the old
// buffer.
int64_t snodeGrownCapacity(int cap, int m, int nnz)
{
    const int64_t need = static_cast<int64_t>(m) + nnz;
    return need <= cap ? cap : cap + need;
}

template <typename Idx>
static int growRows(Idx** rows, int* cap, int m, int nnz)
{
    const int64_t grown = snodeGrownCapacity(*cap, m, nnz);
    if (grown == *cap) return SNODE_OK;
    if (grown > INT32_MAX) return SNODE_TOOLARGE;
    Idx* p = static_cast<Idx*>(mxRealloc(*rows, static_cast<size_t>(grown) * sizeof(Idx)));
    if (!p) return SNODE_NOMEMORY;
    *rows = p;
    *cap = static_cast<int>(grown);
    return SNODE_OK;
}

// ... and after the last column, shrink once to max(nnz, 1) when there is room to spare.
template <typename Idx>
static int shrinkRows(Idx** rows, int* cap, int nnz)
{
    if (nnz >= *cap) return SNODE_OK;
    const int size = nnz > 1 ? nnz : 1;
    Idx* p = static_cast<Idx*>(mxRealloc(*rows, static_cast<size_t>(size) * sizeof(Idx)));
    if (!p) return SNODE_NOMEMORY;
    *rows = p;
    *cap = size;
    return SNODE_OK;
}

// jc and rows (*ir, capacity *maxnnz, grown and finally shrunk with mxRealloc) of B's reach.
template <typename Idx>
int symbbwmat(Idx* jc, Idx** ir, int* maxnnz, const Idx* Bjc, const Idx* Bir, const int* snode,
               const int* xsuper, const int* snodeBelow, int nsuper, int m, int n, int* bwnz,
               char* mark)
{
    Idx* rows = *ir;
    int cap = *maxnnz;
    std::memset(mark, 0, static_cast<size_t>(nsuper) + 1);

    int nnz = 0;
    for (int j = 0; j < n; ++j) {
        jc[j] = nnz;
        if (const int status = growRows(&rows, &cap, m, nnz)) {
            *ir = rows;
            *maxnnz = cap;
            return status;
        }
        bwnzsuper(bwnz, mark, Bir + Bjc[j], static_cast<int>(Bjc[j + 1] - Bjc[j]), snode,
                  xsuper, snodeBelow);
        // Emitting in supernode order keeps the rows ascending and clears the marks.
        for (int s = 0; s < nsuper; ++s)
            if (mark[s]) {
                mark[s] = 0;
                for (int r = xsuper[s]; r < bwnz[s]; ++r) rows[nnz++] = r;
            }
    }
    jc[n] = nnz;

    const int status = shrinkRows(&rows, &cap, nnz);
    *ir = rows;
    *maxnnz = cap;
    return status;
}

int snodeTreeScratch(int nsuper) { return nsuper > 0 ? 4 * nsuper + 1 : 1; }

// symbbwmatTree for supernodes numbered in postorder, first[s] the first descendant of s:
// hits, ends and tops are scratch of nsuper ints each.
template <typename Idx>
static int symbbwmatRuns(Idx* jc, Idx** ir, int* maxnnz, const Idx* Bjc, const Idx* Bir,
                          const int* snode, const int* xsuper, const int* first, int m, int n,
                          int* hits, int* ends, int* tops)
{
    Idx* rows = *ir;
    int cap = *maxnnz;
    int nnz = 0;
    for (int j = 0; j < n; ++j) {
        jc[j] = nnz;
        if (const int status = growRows(&rows, &cap, m, nnz)) {
            *ir = rows;
            *maxnnz = cap;
            return status;
        }
        const Idx* colir = Bir + Bjc[j];
        const int colnnz = static_cast<int>(Bjc[j + 1] - Bjc[j]);
        if (colnnz <= 0) continue;

        // Direct hits, ascending, with one past the column's last row in each.
        int nhits = 0;
        directHits(colir, colnnz, snode, xsuper, [&](int k, int e) {
            hits[nhits] = k;
            ends[nhits++] = e;
        });
        // The topmost hits, from the highest down: each covers the hits in its range.
        int ntops = 0;
        for (int i = nhits - 1; i >= 0;) {
            tops[ntops++] = i;
            const int f = first[hits[i]];
            for (--i; i >= 0 && hits[i] >= f; --i) {
            }
        }
        for (int t = ntops - 1; t >= 0; --t) {
            const int i = tops[t];
            for (int r = xsuper[first[hits[i]]]; r < ends[i]; ++r) rows[nnz++] = r;
        }
    }
    jc[n] = nnz;

    const int status = shrinkRows(&rows, &cap, nnz);
    *ir = rows;
    *maxnnz = cap;
    return status;
}

// The same columns as symbbwmat, reached from the other end.  A supernode is marked when the
// column has rows in it (a direct hit) or when it lies below a direct hit, that is in the
// subtree of one (snodeBelow is the parent); the latter are reached in full.  Instead of the
// descending pass over all supernodes below the last hit and the emission scan over all
// supernodes, each column walks down the subtrees of its direct hits through children lists
// built once, and emits only the supernodes it marked, in ascending order.
//
// When the supernodes are numbered in postorder (every subtree is the range of numbers from
// its first descendant up to its root), the subtree of a hit s is the range first[s]..s, all of
// it in full but s itself, so each topmost hit emits one run of consecutive rows, from the
// first row of first[s] to the column's last row in s, and nothing is walked or sorted.
//
// work, otherwise: children starts (nsuper + 1), children (nsuper), the column's marked
// supernodes (nsuper) and the walk's stack (nsuper).  mark is 1 for a direct hit, 2 once a
// supernode is known to lie below a hit; both read as set and are cleared on emission.
// In postorder: first (nsuper + 1), the hits, their ends and the topmost hits (nsuper each).
template <typename Idx>
int symbbwmatTree(Idx* jc, Idx** ir, int* maxnnz, const Idx* Bjc, const Idx* Bir,
                   const int* snode, const int* xsuper, const int* snodeBelow, int nsuper, int m,
                   int n, int* bwnz, char* mark, int* work)
{
    const int ns = nsuper > 0 ? nsuper : 0;
    int* childStart = work;
    int* child = childStart + ns + 1;
    int* marked = child + ns;
    int* stack = marked + ns;

    // Postorder test: first descendant and subtree size of every supernode (children have
    // lower numbers, so one ascending pass completes each before its parent).
    int* first = work;
    int* size = stack;
    for (int s = 0; s < ns; ++s) first[s] = s, size[s] = 1;
    bool postorder = true;
    for (int s = 0; s < ns; ++s) {
        postorder = postorder && first[s] == s - size[s] + 1;
        const int p = snodeBelow[s];
        if (p < ns) {
            first[p] = std::min(first[p], first[s]);
            size[p] += size[s];
        }
    }
    if (postorder) {
        return symbbwmatRuns(jc, ir, maxnnz, Bjc, Bir, snode, xsuper, first, m, n, child, marked,
                             stack);
    }

    // Children lists, each in ascending order.
    std::memset(childStart, 0, sizeof(int) * (static_cast<size_t>(ns) + 1));
    for (int s = 0; s < ns; ++s)
        if (snodeBelow[s] < ns) ++childStart[snodeBelow[s] + 1];
    for (int s = 0; s < ns; ++s) childStart[s + 1] += childStart[s];
    for (int s = 0; s < ns; ++s)
        if (snodeBelow[s] < ns) child[childStart[snodeBelow[s]]++] = s;
    for (int s = ns; s > 0; --s) childStart[s] = childStart[s - 1];
    childStart[0] = 0;

    Idx* rows = *ir;
    int cap = *maxnnz;
    std::memset(mark, 0, static_cast<size_t>(ns) + 1);

    int nnz = 0;
    for (int j = 0; j < n; ++j) {
        jc[j] = nnz;
        if (const int status = growRows(&rows, &cap, m, nnz)) {
            *ir = rows;
            *maxnnz = cap;
            return status;
        }
        const Idx* colir = Bir + Bjc[j];
        const int colnnz = static_cast<int>(Bjc[j + 1] - Bjc[j]);
        if (colnnz <= 0) continue;

        // Direct hits, ascending, exactly as bwnzsuper finds them.
        int nmarked = 0;
        directHits(colir, colnnz, snode, xsuper, [&](int k, int e) {
            marked[nmarked++] = k;
            mark[k] = 1;
            bwnz[k] = e;
        });
        const int nhits = nmarked;

        // Subtrees of the hits, highest hit first: a hit below another is then already
        // covered (mark 2) and its subtree is not walked twice.
        for (int h = nhits - 1; h >= 0; --h) {
            const int top = marked[h];
            if (mark[top] == 2) continue;
            int depth = 0;
            stack[depth++] = top;
            while (depth > 0) {
                const int s = stack[--depth];
                for (int c = childStart[s]; c < childStart[s + 1]; ++c) {
                    const int t = child[c];
                    if (mark[t] == 0) marked[nmarked++] = t;
                    mark[t] = 2;
                    bwnz[t] = xsuper[t + 1];
                    stack[depth++] = t;
                }
            }
        }

        // Emission in ascending supernode order: sort a short list, or scan the flags between
        // the lowest and the highest marked supernode eight at a time, whichever is cheaper.
        if (nmarked > 1) {
            const int hi = marked[nhits - 1];  // the highest marked supernode
            int lo = hi;
            for (int q = 0; q < nmarked; ++q) lo = std::min(lo, marked[q]);
            const int64_t sortCost = static_cast<int64_t>(nmarked) * (33 - __builtin_clz(nmarked));
            if (sortCost * 2 < (hi - lo) / 8) {
                std::sort(marked, marked + nmarked);
            } else {
                nmarked = 0;
                int s = lo;
                for (; s + 8 <= hi; s += 8) {
                    uint64_t word;
                    std::memcpy(&word, mark + s, sizeof word);
                    if (word == 0) continue;
                    for (int t = s; t < s + 8; ++t)
                        if (mark[t]) marked[nmarked++] = t;
                }
                for (; s <= hi; ++s)
                    if (mark[s]) marked[nmarked++] = s;
            }
        }
        for (int q = 0; q < nmarked; ++q) {
            const int s = marked[q];
            mark[s] = 0;
            for (int r = xsuper[s]; r < bwnz[s]; ++r) rows[nnz++] = r;
        }
    }
    jc[n] = nnz;

    const int status = shrinkRows(&rows, &cap, nnz);
    *ir = rows;
    *maxnnz = cap;
    return status;
}

template void getSnodeBelow<int32_t>(int*, int*, const int32_t*, const int32_t*, const int*, int);
template void getSnodeBelow<int64_t>(int*, int*, const int64_t*, const int64_t*, const int*, int);
template void bwnzsuper<int32_t>(int*, char*, const int32_t*, int, const int*, const int*,
                                 const int*);
template void bwnzsuper<int64_t>(int*, char*, const int64_t*, int, const int*, const int*,
                                 const int*);
template int symbbwmat<int32_t>(int32_t*, int32_t**, int*, const int32_t*, const int32_t*,
                                 const int*, const int*, const int*, int, int, int, int*, char*);
template int symbbwmat<int64_t>(int64_t*, int64_t**, int*, const int64_t*, const int64_t*,
                                 const int*, const int*, const int*, int, int, int, int*, char*);
template int symbbwmatTree<int32_t>(int32_t*, int32_t**, int*, const int32_t*, const int32_t*,
                                     const int*, const int*, const int*, int, int, int, int*,
                                     char*, int*);
template int symbbwmatTree<int64_t>(int64_t*, int64_t**, int*, const int64_t*, const int64_t*,
                                     const int*, const int*, const int*, int, int, int, int*,
                                     char*, int*);
template void getSnodeBelow<size_t>(int*, int*, const size_t*, const size_t*, const int*, int);
template void bwnzsuper<size_t>(int*, char*, const size_t*, int, const int*, const int*,
                                const int*);
template int symbbwmat<size_t>(size_t*, size_t**, int*, const size_t*, const size_t*,
                                const int*, const int*, const int*, int, int, int, int*, char*);
template int symbbwmatTree<size_t>(size_t*, size_t**, int*, const size_t*, const size_t*,
                                    const int*, const int*, const int*, int, int, int, int*,
                                    char*, int*);

// int32_t, int64_t and size_t are distinct types everywhere (32-bit signed, 64-bit signed,
// unsigned), so the three lists above never repeat a specialization; the host's mwIndex has to
// be one of them.
static_assert(std::is_same<mwIndex, int32_t>::value || std::is_same<mwIndex, int64_t>::value ||
                  std::is_same<mwIndex, size_t>::value,
              "the backward pattern kernels are instantiated for int32_t, int64_t and size_t only");
