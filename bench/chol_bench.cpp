// The dense Cholesky workloads of conechol: real blocks without and with pivoting, complex
// blocks, and many small real blocks, each run as the module runs it (the project's kernels
// with the gateway's scratch), by the plain reference loops, and by OpenBLAS.  The factors in
// place overwrite their input, so each iteration first copies it afresh, untimed: a row times
// the factor alone, whatever its thread count (the copy runs on one thread; timed, it was a
// sixth of the factor's time at order 1024 on 8 threads).  The pivoted factors write a
// separate array, and the LAPACK routine they are set against works in place, so its copy of
// the input is timed with it.  Rates count n^3/3 operations per real block and 4n^3/3 per
// complex one.  The large blocks without pivoting are also factored on 2, 4 and 8 threads
// (workloads "..., T threads"), by the project's kernel and by OpenBLAS with as many threads:
// the scaling of both beside the one-thread rows.  The pivoted factor of orders 1024 and 2048
// also runs on 8 threads and on one beside 7 threads that spin, as a BLAS library's idle
// threads do for a while after its call (workloads "... pivot, 8 threads beside 7 spinning"),
// where 8 threads must stay at least as fast as one.
#include "bench.h"
#include "data.h"
#include "reference/chol_ref.h"
#include "zelaux.h"

#include <algorithm>
#include <atomic>
#include <complex>
#include <memory>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);
void zpotrf_(const char* uplo, const int* n, std::complex<double>* a, const int* lda, int* info);
void openblas_set_num_threads(int);
void dpstrf_(const char* uplo, const int* n, double* a, const int* lda, int* piv, int* rank,
             const double* tol, double* work, int* info);
void zpstrf_(const char* uplo, const int* n, std::complex<double>* a, const int* lda, int* piv,
             int* rank, const double* tol, double* work, int* info);
}

namespace {

using Vec = std::vector<double>;
using benchdata::definite;

double flops(int n, bool complex) { return (complex ? 4.0 : 1.0) * n * double(n) * n / 3.0; }

// Runs copy() with the clock stopped: the fresh input of a factor in place.
template <typename Copy>
void untimed(benchmark::State& st, Copy copy)
{
    st.PauseTiming();
    copy();
    st.ResumeTiming();
}

// The thread counts of the scaling rows.
constexpr int SCALING_THREADS[] = {2, 4, 8};

// The factor in place of one block on each count of SCALING_THREADS: the project's kernel
// in a context of that many threads, and OpenBLAS's (`comparison(x)`) with as many; both timed
// by the clock.  `project(x, w, c)` factors x with scratch w in context c and `comparison(y)`
// factors y; `copy(x)` and `comparisonCopy(y)` refresh them from the input (in each one's
// layout), untimed.
template <typename Copy, typename Project, typename ComparisonCopy, typename Comparison>
void threadRows(const std::string& workload, const std::string& comparisonName, double w,
                int64_t scratch(int, const callContext&), int n, size_t doubles, Copy copy,
                Project project, ComparisonCopy comparisonCopy, Comparison comparison)
{
    for (int t : SCALING_THREADS) {
        const std::string tag = workload + ", " + std::to_string(t) + " threads";
        const callContext c = chosenContext(t);
        auto x = std::make_shared<Vec>(doubles);
        auto work = std::make_shared<Vec>(static_cast<size_t>(scratch(n, c)));
        addBench(tag, "project", w, "GF/s", [=](benchmark::State& st) {
            for (auto _ : st) {
                untimed(st, [&] { copy(x->data()); });
                project(x->data(), work->data(), c);
                benchmark::DoNotOptimize(x->data());
            }
        }, true);
        addBench(tag, comparisonName, w, "GF/s", [=](benchmark::State& st) {
            openblas_set_num_threads(t);
            for (auto _ : st) {
                untimed(st, [&] { comparisonCopy(x->data()); });
                comparison(x->data());
                benchmark::DoNotOptimize(x->data());
            }
            openblas_set_num_threads(1);
        }, true);
    }
}

// Threads that spin while they live, offering their cores at every turn, as a BLAS library's
// idle threads do for a while after its own call; the constructor returns once all spin.
class Spinners {
public:
    explicit Spinners(int count)
    {
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                spinning_.fetch_add(1);
                while (!stop_.load(std::memory_order_relaxed)) std::this_thread::yield();
            });
        while (spinning_.load() < count) std::this_thread::yield();
    }
    ~Spinners()
    {
        stop_.store(true);
        for (std::thread& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> spinning_{0};
    std::vector<std::thread> threads_;
};

// The pivoted factor of a block on 8 threads ("project") and on one ("project on 1 thread"),
// each call timed beside 7 spinning threads started just before it.  factor(c) factors the
// block in context c.
template <typename Factor>
void crowdedRows(const std::string& workload, double w, Factor factor)
{
    const std::string tag = workload + ", 8 threads beside 7 spinning";
    for (int t : {8, 1}) {
        const callContext c = chosenContext(t);
        addBench(tag, t == 8 ? "project" : "project on 1 thread", w, "GF/s", [=](benchmark::State& st) {
            for (auto _ : st) {
                st.PauseTiming();
                {
                    Spinners beside(7);
                    st.ResumeTiming();
                    factor(c);
                    st.PauseTiming();
                }
                st.ResumeTiming();
            }
        }, true);
    }
}

void realBlocks(int n, int count)
{
    Vec a, zi;
    definite(a, zi, n, false, 17 + n);
    const size_t nn = static_cast<size_t>(n) * n;
    auto blocks = std::make_shared<Vec>(nn * count);
    for (int b = 0; b < count; ++b) std::copy(a.begin(), a.end(), blocks->begin() + nn * b);
    const callContext c = benchContext();
    auto work = std::make_shared<Vec>(nn * count + cholnopivScratch(n, c) + n + nn);
    auto pscratch = std::make_shared<Vec>(static_cast<size_t>(cholpivotScratch(n)));
    const std::string tag = count > 1 ? std::to_string(count) + " real blocks n=" + std::to_string(n)
                                      : "real n=" + std::to_string(n);
    const double w = flops(n, false) * count;

    // Without pivoting, in place: the copy of the blocks, then each block factored.
    auto nopiv = [=](auto factor) {
        return [=](benchmark::State& st) {
            Vec& x = *work;
            for (auto _ : st) {
                untimed(st, [&] { std::memcpy(x.data(), blocks->data(), sizeof(double) * nn * count); });
                for (int b = 0; b < count; ++b) factor(x.data() + nn * b);
                benchmark::DoNotOptimize(x.data());
            }
        };
    };
    const std::string wn = tag + " nopiv";
    double* scratch = work->data() + nn * count;
    addBench(wn, "plain", w, "GF/s", nopiv([=](double* x) { ref::cholnopiv(x, n); }));
    // The project's kernels as the module runs them: a run of blocks of one order at once.
    // They may run threads of their own (benchContext), so they are timed by the clock.
    addBench(wn, "project", w, "GF/s", [=](benchmark::State& st) {
        Vec& x = *work;
        for (auto _ : st) {
            untimed(st, [&] { std::memcpy(x.data(), blocks->data(), sizeof(double) * nn * count); });
            cholnopivRun(x.data(), blocks->data(), n, count, scratch, c);
            benchmark::DoNotOptimize(x.data());
        }
    }, true);
    addBench(wn, "dpotrf[" + comparisonCore() + "]", w, "GF/s", nopiv([=](double* x) {
                 int info, nn_ = n;
                 dpotrf_("U", &nn_, x, &nn_, &info);
             }));
    if (count == 1 && n >= 1024) {
        auto copy = [=](double* x) { std::memcpy(x, blocks->data(), sizeof(double) * nn); };
        threadRows(wn, "dpotrf[" + comparisonCore() + "]", w, cholnopivScratch, n, nn, copy,
                   [=](double* x, double* s, const callContext& ct) { cholnopivw(x, n, s, ct); }, copy,
                   [=](double* x) {
                       int info, nn_ = n;
                       dpotrf_("U", &nn_, x, &nn_, &info);
                   });
    }

    // With pivoting: the input stays, the factor goes to a separate array (the LAPACK routine
    // works in place, so it gets the copy).
    const std::string wp = tag + " pivot";
    auto perm = std::make_shared<std::vector<int>>(static_cast<size_t>(n) * 2);
    auto pivotBench = [=](auto factor) {
        return [=](benchmark::State& st) {
            for (auto _ : st) {
                for (int b = 0; b < count; ++b) factor(b);
                benchmark::DoNotOptimize(work->data());
            }
        };
    };
    double* u = work->data();
    double* d = scratch + cholnopivScratch(n, c);
    const double* in = blocks->data();
    addBench(wp, "plain", w, "GF/s",
             pivotBench([=](int b) { ref::cholpivot(u + nn * b, perm->data(), in + nn * b, n, d); }));
    addBench(wp, "project", w, "GF/s",
             pivotBench([=](int b) {
                 cholpivotw(u + nn * b, perm->data(), in + nn * b, n, d, pscratch->data(), c);
             }), true);
    addBench(wp, "dpstrf[" + comparisonCore() + "]", w, "GF/s", pivotBench([=](int b) {
                 std::memcpy(u + nn * b, in + nn * b, sizeof(double) * nn);
                 int info, rank, nn_ = n;
                 const double tol = -1.0;
                 dpstrf_("U", &nn_, u + nn * b, &nn_, perm->data(), &rank, &tol, d, &info);
             }));
    if (count == 1 && (n == 1024 || n == 2048))
        crowdedRows(wp, w, [=](const callContext& ct) {
            cholpivotw(u, perm->data(), in, n, d, pscratch->data(), ct);
            benchmark::DoNotOptimize(u);
        });
}

// pivoted: also the pivoted rows and the plain loops' (which are slow at large orders).
void complexBlocks(int n, bool pivoted)
{
    Vec re, im;
    definite(re, im, n, true, 91 + n);
    const size_t nn = static_cast<size_t>(n) * n;
    auto in = std::make_shared<Vec>(re);
    in->insert(in->end(), im.begin(), im.end());
    auto z = std::make_shared<std::vector<std::complex<double>>>(nn);
    for (size_t e = 0; e < nn; ++e) (*z)[e] = {re[e], im[e]};
    auto x = std::make_shared<Vec>(2 * nn + 4 * n);
    auto u = std::make_shared<Vec>(2 * nn);
    auto zx = std::make_shared<std::vector<std::complex<double>>>(nn);
    auto perm = std::make_shared<std::vector<int>>(n);
    const callContext c = benchContext();
    auto scratch = std::make_shared<Vec>(static_cast<size_t>(
        std::max<int64_t>(prpicholnopivScratch(n, c), prpicholpivotScratch(n))));
    const std::string tag = "complex n=" + std::to_string(n);
    const double w = flops(n, true);

    if (pivoted)
        addBench(tag + " nopiv", "plain", w, "GF/s", [=](benchmark::State& st) {
            for (auto _ : st) {
                untimed(st, [&] { std::memcpy(x->data(), in->data(), sizeof(double) * 2 * nn); });
                ref::prpicholnopiv(x->data(), x->data() + nn, n);
            }
        });
    addBench(tag + " nopiv", "project", w, "GF/s", [=](benchmark::State& st) {
        for (auto _ : st) {
            untimed(st, [&] { std::memcpy(x->data(), in->data(), sizeof(double) * 2 * nn); });
            prpicholnopivw(x->data(), x->data() + nn, n, scratch->data(), c);
        }
    }, true);
    addBench(tag + " nopiv", "zpotrf[" + comparisonCore() + "]", w, "GF/s",
             [=](benchmark::State& st) {
                 for (auto _ : st) {
                     untimed(st, [&] { std::memcpy(zx->data(), z->data(), sizeof(double) * 2 * nn); });
                     int info, nn_ = n;
                     zpotrf_("U", &nn_, zx->data(), &nn_, &info);
                 }
             });
    if (n >= 1024)
        threadRows(tag + " nopiv", "zpotrf[" + comparisonCore() + "]", w, prpicholnopivScratch, n,
                   2 * nn,
                   [=](double* y) { std::memcpy(y, in->data(), sizeof(double) * 2 * nn); },
                   [=](double* y, double* s, const callContext& ct) { prpicholnopivw(y, y + nn, n, s, ct); },
                   [=](double* y) { std::memcpy(y, z->data(), sizeof(double) * 2 * nn); },
                   [=](double* y) {
                       int info, nn_ = n;
                       zpotrf_("U", &nn_, reinterpret_cast<std::complex<double>*>(y), &nn_, &info);
                   });
    if (!pivoted) return;
    const double* are = in->data();
    const double* aim = in->data() + nn;
    double* d = x->data() + 2 * nn;
    addBench(tag + " pivot", "plain", w, "GF/s", [=](benchmark::State& st) {
        for (auto _ : st)
            ref::prpicholpivot(u->data(), u->data() + nn, perm->data(), are, aim, n, d);
    });
    addBench(tag + " pivot", "project", w, "GF/s", [=](benchmark::State& st) {
        for (auto _ : st)
            prpicholpivotw(u->data(), u->data() + nn, perm->data(), are, aim, n, d,
                           scratch->data(), c);
    }, true);
    addBench(tag + " pivot", "zpstrf[" + comparisonCore() + "]", w, "GF/s",
             [=](benchmark::State& st) {
                 for (auto _ : st) {
                     std::memcpy(zx->data(), z->data(), sizeof(double) * 2 * nn);
                     int info, rank, nn_ = n;
                     const double tol = -1.0;
                     zpstrf_("U", &nn_, zx->data(), &nn_, perm->data(), &rank, &tol, d, &info);
                 }
             });
}

const bool registered = [] {
    for (int n : {16, 64, 256, 1024, 2048, 4096}) realBlocks(n, 1);
    realBlocks(8, 1000);
    for (int n : {64, 256, 1024}) complexBlocks(n, true);
    complexBlocks(2048, false);
    return true;
}();

}  // namespace
