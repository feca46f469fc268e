// The Lorentz block loops of lornegroot, lorwmul and lordirv on 10^5 blocks of sizes 3, 10 and
// 50 and on one block of 10^6 entries: "plain" runs the documented per-block routines one
// block at a time (the loop the modules ran before), "project" the variant the modules choose
// on this CPU.  Rates count block entries.  The single long block is also set against the
// serial-sum floor: one dependent chain acc = acc + x[j]*y[j] over its 10^6 products, which
// no left-to-right sum can beat.
#include "bench.h"
#include "simd/simd.h"
#include "zelaux.h"

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Vec = std::vector<double>;

// Points inside the cone with their determinant roots: tails in [-1, 1], heads one above the
// tail's norm.  Also the eigenvalue pairs lordirv reads, ordered so that v is computed.
struct Data {
    int nblk, n, len;
    Vec sizes, p, q, r, z, pRoot, rRoot, lambda, b, e;
};

void conePoints(Vec& x, Vec& root, int nblk, int n, std::mt19937_64& g)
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

std::shared_ptr<Data> makeData(int nblk, int n)
{
    auto d = std::make_shared<Data>();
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

// The floor: one dependent chain over n products.
double serialSum(const double* x, const double* y, int n)
{
    double acc = 0.0;
    for (int j = 0; j < n; ++j) acc = acc + x[j] * y[j];
    return acc;
}

void addLorentz(int nblk, int n)
{
    const auto d = makeData(nblk, n);
    const std::string tag = nblk == 1 ? "1 block n=" + std::to_string(n)
                                      : std::to_string(nblk) + " blocks n=" + std::to_string(n);
    const double work = d->len;
    auto y = std::make_shared<Vec>(d->len), v = std::make_shared<Vec>(d->len);

    for (int impl = 0; impl < 2; ++impl) {
        const char* name = impl == 0 ? "plain" : "project";
        const int path = impl == 0 ? SIMD_PORTABLE : simdChosen();
        addBench("lornegroot " + tag, name, work, "Ge/s", [=](benchmark::State& st) {
            for (auto _ : st) {
                powminhalfBlocksOn(path, y->data(), d->p.data(), d->pRoot.data(), d->sizes.data(),
                                 d->nblk);
                benchmark::DoNotOptimize(y->data());
                benchmark::ClobberMemory();
            }
        });
        addBench("lorwmul " + tag, name, work, "Ge/s", [=](benchmark::State& st) {
            for (auto _ : st) {
                qlmulBlocksOn(path, y->data(), d->p.data(), d->z.data(), d->pRoot.data(), d->sizes.data(),
                            d->nblk);
                benchmark::DoNotOptimize(y->data());
                benchmark::ClobberMemory();
            }
        });
        addBench("lordirv " + tag, name, work, "Ge/s", [=](benchmark::State& st) {
            for (auto _ : st) {
                lordirvBlocksOn(path, v->data(), y->data(), d->p.data(), d->q.data(), d->r.data(),
                              d->lambda.data(), d->rRoot.data(), d->b.data(), d->e.data(),
                              d->sizes.data(), d->nblk);
                benchmark::DoNotOptimize(v->data());
                benchmark::ClobberMemory();
            }
        });
    }
    if (nblk == 1)
        for (const char* module : {"lornegroot ", "lorwmul ", "lordirv "})
            addBench(module + tag, "serial-sum floor", work, "Ge/s", [=](benchmark::State& st) {
                for (auto _ : st) benchmark::DoNotOptimize(serialSum(d->p.data(), d->z.data(), d->n));
            });
}

const bool registered = [] {
    for (int n : {3, 10, 50}) addLorentz(100000, n);
    addLorentz(1, 1000000);
    return true;
}();

}  // namespace
