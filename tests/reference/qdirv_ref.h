// Plain-loop evaluation of the Lorentz direction formulas, one operation at a time in the
// written order, for comparison bit for bit with the unrolled kernels and the module.
#ifndef REF_QDIRV_REF_H
#define REF_QDIRV_REF_H

#include <vector>

namespace ref {

constexpr double qdirvSqrt2 = 1.4142135623730951;

inline double qdirvDot(const double* x, const double* y, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i) s = s + x[i] * y[i];
    return s;
}

// w for one block of n >= 1 entries.
inline void myqlmul(double* w, const double* r, const double* q, int n, double sigma, double f)
{
    w[0] = qdirvDot(r, q, n) / qdirvSqrt2;
    double rho = (w[0] + sigma * q[0]) / f;
    for (int j = 1; j < n; ++j) w[j] = rho * r[j];
    for (int j = 1; j < n; ++j) w[j] = sigma * q[j] + w[j];
}

// v (n - 1 entries) for one block of n >= 1 entries.
inline void lordirvBlock(double* v, const double* p, const double* q, const double* r,
                         const double* lambda, int n, double b, double c, double e, double f)
{
    double l1 = lambda[0], l2 = lambda[1];
    if (l1 >= l2) {  // ordered: a NaN in the pair computes the block
        for (int j = 0; j < n - 1; ++j) v[j] = 0.0;
        return;
    }
    double t = e * qdirvSqrt2 + c;
    double g = qdirvDot(r, p, n) / qdirvSqrt2;
    double h = (l1 + l2) / qdirvSqrt2;
    double m = q[0], o = p[0];
    double beta = (e * h + g) / t;
    double gamma = (g * (b * qdirvSqrt2 - m) + (c * (o - h * b) + (o * qdirvSqrt2 - h * m) * e)) /
                   (t * f);
    double d = (l2 - l1) * b;
    for (int j = 0; j < n - 1; ++j) {
        double x = p[j + 1];
        x = x - beta * q[j + 1];
        x = gamma * r[j + 1] + x;
        v[j] = x / d;
    }
}

inline void isscalardiv(double* x, int n, double s)
{
    for (int j = 0; j < n; ++j) x[j] = x[j] / s;
}

struct LordirvOut {
    std::vector<double> v, w, e;
};

// The whole module for block sizes n (each >= 1) and a linear part of lN entries: p, r and
// lambda carry the linear part in front, q does not; a, sigma, delta hold one entry per block.
inline LordirvOut lordirv(const std::vector<double>& p, const std::vector<double>& a,
                          const std::vector<double>& r, const std::vector<double>& sigma,
                          const std::vector<double>& q, const std::vector<double>& lambda,
                          const std::vector<double>& delta, int lN, const std::vector<int>& n)
{
    int qN = (int)n.size(), total = 0;
    for (int s : n) total += s;
    LordirvOut out;
    out.v.assign(total - qN, 0.0);
    out.w.assign(total, 0.0);
    out.e.assign(qN, 0.0);
    std::vector<double> b(qN);
    for (int i = 0; i < qN; ++i) b[i] = a[i] / delta[i];
    for (int i = 0; i < qN; ++i) out.e[i] = sigma[i] * b[i];
    int at = 0, vat = 0;
    for (int i = 0; i < qN; ++i) {
        const double* pi = p.data() + lN + at;
        const double* ri = r.data() + lN + at;
        const double* qi = q.data() + at;
        double f = sigma[i] * qdirvSqrt2 + ri[0];
        myqlmul(out.w.data() + at, ri, qi, n[i], sigma[i], f);
        lordirvBlock(out.v.data() + vat, pi, qi, ri, lambda.data() + lN + 2 * i, n[i], b[i],
                     out.w[at], out.e[i], f);
        at += n[i];
        vat += n[i] - 1;
    }
    return out;
}

}  // namespace ref

#endif
