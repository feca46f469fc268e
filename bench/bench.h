// bench.h: how a workload joins the table.  Each benchmark is one implementation of one
// workload; its rate counter is the work per iteration (in the unit's own scale) per second.
// Implementations named "plain" (the reference loops) and "project" (this project's kernels)
// are compared with each other and with every other implementation of the same workload
// (the comparison libraries); a workload measured in GB/s is also set against the measured
// memory bandwidth, one in GF/s against the measured peak of separate multiply and add.
#ifndef BENCH_H
#define BENCH_H

#include "zelaux.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

// Units: "GF/s" (work in 1e9 floating-point operations), "GB/s" (1e9 bytes), "Ge/s" (1e9
// elements).  Rates are per second of the process's CPU time, or of wall-clock time with
// realTime (for code that may start threads of its own, such as a whole module call).
void addBench(const std::string& workload, const std::string& impl, double workPerIteration,
              const std::string& unit, std::function<void(benchmark::State&)> body,
              bool realTime = false);

// The context the project's kernels run in: the chosen instruction set's table, and the
// threads that OMP_NUM_THREADS names (a positive count), otherwise one.
callContext benchContext();

// The name the comparison library gives the kernels it runs (e.g. "Zen"), for the table.
std::string comparisonCore();

#endif
