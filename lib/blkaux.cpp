// Element-wise product and quotient of two vectors.  z may be the same array as x or y.
#include "nocontract.h"

#include "zelaux.h"

// z[i] = x[i]*y[i]: blocks of 8, then at most one block each of 4, 2, 1.
void realHadamard(double* z, const double* x, const double* y, int n)
{
    int i = 0;
    for (; i < n - 7; i += 8) {
        z[i] = x[i] * y[i];         z[i + 1] = x[i + 1] * y[i + 1];
        z[i + 2] = x[i + 2] * y[i + 2]; z[i + 3] = x[i + 3] * y[i + 3];
        z[i + 4] = x[i + 4] * y[i + 4]; z[i + 5] = x[i + 5] * y[i + 5];
        z[i + 6] = x[i + 6] * y[i + 6]; z[i + 7] = x[i + 7] * y[i + 7];
    }
    if (i < n - 3) {
        z[i] = x[i] * y[i];         z[i + 1] = x[i + 1] * y[i + 1];
        z[i + 2] = x[i + 2] * y[i + 2]; z[i + 3] = x[i + 3] * y[i + 3];
        i += 4;
    }
    if (i < n - 1) {
        z[i] = x[i] * y[i]; z[i + 1] = x[i + 1] * y[i + 1];
        i += 2;
    }
    if (i < n) z[i] = x[i] * y[i];
}

// z[i] = x[i]/y[i], IEEE division with no guard: blocks of 4, then at most one each of 2, 1.
void realHadadiv(double* z, const double* x, const double* y, int n)
{
    int i = 0;
    for (; i < n - 3; i += 4) {
        z[i] = x[i] / y[i];         z[i + 1] = x[i + 1] / y[i + 1];
        z[i + 2] = x[i + 2] / y[i + 2]; z[i + 3] = x[i + 3] / y[i + 3];
    }
    if (i < n - 1) {
        z[i] = x[i] / y[i]; z[i + 1] = x[i + 1] / y[i + 1];
        i += 2;
    }
    if (i < n) z[i] = x[i] / y[i];
}
