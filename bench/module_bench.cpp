// The modules as users call them: the whole mexFunction call through the embedded host
// (argument checks, output creation, the copies, the completion of the triangles, the scratch,
// and the outputs freed again), beside the kernel the call runs on the same data.  The host's
// O(size) checks (input snapshots, sparse output scans) are turned off for these rows
// (mexhost::setChecks), so what remains is what MATLAB or Octave would also pay: zero-filled
// host memory and a few bookkeeping entries per allocation.  Each workload has two
// implementations, "module" (the call) and "kernel"; the driver prints them as the module
// table.  Rates use the kernel rows' units (n^3/3 operations per real block, block entries for
// the Lorentz modules, bytes for ddsum), per second of wall-clock time, since a module may run
// threads of its own (scripts/bench.sh runs the suite with OMP_NUM_THREADS=1).
#include "bench.h"
#include "data.h"
#include "mexhost.h"
#include "simd/simd.h"
#include "zelaux.h"

#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Vec = std::vector<double>;
using Arrays = std::vector<std::shared_ptr<mxArray>>;

const mexhost::Module& module(const std::string& name)
{
    static std::map<std::string, mexhost::Module> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end()) {
        mexhost::setChecks(false);
        it = loaded.emplace(name, mexhost::loadModule(std::string(MODULE_DIR) + "/" + name + ".mex"))
                 .first;
    }
    return it->second;
}

// Arrays made outside any call and kept for the whole run.
std::shared_ptr<mxArray> keep(mxArray* a) { return std::shared_ptr<mxArray>(a, mxDestroyArray); }

std::shared_ptr<mxArray> column(const double* v, size_t n)
{
    mxArray* a = mxCreateDoubleMatrix(static_cast<mwSize>(n), 1, mxREAL);
    if (n) std::memcpy(mxGetPr(a), v, sizeof(double) * n);
    return keep(a);
}
std::shared_ptr<mxArray> column(const Vec& v) { return column(v.data(), v.size()); }

// K with l = 0 and the given Lorentz sizes or PSD orders (each field left out when empty).
std::shared_ptr<mxArray> cone(const Vec& q, const Vec& s)
{
    const char* names[] = {"l", "q", "s"};
    mxArray* K = mxCreateStructMatrix(1, 1, 3, names);
    mxSetField(K, 0, "l", mxCreateDoubleMatrix(1, 1, mxREAL));
    auto row = [](const Vec& v) {
        mxArray* a = mxCreateDoubleMatrix(1, static_cast<mwSize>(v.size()), mxREAL);
        std::memcpy(mxGetPr(a), v.data(), sizeof(double) * v.size());
        return a;
    };
    mxSetField(K, 0, "q", q.empty() ? mxCreateDoubleMatrix(1, 1, mxREAL) : row(q));
    if (!s.empty()) mxSetField(K, 0, "s", row(s));
    return keep(K);
}

// One call, checked: the benchmark stops with an error rather than time a failing call.  When
// flag >= 0, output flag must be the scalar 1 (conechol's ok).
bool callOnce(benchmark::State& st, const std::string& name, int nlhs, const Arrays& in, int flag)
{
    std::vector<const mxArray*> args;
    for (const auto& a : in) args.push_back(a.get());
    mexhost::CallResult r = mexhost::callModule(module(name), nlhs, args);
    std::string fault;
    if (r.failed) fault = r.id + ": " + r.message;
    else if (!r.violations.empty()) fault = "host violation: " + r.violations.front();
    else if (flag >= 0 && mxGetScalar(r.out.at(flag)) != 1.0) fault = "the factor failed";
    mexhost::destroyOutputs(r);
    if (!fault.empty()) st.SkipWithError((name + ": " + fault).c_str());
    return fault.empty();
}

void addModule(const std::string& workload, double work, const std::string& unit,
               const std::string& name, int nlhs, Arrays in, int flag = -1)
{
    addBench(workload, "module", work, unit, [=](benchmark::State& st) {
        if (!callOnce(st, name, nlhs, in, flag)) return;
        std::vector<const mxArray*> args;
        for (const auto& a : in) args.push_back(a.get());
        const mexhost::Module& mod = module(name);
        for (auto _ : st) {
            mexhost::CallResult r = mexhost::callModule(mod, nlhs, args);
            mexhost::destroyOutputs(r);
        }
    }, true);
}

// conechol on count real blocks of order n, without pivoting (three outputs) and with it
// (four); the kernels as in the kernel rows: the copy of the blocks and cholnopivRun, or
// cholpivotw from the input into a separate factor.
void conechol(int n, int count)
{
    Vec a, zi;
    benchdata::definite(a, zi, n, false, 17 + n);
    const size_t nn = static_cast<size_t>(n) * n;
    auto blocks = std::make_shared<Vec>(nn * count);
    for (int b = 0; b < count; ++b) std::copy(a.begin(), a.end(), blocks->begin() + nn * b);
    const Arrays in = {column(*blocks), cone({}, Vec(count, n))};
    const std::string tag = count > 1 ? std::to_string(count) + " blocks n=" + std::to_string(n)
                                      : "n=" + std::to_string(n);
    const double w = n * double(n) * n / 3.0 * count;

    const callContext c = benchContext();
    auto work = std::make_shared<Vec>(nn * count + cholnopivScratch(n, c) + n);
    auto pscratch = std::make_shared<Vec>(static_cast<size_t>(cholpivotScratch(n)));
    auto perm = std::make_shared<std::vector<int>>(static_cast<size_t>(n));

    const std::string wn = "conechol module " + tag + " nopiv";
    addBench(wn, "kernel", w, "GF/s", [=](benchmark::State& st) {
        double* x = work->data();
        for (auto _ : st) {
            std::memcpy(x, blocks->data(), sizeof(double) * nn * count);
            cholnopivRun(x, blocks->data(), n, count, x + nn * count, c);
            benchmark::DoNotOptimize(x);
        }
    }, true);
    addModule(wn, w, "GF/s", "conechol", 3, in, 2);

    const std::string wp = "conechol module " + tag + " pivot";
    addBench(wp, "kernel", w, "GF/s", [=](benchmark::State& st) {
        double* u = work->data();
        double* d = u + nn * count;
        for (auto _ : st) {
            for (int b = 0; b < count; ++b)
                cholpivotw(u + nn * b, perm->data(), blocks->data() + nn * b, n, d,
                           pscratch->data(), c);
            benchmark::DoNotOptimize(u);
        }
    }, true);
    addModule(wp, w, "GF/s", "conechol", 4, in, 2);
}

// The Lorentz modules on nblk blocks of size n, each beside its block loop.
void lorentz(int nblk, int n)
{
    const auto d = benchdata::lorentz(nblk, n);
    const std::string tag = " module " + std::to_string(nblk) + " blocks n=" + std::to_string(n);
    const double work = d->len;
    const callContext c = benchContext();
    auto y = std::make_shared<Vec>(d->len), v = std::make_shared<Vec>(d->len);
    const auto K = cone(d->sizes, {});
    const auto p = column(d->p), pRoot = column(d->pRoot);

    addBench("lornegroot" + tag, "kernel", work, "Ge/s", [=](benchmark::State& st) {
        for (auto _ : st) {
            powminhalfBlocks(y->data(), d->p.data(), d->pRoot.data(), d->sizes.data(), d->nblk, c);
            benchmark::DoNotOptimize(y->data());
            benchmark::ClobberMemory();
        }
    }, true);
    addModule("lornegroot" + tag, work, "Ge/s", "lornegroot", 1, {p, pRoot, K});

    addBench("lorwmul" + tag, "kernel", work, "Ge/s", [=](benchmark::State& st) {
        for (auto _ : st) {
            qlmulBlocks(y->data(), d->p.data(), d->z.data(), d->pRoot.data(), d->sizes.data(),
                        d->nblk, c);
            benchmark::DoNotOptimize(y->data());
            benchmark::ClobberMemory();
        }
    }, true);
    addModule("lorwmul" + tag, work, "Ge/s", "lorwmul", 1, {p, pRoot, column(d->z), K});

    // The module takes a and delta and forms b = a/delta and e = sigma*b itself: a = b and
    // delta = 1 give the kernel's b and e.
    addBench("lordirv" + tag, "kernel", work, "Ge/s", [=](benchmark::State& st) {
        for (auto _ : st) {
            lordirvBlocks(v->data(), y->data(), d->p.data(), d->q.data(), d->r.data(),
                          d->lambda.data(), d->rRoot.data(), d->b.data(), d->e.data(),
                          d->sizes.data(), d->nblk, c);
            benchmark::DoNotOptimize(v->data());
            benchmark::ClobberMemory();
        }
    }, true);
    addModule("lordirv" + tag, work, "Ge/s", "lordirv", 3,
              {p, column(d->b), column(d->r), column(d->rRoot), column(d->q), column(d->lambda),
               column(Vec(nblk, 1.0)), K});
}

// ddsum on m elements from memory: three doubles read and two written per element.
void ddsum(int m, const std::string& tag)
{
    std::mt19937_64 g(m);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    auto h = std::make_shared<Vec>(m), l = std::make_shared<Vec>(m), y = std::make_shared<Vec>(m);
    for (int i = 0; i < m; ++i) {
        (*h)[i] = u(g);
        (*l)[i] = u(g) * 1e-17;
        (*y)[i] = u(g);
    }
    auto hi = std::make_shared<Vec>(m), lo = std::make_shared<Vec>(m);
    const callContext c = benchContext();
    const std::string w = "ddsum module " + tag;
    addBench(w, "kernel", 40.0 * m, "GB/s", [=](benchmark::State& st) {
        for (auto _ : st) {
            ddsumArray(hi->data(), lo->data(), h->data(), l->data(), y->data(), m, c);
            benchmark::DoNotOptimize(hi->data());
            benchmark::ClobberMemory();
        }
    }, true);
    addModule(w, 40.0 * m, "GB/s", "ddsum", 2, {column(*h), column(*l), column(*y)});
}

const bool registered = [] {
    for (int n : {16, 64, 256, 1024, 2048}) conechol(n, 1);
    for (int n : {8, 16}) conechol(n, 1000);
    lorentz(100000, 10);
    ddsum(10000000, "10^7 (memory)");
    return true;
}();

}  // namespace
