// The backward block pattern of a supernodal factor: which rows of the solution of the backward
// solve with L can be nonzero, supernode by supernode, for each column of a sparse right-hand
// side.  The supernode arrays are int; only the arrays exchanged with the host use Idx.
#include "zelaux.h"

#include <cstddef>
#include <cstring>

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

// Marks each supernode that the ascending rows colir reach; bwnz = one past its last reached row.
template <typename Idx>
void bwnzsuper(int* bwnz, char* mark, const Idx* colir, int colnnz, const int* snode,
               const int* xsuper, const int* snodeBelow)
{
    if (colnnz <= 0) return;

    const int last = static_cast<int>(colir[colnnz - 1]);
    int i = 0;
    int k;
    for (;;) {
        k = snode[colir[i]];
        const int e = xsuper[k + 1];
        if (last < e) {
            bwnz[k] = last + 1;
            mark[k] = 1;
            break;
        }
        // last lies beyond supernode k, so this stops at a row of the column.
        for (++i; colir[i] < e; ++i) {
        }
        bwnz[k] = static_cast<int>(colir[i - 1]) + 1;
        mark[k] = 1;
        if (i >= colnnz) break;
    }

    // Below-supernodes have higher indices, so one descending pass carries the marks down.
    for (int s = k - 1; s >= 0; --s)
        if (mark[snodeBelow[s]]) {
            mark[s] = 1;
            bwnz[s] = xsuper[s + 1];
        }
}

// jc and rows (*ir, capacity *maxnnz, grown and finally shrunk with mxRealloc) of B's reach.
template <typename Idx>
void symbbwmat(Idx* jc, Idx** ir, int* maxnnz, const Idx* Bjc, const Idx* Bir, const int* snode,
               const int* xsuper, const int* snodeBelow, int nsuper, int m, int n, int* bwnz,
               char* mark)
{
    Idx* rows = *ir;
    int cap = *maxnnz;
    std::memset(mark, 0, static_cast<size_t>(nsuper) + 1);

    int nnz = 0;
    for (int j = 0; j < n; ++j) {
        jc[j] = nnz;
        // A column adds at most m rows.
        if (m + nnz > cap) {
            cap = cap + m + nnz;
            rows = static_cast<Idx*>(mxRealloc(rows, static_cast<size_t>(cap) * sizeof(Idx)));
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

    if (nnz < cap) {
        cap = nnz > 1 ? nnz : 1;
        rows = static_cast<Idx*>(mxRealloc(rows, static_cast<size_t>(cap) * sizeof(Idx)));
    }
    *ir = rows;
    *maxnnz = cap;
}

template void getSnodeBelow<int32_t>(int*, int*, const int32_t*, const int32_t*, const int*, int);
template void getSnodeBelow<int64_t>(int*, int*, const int64_t*, const int64_t*, const int*, int);
template void bwnzsuper<int32_t>(int*, char*, const int32_t*, int, const int*, const int*,
                                 const int*);
template void bwnzsuper<int64_t>(int*, char*, const int64_t*, int, const int*, const int*,
                                 const int*);
template void symbbwmat<int32_t>(int32_t*, int32_t**, int*, const int32_t*, const int32_t*,
                                 const int*, const int*, const int*, int, int, int, int*, char*);
template void symbbwmat<int64_t>(int64_t*, int64_t**, int*, const int64_t*, const int64_t*,
                                 const int*, const int*, const int*, int, int, int, int*, char*);
