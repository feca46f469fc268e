// bits.h: bit patterns of doubles and the bit-for-bit comparisons the tests assert with.
// sameBits counts every bit, so -0 differs from +0 and NaN payloads matter; sameValues lets
// any NaN match any NaN, for results where which operand's NaN an IEEE operation passes on
// is not fixed by the source order (the compiler may commute the operands).
#ifndef TESTS_BITS_H
#define TESTS_BITS_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace t {

inline uint64_t bitsOf(double x)
{
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

inline double fromBits(uint64_t u)
{
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

namespace detail {

inline ::testing::AssertionResult compareBits(const double* got, const double* want, size_t n,
                                              bool anyNan)
{
    for (size_t i = 0; i < n; ++i) {
        if (anyNan && std::isnan(got[i]) && std::isnan(want[i])) continue;
        if (bitsOf(got[i]) != bitsOf(want[i])) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "entry %zu: %.17g (0x%016llx) != %.17g (0x%016llx)", i,
                          got[i], (unsigned long long)bitsOf(got[i]), want[i],
                          (unsigned long long)bitsOf(want[i]));
            return ::testing::AssertionFailure() << buf;
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult compareBits(const std::vector<double>& got,
                                              const std::vector<double>& want, bool anyNan)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "size " << got.size() << " != " << want.size();
    return compareBits(got.data(), want.data(), got.size(), anyNan);
}

}  // namespace detail

// Equal bit for bit, entry by entry.
inline ::testing::AssertionResult sameBits(const std::vector<double>& got,
                                           const std::vector<double>& want)
{
    return detail::compareBits(got, want, false);
}
inline ::testing::AssertionResult sameBits(const double* got, const double* want, size_t n)
{
    return detail::compareBits(got, want, n, false);
}

// Equal bit for bit, except that two NaNs match whatever their signs and payloads.
inline ::testing::AssertionResult sameValues(const std::vector<double>& got,
                                             const std::vector<double>& want)
{
    return detail::compareBits(got, want, true);
}
inline ::testing::AssertionResult sameValues(const double* got, const double* want, size_t n)
{
    return detail::compareBits(got, want, n, true);
}

}  // namespace t

#endif
