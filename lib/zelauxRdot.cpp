// Dot products: one accumulator from +0.0, products rounded and added one at a time in
// increasing index order.  The unrolling keeps that single chain, so the result is the plain
// loop's, bit for bit (and an all -0.0 sum, or n <= 0, gives +0.0).
#include "nocontract.h"

#include "zelaux.h"

// sum of x[i]*y[i]: blocks of 8, then at most one block each of 4, 2, 1.
double realdot(const double* x, const double* y, int n)
{
    double s = 0.0;
    int i = 0;
    for (; i < n - 7; i += 8) {
        s += x[i] * y[i];         s += x[i + 1] * y[i + 1];
        s += x[i + 2] * y[i + 2]; s += x[i + 3] * y[i + 3];
        s += x[i + 4] * y[i + 4]; s += x[i + 5] * y[i + 5];
        s += x[i + 6] * y[i + 6]; s += x[i + 7] * y[i + 7];
    }
    if (i < n - 3) {
        s += x[i] * y[i];         s += x[i + 1] * y[i + 1];
        s += x[i + 2] * y[i + 2]; s += x[i + 3] * y[i + 3];
        i += 4;
    }
    if (i < n - 1) {
        s += x[i] * y[i]; s += x[i + 1] * y[i + 1];
        i += 2;
    }
    if (i < n) s += x[i] * y[i];
    return s;
}

// sum of x[i]*x[i]: blocks of 8, then at most one block each of 4, 2, 1.
double realssqr(const double* x, int n)
{
    double s = 0.0;
    int i = 0;
    for (; i < n - 7; i += 8) {
        s += x[i] * x[i];         s += x[i + 1] * x[i + 1];
        s += x[i + 2] * x[i + 2]; s += x[i + 3] * x[i + 3];
        s += x[i + 4] * x[i + 4]; s += x[i + 5] * x[i + 5];
        s += x[i + 6] * x[i + 6]; s += x[i + 7] * x[i + 7];
    }
    if (i < n - 3) {
        s += x[i] * x[i];         s += x[i + 1] * x[i + 1];
        s += x[i + 2] * x[i + 2]; s += x[i + 3] * x[i + 3];
        i += 4;
    }
    if (i < n - 1) {
        s += x[i] * x[i]; s += x[i + 1] * x[i + 1];
        i += 2;
    }
    if (i < n) s += x[i] * x[i];
    return s;
}
