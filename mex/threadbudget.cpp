// The thread budget of a call, decided once by its gateway (mexargs.h): never more threads than
// the user asked for, nor than the CPUs the process may run on.
#include "mexargs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace {

// No call runs more threads than this (the kernels' own limit).
constexpr int MOST = 64;

inline int atMost(int a, int b) { return a < b ? a : b; }

// OMP_NUM_THREADS when it holds a positive count (the variable Octave's and MATLAB's own BLAS
// threads follow too), otherwise 0.
int askedByEnvironment()
{
    const char* v = std::getenv("OMP_NUM_THREADS");
    if (!v) return 0;
    char* end = nullptr;
    const long t = std::strtol(v, &end, 10);
    return end != v && t >= 1 ? static_cast<int>(t < MOST ? t : MOST) : 0;
}

// The host's own setting, otherwise 0.  MATLAB's maxNumCompThreads is what its users set, and
// 1 in a parfor worker.  Octave's is its nproc, which the CPU counts below already give, so
// Octave is not asked.
int askedByHost()
{
#if defined(HAVE_OCTAVE)
    return 0;
#else
    mxArray* out[1] = {nullptr};
    if (mxArray* error = mexCallMATLABWithTrap(1, out, 0, nullptr, "maxNumCompThreads")) {
        mxDestroyArray(error);
        return 0;
    }
    if (!out[0]) return 0;
    int t = 0;
    if (mxIsDouble(out[0]) && !mxIsEmpty(out[0])) {
        const double v = mxGetScalar(out[0]);
        t = v >= 1 ? (v < MOST ? static_cast<int>(v) : MOST) : 0;
    }
    mxDestroyArray(out[0]);
    return t;
#endif
}

// A cgroup file of one or two numbers: v2's cpu.max ("QUOTA PERIOD", QUOTA "max" for none,
// read as -1) or one of v1's cpu.cfs_*_us files.  How many numbers were read.
int readCgroupFile(const char* path, long long* a, long long* b)
{
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    char word[32] = {0};
    int got = std::fscanf(f, "%31s %lld", word, b);
    std::fclose(f);
    if (got < 1) return 0;
    char* end = nullptr;
    *a = std::strcmp(word, "max") == 0 ? -1 : std::strtoll(word, &end, 10);
    return std::strcmp(word, "max") == 0 || (end != word && *end == 0) ? got : 0;
}

int quotaCpus(long long quota, long long period)
{
    if (quota <= 0 || period <= 0) return 0;
    const long long cpus = quota / period;
    return cpus < 1 ? 1 : cpus < MOST ? static_cast<int>(cpus) : MOST;
}

// The CPUs this process may run on: its affinity mask (taskset, a cluster job's or a
// container's cpuset) and, on Linux, its cgroup CPU quota.  The machine's count only where
// the system has neither.
int allowedCpus()
{
    int cpus = 0;
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
    const int quota = cgroupCpus("/proc/self/cgroup", "/sys/fs/cgroup");
    if (quota > 0 && (cpus == 0 || quota < cpus)) cpus = quota;
#elif defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process; process &= process - 1) ++cpus;
#endif
    if (cpus < 1) {
        const unsigned machine = std::thread::hardware_concurrency();
        cpus = machine < 1 ? 1 : static_cast<int>(machine);
    }
    return atMost(cpus, MOST);
}

}  // namespace

// The process's cgroup, from its lines "ID:CONTROLLERS:PATH": v2's has no controllers, v1's
// quota lies in the hierarchy whose list holds "cpu" (as in "cpu,cpuacct").  The quota is
// read in that cgroup and, for a container whose cgroup is mounted as its root, at the root;
// the smaller one counts.
int cgroupCpus(const char* self, const char* mount)
{
    char line[512];
    char v2[400] = "", v1[400] = "";
    bool hasV2 = false, hasV1 = false;
    if (FILE* f = std::fopen(self, "r")) {
        while (std::fgets(line, sizeof line, f)) {
            line[std::strcspn(line, "\n")] = 0;
            char* c1 = std::strchr(line, ':');
            char* c2 = c1 ? std::strchr(c1 + 1, ':') : nullptr;
            if (!c2) continue;
            *c2 = 0;
            const char* controllers = c1 + 1;
            if (*controllers == 0) {
                std::snprintf(v2, sizeof v2, "%s", c2 + 1);
                hasV2 = true;
                continue;
            }
            for (const char* p = controllers; p;) {
                const char* comma = std::strchr(p, ',');
                const size_t len = comma ? static_cast<size_t>(comma - p) : std::strlen(p);
                if (len == 3 && std::strncmp(p, "cpu", 3) == 0) {
                    std::snprintf(v1, sizeof v1, "%s", c2 + 1);
                    hasV1 = true;
                }
                p = comma ? comma + 1 : nullptr;
            }
        }
        std::fclose(f);
    }
    int best = 0;
    auto take = [&](int cpus) {
        if (cpus > 0 && (best == 0 || cpus < best)) best = cpus;
    };
    char file[1024];
    long long quota = 0, period = 0, unused = 0;
    for (const char* dir : {static_cast<const char*>(v2), "/"}) {
        if (!hasV2) break;
        std::snprintf(file, sizeof file, "%s%s/cpu.max", mount, dir);
        if (readCgroupFile(file, &quota, &period) == 2) take(quotaCpus(quota, period));
    }
    for (const char* hierarchy : {"cpu,cpuacct", "cpu"})
        for (const char* dir : {static_cast<const char*>(v1), "/"}) {
            if (!hasV1) break;
            std::snprintf(file, sizeof file, "%s/%s%s/cpu.cfs_quota_us", mount, hierarchy, dir);
            if (readCgroupFile(file, &quota, &unused) < 1) continue;
            std::snprintf(file, sizeof file, "%s/%s%s/cpu.cfs_period_us", mount, hierarchy, dir);
            if (readCgroupFile(file, &period, &unused) >= 1) take(quotaCpus(quota, period));
        }
    return best;
}

int threadBudget()
{
    int budget = allowedCpus();
    if (const int t = askedByEnvironment()) budget = atMost(budget, t);
    if (budget > 1)
        if (const int t = askedByHost()) budget = atMost(budget, t);
    return budget;
}

callContext callContextFor(int wanted)
{
    return chosenContext(wanted > 1 ? atMost(wanted, threadBudget()) : 1);
}
