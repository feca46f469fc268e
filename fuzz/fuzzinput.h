// fuzzinput.h: turning fuzz bytes into module calls through the embedded host.
//
// The bytes are read front to back; once they run out every read gives 0, so a short input is
// still a complete call and an all-zero input is the plainest well-formed one.  Each harness
// builds a "shape" (a cone, or a supernodal factor) that fits its module, then lets the bytes
// damage it: fields dropped or swapped for arrays of any class, sizes replaced by NaN, +-Inf,
// negative, fractional or near-2^31 values, vectors made shorter or longer, sparse and full
// swapped, nrhs and nlhs moved off their values.  Every call must end in a result or in an error
// "<module>:<mnemonic>"; anything else (a host violation, another identifier, a host
// out-of-memory error or a large allocation from these small inputs) aborts, so libFuzzer
// reports it.
//
// The shapes reach every fast path: runs of dozens of Lorentz blocks of equal sizes (whole and
// partial lane groups), PSD blocks of orders up to 71 in runs, supernodal factors of order up to
// 255.  Long data (vector entries, matrix entries, patterns) is drawn from a generator seeded by
// four bytes, so such a call still takes a few dozen bytes and the bytes keep steering the
// shape and the damage.  Damage to a long list hits one or two entries, not each entry with
// some chance, so that most calls with many blocks still pass the checks and run the kernels.
#ifndef FUZZ_FUZZINPUT_H
#define FUZZ_FUZZINPUT_H

#include "mexhost.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace fz {

// Front-to-back reader; 0 once the bytes are used up.
struct Bytes {
    const uint8_t* p;
    size_t n, i = 0;
    Bytes(const uint8_t* data, size_t size) : p(data), n(size) {}
    uint8_t u8() { return i < n ? p[i++] : 0; }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = v << 8 | u8();
        return v;
    }
    // 0 .. k-1
    int below(int k) { return k <= 1 ? 0 : static_cast<int>(u8() % k); }
    // true with probability about num/256 (false once the bytes run out)
    bool chance(int num) { return i < n && u8() < num; }
};

// The generator behind long data: splitmix64, seeded from the bytes.
struct Rng {
    uint64_t s;
    explicit Rng(uint32_t seed) : s(seed) {}
    uint64_t next()
    {
        uint64_t z = (s += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    // 0 .. k-1
    int below(int k) { return k <= 1 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(k)); }
    // uniform in [-0.5, 0.5), all 53 bits used
    double centred() { return static_cast<double>(next() >> 11) * 0x1p-53 - 0.5; }
};

// Values that sit on the edges the checks must see: sizes that truncate, overflow 32 bits,
// are not numbers, or are orders whose squares overflow.
inline double special(int k)
{
    const double inf = std::numeric_limits<double>::infinity();
    static const double v[] = {0.0, -0.0, 1, 2, 3, 5, -1, -2, 0.5, 0.999, 2.7, 3.9, -0.5,
                               std::nan(""), inf, -inf, 1e300, -1e300, 2147483647.0,
                               2147483648.0, 2147483647.5, 2147483646.0, 4294967296.0,
                               4294967297.0, 1e10, 46340, 46341, 65536, 1073741824.0,
                               715827883.0, 1e-310, 2.2250738585072014e-308,
                               1.7976931348623157e308, -2147483648.0, -2147483649.0, 7, 10};
    return v[static_cast<size_t>(k) % (sizeof v / sizeof v[0])];
}

// A value for a data vector: mostly small numbers, sometimes an edge value or raw bits.
inline double value(Bytes& b)
{
    const uint8_t c = b.u8();
    if (c < 160) return static_cast<double>(static_cast<int>(c % 21) - 6) * 0.5;
    if (c < 230) return special(c - 160);
    uint64_t u = static_cast<uint64_t>(b.u32()) << 32 | b.u32();
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// value()'s mixture from the generator: mostly small numbers, now and then an edge value.
inline double value(Rng& g)
{
    const int c = g.below(256);
    if (c < 220) return static_cast<double>(g.below(21) - 6) * 0.5 + (c & 1 ? g.centred() : 0.0);
    return special(g.below(64));
}

// A size as the cone structure carries it: usually the intended one, sometimes an edge value.
inline double sizeValue(Bytes& b, double good)
{
    return b.chance(12) ? special(b.u8()) : good;
}

// Damage to a list of sizes: each entry of a short list is replaced by an edge value with
// chance num/256; a long list has one or two entries replaced, with chance 4 num/256 for the
// whole list, so that a cone of many blocks still passes the checks most of the time.
inline void damageEntries(Bytes& b, std::vector<double>& v, int num)
{
    if (v.size() <= 4) {
        for (double& x : v)
            if (b.chance(num)) x = special(b.u8());
        return;
    }
    if (!b.chance(4 * num)) return;
    for (int k = 1 + b.below(2); k > 0; --k) v[b.u32() % v.size()] = special(b.u8());
}

// Every array a call uses; all are destroyed after the call.
struct Pool {
    std::vector<mxArray*> arrays;
    mxArray* keep(mxArray* a)
    {
        if (a) arrays.push_back(a);
        return a;
    }
    ~Pool()
    {
        for (auto it = arrays.rbegin(); it != arrays.rend(); ++it)
            if (*it) mxDestroyArray(*it);
    }
};

// A real full m-by-n double array holding v (recycled, or read from the bytes when v is empty).
inline mxArray* doubles(Bytes& b, int m, int n, const std::vector<double>& v = {})
{
    mxArray* a = mxCreateDoubleMatrix(m, n, mxREAL);
    double* p = mxGetPr(a);
    const size_t count = static_cast<size_t>(m) * static_cast<size_t>(n);
    for (size_t k = 0; k < count; ++k) p[k] = v.empty() ? value(b) : v[k % v.size()];
    return a;
}

// A column holding v, in a shape chosen by the bytes (column, row, or matrix when it divides).
inline mxArray* vectorOf(Bytes& b, const std::vector<double>& v)
{
    const int len = static_cast<int>(v.size());
    mxArray* a;
    switch (b.below(8)) {
    case 1: a = mxCreateDoubleMatrix(1, len, mxREAL); break;
    case 2: a = len % 2 == 0 && len ? mxCreateDoubleMatrix(2, len / 2, mxREAL)
                                    : mxCreateDoubleMatrix(len, 1, mxREAL); break;
    default: a = mxCreateDoubleMatrix(len, 1, mxREAL); break;
    }
    if (len) std::memcpy(mxGetPr(a), v.data(), sizeof(double) * static_cast<size_t>(len));
    return a;
}

// A real sparse m-by-n array with the given pattern (values 1); the storage holds nzmax entries.
inline mxArray* sparseOf(int m, int n, const std::vector<int>& jc, const std::vector<int>& ir,
                         int nzmax = -1)
{
    const int nz = nzmax >= 0 ? nzmax : static_cast<int>(ir.size());
    mxArray* a = mxCreateSparse(m, n, nz > 0 ? nz : 1, mxREAL);
    const int cap = mxGetNzmax(a);
    mwIndex* ajc = mxGetJc(a);
    mwIndex* air = mxGetIr(a);
    double* pr = mxGetPr(a);
    for (int j = 0; j <= n && j < static_cast<int>(jc.size()); ++j) ajc[j] = jc[j];
    for (int k = 0; k < cap && k < static_cast<int>(ir.size()); ++k) {
        air[k] = ir[k];
        pr[k] = 1.0;
    }
    return a;
}

inline mxArray* anyArray(Bytes& b, int depth = 0);

// A struct of 1 (sometimes 0 or 2) elements with some of the given field names.
inline mxArray* anyStruct(Bytes& b, int depth, const std::vector<const char*>& names)
{
    std::vector<const char*> used;
    for (const char* nm : names)
        if (b.chance(128)) used.push_back(nm);
    const int shape = b.below(8);
    const int m = shape == 0 ? 0 : 1, n = shape == 1 ? 2 : 1;
    mxArray* s = mxCreateStructMatrix(m, n, static_cast<int>(used.size()), used.data());
    for (int e = 0; e < m * n; ++e)
        for (const char* nm : used) mxSetField(s, e, nm, anyArray(b, depth + 1));
    return s;
}

// An array of any class and small shape.
inline mxArray* anyArray(Bytes& b, int depth)
{
    const int m = b.below(5), n = b.below(4);
    static const mxClassID ints[] = {mxINT8_CLASS,  mxUINT8_CLASS,  mxINT16_CLASS,
                                     mxUINT16_CLASS, mxINT32_CLASS,  mxUINT32_CLASS,
                                     mxINT64_CLASS,  mxUINT64_CLASS};
    switch (b.below(depth > 1 ? 9 : 11)) {
    case 0: case 1: case 2: return doubles(b, m, n);
    case 3: {
        mxArray* a = mxCreateDoubleMatrix(m, n, mxCOMPLEX);
        for (int k = 0; k < m * n; ++k) mxGetPr(a)[k] = value(b);
        return a;
    }
    case 4: return mxCreateNumericMatrix(m, n, mxSINGLE_CLASS, mxREAL);
    case 5: return mxCreateNumericMatrix(m, n, ints[b.below(8)], b.chance(40) ? mxCOMPLEX : mxREAL);
    case 6: return mxCreateLogicalMatrix(m, n);
    case 7: return mxCreateString(b.chance(128) ? "abc" : "");
    case 8: {  // a sparse array, its pattern possibly inconsistent
        std::vector<int> jc(static_cast<size_t>(n) + 1), ir;
        for (int j = 0; j < n; ++j) {
            const int cnt = b.below(3);
            for (int k = 0; k < cnt; ++k) ir.push_back(b.below(m + 2) - 1);
            jc[static_cast<size_t>(j) + 1] = static_cast<int>(ir.size());
        }
        if (b.chance(30)) jc[static_cast<size_t>(b.below(n + 1))] += b.below(5) - 2;
        return sparseOf(m, n, jc, ir);
    }
    case 9: return anyStruct(b, depth, {"l", "q", "s", "L", "xsuper"});
    default: {
        mxArray* c = mxCreateCellMatrix(1, 1);
        mxSetCell(c, 0, doubles(b, 1, 1));
        return c;
    }
    }
}

// The blocks a cone structure describes, as the harness meant them.
struct Shape {
    int lN = 0;
    std::vector<double> q, s;  // Lorentz sizes, PSD orders
    int rsdpN = 0;
    int64_t qEntries() const
    {
        int64_t t = 0;
        for (double v : q) t += static_cast<int64_t>(v);
        return t;
    }
    int64_t psdEntries() const
    {
        int64_t t = 0;
        for (size_t k = 0; k < s.size(); ++k) {
            const int64_t n = static_cast<int64_t>(s[k]);
            t += (static_cast<int>(k) < rsdpN ? 1 : 2) * n * n;
        }
        return t;
    }
};

// Bounds on the wide shapes: entries of the Lorentz part, of the PSD part, and Lorentz blocks.
constexpr int64_t WIDE_QENTRIES = 4096, WIDE_PSDENTRIES = 30000;
constexpr int WIDE_QBLOCKS = 160;
// The largest order whose runs are factored one block per lane (CHOL_BATCHMAXN, lib/simd/simd.h).
constexpr int BATCH_MAXN = 16;

// A PSD order for a run: small orders (the batched kernels, and the register kernels up to 8),
// the blocked range past 8, and the pivoted blocked range from 32 to 71.
inline int psdOrder(Bytes& b)
{
    const int c = b.u8();
    if (c < 112) return 1 + c % 16;
    if (c < 176) return 9 + c % 24;
    if (c < 240) return 32 + c % 40;
    return c % 9;
}

// A cone of a few small blocks (as most calls have), or, when the bytes ask for it, a wide one:
// Lorentz blocks in runs of equal sizes, about whole lane groups of 4 or 8 or up to 32 blocks
// long, sizes up to 16 (the lane groups) and beyond (the single-block loops); PSD blocks in
// runs of equal orders, real runs first, then Hermitian ones.
inline Shape shape(Bytes& b, bool psd)
{
    Shape sh;
    sh.lN = b.below(4);
    const bool wide = b.chance(150);
    if (!wide) {
        const int qN = b.below(5);
        for (int k = 0; k < qN; ++k) sh.q.push_back(1 + b.below(5));
    } else {
        int64_t entries = 0;
        for (int runs = 1 + b.below(6); runs > 0; --runs) {
            const int c = b.u8();
            const int n = c < 208 ? 1 + c % 16 : 17 + c % 24;
            int count;
            switch (b.below(4)) {
            case 0: count = 1 + b.below(4); break;
            case 1: count = 1 + b.below(32); break;
            default: count = 4 * (1 + b.below(4)) + b.below(3) - 1; break;  // 3 .. 17
            }
            for (; count > 0 && entries + n <= WIDE_QENTRIES &&
                   static_cast<int>(sh.q.size()) < WIDE_QBLOCKS; --count, entries += n)
                sh.q.push_back(n);
        }
    }
    if (psd || b.chance(40)) {
        if (!wide) {
            const int sN = b.below(4);
            for (int k = 0; k < sN; ++k) sh.s.push_back(b.below(7));
            sh.rsdpN = b.below(sN + 1);
        } else {
            int64_t entries = 0;
            for (int part = 0; part < 2; ++part) {  // real runs, then Hermitian runs
                for (int runs = b.below(part ? 3 : 4); runs > 0; --runs) {
                    const int n = psdOrder(b);
                    const int64_t each = (part ? 2 : 1) * static_cast<int64_t>(n) * n;
                    int count = n <= BATCH_MAXN ? 1 + b.below(20) : 1 + b.below(3);
                    for (; count > 0 && entries + each <= WIDE_PSDENTRIES; --count) {
                        sh.s.push_back(n);
                        entries += each;
                    }
                }
                if (part == 0) sh.rsdpN = static_cast<int>(sh.s.size());
            }
        }
    }
    return sh;
}

// The cone structure of sh, every field possibly absent, re-shaped, of another class or holding
// edge values; the precomputed totals are present (exact or off) when the bytes say so.
inline mxArray* coneOf(Bytes& b, const Shape& sh)
{
    std::vector<std::pair<std::string, mxArray*>> f;
    auto scalarField = [&](const char* name, double good) {
        f.emplace_back(name, doubles(b, 1, 1, {sizeValue(b, good)}));
    };
    auto listField = [&](const char* name, const std::vector<double>& list) {
        std::vector<double> v = list;
        damageEntries(b, v, 12);
        if (v.empty()) v.push_back(0.0);  // the single zero: no blocks
        f.emplace_back(name, vectorOf(b, v));
    };
    if (b.chance(20)) scalarField("f", 2);
    if (sh.lN || b.chance(40)) scalarField("l", sh.lN);
    if (!sh.q.empty() || b.chance(60)) listField("q", sh.q);
    if (b.chance(20)) listField("r", {3, 2});
    if (!sh.s.empty() || b.chance(60)) listField("s", sh.s);
    if (b.chance(160)) scalarField("rsdpN", sh.rsdpN);
    if (b.chance(70)) {  // the precomputed totals
        double rLen = 0, hLen = 0, rMaxn = 0, hMaxn = 0, qMaxn = 0, rE = 0, hE = 0;
        for (double v : sh.q) qMaxn = std::max(qMaxn, v);
        for (size_t k = 0; k < sh.s.size(); ++k) {
            const double n = sh.s[k];
            if (static_cast<int>(k) < sh.rsdpN) rLen += n, rMaxn = std::max(rMaxn, n), rE += n * n;
            else hLen += n, hMaxn = std::max(hMaxn, n), hE += 2 * n * n;
        }
        const int drop = b.chance(40) ? b.below(6) : -1;
        const char* names[5] = {"rLen", "hLen", "qMaxn", "rMaxn", "hMaxn"};
        const double vals[5] = {rLen, hLen, qMaxn, rMaxn + b.below(3), hMaxn + b.below(3)};
        for (int k = 0; k < 5; ++k)
            if (k != drop) scalarField(names[k], vals[k]);
        if (drop != 5) {
            const size_t qN = sh.q.size(), sN = sh.s.size();
            std::vector<double> B(qN + sN + 2, 99.0);
            const double base = b.below(3) * 10.0;
            B[0] = base;
            B[qN + 1] = base + static_cast<double>(sh.qEntries());
            B[qN + 1 + static_cast<size_t>(sh.rsdpN)] = B[qN + 1] + rE;
            B[qN + 1 + sN] = B[qN + 1] + rE + hE;
            damageEntries(b, B, 10);
            if (b.chance(20)) B.resize(B.size() - 1);
            f.emplace_back("blkstart", vectorOf(b, B));
        }
    }
    // Damage: a field swapped for an array of any class, or dropped.
    for (auto& fld : f)
        if (b.chance(10)) {
            mxDestroyArray(fld.second);
            fld.second = b.chance(128) ? anyArray(b) : nullptr;
        }
    std::vector<const char*> names;
    for (auto& fld : f) names.push_back(fld.first.c_str());
    mxArray* K = mxCreateStructMatrix(1, b.chance(10) ? 2 : 1, static_cast<int>(names.size()),
                                      names.data());
    for (auto& fld : f)
        if (fld.second) mxSetField(K, 0, fld.first.c_str(), fld.second);
    return K;
}

// A vector meant to hold len entries: usually exactly that many, sometimes a few more or fewer;
// its values come from fill, or from the bytes.
inline mxArray* vectorFor(Bytes& b, int64_t len, const std::vector<double>& fill = {})
{
    if (b.chance(12)) len += b.below(5) - 2;
    if (len < 0) len = 0;
    if (len > 65536) len = 65536;
    std::vector<double> v(static_cast<size_t>(len));
    if (!fill.empty()) {
        for (size_t k = 0; k < v.size(); ++k) v[k] = fill[k % fill.size()];
    } else if (len <= 32) {
        for (double& x : v) x = value(b);
    } else {  // long data from the generator
        Rng g(b.u32());
        for (double& x : v) x = value(g);
    }
    return vectorOf(b, v);
}

// One input slot after damage: sometimes replaced by an array of any class.
inline mxArray* maybeReplace(Bytes& b, mxArray* a)
{
    if (!b.chance(8)) return a;
    mxDestroyArray(a);
    return anyArray(b);
}

// Outcomes of the calls of this process, printed at exit when FUZZ_STATS is set: how many calls
// returned a result (reached the kernels) and how many were refused, by identifier.
struct Stats {
    unsigned long results = 0, injected = 0;
    std::vector<std::pair<std::string, unsigned long>> errors;
    void error(const std::string& id)
    {
        for (auto& e : errors)
            if (e.first == id) {
                ++e.second;
                return;
            }
        errors.emplace_back(id, 1);
    }
    static Stats& get()
    {
        static Stats* s = new Stats;  // never destroyed: print() runs at exit
        return *s;
    }
    static void print()
    {
        const Stats& s = get();
        unsigned long calls = s.results;
        for (const auto& e : s.errors) calls += e.second;
        std::fprintf(stderr,
                     "fuzz stats: %lu results of %lu calls; %lu calls rerun with an allocation "
                     "failing\n", s.results, calls, s.injected);
        for (const auto& e : s.errors)
            std::fprintf(stderr, "fuzz stats: %8lu %s\n", e.second, e.first.c_str());
    }
};

// Whether r is a clear error of the module's own: "<name>:<mnemonic>" with a message.
inline bool clearError(const mexhost::CallResult& r, const char* name)
{
    const std::string prefix = std::string(name) + ":";
    bool clear = r.id.compare(0, prefix.size(), prefix) == 0 && r.id.size() > prefix.size() &&
                 !r.message.empty();
    for (size_t k = prefix.size(); clear && k < r.id.size(); ++k)
        clear = std::isalnum(static_cast<unsigned char>(r.id[k])) != 0;
    return clear;
}

// Reports r's violations; true when there were any.
inline bool violated(const mexhost::CallResult& r, const char* name, const char* what)
{
    for (const std::string& v : r.violations)
        std::fprintf(stderr, "%s: host violation%s: %s\n", name, what, v.c_str());
    return !r.violations.empty();
}

// Calls module with the inputs (nrhs possibly off by one) and nlhs from the bytes, and aborts on
// anything but a result or a clear error of the module's own.  Now and then the same call is
// made again with one of its allocations failing (mexhost::failAllocation, either host's way):
// it must end in a result or an out-of-memory error, with no violation and no output handed
// over on failure.
inline void callAndCheck(const mexhost::Module& mod, const char* name, Bytes& b,
                         std::vector<mxArray*> in, int usualNlhs)
{
    Pool pool;
    for (mxArray* a : in) pool.keep(a);
    std::vector<const mxArray*> args(in.begin(), in.end());
    if (b.chance(8)) {
        if (!args.empty() && b.chance(128)) args.pop_back();
        else args.push_back(pool.keep(anyArray(b)));
    }
    int nlhs = usualNlhs;
    if (b.chance(60)) nlhs = b.below(7);

    bool bad = false;
    for (const std::string& v : mexhost::takeOutsideViolations()) {
        std::fprintf(stderr, "%s: the harness misused the host: %s\n", name, v.c_str());
        bad = true;
    }
    mexhost::CallResult r = mexhost::callModule(mod, nlhs, args);
    bad = violated(r, name, "") || bad;
    if (r.failed) {
        Stats::get().error(r.id);
        if (!clearError(r, name)) {
            std::fprintf(stderr, "%s: unexpected error \"%s\": %s\n", name, r.id.c_str(),
                         r.message.c_str());
            bad = true;
        }
    } else {
        ++Stats::get().results;
    }
    // Every input here is at most a few hundred KB: a call that needs more than this is sized
    // from a broken K.
    if (r.peakBytes > (size_t(64) << 20)) {
        std::fprintf(stderr, "%s: %zu bytes of host memory for a small input\n", name,
                     r.peakBytes);
        bad = true;
    }
    const unsigned long allocations = r.allocations;
    mexhost::destroyOutputs(r);
    if (bad) std::abort();

    if (allocations == 0 || !b.chance(24)) return;
    const unsigned long k = 1 + b.u32() % allocations;
    const bool octave = b.chance(128);
    mexhost::failAllocation(octave ? mexhost::FailMode::octave : mexhost::FailMode::matlab, k);
    mexhost::CallResult f = mexhost::callModule(mod, nlhs, args);
    mexhost::failAllocation(mexhost::FailMode::none, 0);
    ++Stats::get().injected;
    char what[96];
    std::snprintf(what, sizeof what, " with allocation %lu of %lu failing (%s)", k, allocations,
                  octave ? "Octave" : "MATLAB");
    bad = violated(f, name, what);
    if (!f.failureInjected) {
        std::fprintf(stderr, "%s: the call%s never reached that allocation\n", name, what);
        bad = true;
    }
    if (f.failed) {
        if (f.id != "host:outOfMemory" && f.id != std::string(name) + ":outOfMemory") {
            std::fprintf(stderr, "%s: error \"%s\"%s: %s\n", name, f.id.c_str(), what,
                         f.message.c_str());
            bad = true;
        }
        for (const mxArray* o : f.out)
            if (o) {
                std::fprintf(stderr, "%s: an output handed over%s\n", name, what);
                bad = true;
                break;
            }
    }
    mexhost::destroyOutputs(f);
    if (bad) std::abort();
}

inline const mexhost::Module& loadOnce()
{
    static mexhost::Module m = [] {
        if (std::getenv("FUZZ_STATS")) std::atexit(Stats::print);
        return mexhost::loadModule(MODULE_PATH);
    }();
    return m;
}

}  // namespace fz

#endif
