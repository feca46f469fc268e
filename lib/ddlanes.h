// ddlanes.h: the double-double sums W elements at a time (see rquaddadd.cpp); included after
// lanes.h inside a target region.
inline void ddsum(double* hi, double* lo, const double* h, const double* l, const double* y,
                  int m)
{
    int i = 0;
    for (; i + V::W <= m; i += V::W) {
        const V::T vh = V::load(h + i), vl = V::load(l + i), vy = V::load(y + i);
        const V::M first = V::gt(V::abs(vy), V::abs(vh));
        // |y| > |h|: s = y + h, low = l + (h - (s - y)).
        const V::T s1 = V::add(vy, vh);
        const V::T low1 = V::add(vl, V::sub(vh, V::sub(s1, vy)));
        // Otherwise: t = l + y, s = h + t, low = (l - (t - y)) + (t - (s - h)).
        const V::T t = V::add(vl, vy);
        const V::T s2 = V::add(vh, t);
        const V::T low2 = V::add(V::sub(vl, V::sub(t, vy)), V::sub(t, V::sub(s2, vh)));
        V::store(hi + i, V::select(first, s1, s2));
        V::store(lo + i, V::select(first, low1, low2));
    }
    for (; i < m; ++i) hi[i] = rquaddadd(&lo[i], h[i], l[i], y[i]);
}
