// lorentzlanes.h: the Lorentz block loops of powminhalf, qlmul and the direction module, with
// W consecutive blocks of equal size n side by side, one per lane (see fastpaths.h).  Included
// after lanes.h inside a target region.  Lane b of a group reads the block at offset b*n:
// its head entries and its left-to-right sums are gathered at stride n, every sum still runs
// j = 0, 1, ... from +0.0, and each per-block formula is the scalar one, operation for
// operation.  Element-wise tails either use the per-lane scalars on each block in turn or run
// across the lanes; either way every entry gets the scalar operations of its block.  Blocks
// that do not fill a group go through the single-block routines, whose long tails run on
// whole registers.


inline ptrdiff_t blockOffset(int b, int n) { return static_cast<ptrdiff_t>(b) * n; }

// The W blocks of a group, n entries each, are W*n contiguous entries: n registers.  Entry i
// of register k is entry (k*W + i) % n of block (k*W + i) / n.  Per-block scalars held one per
// lane are spread over a register by permute(lane[k], ...); head[k] marks the first entries of
// blocks, tail[k] (bits) the others.  Built once per run of equal sizes up to NMAX.
constexpr int NMAX = 16;
struct Spread {
    V::I lane[NMAX];
    V::M head[NMAX];
    int tail[NMAX];
};

inline void makeSpread(Spread& sp, int n)
{
    for (int k = 0; k < n; ++k) {
        int idx[V::W], heads = 0;
        for (int i = 0; i < V::W; ++i) {
            const int e = k * V::W + i;
            idx[i] = e / n;
            if (e % n == 0) heads |= 1 << i;
        }
        sp.lane[k] = V::index(idx);
        sp.head[k] = V::maskFromBits(heads);
        sp.tail[k] = ~heads & ((1 << V::W) - 1);
    }
}

// Walks the runs of equal (truncated) sizes: group(n, spread) for each group of W blocks (the
// spread only for n <= NMAX) and one(n) for each block left over, in block order.
template <typename Group, typename One>
inline void forRuns(const double* sizes, int nblk, Group group, One one)
{
    Spread sp;
    int i = 0;
    while (i < nblk) {
        const int n = static_cast<int>(sizes[i]);
        int run = 1;
        while (i + run < nblk && static_cast<int>(sizes[i + run]) == n) ++run;
        int k = 0;
        if (run >= V::W && n <= NMAX) makeSpread(sp, n);
        if (n <= NMAX)
            for (; k + V::W <= run; k += V::W) group(n, sp);
        for (; k < run; ++k) one(n);
        i += run;
    }
}

/* ---- powminhalf ------------------------------------------------------------------------------ */

// One block; a long tail (c*x_j, a product per entry) runs on whole registers.
inline void powminhalfOne(double* y, const double* x, int n, double d)
{
    const double s = (d + d) + x[0] * SQRT2;
    const double r = std::sqrt(s);
    y[0] = x[0] / (d * r) + SQRT2 / r;
    const double c = -1.0 / (d * r);
    const V::T vc = V::set1(c);
    int j = 1;
    for (; j + V::W <= n; j += V::W) V::store(y + j, V::mul(vc, V::load(x + j)));
    for (; j < n; ++j) y[j] = c * x[j];
}

// W blocks of n entries.
inline void powminhalfGroup(double* y, const double* x, const double* d, int n, const Spread& sp)
{
    const V::T x0 = V::gather(x, n), vd = V::load(d);
    const V::T s = V::add(V::add(vd, vd), V::mul(x0, V::set1(SQRT2)));
    const V::T r = V::sqrt(s);
    const V::T y0 = V::add(V::div(x0, V::mul(vd, r)), V::div(V::set1(SQRT2), r));
    const V::T c = V::div(V::set1(-1.0), V::mul(vd, r));
    if (n <= NMAX) {
        for (int k = 0; k < n; ++k) {
            const V::T val = V::mul(V::permute(sp.lane[k], c), V::load(x + k * V::W));
            V::store(y + k * V::W, V::select(sp.head[k], V::permute(sp.lane[k], y0), val));
        }
        return;
    }
    alignas(64) double head[V::W], cs[V::W];
    V::store(head, y0);
    V::store(cs, c);
    for (int b = 0; b < V::W; ++b) {
        double* yb = y + blockOffset(b, n);
        const double* xb = x + blockOffset(b, n);
        yb[0] = head[b];
        for (int j = 1; j < n; ++j) yb[j] = cs[b] * xb[j];
    }
}

inline void powminhalfRuns(double* y, const double* x, const double* d, const double* sizes,
                           int nblk)
{
    forRuns(
        sizes, nblk,
        [&](int n, const Spread& sp) {
            powminhalfGroup(y, x, d, n, sp);
            x += blockOffset(V::W, n);
            y += blockOffset(V::W, n);
            d += V::W;
        },
        [&](int n) {
            powminhalfOne(y, x, n, *d);
            x += n;
            y += n;
            ++d;
        });
}

/* ---- qlmul ------------------------------------------------------------------------------------ */

// One block: the tail sum as one chain, then y = s*z + alpha*p on whole registers.
inline void qlmulOne(double* y, const double* p, const double* z, int n, double s)
{
    double dot = 0.0;
    for (int j = 1; j < n; ++j) dot += p[j] * z[j];
    const double t = dot / ((s * SQRT2) + p[0]);
    const double alpha = (t + z[0]) / SQRT2;
    y[0] = s * t + alpha * p[0];
    const V::T vs = V::set1(s), va = V::set1(alpha);
    int j = 1;
    for (; j + V::W <= n; j += V::W)
        V::store(y + j, V::add(V::mul(vs, V::load(z + j)), V::mul(va, V::load(p + j))));
    for (; j < n; ++j) y[j] = s * z[j] + alpha * p[j];
}

inline void qlmulGroup(double* y, const double* p, const double* z, const double* s, int n,
                       const Spread& sp)
{
    V::T dot = V::zero();
    for (int j = 1; j < n; ++j) dot = V::add(dot, V::mul(V::gather(p + j, n), V::gather(z + j, n)));
    const V::T vs = V::load(s), p0 = V::gather(p, n), z0 = V::gather(z, n);
    const V::T t = V::div(dot, V::add(V::mul(vs, V::set1(SQRT2)), p0));
    const V::T alpha = V::div(V::add(t, z0), V::set1(SQRT2));
    const V::T y0 = V::add(V::mul(vs, t), V::mul(alpha, p0));
    if (n <= NMAX) {
        for (int k = 0; k < n; ++k) {
            const V::I l = sp.lane[k];
            const V::T val = V::add(V::mul(V::permute(l, vs), V::load(z + k * V::W)),
                                    V::mul(V::permute(l, alpha), V::load(p + k * V::W)));
            V::store(y + k * V::W, V::select(sp.head[k], V::permute(l, y0), val));
        }
        return;
    }
    alignas(64) double head[V::W], as[V::W];
    V::store(head, y0);
    V::store(as, alpha);
    for (int b = 0; b < V::W; ++b) {
        const ptrdiff_t o = blockOffset(b, n);
        double* yb = y + o;
        const double* pb = p + o;
        const double* zb = z + o;
        const double sb = s[b], ab = as[b];
        yb[0] = head[b];
        for (int j = 1; j < n; ++j) yb[j] = sb * zb[j] + ab * pb[j];
    }
}

inline void qlmulRuns(double* y, const double* p, const double* z, const double* s,
                      const double* sizes, int nblk)
{
    forRuns(
        sizes, nblk,
        [&](int n, const Spread& sp) {
            qlmulGroup(y, p, z, s, n, sp);
            p += blockOffset(V::W, n);
            z += blockOffset(V::W, n);
            y += blockOffset(V::W, n);
            s += V::W;
        },
        [&](int n) {
            qlmulOne(y, p, z, n, *s);
            p += n;
            z += n;
            y += n;
            ++s;
        });
}

/* ---- the direction module ---------------------------------------------------------------------- */

// One block: both full-length sums (r.q for w, r.p for v) in one pass as two chains, then the
// tails of w and v on whole registers.
inline void lordirvOne(double* v, double* w, const double* p, const double* q, const double* r,
                       const double* lambda, int n, double sigma, double b, double e)
{
    const double f = (sigma * SQRT2) + r[0];
    const double l1 = lambda[0], l2 = lambda[1];
    const bool zero = l1 >= l2;
    double rq = 0.0, rp = 0.0;
    if (zero) {
        for (int j = 0; j < n; ++j) rq += r[j] * q[j];
    } else {
        for (int j = 0; j < n; ++j) {
            rq += r[j] * q[j];
            rp += r[j] * p[j];
        }
    }
    const double c = rq / SQRT2;
    w[0] = c;
    const double rho = (c + sigma * q[0]) / f;
    const V::T vrho = V::set1(rho), vsig = V::set1(sigma);
    int j = 1;
    for (; j + V::W <= n; j += V::W)
        V::store(w + j, V::add(V::mul(vrho, V::load(r + j)), V::mul(vsig, V::load(q + j))));
    for (; j < n; ++j) w[j] = rho * r[j] + sigma * q[j];

    if (zero) {
        for (j = 0; j < n - 1; ++j) v[j] = 0.0;
        return;
    }
    const double t = (e * SQRT2) + c;
    const double g = rp / SQRT2;
    const double h = (l1 + l2) / SQRT2;
    const double m = q[0], o = p[0];
    const double beta = ((e * h) + g) / t;
    const double gamma =
        (g * ((b * SQRT2) - m) + (c * (o - h * b) + ((o * SQRT2) - h * m) * e)) / (t * f);
    const double dd = (l2 - l1) * b;
    const V::T vb = V::set1(beta), vg = V::set1(gamma), vd = V::set1(dd);
    j = 0;
    for (; j + V::W <= n - 1; j += V::W) {
        const V::T x = V::sub(V::load(p + j + 1), V::mul(vb, V::load(q + j + 1)));
        V::store(v + j, V::div(V::add(x, V::mul(vg, V::load(r + j + 1))), vd));
    }
    for (; j < n - 1; ++j) v[j] = ((p[j + 1] - beta * q[j + 1]) + gamma * r[j + 1]) / dd;
}

inline void lordirvGroup(double* v, double* w, const double* p, const double* q, const double* r,
                         const double* lambda, const double* sigma, const double* b,
                         const double* e, int n, const Spread& sp)
{
    const V::T s2 = V::set1(SQRT2);
    V::T rq = V::zero(), rp = V::zero();
    for (int j = 0; j < n; ++j) {
        const V::T rj = V::gather(r + j, n);
        rq = V::add(rq, V::mul(rj, V::gather(q + j, n)));
        rp = V::add(rp, V::mul(rj, V::gather(p + j, n)));
    }
    const V::T sig = V::load(sigma), vb = V::load(b), ve = V::load(e);
    const V::T r0 = V::gather(r, n), q0 = V::gather(q, n), p0 = V::gather(p, n);
    const V::T f = V::add(V::mul(sig, s2), r0);
    const V::T c = V::div(rq, s2);
    const V::T rho = V::div(V::add(c, V::mul(sig, q0)), f);

    const V::T l1 = V::gather(lambda, 2), l2 = V::gather(lambda + 1, 2);
    const V::M zero = V::ge(l1, l2);
    const V::T t = V::add(V::mul(ve, s2), c);
    const V::T g = V::div(rp, s2);
    const V::T h = V::div(V::add(l1, l2), s2);
    const V::T beta = V::div(V::add(V::mul(ve, h), g), t);
    const V::T num = V::add(V::mul(g, V::sub(V::mul(vb, s2), q0)),
                            V::add(V::mul(c, V::sub(p0, V::mul(h, vb))),
                                   V::mul(V::sub(V::mul(p0, s2), V::mul(h, q0)), ve)));
    const V::T gamma = V::div(num, V::mul(t, f));
    const V::T dd = V::mul(V::sub(l2, l1), vb);

    if (n <= NMAX) {
        // Register k of the group: w from the spread scalars, v likewise with the heads
        // dropped (v holds n - 1 entries per block).
        const V::T zeroLanes = V::select(zero, V::set1(1.0), V::zero());
        double* vk = v;
        for (int k = 0; k < n; ++k) {
            const V::I l = sp.lane[k];
            const V::T rk = V::load(r + k * V::W), qk = V::load(q + k * V::W),
                       pk = V::load(p + k * V::W);
            const V::T wk = V::add(V::mul(V::permute(l, rho), rk), V::mul(V::permute(l, sig), qk));
            V::store(w + k * V::W, V::select(sp.head[k], V::permute(l, c), wk));
            const V::T x = V::add(V::sub(pk, V::mul(V::permute(l, beta), qk)),
                                  V::mul(V::permute(l, gamma), rk));
            const V::T vv = V::div(x, V::permute(l, dd));
            const V::M z0 = V::ge(V::permute(l, zeroLanes), V::set1(1.0));
            vk += V::compressStore(vk, sp.tail[k], V::select(z0, V::zero(), vv));
        }
        return;
    }
    alignas(64) double head[V::W], lane[V::W];
    V::store(head, c);
    for (int bl = 0; bl < V::W; ++bl) w[blockOffset(bl, n)] = head[bl];
    // The tails entry by entry across the lanes: w_j = rho*r_j + sigma*q_j and
    // v_(j-1) = ((p_j - beta*q_j) + gamma*r_j) / dd, zero where lambda1 >= lambda2.
    for (int j = 1; j < n; ++j) {
        const V::T rj = V::gather(r + j, n), qj = V::gather(q + j, n), pj = V::gather(p + j, n);
        V::store(head, V::add(V::mul(rho, rj), V::mul(sig, qj)));
        const V::T x = V::add(V::sub(pj, V::mul(beta, qj)), V::mul(gamma, rj));
        V::store(lane, V::select(zero, V::zero(), V::div(x, dd)));
        for (int bl = 0; bl < V::W; ++bl) {
            w[blockOffset(bl, n) + j] = head[bl];
            v[blockOffset(bl, n - 1) + j - 1] = lane[bl];
        }
    }
}

inline void lordirvRuns(double* v, double* w, const double* p, const double* q, const double* r,
                        const double* lambda, const double* sigma, const double* b,
                        const double* e, const double* sizes, int nblk)
{
    forRuns(
        sizes, nblk,
        [&](int n, const Spread& sp) {
            lordirvGroup(v, w, p, q, r, lambda, sigma, b, e, n, sp);
            p += blockOffset(V::W, n);
            q += blockOffset(V::W, n);
            r += blockOffset(V::W, n);
            w += blockOffset(V::W, n);
            v += blockOffset(V::W, n - 1);
            lambda += 2 * V::W;
            sigma += V::W;
            b += V::W;
            e += V::W;
        },
        [&](int n) {
            lordirvOne(v, w, p, q, r, lambda, n, *sigma, *b, *e);
            p += n;
            q += n;
            r += n;
            w += n;
            v += n - 1;
            lambda += 2;
            ++sigma;
            ++b;
            ++e;
        });
}
