// The blocked Cholesky factor in plain C++ for any CPU: pairs of doubles, panels of 4
// columns, tiles of 4 rows, runs of small blocks two at a time.  The compiler may map a pair
// to one SIMD register.
#include "cholpaths.h"
#include "cholpivot.h"

#include <cmath>
#include <cstddef>
#include <utility>

// With flags that enable fused multiply-add the compiler would otherwise contract a*b + c.
#pragma GCC optimize("fp-contract=off")

namespace {
namespace portable {

struct Pair {
    double x0, x1;
};

struct Isa {
    static constexpr int L = 2, V = 2, MR = 4;
    static constexpr int CV = 2, CMR = 2;
    using T = Pair;
    static inline T zero() { return {0.0, 0.0}; }
    static inline T load(const double* p) { return {p[0], p[1]}; }
    static inline void store(double* p, T x) { p[0] = x.x0; p[1] = x.x1; }
    static inline T set1(double x) { return {x, x}; }
    static inline T add(T x, T y) { return {x.x0 + y.x0, x.x1 + y.x1}; }
    static inline T sub(T x, T y) { return {x.x0 - y.x0, x.x1 - y.x1}; }
    static inline T mul(T x, T y) { return {x.x0 * y.x0, x.x1 * y.x1}; }
    static inline T div(T x, T y) { return {x.x0 / y.x0, x.x1 / y.x1}; }
    static inline T mulBroadcast(const double* p, T x) { return mul(set1(*p), x); }
    static inline T sqrt(T x) { return {std::sqrt(x.x0), std::sqrt(x.x1)}; }
    static inline bool anyNotPositive(T x) { return x.x0 <= 0.0 || x.x1 <= 0.0; }
    template <int nn>
    static inline void gather(double* buf, const double* a, int m) { laneGather<nn, L>(buf, a, m); }
    template <int nn>
    static inline void scatter(double* a, const double* buf, int m) { laneScatter<nn, L>(a, buf, m); }
};

#include "cholblock.h"
#include "cholcblock.h"
#include "cholpblock.h"
#include "cholbatch.h"

}  // namespace portable
}  // namespace

int cholnopivPortable(double* a, int n, double* w) { return portable::factor(a, n, w); }

int cholnopivLanesPortable(double* a, int n, int m) { return portable::lanesFactorN(a, n, m); }

int prpicholnopivPortable(double* re, double* im, int n, double* w)
{
    return portable::cFactor(re, im, n, w);
}

int cholpivotPortable(double* u, int* perm, const double* a, int n, double* d, double* w)
{
    return portable::pivotFactor(u, perm, a, n, d, w);
}

int prpicholpivotPortable(double* ure, double* uim, int* perm, const double* are, const double* aim,
                  int n, double* d, double* w)
{
    return portable::cPivotFactor(ure, uim, perm, are, aim, n, d, w);
}
