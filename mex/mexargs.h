// mexargs.h: the argument checks every gateway shares, and the hint for large outputs.
//
// A module must never read or write outside an array, whatever the caller sends, so each
// gateway checks, before it creates anything, everything its kernels rely on.  A failed check
// raises "<module>:<mnemonic>" through mexErrMsgIdAndTxt, with a message that names the
// argument; mexErrMsgIdAndTxt does not return.  Mnemonics:
//   nargin      not the module's number of inputs  nargout    more outputs than the module has
//   notDouble   not a real, full double array      notSparse  not a sparse array
//   notStruct   not a struct                       noField    a required struct field is absent
//   badCone     a field of K is unusable, or named as one of K's own but for case
//   tooShort    fewer elements than K needs        badSize    a count or size that does not fit
//   badPattern  B's sparse structure is unusable   badFactor  Lstruct.L's structure is unusable
//   badPartition                                   Lstruct.xsuper is no supernode partition
//   outOfMemory the host has no memory for the result
// The messages of nargin and nargout end with the call form ("Usage: y = lornegroot(x, d, K)").
#ifndef MEXARGS_H
#define MEXARGS_H

#include "mex.h"
#include "zelauxHost.h"

#include <cstddef>
#include <cstdint>
#include <exception>

// Raises "<module>:<mnemonic>" with a printf-style message.
[[noreturn]] void argError(const char* module, const char* mnemonic, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// "s" unless n is 1: "1 element", "2 elements", "0 elements".
inline const char* plural(int64_t n) { return n == 1 ? "" : "s"; }

// What the caller passed, for a message: "a 1x1 struct", "a 6x1 int32 array", "an 8x1 sparse
// complex double array".  Writes at most size bytes to buf and returns buf.
const char* describeArray(const mxArray* a, char* buf, size_t size);

// Exactly nIn inputs and at most maxOut outputs.  usage is the call with every output, as the
// help shows it ("y = lornegroot(x, d, K)"); the message ends with it.
void checkArgCount(const char* module, const char* usage, int nlhs, int maxOut, int nrhs,
                   int nIn);

// a is a real, full (not sparse) double array.
void checkRealFull(const char* module, const mxArray* a, const char* name);

// a holds at least need elements.  The message says how many it holds and then, formatted
// from why, what asks for more: "x has 5 elements; K needs 6."
void checkMinLength(const char* module, const mxArray* a, const char* name, int64_t need,
                    const char* why, ...) __attribute__((format(printf, 5, 6)));

// What a module needs of the cone structure beyond sound fields.
enum ConeNeeds {
    CONE_LORENTZ = 1,  // walks the Lorentz blocks: every size at least 1
    CONE_PSD = 2       // walks the PSD blocks: orders, rsdpN, and the PSD totals
};

// The largest real and complex orders in K.s, whatever precomputed K.rMaxn and K.hMaxn say
// (checkCone makes sure those are at least as large): conechol sizes its scratch from them, so
// that generous precomputed maxima never ask for more memory.
struct psdOrders {
    int rMaxn, hMaxn;
};

// Reads K with conepars into *k (and, when largest is given, the largest PSD orders into
// *largest), then checks what was read: that K is a struct (an empty struct array is the empty
// cone); that it has no field named as one of K's own except in case while the exact name is
// absent (K.S without K.s); that its size lists and blkstart, which conepars takes the data of,
// are real full double arrays; that every scalar the module uses holds a count (any class the
// host reads a scalar from: double, single, integer, logical, char, full or sparse, its real
// part); that every size the module walks is a count; that no count, total or scratch size
// overflows 32 bits; and that the precomputed fields the module uses, when all six are
// present, cover what the size lists need.  Fields the module does not use are not checked.
void checkCone(const char* module, const mxArray* K, const char* name, int needs, coneInfo* k,
               psdOrders* largest = nullptr);

// The most threads this call may run (at least 1): the smallest of OMP_NUM_THREADS when it
// holds a positive count, the host's own setting (MATLAB's maxNumCompThreads, which is 1 in a
// parfor worker; Octave's is its nproc, which the next count gives) and the CPUs the process
// may run on (its affinity mask and, on Linux, its cgroup CPU quota; the machine's count only
// where the system tells neither).  Asked of the host, the environment and the system at
// every call that can use threads, so that a change between calls takes effect.
int threadBudget();
// The CPUs that the cgroup CPU quota of a process allows (the quota over its period, rounded
// down, at least 1), or 0 without a quota: `self` is the process's cgroup file
// (/proc/self/cgroup), `mount` where the cgroup file systems are mounted (/sys/fs/cgroup),
// either version.  threadBudget reads the system's own; the tests give files of their own.
int cgroupCpus(const char* self, const char* mount);
// The context of a call whose kernels can use `wanted` threads at most (their rules in
// zelaux.h): the chosen instruction set's table and min(wanted, threadBudget()) threads, the
// budget asked for only when wanted > 1.  Called after the argument checks, before the call
// creates its outputs.
callContext callContextFor(int wanted);

// Asks the system to back the fresh memory [p, p + bytes) with large pages (2 MiB on x86-64
// Linux), before anything is written to it: a large output then costs one page fault per
// 2 MiB instead of one per 4 KiB, which in a call that writes every entry once costs as much as
// the writing.  Only on Linux, and only for 4 MiB or more; the contents and the results do
// not change, and where the system declines (or keeps small pages), nothing does.
void adviseLargePages(void* p, size_t bytes);

// A real len-by-1 double column for an output, cleared or (when the call writes every entry)
// not, with large pages advised for it.  In Octave, from HANDOVER_FROM entries on, Octave makes
// it (its builtin zeros): Octave copies an output that the MEX interface created into a value of
// its own on return, into fresh memory that it clears first, while an array that already is an
// Octave value is handed back as it is; at 32 MiB that saves a tenth of a `conechol` call on 8
// threads.  Such a column is cleared either way.
mxArray* createOutputColumn(int64_t len, bool cleared);
// Entries from which an output is Octave's own: below it the host's allocator reuses its memory
// and the copy on return is cheap.
constexpr int64_t HANDOVER_FROM = int64_t(1) << 17;

// An uncleared output column (createOutputColumn) made on the calling thread while a kernel's
// other threads already work (the kernels' ...Into entries call make(this)).  In Octave the
// making can raise an error, which must not leave through a kernel with its threads running:
// make keeps it and gives null, and raise() raises it once the kernel has returned.  Only in
// the Octave build (LATE_OUTPUTS), whose errors are C++ exceptions.
struct LateColumn {
    int64_t len;
    mxArray* made;
    std::exception_ptr error;
    static double* make(void* self);
    [[noreturn]] void raise() const;
};
#if defined(HAVE_OCTAVE)
constexpr bool LATE_OUTPUTS = true;
#else
constexpr bool LATE_OUTPUTS = false;
#endif

#endif
