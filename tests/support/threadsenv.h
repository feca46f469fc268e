// threadsenv.h: OMP_NUM_THREADS set for a test and put back afterwards.  The kernels read it
// at every call, so a test can run the same call on several thread counts.
#ifndef TESTS_THREADSENV_H
#define TESTS_THREADSENV_H

#include <cstdlib>
#include <string>

namespace t {

// setenv and unsetenv, or Windows' _putenv_s (an empty value removes the variable there).
inline void setVar(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value) setenv(name, value, 1);
    else unsetenv(name);
#endif
}

// Puts OMP_NUM_THREADS back as it was when it was made.
struct ThreadsEnv {
    std::string old;
    bool had;
    ThreadsEnv() : had(std::getenv("OMP_NUM_THREADS") != nullptr)
    {
        if (had) old = std::getenv("OMP_NUM_THREADS");
    }
    ~ThreadsEnv() { setVar("OMP_NUM_THREADS", had ? old.c_str() : nullptr); }
};

}  // namespace t

#endif
