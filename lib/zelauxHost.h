/* zelauxHost.h: the two library routines that work on host arrays, for the gateways in mex/.
 * conepars reads the cone structure K; the snodepattern walks grow their output's row buffer
 * with mxRealloc.  Everything else of the library (zelaux.h) works on plain arrays alone.
 */
#ifndef ZELAUX_HOST_H
#define ZELAUX_HOST_H

#include "mex.h"
#include "zelaux.h"

/* Fill *k from the cone structure K (element 0; an empty struct array is an empty cone).  The
   precomputed fields rLen, hLen, qMaxn, rMaxn, hMaxn and blkstart are used only when all six
   are present.  Scalars are read as mxGetScalar reads them, an empty one as 0; every value is
   truncated to int, saturating at the ends of its range (NaN gives 0). */
void conepars(const mxArray* K, coneInfo* k);

/* ---- Supernodal backward pattern (snode): the walks that build B1's rows --------------------- */

/* How a pattern walk ended: done, the host had no memory for a resize, or the row buffer's
   capacity would pass 2^31 - 1 (refused before it grows).  Either way *ir and *maxnnz describe
   the buffer the caller owns. */
enum { SNODE_OK = 0, SNODE_NOMEMORY = 1, SNODE_TOOLARGE = 2 };
/* Builds jc (n + 1) and the row indices; *ir may move when it is resized with mxRealloc, and
   *maxnnz returns the final capacity.  Returns SNODE_OK or the failure. */
template <typename Idx>
int symbbwmat(Idx* jc, Idx** ir, int* maxnnz, const Idx* Bjc, const Idx* Bir, const int* snode,
               const int* xsuper, const int* snodeBelow, int nsuper, int m, int n, int* bwnz,
               char* mark);
/* symbbwmat with the same results (jc, rows, every resize and the final capacity), reaching the
   supernodes of each column by walking the supernodal tree down from the column's own
   supernodes instead of scanning every supernode.  work: snodeTreeScratch(nsuper) ints. */
template <typename Idx>
int symbbwmatTree(Idx* jc, Idx** ir, int* maxnnz, const Idx* Bjc, const Idx* Bir,
                   const int* snode, const int* xsuper, const int* snodeBelow, int nsuper, int m,
                   int n, int* bwnz, char* mark, int* work);

#endif
