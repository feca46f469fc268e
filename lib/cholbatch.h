// cholbatch.h: the in-place real factor of up to L blocks of the same small order at once, one
// block per vector lane.  Included by a source inside its own namespace after its struct Isa
// (see cholblock.h), which here also provides
//   sqrt(x), anyNotPositive(x) (some lane x <= 0, NaN counting as positive),
//   gather<nn>(buf, a, m) and scatter<nn>(a, buf, m)
// where gather puts entry e of block b (the m blocks of nn entries from a, b >= m repeating
// block 0) at buf[e * L + b], and scatter writes entry e of blocks b < m back from there.
//
// Each lane runs exactly the literal loop's operations on its block in the literal order
// (sums from +0.0 in increasing l, the products rounded before they are added; IEEE division
// and square root lane by lane), so every block gets the scalar kernel's bits.  The blocks are
// written back only when every lane passed; otherwise nothing is written and the caller redoes
// the blocks one at a time, so that it stops at the failing block as the scalar kernel does.
#ifndef CHOLBATCH_H
#define CHOLBATCH_H

// Factors the m <= L blocks of order N at a (block b at a + b N^2): 0 with every factor
// written back, or 1 with a untouched when some block has a pivot that is not positive.
// Blocks past m repeat block 0 and are not written.
template <int N>
int lanesFactor(double* a, int m)
{
    constexpr int NN = N * N, L = Isa::L;
    alignas(64) double buf[NN * L];
    Isa::template gather<NN>(buf, a, m);
    auto at = [&](int i, int k) { return buf + (i + k * N) * L; };
#pragma GCC unroll 16
    for (int k = 0; k < N; ++k) {
        T s = Isa::zero();
#pragma GCC unroll 16
        for (int i = 0; i < k; ++i) {
            T t = Isa::zero();
#pragma GCC unroll 16
            for (int l = 0; l < i; ++l)
                t = Isa::add(t, Isa::mul(Isa::load(at(l, i)), Isa::load(at(l, k))));
            const T u = Isa::div(Isa::sub(Isa::load(at(i, k)), t), Isa::load(at(i, i)));
            Isa::store(at(i, k), u);
            s = Isa::add(Isa::mul(u, u), s);
        }
        const T delta = Isa::sub(Isa::load(at(k, k)), s);
        if (Isa::anyNotPositive(delta)) return 1;
        Isa::store(at(k, k), Isa::sqrt(delta));
    }
    Isa::template scatter<NN>(a, buf, m);
    return 0;
}

// lanesFactor for a run-time order 1 <= n <= CHOL_BATCHMAXN.
inline int lanesFactorN(double* a, int n, int m)
{
    switch (n) {
    case 1: return lanesFactor<1>(a, m);
    case 2: return lanesFactor<2>(a, m);
    case 3: return lanesFactor<3>(a, m);
    case 4: return lanesFactor<4>(a, m);
    case 5: return lanesFactor<5>(a, m);
    case 6: return lanesFactor<6>(a, m);
    case 7: return lanesFactor<7>(a, m);
    case 8: return lanesFactor<8>(a, m);
    case 9: return lanesFactor<9>(a, m);
    case 10: return lanesFactor<10>(a, m);
    case 11: return lanesFactor<11>(a, m);
    case 12: return lanesFactor<12>(a, m);
    case 13: return lanesFactor<13>(a, m);
    case 14: return lanesFactor<14>(a, m);
    case 15: return lanesFactor<15>(a, m);
    case 16: return lanesFactor<16>(a, m);
    default: return 1;
    }
}

#endif
