// Scaled vector updates: r = alpha*x, r += alpha*x, r -= alpha*x.  Each product is rounded to a
// double before it is added, and elements run in increasing index order, so the unrolled loops
// give exactly the plain loop's results.
#include "nocontract.h"

#include "zelaux.h"

// r[i] = alpha*x[i], i = 0..n-1: blocks of 16, then at most one block each of 8, 4, 2, 1.
void scalarmul(double* r, const double* x, int n, double alpha)
{
    int i = 0;
    for (; i < n - 15; i += 16) {
        r[i] = alpha * x[i];           r[i + 1] = alpha * x[i + 1];
        r[i + 2] = alpha * x[i + 2];   r[i + 3] = alpha * x[i + 3];
        r[i + 4] = alpha * x[i + 4];   r[i + 5] = alpha * x[i + 5];
        r[i + 6] = alpha * x[i + 6];   r[i + 7] = alpha * x[i + 7];
        r[i + 8] = alpha * x[i + 8];   r[i + 9] = alpha * x[i + 9];
        r[i + 10] = alpha * x[i + 10]; r[i + 11] = alpha * x[i + 11];
        r[i + 12] = alpha * x[i + 12]; r[i + 13] = alpha * x[i + 13];
        r[i + 14] = alpha * x[i + 14]; r[i + 15] = alpha * x[i + 15];
    }
    if (i < n - 7) {
        r[i] = alpha * x[i];         r[i + 1] = alpha * x[i + 1];
        r[i + 2] = alpha * x[i + 2]; r[i + 3] = alpha * x[i + 3];
        r[i + 4] = alpha * x[i + 4]; r[i + 5] = alpha * x[i + 5];
        r[i + 6] = alpha * x[i + 6]; r[i + 7] = alpha * x[i + 7];
        i += 8;
    }
    if (i < n - 3) {
        r[i] = alpha * x[i];         r[i + 1] = alpha * x[i + 1];
        r[i + 2] = alpha * x[i + 2]; r[i + 3] = alpha * x[i + 3];
        i += 4;
    }
    if (i < n - 1) {
        r[i] = alpha * x[i]; r[i + 1] = alpha * x[i + 1];
        i += 2;
    }
    if (i < n) r[i] = alpha * x[i];
}

// r[i] = r[i] + alpha*x[i]: blocks of 8, then at most one block each of 4, 2, 1.
void addscalarmul(double* r, const double* x, int n, double alpha)
{
    int i = 0;
    for (; i < n - 7; i += 8) {
        r[i] += alpha * x[i];         r[i + 1] += alpha * x[i + 1];
        r[i + 2] += alpha * x[i + 2]; r[i + 3] += alpha * x[i + 3];
        r[i + 4] += alpha * x[i + 4]; r[i + 5] += alpha * x[i + 5];
        r[i + 6] += alpha * x[i + 6]; r[i + 7] += alpha * x[i + 7];
    }
    if (i < n - 3) {
        r[i] += alpha * x[i];         r[i + 1] += alpha * x[i + 1];
        r[i + 2] += alpha * x[i + 2]; r[i + 3] += alpha * x[i + 3];
        i += 4;
    }
    if (i < n - 1) {
        r[i] += alpha * x[i]; r[i + 1] += alpha * x[i + 1];
        i += 2;
    }
    if (i < n) r[i] += alpha * x[i];
}

// r[i] = r[i] - alpha*x[i]: blocks of 8, then at most one block each of 4, 2, 1.
void subscalarmul(double* r, const double* x, int n, double alpha)
{
    int i = 0;
    for (; i < n - 7; i += 8) {
        r[i] -= alpha * x[i];         r[i + 1] -= alpha * x[i + 1];
        r[i + 2] -= alpha * x[i + 2]; r[i + 3] -= alpha * x[i + 3];
        r[i + 4] -= alpha * x[i + 4]; r[i + 5] -= alpha * x[i + 5];
        r[i + 6] -= alpha * x[i + 6]; r[i + 7] -= alpha * x[i + 7];
    }
    if (i < n - 3) {
        r[i] -= alpha * x[i];         r[i + 1] -= alpha * x[i + 1];
        r[i + 2] -= alpha * x[i + 2]; r[i + 3] -= alpha * x[i + 3];
        i += 4;
    }
    if (i < n - 1) {
        r[i] -= alpha * x[i]; r[i + 1] -= alpha * x[i + 1];
        i += 2;
    }
    if (i < n) r[i] -= alpha * x[i];
}
