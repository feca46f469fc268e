// Cross-host cases: calls every built module through the embedded host on fixed inputs and
// writes the inputs and the results, every double as its exact bit pattern, as an Octave
// script.  The Octave tests (crosshost_tests.m) run the same calls on the Octave builds and
// compare bit for bit, so the two hosts are held to the same results.
#include "support/mexcall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using t::Array;
using Fields = std::vector<std::pair<std::string, Array>>;

// Prints each double as 16 hex digits in an Octave cell of strings, for hex2num to turn back into
// the same bits. Decimal text could round a value and would lose the payload of a NaN. With n = 0
// the result is "{}".
std::string hexList(const double* p, size_t n)
{
    std::ostringstream s;
    s << "{";
    for (size_t i = 0; i < n; ++i) {
        // Two quotes, 16 digits and the terminator take 19 bytes.
        char buf[24];
        std::snprintf(buf, sizeof buf, "'%016llx'", (unsigned long long)t::bitsOf(p[i]));
        s << (i ? "," : "") << buf;
    }
    s << "}";
    return s.str();
}

// An Octave expression that rebuilds a (real full, sparse or struct) array exactly.
std::string toOctave(const mxArray* a)
{
    std::ostringstream s;
    int m = mxGetM(a), n = mxGetN(a);
    if (mxIsStruct(a)) {
        s << "struct(";
        // Fields are written in this order, and one that is not listed is dropped without an
        // error, so a new field used in cases() must be added here too.
        std::vector<std::string> names = {"f", "l", "q", "r", "s", "rsdpN", "rLen", "hLen",
                                          "qMaxn", "rMaxn", "hMaxn", "blkstart", "L", "xsuper"};
        bool first = true;
        for (const std::string& f : names)
            if (const mxArray* v = mxGetField(a, 0, f.c_str())) {
                // The value goes in braces because Octave's struct() spreads a cell argument over
                // a struct array; a one-element cell gives a single struct.
                s << (first ? "" : ", ") << "'" << f << "', {" << toOctave(v) << "}";
                first = false;
            }
        s << ")";
    } else if (mxIsSparse(a)) {
        const mwIndex *jc = mxGetJc(a), *ir = mxGetIr(a);
        // jc[n] is the number of stored entries. With none, the dimensions alone describe the
        // matrix, and no empty list reaches hex2num.
        if (jc[n] == 0) return "sparse(" + std::to_string(m) + ", " + std::to_string(n) + ")";
        std::ostringstream i, j;
        for (int c = 0; c < n; ++c)
            for (mwIndex k = jc[c]; k < jc[c + 1]; ++k) {
                // Octave subscripts start at 1, the host's at 0. For jc = {0, 1, 2, 2, 4} and ir =
                // {4, 2, 1, 4} the rows come out as 5 3 2 5 and the columns as 1 2 4 4; the empty
                // third column adds nothing.
                i << ir[k] + 1 << " ";
                j << c + 1 << " ";
            }
        s << "sparse([" << i.str() << "], [" << j.str() << "], hex2num("
          << hexList(mxGetPr(a), jc[n]) << "), " << m << ", " << n << ")";
    } else if ((size_t)m * n == 0) {
        // Keeps both dimensions of an empty array, so 0 by 3 does not turn into 0 by 0.
        s << "zeros(" << m << ", " << n << ")";
    } else {
        s << "reshape(hex2num(" << hexList(mxGetPr(a), (size_t)m * n) << "), " << m << ", " << n
          << ")";
    }
    return s.str();
}

// Each call advances the shared generator, so adding, removing or reordering calls changes all
// data drawn after it.
std::vector<double> randn(std::mt19937_64& g, int n)
{
    std::normal_distribution<double> d;
    std::vector<double> v(n);
    for (double& x : v) x = d(g);
    return v;
}

// Lorentz blocks inside the cone with their determinant roots.
void inside(std::mt19937_64& g, const std::vector<int>& sizes, std::vector<double>& x,
            std::vector<double>& root)
{
    for (int n : sizes) {
        std::vector<double> b = randn(g, n);
        double tail = 0;
        for (int j = 1; j < n; ++j) tail += b[j] * b[j];
        // With s = sqrt(tail), b[0]^2 - tail is s + 0.25, which is positive for every block. A
        // block of size 1 has no tail and gets b[0] = 0.5 and a root of sqrt(0.125).
        b[0] = std::sqrt(tail) + 0.5;
        root.push_back(std::sqrt((b[0] * b[0] - tail) / 2));
        // Blocks are appended, so whatever the caller already put in x, such as the linear
        // entries, stays in front.
        x.insert(x.end(), b.begin(), b.end());
    }
}

// One module call: in keeps the arguments alive in call order, and nlhs is the number of outputs
// to ask for.
struct Call {
    std::string module;
    int nlhs;
    std::vector<Array> in;
};

std::vector<Call> cases()
{
    // The seed is fixed, but the standard leaves the algorithm of normal_distribution to the
    // library, so the values can differ between toolchains. The script carries the inputs
    // themselves, so Octave never has to draw them again.
    std::mt19937_64 g(2024);
    std::vector<Call> calls;
    auto K = [](Fields f) { return t::structOf(std::move(f)); };
    const std::vector<int> sizes = {1, 2, 3, 7, 16, 33};
    std::vector<double> qs(sizes.begin(), sizes.end());
    // Comes to 62. The vector z has this length, while x and r hold two linear entries more, 64 in
    // all.
    int entries = 0;
    for (int n : sizes) entries += n;
    for (int rep = 0; rep < 2; ++rep) {
        std::vector<double> x = randn(g, 2), root, r = randn(g, 2), sigma, z = randn(g, entries);
        inside(g, sizes, x, root);
        inside(g, sizes, r, sigma);
        Fields f;
        f.emplace_back("l", t::scalar(2));
        f.emplace_back("q", t::row(qs));
        Call a{"lornegroot", 1, {}};
        a.in.push_back(t::col(x));
        a.in.push_back(t::col(root));
        a.in.push_back(K(std::move(f)));
        calls.push_back(std::move(a));
        Fields f2;
        f2.emplace_back("l", t::scalar(2));
        // Here q is a column, while the lornegroot call passes it as a row, so both shapes are
        // used.
        f2.emplace_back("q", t::col(qs));
        Call b{"lorwmul", 1, {}};
        b.in.push_back(t::col(x));
        b.in.push_back(t::col(root));
        b.in.push_back(t::col(z));
        b.in.push_back(K(std::move(f2)));
        calls.push_back(std::move(b));
        for (int nlhs : {3, 4}) {
            // A Lorentz block and real and complex PSD blocks, well inside the cone.
            std::vector<double> cx = randn(g, 1), croot;
            inside(g, {3, 2}, cx, croot);
            for (int n : {4, 1, 3}) {
                std::vector<double> m = randn(g, n * n), re(n * n, 0.0), im(n * n, 0.0);
                std::vector<double> mi = randn(g, n * n);
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j) {
                        // Builds m'm, which is symmetric and positive semidefinite; adding n on
                        // the diagonal below moves the eigenvalues up to at least about n.
                        for (int l = 0; l < n; ++l) re[i + j * n] += m[l + i * n] * m[l + j * n];
                        if (i == j) re[i + j * n] += n;
                        // Makes the imaginary part skew-symmetric, as a Hermitian matrix needs.
                        // For n = 3, entry (0, 1) is mi[3] and entry (1, 0) is -mi[3], with zeros
                        // on the diagonal.
                        im[i + j * n] = i == j ? 0.0 : (i < j ? mi[i + j * n] : -mi[j + i * n]);
                    }
                cx.insert(cx.end(), re.begin(), re.end());
                // Only the last block is complex: its 9 real parts are followed by its 9 imaginary
                // parts. The whole vector has 1 + 5 + 16 + 1 + 18 = 41 entries.
                if (n == 3) cx.insert(cx.end(), im.begin(), im.end());
            }
            Fields f3;
            f3.emplace_back("l", t::scalar(1));
            f3.emplace_back("q", t::row({3, 2}));
            f3.emplace_back("s", t::row({4, 1, 3}));
            // The first two PSD blocks, of sizes 4 and 1, are the real ones.
            f3.emplace_back("rsdpN", t::scalar(2));
            Call c{"conechol", nlhs, {}};
            c.in.push_back(t::col(cx));
            c.in.push_back(K(std::move(f3)));
            calls.push_back(std::move(c));
        }
        {
            // p and lam start with two linear values, but q has none, so q is 62 long and p is 64.
            // lam then gets two values per block and ends up with 14.
            std::vector<double> p = randn(g, 2), q, b, lam = randn(g, 2), delta;
            inside(g, sizes, p, root);
            inside(g, sizes, q, b);
            for (size_t i = 0; i < sizes.size(); ++i) {
                double l1 = std::fabs(randn(g, 1)[0]);
                lam.push_back(l1);
                lam.push_back(i == 2 ? l1 : l1 + 1.0);  // one block takes the zero branch
                delta.push_back(1.0 + std::fabs(randn(g, 1)[0]));
            }
            std::vector<double> a(b.size());
            // Scales each root so that a[i] / b[i] equals delta[i] up to rounding, which keeps the
            // three arguments consistent.
            for (size_t i = 0; i < b.size(); ++i) a[i] = b[i] * delta[i];
            Fields f4;
            f4.emplace_back("l", t::scalar(2));
            f4.emplace_back("q", t::row(qs));
            Call d{"lordirv", 3, {}};
            d.in.push_back(t::col(p));
            d.in.push_back(t::col(a));
            d.in.push_back(t::col(r));
            d.in.push_back(t::col(sigma));
            d.in.push_back(t::col(q));
            d.in.push_back(t::col(lam));
            d.in.push_back(t::col(delta));
            d.in.push_back(K(std::move(f4)));
            calls.push_back(std::move(d));
        }
        {
            std::vector<double> h = randn(g, 40), l = randn(g, 40), y = randn(g, 40);
            // Makes the low parts tiny beside the high parts, as in a double-double number.
            for (int i = 0; i < 40; ++i) l[i] = std::ldexp(l[i], -60);
            // The next four lines plant special elements: a NaN, an infinity, a sum whose high
            // parts cancel exactly, and a y far larger than h.
            h[3] = NAN;
            y[5] = INFINITY;
            y[7] = -h[7];
            y[9] = 1e20;
            Call e{"ddsum", 2, {}};
            e.in.push_back(t::col(h));
            e.in.push_back(t::col(l));
            e.in.push_back(t::col(y));
            calls.push_back(std::move(e));
        }
    }
    {
        // Six rows in three supernodes: (0, 1), (2), (3, 4, 5).
        Fields f;
        f.emplace_back("L", t::sparse(6, 6, {0, 4, 5, 7, 10, 12, 13},
                                      {0, 1, 3, 4, 1, 2, 5, 3, 4, 5, 4, 5, 5}));
        // Supernode starts count from 1 and end with one past the last column: {1, 3, 4, 7} means
        // columns 0-1, 2 and 3-5 counted from 0.
        f.emplace_back("xsuper", t::row({1, 3, 4, 7}));
        Call s{"snodepattern", 1, {}};
        s.in.push_back(K(std::move(f)));
        s.in.push_back(t::sparse(6, 4, {0, 1, 2, 2, 4}, {4, 2, 1, 4}));
        calls.push_back(std::move(s));
    }
    return calls;
}

bool built(const std::string& name)
{
    return std::ifstream(std::string(MODULE_DIR) + "/" + name + MODULE_SUFFIX).good();
}

}  // namespace

TEST(CrossHost, WriteCases)
{
    // Binary, so that a Windows build writes the same bytes (no CR before each newline).
    std::ofstream out(CROSSHOST_FILE, std::ios::binary);
    ASSERT_TRUE(out.good()) << CROSSHOST_FILE;
    out << "function cases = crosshost_cases ()\n"
        << "  % Written by the C++ module tests: inputs and embedded-host results.\n"
        << "  cases = {};\n";
    // All cases are generated before any is skipped, so the data for one module does not depend on
    // which others are built.
    for (Call& c : cases()) {
        if (!built(c.module)) continue;
        // These pointers are borrowed from c.in, which must outlive both the call and the printing
        // of the inputs.
        std::vector<const mxArray*> in;
        for (Array& a : c.in) in.push_back(a.get());
        t::Result r = t::call(c.module, c.nlhs, in);
        ASSERT_FALSE(r.failed()) << c.module << ": " << r.r.message;
        // The double braces make struct() store the whole cell as one field; single braces would
        // give a struct array with one element per argument.
        out << "  cases{end+1} = struct('module', '" << c.module << "', 'nlhs', " << c.nlhs
            << ", 'in', {{";
        for (size_t i = 0; i < in.size(); ++i) out << (i ? ", " : "") << toOctave(in[i]);
        out << "}}, 'out', {{";
        for (size_t i = 0; i < r.r.out.size(); ++i) out << (i ? ", " : "") << toOctave(r.out(i));
        out << "}});\n";
    }
    out << "end\n";
}
