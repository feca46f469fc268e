// mexcall.h: building inputs for, calling, and reading the results of the modules through the
// embedded host.  Every call made through call() fails the running test on any ownership
// violation the host records, so each module test also checks the module's memory discipline
// and that it left its inputs unchanged.
#ifndef TESTS_MEXCALL_H
#define TESTS_MEXCALL_H

#include "mexhost.h"
#include "support/bits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace t {

struct ArrayDeleter {
    void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

inline Array mat(int m, int n, const std::vector<double>& v)
{
    Array a(mxCreateDoubleMatrix(m, n, mxREAL));
    if (!v.empty()) std::memcpy(mxGetPr(a.get()), v.data(), sizeof(double) * (size_t)m * n);
    return a;
}
inline Array col(const std::vector<double>& v) { return mat((int)v.size(), 1, v); }
inline Array row(const std::vector<double>& v) { return mat(1, (int)v.size(), v); }
inline Array scalar(double x) { return mat(1, 1, {x}); }
inline Array empty() { return mat(0, 0, {}); }

// A numeric array of another class (or a complex double one), for the bad-input tables.
inline Array numeric(mxClassID cls, int m, int n, mxComplexity c = mxREAL)
{
    return Array(mxCreateNumericMatrix(m, n, cls, c));
}
inline Array str(const char* s) { return Array(mxCreateString(s)); }

// A sparse m-by-n matrix from its column starts and row indices; all values 1.  A negative
// entry is stored as the host's index type holds it: negative with the 32-bit types, past
// every row and column start with the unsigned large-array ones; either way out of range.
inline Array sparse(mwSize m, mwSize n, const std::vector<int>& jc, const std::vector<int>& ir)
{
    int nz = jc.empty() ? 0 : jc.back();
    Array a(mxCreateSparse(m, n, nz > 0 ? nz : 1, mxREAL));
    mwIndex* ajc = mxGetJc(a.get());
    mwIndex* air = mxGetIr(a.get());
    double* pr = mxGetPr(a.get());
    for (size_t j = 0; j < jc.size(); ++j) ajc[j] = static_cast<mwIndex>(jc[j]);
    for (size_t k = 0; k < ir.size(); ++k) { air[k] = static_cast<mwIndex>(ir[k]); pr[k] = 1.0; }
    return a;
}

// A 1-by-1 struct whose fields take ownership of the given arrays.
inline Array structOf(std::vector<std::pair<std::string, Array>> fields)
{
    std::vector<const char*> names;
    for (auto& f : fields) names.push_back(f.first.c_str());
    Array s(mxCreateStructMatrix(1, 1, (int)names.size(), names.data()));
    for (auto& f : fields) mxSetField(s.get(), 0, f.first.c_str(), f.second.release());
    return s;
}

// A 1-by-1 struct from (name, array) pairs: cone(std::make_pair("q", t::scalar(3)), ...).
template <typename... A>
inline Array cone(A&&... a)
{
    std::vector<std::pair<std::string, Array>> f;
    (f.emplace_back(std::forward<A>(a)), ...);
    return structOf(std::move(f));
}

#ifdef MODULE_DIR
inline const mexhost::Module& module(const std::string& name)
{
    static std::map<std::string, mexhost::Module> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end())
        it = loaded.emplace(name, mexhost::loadModule(std::string(MODULE_DIR) + "/" + name + MODULE_SUFFIX))
                 .first;
    return it->second;
}

// The outcome of one call; owns the output arrays.
struct Result {
    mexhost::CallResult r;
    Result() = default;
    Result(Result&& o) noexcept : r(std::move(o.r)) { o.r.out.clear(); }
    Result(const Result&) = delete;
    ~Result() { mexhost::destroyOutputs(r); }
    bool failed() const { return r.failed; }
    const std::string& id() const { return r.id; }
    const mxArray* out(size_t i) const { return r.out.at(i); }
};

inline Result call(const std::string& name, int nlhs, const std::vector<const mxArray*>& in)
{
    Result res;
    res.r = mexhost::callModule(module(name), nlhs, in);
    for (const std::string& v : res.r.violations) ADD_FAILURE() << name << ": host violation: " << v;
    return res;
}
inline Result call(const std::string& name, int nlhs, std::initializer_list<const mxArray*> in)
{
    return call(name, nlhs, std::vector<const mxArray*>(in));
}
#endif

inline std::vector<double> values(const mxArray* a)
{
    const double* p = mxGetPr(a);
    return std::vector<double>(p, p + mxGetNumberOfElements(a));
}

}  // namespace t

#endif
