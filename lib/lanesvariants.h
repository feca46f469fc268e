// lanesvariants.h: compiles a lane body header once for AVX2 and once for AVX-512F, into the
// namespaces avx2 and avx512 of the including file.  Define LANES_BODY as the body's header
// name (for example "lorentzlanes.h") before including this file.  Each copy is built by a
// target region whatever the build's flags, and runs only when the CPU has the instructions;
// neither target enables fused multiply-add.
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")
namespace {
namespace avx2 {
#include "lanes.h"
#include LANES_BODY
}  // namespace avx2
}  // namespace
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f")
namespace {
namespace avx512 {
#define LANES_AVX512
#include "lanes.h"
#undef LANES_AVX512
#include LANES_BODY
}  // namespace avx512
}  // namespace
#pragma GCC pop_options
