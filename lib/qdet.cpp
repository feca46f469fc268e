// Determinant of a Lorentz block.
#include "nocontract.h"

#include "zelaux.h"

#include <cmath>

// ((r + x0)*(x0 - r))*0.5 with r the norm of the n - 1 entries after x0, evaluated in that order.
double qdet(const double* x, int n)
{
    const double r = std::sqrt(realssqr(x + 1, n - 1));
    return ((r + x[0]) * (x[0] - r)) * 0.5;
}
