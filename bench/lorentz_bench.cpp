// The Lorentz block loops of lornegroot, lorwmul and lordirv on 10^5 blocks of sizes 3, 10 and
// 50 and on one block of 10^6 entries: "plain" runs the documented per-block routines one
// block at a time (the loop the modules ran before), "project" the variant the modules choose
// on this CPU, on the bench's threads (benchContext).
// Rates count block entries.  The single long block is also set against the serial-sum
// floor: one dependent chain acc = acc + x[j]*y[j] over its 10^6 products, which no
// left-to-right sum can beat.
#include "bench.h"
#include "data.h"
#include "simd/simd.h"
#include "zelaux.h"

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Vec = std::vector<double>;

// The floor: one dependent chain over n products.
double serialSum(const double* x, const double* y, int n)
{
    double acc = 0.0;
    for (int j = 0; j < n; ++j) acc = acc + x[j] * y[j];
    return acc;
}

void addLorentz(int nblk, int n)
{
    const auto d = benchdata::lorentz(nblk, n);
    const std::string tag = nblk == 1 ? "1 block n=" + std::to_string(n)
                                      : std::to_string(nblk) + " blocks n=" + std::to_string(n);
    const double work = d->len;
    auto y = std::make_shared<Vec>(d->len), v = std::make_shared<Vec>(d->len);

    for (int impl = 0; impl < 2; ++impl) {
        const char* name = impl == 0 ? "plain" : "project";
        // As lorwmul and lordirv run it: a long block on the bench's threads.
        const callContext c = impl == 0 ? callContext{simdKernelsOf(SIMD_PORTABLE), 1} : benchContext();
        addBench("lornegroot " + tag, name, work, "Ge/s", [=](benchmark::State& st) {
            for (auto _ : st) {
                powminhalfBlocks(y->data(), d->p.data(), d->pRoot.data(), d->sizes.data(), d->nblk, c);
                benchmark::DoNotOptimize(y->data());
                benchmark::ClobberMemory();
            }
        });
        addBench("lorwmul " + tag, name, work, "Ge/s", [=](benchmark::State& st) {
            for (auto _ : st) {
                qlmulBlocks(y->data(), d->p.data(), d->z.data(), d->pRoot.data(), d->sizes.data(),
                            d->nblk, c);
                benchmark::DoNotOptimize(y->data());
                benchmark::ClobberMemory();
            }
        });
        addBench("lordirv " + tag, name, work, "Ge/s", [=](benchmark::State& st) {
            for (auto _ : st) {
                lordirvBlocks(v->data(), y->data(), d->p.data(), d->q.data(), d->r.data(),
                              d->lambda.data(), d->rRoot.data(), d->b.data(), d->e.data(),
                              d->sizes.data(), d->nblk, c);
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
