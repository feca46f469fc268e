// nocontract.h: every product rounded before it is added.  Included first by each source that
// does floating-point arithmetic, so that a build without -ffp-contract=off (a plain
// "mkoctfile --mex", or a compiler whose default contracts a*b + c into one fused
// multiply-add, as GCC's does for every target that has the instruction) still gives the
// written order's bits.  The pragmas hold from here to the end of the source, inside every
// instruction-set target region too.  Clang's -ffp-contract=fast overrides any pragma, which
// is why every build route of this project also passes -ffp-contract=off last on the command
// line; scripts/check_nofma.sh checks the built code itself.
//
// No include guard: a source includes it once, before anything else.
#if defined(__clang__)
#pragma clang fp contract(off)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif
