// data.h: the inputs the kernel rows and the module rows share, so that both time the same
// blocks.
#ifndef BENCH_DATA_H
#define BENCH_DATA_H

#include <cmath>
#include <cstddef>
#include <memory>
#include <random>
#include <vector>

namespace benchdata {

using Vec = std::vector<double>;

// A Hermitian positive definite block, full (both triangles), as (re, im): random entries
// off the diagonal and a diagonal that dominates them (built in O(n^2)).
inline void definite(Vec& re, Vec& im, int n, bool complex, unsigned seed)
{
    auto at = [n](int i, int j) { return static_cast<size_t>(i) + static_cast<size_t>(j) * n; };
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    re.assign(static_cast<size_t>(n) * n, 0.0);
    im.assign(re.size(), 0.0);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            re[at(i, j)] = re[at(j, i)] = u(rng);
            const double y = complex ? u(rng) : 0.0;
            im[at(i, j)] = y;
            im[at(j, i)] = -y;
        }
        re[at(j, j)] = 2.0 * n + u(rng);
    }
}

// nblk Lorentz blocks of size n: points inside the cone with their determinant roots (tails
// in [-1, 1], heads one above the tail's norm), and the eigenvalue pairs lordirv reads,
// ordered so that v is computed.
struct Lorentz {
    int nblk, n, len;
    Vec sizes, p, q, r, z, pRoot, rRoot, lambda, b, e;
};

inline void conePoints(Vec& x, Vec& root, int nblk, int n, std::mt19937_64& g)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    x.resize(static_cast<size_t>(nblk) * n);
    root.resize(nblk);
    for (int i = 0; i < nblk; ++i) {
        double* b = &x[static_cast<size_t>(i) * n];
        double ss = 0.0;
        for (int j = 1; j < n; ++j) {
            b[j] = u(g);
            ss += b[j] * b[j];
        }
        b[0] = std::sqrt(ss) + 1.0;
        root[i] = std::sqrt((b[0] * b[0] - ss) / 2.0);
    }
}

inline std::shared_ptr<Lorentz> lorentz(int nblk, int n)
{
    auto d = std::make_shared<Lorentz>();
    std::mt19937_64 g(nblk * 131 + n);
    d->nblk = nblk;
    d->n = n;
    d->len = nblk * n;
    d->sizes.assign(nblk, n);
    Vec qRoot;
    conePoints(d->p, d->pRoot, nblk, n, g);
    conePoints(d->q, qRoot, nblk, n, g);
    conePoints(d->r, d->rRoot, nblk, n, g);
    conePoints(d->z, qRoot, nblk, n, g);
    d->lambda.resize(2 * static_cast<size_t>(nblk));
    d->b = qRoot;
    d->e.resize(nblk);
    for (int i = 0; i < nblk; ++i) {
        d->lambda[2 * i] = 0.5;
        d->lambda[2 * i + 1] = 1.5 + i % 7;
        d->e[i] = d->rRoot[i] * d->b[i];
    }
    return d;
}

}  // namespace benchdata

#endif
