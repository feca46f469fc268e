// The portable table: the Cholesky bodies over pairs of doubles in plain C++, for every CPU
// (the compiler may map a pair to one vector register).  The Lorentz loops and the
// double-double sums have no portable body: lib/ runs its plain loops.
#include "nocontract.h"

#include "isa.h"

namespace portable {
#include "vecPortable.inc"
#include "cholBodies.inc"

const simdKernels kernels = {
    "portable", V::W,
    cholnopiv, prpicholnopiv, cholnopivInto, prpicholnopivInto, cholpivot, prpicholpivot, cholnopivLanes,
    nullptr, nullptr, nullptr, nullptr,
};
}  // namespace portable
