// ddsum's element loop on 10^3 elements (in cache, rates in elements) and on 10^7 (from
// memory, rates in bytes: three doubles read and two written per element, 40 bytes, the write
// allocation not counted, as in the triad).  "plain" is rquaddadd element by element, the loop
// the module ran before; "project" the variant the module chooses on this CPU.  The branch of
// each element is random, so the plain loop's branch cannot be predicted.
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

struct Data {
    int m;
    Vec h, l, y, hi, lo;
};

std::shared_ptr<Data> makeData(int m)
{
    auto d = std::make_shared<Data>();
    std::mt19937_64 g(m);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    d->m = m;
    d->h.resize(m);
    d->l.resize(m);
    d->y.resize(m);
    for (int i = 0; i < m; ++i) {
        d->h[i] = u(g);
        d->l[i] = u(g) * 1e-17;
        d->y[i] = u(g);
    }
    d->hi.assign(m, 0.0);
    d->lo.assign(m, 0.0);
    return d;
}

void addDdsum(int m, const std::string& tag, bool bytes)
{
    const auto d = makeData(m);
    for (int impl = 0; impl < 2; ++impl) {
        const callContext c = impl == 0 ? callContext{simdKernelsOf(SIMD_PORTABLE), 1} : benchContext();
        addBench("ddsum " + tag, impl == 0 ? "plain" : "project", bytes ? 40.0 * m : m,
                 bytes ? "GB/s" : "Ge/s", [=](benchmark::State& st) {
                     for (auto _ : st) {
                         ddsumArray(d->hi.data(), d->lo.data(), d->h.data(), d->l.data(), d->y.data(),
                                    d->m, c);
                         benchmark::DoNotOptimize(d->hi.data());
                         benchmark::ClobberMemory();
                     }
                 });
    }
}

const bool registered = [] {
    addDdsum(1000, "10^3 (in cache)", false);
    addDdsum(10000000, "10^7 (memory)", true);
    return true;
}();

}  // namespace
