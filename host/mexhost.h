// mexhost.h: the caller's side of the embedded host, used by the C++ tests.
//
// loadModule() opens a built module with dlopen, as the real host does, and callModule() enters
// its mexFunction.  Around the call the host keeps books on every array and every block of host
// memory, and afterwards reports each breach of the ownership rules as a violation:
//   - a block from mxCalloc/mxMalloc/mxRealloc that is still live and owned by no array (a leak);
//   - mxFree of memory the host did not hand out, or of memory already freed;
//   - mxSetJc/mxSetIr/mxSetPr with memory that is not a live host block of this call, or that
//     already belongs to an array; replaced storage that was never freed (a leak);
//   - an array created in the call that is neither in plhs nor destroyed (a leak), an array that
//     is both destroyed and in plhs, a plhs slot at or past max(nlhs, 1) written;
//   - an input array whose contents changed;
//   - an accessor used on the wrong kind of array (mxGetPr of an integer array, mxGetJc of a
//     full one, mxGetScalar of an empty one or of a sparse complex one, which Octave cannot
//     read, ...);
//   - a sparse output whose column starts or row indices are inconsistent.
// mexErrMsgIdAndTxt ends the call at once: the host frees every array and block the call
// created, and the result carries the identifier and the message.  An allocation can be made
// to fail (failAllocation), as MATLAB's and Octave's fail.
#ifndef EMBEDDED_MEXHOST_H
#define EMBEDDED_MEXHOST_H

#include "mex.h"

#include <string>
#include <vector>

namespace mexhost {

typedef void (*MexEntry)(int, mxArray**, int, const mxArray**);

struct Module {
    std::string path;
    void* handle = nullptr;
    MexEntry entry = nullptr;
    const char* (*version)() = nullptr;
};

// Opens the module at path; throws std::runtime_error when it cannot be loaded or lacks
// mexFunction.
Module loadModule(const std::string& path);

struct CallResult {
    bool failed = false;        // mexErrMsgIdAndTxt was called
    std::string id;             // its identifier
    std::string message;        // its formatted message
    std::vector<mxArray*> out;  // the max(nlhs, 1) plhs slots; the caller owns these arrays
    std::vector<std::string> violations;
    size_t peakBytes = 0;       // largest total of host memory live at once during the call
    unsigned long allocations = 0;  // allocations the call made
    bool failureInjected = false;   // the chosen allocation was reached and failed
    unsigned long hostCalls = 0;    // mexCallMATLABWithTrap calls the call made
};

// Calls the module with nlhs outputs and the given inputs (not modified, still owned by the
// caller).  Output arrays in the result belong to the caller: free them with destroyOutputs().
CallResult callModule(const Module& mod, int nlhs, const std::vector<const mxArray*>& in);
void destroyOutputs(CallResult& r);

// Out-of-memory injection, for the calls that follow: allocation k of each call (counting
// every mxMalloc, mxCalloc, mxRealloc and mxCreate* from 1) fails, the way one of the real
// hosts fails.  FailMode::none or k = 0 turns it off.  Every call counts its allocations
// (CallResult::allocations), so a test can sweep k over all of them.
enum class FailMode {
    none,
    matlab,  // the failing allocation ends the call with an error
    octave   // mxRealloc returns null, leaving the block as it was; the others end the call
};
void failAllocation(FailMode mode, unsigned long k);

// The strict checks that cost time in proportion to the data: the snapshot of every input
// before the call and its comparison afterwards ("an input array whose contents changed"), the
// scan of every row index of a sparse output, and the pattern that fills the memory of mxMalloc
// and mxCreateUninitNumericMatrix (which a module must not read before it writes it; without
// the checks that memory is zero, untouched until written).  On by default; only the benchmarks turn them
// off (setChecks(false)), so that a timed call costs what it costs in MATLAB or Octave.  The
// books on arrays and memory and every other check stay on either way.
void setChecks(bool on);
bool checks();

// The answer of the host function "maxNumCompThreads" (mexCallMATLABWithTrap) in the calls
// that follow; 0 (the default) makes it a function the host does not have.
void setMaxNumCompThreads(int n);

// Arrays created outside any call that are still live: a test that leaks its own inputs
// shows up here.
size_t liveArrays();

// Violations found outside a call (a test misusing the host directly); cleared by the call.
std::vector<std::string> takeOutsideViolations();

}  // namespace mexhost

#endif
