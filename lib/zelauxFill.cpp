// Fills: a run of consecutive integers, and +0.0 over a double array.
#include "nocontract.h"

#include "zelaux.h"

// x[k] = from + k for k = 0..to-from-1, written from x[0]; nothing when to <= from.
void fromto(int* x, int from, int to)
{
    for (int k = 0; from + k < to; ++k) x[k] = from + k;
}

// x[i] = +0.0 (all bits clear): blocks of 4, then at most one block each of 2, 1.
void fzeros(double* x, int n)
{
    int i = 0;
    for (; i < n - 3; i += 4) {
        x[i] = 0.0; x[i + 1] = 0.0; x[i + 2] = 0.0; x[i + 3] = 0.0;
    }
    if (i < n - 1) {
        x[i] = 0.0; x[i + 1] = 0.0;
        i += 2;
    }
    if (i < n) x[i] = 0.0;
}
