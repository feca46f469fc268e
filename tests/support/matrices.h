// matrices.h: the random inputs several suites draw: uniform vectors, vectors of mixed
// magnitude with special values, and symmetric or Hermitian positive definite blocks.  Each
// generator draws from the engine in a fixed order, so a seed always gives the same inputs.
#ifndef TESTS_MATRICES_H
#define TESTS_MATRICES_H

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

namespace t {

// The draws of std::uniform_real_distribution<double> and std::bernoulli_distribution from the
// 64-bit engine, bit for bit as the standard library makes them (one engine output scaled by
// 2^-64, just below 1 where that rounds to 1), without its long double logarithm per draw:
// Clang does not fold that where long double is 128 bits wide (AArch64), and every draw then
// makes a software quad-precision call, a hundred times slower under emulation.
inline double canonical(std::mt19937_64& g)
{
    const double r = static_cast<double>(g()) * 0x1p-64;
    return r >= 1.0 ? std::nextafter(1.0, 0.0) : r;
}
struct Uniform {
    double lo, hi;
    double operator()(std::mt19937_64& g) const { return canonical(g) * (hi - lo) + lo; }
};
inline bool bernoulli(std::mt19937_64& g, double p) { return canonical(g) < p; }

// n values uniform in [lo, hi).
inline std::vector<double> uniform(std::mt19937_64& g, int n, double lo, double hi)
{
    const Uniform u{lo, hi};
    std::vector<double> v(n);
    for (double& x : v) x = u(g);
    return v;
}

// Passed as special to randomValues: no entry is special, and none draws whether it is.
constexpr double NO_SPECIALS = -1.0;

// Mixed magnitudes and signs, u * 2^e with u uniform in (-1, 1) and e uniform in [-emax, emax],
// so that rounding differs between evaluation orders.  With probability special an entry is
// one of +-0, +-Inf, NaN instead; that choice is drawn for every entry even when special is 0,
// and only NO_SPECIALS leaves it out of the stream.
inline std::vector<double> randomValues(std::mt19937_64& g, size_t n, double special = 0.0,
                                        int emax = 8)
{
    const Uniform u{-1.0, 1.0};
    std::uniform_int_distribution<int> e(-emax, emax);
    std::vector<double> v(n);
    if (special == NO_SPECIALS) {
        for (double& x : v) x = std::ldexp(u(g), e(g));
        return v;
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[] = {0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN()};
    for (double& x : v) x = bernoulli(g, special) ? specials[g() % 5] : std::ldexp(u(g), e(g));
    return v;
}

// How definite() draws and scales its random factor G; flags combine with |.
enum DefiniteFlags {
    MIXED = 1,             // entries u * 2^k with k in -3..3, so that any change in the order
                           // of a sum shows in the last bits; plain u in (-1, 1) otherwise
    OVER_N = 2,            // G^H G / n + I rather than G^H G + I
    REAL_PARTS_FIRST = 4,  // draw every real part of G, then every imaginary part; otherwise
                           // each entry's imaginary part right after its real part
};

// A random Hermitian positive definite block G^H G + I (or G^H G / n + I) of order n from a
// random n-by-n G, as the full column-major pair (re, im): re symmetric, im exactly
// antisymmetric with a zero diagonal.  A real block (!complex) draws no imaginary parts and
// gets im all zero.
inline void definite(std::vector<double>& re, std::vector<double>& im, int n, bool complex,
                     std::mt19937_64& rng, int flags = 0)
{
    const Uniform u{-1.0, 1.0};
    auto draw = [&] {
        return (flags & MIXED) ? u(rng) * std::ldexp(1.0, static_cast<int>(rng() % 7) - 3)
                             : u(rng);
    };
    const size_t nn = static_cast<size_t>(n) * n;
    std::vector<double> gr(nn), gi(nn, 0.0);
    if (flags & REAL_PARTS_FIRST) {
        for (double& x : gr) x = draw();
        if (complex)
            for (double& x : gi) x = draw();
    } else {
        for (size_t e = 0; e < nn; ++e) {
            gr[e] = draw();
            if (complex) gi[e] = draw();
        }
    }
    auto at = [n](int i, int j) { return static_cast<size_t>(i) + static_cast<size_t>(j) * n; };
    re.assign(nn, 0.0);
    im.assign(nn, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) {
            double sr = i == j ? 1.0 : 0.0, si = 0.0;
            for (int l = 0; l < n; ++l) {
                double pr = gr[at(l, i)] * gr[at(l, j)] + gi[at(l, i)] * gi[at(l, j)];
                double pi = gr[at(l, i)] * gi[at(l, j)] - gi[at(l, i)] * gr[at(l, j)];
                if (flags & OVER_N) {
                    pr /= n;
                    pi /= n;
                }
                sr += pr;
                si += pi;
            }
            re[at(i, j)] = re[at(j, i)] = sr;
            im[at(i, j)] = i == j ? 0.0 : si;
            im[at(j, i)] = i == j ? 0.0 : -si;
        }
}

// The real symmetric case of definite(): G'G + I (or G'G / n + I), both triangles.
inline std::vector<double> definite(int n, std::mt19937_64& rng, int flags = 0)
{
    std::vector<double> re, im;
    definite(re, im, n, false, rng, flags);
    return re;
}

}  // namespace t

#endif
