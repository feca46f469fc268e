// emulation.h: the part of a long thread test that a cross build runs under its emulator, and
// that ThreadSanitizer runs.
//
// The thread tests compare every thread count with one thread over several cases, at the
// orders from which the kernels share a block among threads.  Under qemu or wine a single such
// factor takes seconds, and under ThreadSanitizer a large part of one, so the cross builds
// (which define TESTS_UNDER_EMULATION) and the ThreadSanitizer build (TESTS_LEADING_CASES) run
// each such test on its first cases and with its first thread counts only, the lists ordered
// so that those include a count above two: the platform's threads still have to give the
// one-thread bits, and ThreadSanitizer still watches every threaded kernel, while the other
// native builds run every case and count on the same code.
#ifndef TESTS_SUPPORT_EMULATION_H
#define TESTS_SUPPORT_EMULATION_H

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace t {

#ifdef TESTS_UNDER_EMULATION
constexpr bool underEmulation = true;
#else
constexpr bool underEmulation = false;
#endif
#if defined(TESTS_UNDER_EMULATION) || defined(TESTS_LEADING_CASES)
constexpr bool leadingCases = true;
#else
constexpr bool leadingCases = false;
#endif

// The entries of a list that a test takes: all of them, or the first `emulated` where only the
// leading cases run.
template <class T>
std::vector<T> leading(const T* first, size_t count, size_t emulated)
{
    return std::vector<T>(first, first + (leadingCases && emulated < count ? emulated : count));
}
template <class T, size_t N>
std::vector<T> leading(const T (&list)[N], size_t emulated)
{
    return leading(list, N, emulated);
}
template <class T>
std::vector<T> leading(std::initializer_list<T> list, size_t emulated)
{
    return leading(list.begin(), list.size(), emulated);
}

}  // namespace t

#endif
