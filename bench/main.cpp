// The benchmark driver.
//   cone_bench [benchmark flags] [--tsv=FILE]   runs the benchmarks; with --tsv it also writes
//                                               one line per result: workload, impl, rate, unit,
//                                               seconds per iteration
//   cone_bench --table FILE...                  prints the comparison table of such files (the
//                                               first the whole run, the others comparison runs
//                                               that may time the project again beside them), and
//                                               the module table of the workloads that have a
//                                               "module" implementation
#include "bench.h"

extern "C" void openblas_set_num_threads(int);

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

extern "C" char* openblas_get_corename(void);

namespace {

struct Result {
    std::string workload, impl, unit;
    double rate;
    double seconds = 0;  // real time per iteration
    int file = 0;        // which of the table's files it came from
};

void addBenchImpl(const std::string& workload, const std::string& impl, double work,
                  const std::string& unit, std::function<void(benchmark::State&)> body,
                  bool realTime)
{
    const std::string name = workload + "|" + impl;
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) {
        body(st);
        st.counters["rate"] = benchmark::Counter(work, benchmark::Counter::kIsIterationInvariantRate);
        st.SetLabel(unit);
    });
    b->Unit(benchmark::kMicrosecond);
    if (realTime) b->UseRealTime();
}

class TsvReporter : public benchmark::ConsoleReporter {
public:
    std::vector<Result> results;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            std::string name = r.benchmark_name();
            // UseRealTime's rows carry a suffix that is no part of the implementation's name.
            const std::string realTime = "/real_time";
            if (name.size() > realTime.size() &&
                name.compare(name.size() - realTime.size(), realTime.size(), realTime) == 0)
                name.resize(name.size() - realTime.size());
            const size_t bar = name.find('|');
            auto c = r.counters.find("rate");
            if (bar == std::string::npos || c == r.counters.end()) continue;
            results.push_back({name.substr(0, bar), name.substr(bar + 1), r.report_label,
                               c->second.value / 1e9,
                               r.iterations ? r.real_accumulated_time / r.iterations : 0.0});
        }
    }
};

std::vector<Result> readTsv(const char* file)
{
    std::vector<Result> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Result r;
        std::string rate;
        if (std::getline(s, r.workload, '\t') && std::getline(s, r.impl, '\t') &&
            std::getline(s, rate, '\t') && std::getline(s, r.unit, '\t')) {
            r.rate = std::atof(rate.c_str());
            std::string seconds;
            if (std::getline(s, seconds, '\t')) r.seconds = std::atof(seconds.c_str());
            out.push_back(r);
        }
    }
    return out;
}

bool isModule(const std::vector<Result>& rs)
{
    for (const Result& r : rs)
        if (r.impl == "module") return true;
    return false;
}

// The whole module call against the kernel it runs: one row per workload with a "module"
// implementation, with the time of one call.
void printModuleTable(const std::vector<std::string>& order,
                      std::map<std::string, std::vector<Result>>& by)
{
    bool header = false;
    for (const std::string& w : order) {
        const std::vector<Result>& rs = by[w];
        if (!isModule(rs)) continue;
        if (!header) {
            std::printf("\n| module call | unit | kernel | module | module/kernel | time per call |\n");
            std::printf("|---|---|---:|---:|---:|---:|\n");
            header = true;
        }
        double kernel = 0, module = 0, seconds = 0;
        for (const Result& r : rs) {
            if (r.impl == "kernel") kernel = r.rate;
            if (r.impl == "module") module = r.rate, seconds = r.seconds;
        }
        char ratio[32] = "", time[32] = "";
        if (kernel > 0 && module > 0) std::snprintf(ratio, sizeof ratio, "%.2fx", module / kernel);
        if (seconds >= 1e-3) std::snprintf(time, sizeof time, "%.2f ms", seconds * 1e3);
        else if (seconds > 0) std::snprintf(time, sizeof time, "%.1f us", seconds * 1e6);
        std::printf("| %s | %s | %.2f | %.2f | %s | %s |\n", w.c_str(), rs.front().unit.c_str(),
                    kernel, module, ratio, time);
    }
}

// The project's rate of a workload in the first file, 0 when it has none.
double projectRate(const std::vector<Result>& rs)
{
    for (const Result& r : rs)
        if (r.file == 0 && r.impl == "project") return r.rate;
    return 0;
}

// The workload that a workload "W, T threads" runs on T threads (W itself), or "".
std::string oneThreadWorkload(const std::string& w)
{
    const size_t comma = w.rfind(", ");
    if (comma == std::string::npos || w.size() < comma + 10 || w.compare(w.size() - 8, 8, " threads") != 0)
        return "";
    return w.substr(0, comma);
}

// One row per workload: plain, project, their ratio (from the first file), each comparison
// implementation with the project's ratio to it in the comparison's own file (the project's
// row of that file, else of the first), the least of those ratios, the share of the
// machine's measured peak or bandwidth, and for a workload on T threads, the project's and
// the best comparison's speed-up over their own rates on one thread (the same workload
// without ", T threads").
int printTable(int nfiles, char** files)
{
    std::vector<std::string> order;
    std::map<std::string, std::vector<Result>> by;
    for (int f = 0; f < nfiles; ++f)
        for (Result& r : readTsv(files[f])) {
            if (!by.count(r.workload)) order.push_back(r.workload);
            r.file = f;
            by[r.workload].push_back(r);
        }
    double peak = 0, bandwidth = 0;
    for (const Result& r : by["machine"]) {
        if (r.unit == "GF/s") peak = std::max(peak, r.rate);
        if (r.unit == "GB/s") bandwidth = std::max(bandwidth, r.rate);
    }
    std::printf("| workload | unit | plain | project | project/plain | comparison (best) | "
                "project/comparison | project/machine | T threads/1: project, comparison |\n");
    std::printf("|---|---|---:|---:|---:|---|---:|---:|---:|\n");
    for (const std::string& w : order) {
        const std::vector<Result>& rs = by[w];
        if (isModule(rs)) continue;
        if (w == "machine") {
            for (const Result& r : rs)
                std::printf("| machine: %s | %s | | %.2f | | | | | |\n", r.impl.c_str(),
                            r.unit.c_str(), r.rate);
            continue;
        }
        double plain = 0, project = 0, best = 0;
        std::string unit = rs.front().unit, bestName, all;
        for (const Result& r : rs)
            if (r.file == 0 && r.impl == "plain") plain = r.rate;
            else if (r.file == 0 && r.impl == "project") project = r.rate;
        // Each comparison against the project as timed in the same process (a file of its
        // own, run just before it there): processes alone differ by a fifth or more on a
        // shared machine.  The ratio column holds the least of those ratios.
        double least = 0;
        for (const Result& r : rs) {
            if (r.impl == "plain" || r.impl == "project") continue;
            double beside = 0;
            for (const Result& q : rs)
                if (q.file == r.file && q.impl == "project") beside = q.rate;
            if (beside == 0) beside = project;
            const double side = r.rate > 0 ? beside / r.rate : 0;
            char buf[128];
            std::snprintf(buf, sizeof buf, "%s%s %.2f", all.empty() ? "" : ", ", r.impl.c_str(), r.rate);
            all += buf;
            if (side > 0) {
                std::snprintf(buf, sizeof buf, " (%.2fx)", side);
                all += buf;
                if (least == 0 || side < least) least = side;
            }
            if (r.rate > best) best = r.rate, bestName = r.impl;
        }
        auto num = [](double v) {
            char b[32];
            if (v > 0) std::snprintf(b, sizeof b, "%.2f", v);
            else b[0] = 0;
            return std::string(b);
        };
        auto ratio = [](double x, double y) {
            char b[32];
            if (x > 0 && y > 0) std::snprintf(b, sizeof b, "%.2fx", x / y);
            else b[0] = 0;
            return std::string(b);
        };
        const double machine = unit == "GF/s" ? peak : unit == "GB/s" ? bandwidth : 0;
        std::string share;
        if (machine > 0 && project > 0) share = num(100 * project / machine) + "%";
        // The speed-up over one thread: the comparison against its own best on one thread.
        std::string scaling;
        const std::string one = oneThreadWorkload(w);
        if (!one.empty() && by.count(one)) {
            double bestOne = 0;
            for (const Result& r : by[one])
                if (r.impl == bestName) bestOne = std::max(bestOne, r.rate);
            scaling = ratio(project, projectRate(by[one])) + ", " + ratio(best, bestOne);
        }
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", w.c_str(), unit.c_str(),
                    num(plain).c_str(), num(project).c_str(), ratio(project, plain).c_str(),
                    all.c_str(), least > 0 ? (num(least) + "x").c_str() : "", share.c_str(), scaling.c_str());
    }
    printModuleTable(order, by);
    return 0;
}

}  // namespace

void addBench(const std::string& workload, const std::string& impl, double work,
              const std::string& unit, std::function<void(benchmark::State&)> body, bool realTime)
{
    addBenchImpl(workload, impl, work, unit, std::move(body), realTime);
}

callContext benchContext()
{
    const char* v = std::getenv("OMP_NUM_THREADS");
    const int t = v ? std::atoi(v) : 1;
    return chosenContext(t >= 1 ? t : 1);
}

std::string comparisonCore()
{
    const char* c = openblas_get_corename();
    return c ? c : "?";
}

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--table") == 0) return printTable(argc - 2, argv + 2);
    std::string tsv;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--tsv=", 6) == 0) tsv = argv[i] + 6;
        else args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    openblas_set_num_threads(1);
    benchmark::Initialize(&n, args.data());
    TsvReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    benchmark::Shutdown();
    if (!tsv.empty()) {
        std::FILE* f = std::fopen(tsv.c_str(), "w");
        if (!f) return 1;
        for (const Result& r : rep.results)
            std::fprintf(f, "%s\t%s\t%.6f\t%s\t%.9g\n", r.workload.c_str(), r.impl.c_str(),
                         r.rate, r.unit.c_str(), r.seconds);
        std::fclose(f);
    }
    return 0;
}
