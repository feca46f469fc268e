// sqrt2.h: the double sqrt(2) that every Lorentz formula uses, for the library (zelaux.h) and
// the fast bodies (simd/isa.h) alike.
#ifndef SQRT2_H
#define SQRT2_H

constexpr double SQRT2 = 1.4142135623730951;

#endif
