// paths.h: the kernels of zelaux.h run on one instruction set's table, for the tests that
// compare every table's fast bodies (or, where a table has none, the plain loops behind them)
// with the plain loops.
#ifndef TESTS_PATHS_H
#define TESTS_PATHS_H

#include "simd/simd.h"
#include "zelaux.h"

#include <vector>

namespace t {

// The context that runs on the table of `path` (which this CPU must run) with `threads`.
inline callContext onPath(int path, int threads = 1) { return callContext{simdKernelsOf(path), threads}; }

// The paths this CPU runs.
inline std::vector<int> availablePaths()
{
    std::vector<int> paths;
    for (int p = 0; p < SIMD_PATHS; ++p)
        if (simdKernelsOf(p)) paths.push_back(p);
    return paths;
}

}  // namespace t

#endif
