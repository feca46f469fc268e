// host.cpp: the embedded host, a strict stand-in for the MEX and matrix interface.
//
// Every array and every block of host memory is entered in a registry with its owner: the
// running call, an array, or (outside a call) the test.  During a call nothing is really freed:
// freed blocks and destroyed arrays stay in the registry, marked dead, until the call ends, so a
// double free or a stale handle is always recognized (their addresses cannot be handed out
// again).  Misuse is recorded as a violation, never fatal; the host then declines the operation
// where carrying it out would corrupt the caller's memory.  Handles are always looked up in the
// registry before they are dereferenced.
#include "mex.h"
#include "mexhost.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

struct mxArray {
    mxClassID cls = mxUNKNOWN_CLASS;
    bool complex = false;
    bool sparse = false;
    mwSize m = 0, n = 0;
    void* pr = nullptr;                // real data (numeric, logical, char; sparse values)
    void* pi = nullptr;                // imaginary data of a complex array
    mwIndex* ir = nullptr;             // sparse row indices
    mwIndex* jc = nullptr;             // sparse column starts
    mwSize nzmax = 0;
    std::vector<std::string> fields;   // struct field names
    std::vector<mxArray*> elems;       // cell: m*n; struct: element i, field f at i*nfields + f
    mxArray* parent = nullptr;         // the struct or cell holding this array
    const char* creator = "";
    unsigned long long serial = 0;
    bool dead = false;                 // destroyed during the running call
    bool inCall = false;               // created in the running call and not handed out
    bool madeInCall = false;           // created inside some call
};

// Under AddressSanitizer a block freed during a call is poisoned at once, so a module that
// touches it afterwards is reported even though the host keeps it until the call ends.
#if defined(__SANITIZE_ADDRESS__)
#define HOST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_ASAN 1
#endif
#endif
#ifdef HOST_ASAN
#include <sanitizer/asan_interface.h>
#define HOST_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define HOST_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define HOST_POISON(p, n) ((void)(p), (void)(n))
#define HOST_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// printf-style checking of the host's own formatters, which take the C99 forms (%zu); MinGW's
// GCC reads plain "printf" as the Microsoft runtime's dialect, which lacks them.
#if defined(__MINGW32__) && !defined(__clang__)
#define HOST_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define HOST_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

namespace {

// Raised by mexErrMsgIdAndTxt inside a call; only callModule catches it.
struct HostError {
    std::string id, message;
};

struct Block {
    size_t bytes;
    unsigned long long serial;
    const char* origin;       // the allocator that made it
    mxArray* owner;           // the array whose storage it is, or null
    bool dead;                // freed during the running call
    bool inCall;              // allocated in the running call and not handed out
    bool replaced;            // was array storage until an mxSet call replaced it
};

struct Host {
    std::map<uintptr_t, Block> blocks;
    std::unordered_set<const mxArray*> arrays;
    std::vector<mxArray*> callArrays;     // created in the running call, in creation order
    std::vector<uintptr_t> callBlocks;    // allocated in the running call, in order
    bool inCall = false;
    std::vector<std::string> callViolations, outsideViolations;
    size_t liveBytes = 0;                 // all live host memory, the test's included
    size_t callBytes = 0, peakBytes = 0;  // what the running call allocated: live now, at most
    unsigned long long serial = 0;
    // Out-of-memory injection: the call's allocations counted from 1, and the one that fails.
    mexhost::FailMode failMode = mexhost::FailMode::none;
    unsigned long failAt = 0, callAllocations = 0;
    bool failureInjected = false;
    bool checks = true;  // the O(size) checks (mexhost::setChecks)
    int maxNumCompThreads = 0;         // mexhost::setMaxNumCompThreads; 0: no such function
    unsigned long callHostCalls = 0;   // mexCallMATLABWithTrap calls in the running call
};

// Never destroyed, so arrays a test still holds at exit can be released without a dangling host.
Host& host()
{
    static Host* h = new Host;
    return *h;
}

const size_t kMemoryCap = size_t(1) << 31;  // more live host memory than this is refused

// Slot fillers, never dereferenced: an output slot not assigned, an input slot past nrhs.
char plhsMark, prhsMark;
mxArray* const plhsSentinel = reinterpret_cast<mxArray*>(&plhsMark);
const mxArray* const prhsSentinel = reinterpret_cast<const mxArray*>(&prhsMark);

std::string vformat(const char* fmt, va_list ap)
{
    va_list copy;
    va_copy(copy, ap);
    int len = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (len < 0) return fmt;
    std::string s(static_cast<size_t>(len) + 1, '\0');
    std::vsnprintf(&s[0], s.size(), fmt, ap);
    s.resize(static_cast<size_t>(len));
    return s;
}

HOST_PRINTF(1, 2) std::string format(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return s;
}

HOST_PRINTF(1, 2) void violation(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    Host& h = host();
    (h.inCall ? h.callViolations : h.outsideViolations).push_back(std::move(s));
}

// Ends the running call as mexErrMsgIdAndTxt does; outside a call the test sees an exception.
[[noreturn]] void raise(const std::string& id, const std::string& message)
{
    if (host().inCall) throw HostError{id, message};
    throw std::runtime_error(id + ": " + message);
}

[[noreturn]] HOST_PRINTF(1, 2) void outOfMemory(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    raise("host:outOfMemory", s);
}

// Counts an allocation of the running call (mxMalloc, mxCalloc, mxRealloc, mxCreate*) and
// fails it when it is the one chosen by failAllocation: true when mxRealloc is to return null
// (Octave's way), otherwise the call ends with an error (MATLAB's way, and Octave's for the
// other allocators).
bool injectedFailure(const char* fn, bool isRealloc)
{
    Host& h = host();
    if (!h.inCall) return false;
    if (++h.callAllocations != h.failAt || h.failMode == mexhost::FailMode::none) return false;
    h.failureInjected = true;
    if (h.failMode == mexhost::FailMode::octave && isRealloc) return true;
    outOfMemory("%s: out of memory (allocation %lu of the call fails, as chosen)", fn, h.failAt);
}

const char* className(mxClassID c)
{
    switch (c) {
    case mxCELL_CLASS: return "cell";
    case mxSTRUCT_CLASS: return "struct";
    case mxLOGICAL_CLASS: return "logical";
    case mxCHAR_CLASS: return "char";
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxINT16_CLASS: return "int16";
    case mxUINT16_CLASS: return "uint16";
    case mxINT32_CLASS: return "int32";
    case mxUINT32_CLASS: return "uint32";
    case mxINT64_CLASS: return "int64";
    case mxUINT64_CLASS: return "uint64";
    default: return "unknown";
    }
}

size_t elementSize(mxClassID c)
{
    switch (c) {
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxINT16_CLASS: case mxUINT16_CLASS: case mxCHAR_CLASS: return 2;
    case mxINT8_CLASS: case mxUINT8_CLASS: case mxLOGICAL_CLASS: return 1;
    default: return 0;
    }
}

bool isNumericClass(mxClassID c) { return c >= mxDOUBLE_CLASS && c <= mxUINT64_CLASS; }
bool hasData(const mxArray* a) { return a->cls != mxCELL_CLASS && a->cls != mxSTRUCT_CLASS; }

// mwSize and mwIndex are signed (int32_t) or unsigned (size_t), as the build chose: sizes and
// indices are tested for sign and printed through these, never with a fixed printf format.
template <typename T>
bool negative(T v)
{
    if constexpr (std::is_signed<T>::value) {
        return v < 0;
    } else {
        (void)v;
        return false;
    }
}

template <typename T>
std::string text(T v)
{
    return std::to_string(v);
}

// Whether a count of characters or elements fits in mwSize.
bool fitsSize(size_t v)
{
    if constexpr (sizeof(mwSize) < sizeof(size_t) || std::is_signed<mwSize>::value)
        return v <= static_cast<size_t>(std::numeric_limits<mwSize>::max());
    else
        return (void)v, true;
}

std::string describe(const mxArray* a)
{
    return format("the %s-by-%s %s%s%s array from %s", text(a->m).c_str(), text(a->n).c_str(),
                  a->complex ? "complex " : "", a->sparse ? "sparse " : "", className(a->cls),
                  a->creator);
}

// m*n; a sparse array needs no storage for its rows, so with an unsigned mwSize the product may
// pass SIZE_MAX, and then stays there.
size_t elementCount(const mxArray* a)
{
    size_t r;
    if (__builtin_mul_overflow(static_cast<size_t>(a->m), static_cast<size_t>(a->n), &r))
        return SIZE_MAX;
    return r;
}

// count*size in bytes, SIZE_MAX when that overflows: no block is that large, so storage that
// needs it is always found short.
size_t bytesFor(size_t count, size_t size)
{
    size_t r;
    return __builtin_mul_overflow(count, size, &r) ? SIZE_MAX : r;
}

// ---- host memory --------------------------------------------------------------------------

Block* findBlock(const void* p)
{
    auto& blocks = host().blocks;
    auto it = blocks.find(reinterpret_cast<uintptr_t>(p));
    return it == blocks.end() ? nullptr : &it->second;
}

// Why p is not a host block: it points inside one, or the host never saw it.
const char* foreignKind(const void* p)
{
    auto& blocks = host().blocks;
    uintptr_t u = reinterpret_cast<uintptr_t>(p);
    auto it = blocks.upper_bound(u);
    if (it != blocks.begin()) {
        --it;
        if (u < it->first + std::max<size_t>(it->second.bytes, 1))
            return "a pointer into the middle of a host block";
    }
    return "memory the host did not hand out";
}

size_t multiply(size_t a, size_t b, const char* fn)
{
    size_t r;
    if (__builtin_mul_overflow(a, b, &r)) outOfMemory("%s: %zu times %zu bytes overflows", fn, a, b);
    return r;
}

size_t add(size_t a, size_t b, const char* fn)
{
    size_t r;
    if (__builtin_add_overflow(a, b, &r)) outOfMemory("%s: the size overflows", fn);
    return r;
}

void checkRoom(size_t bytes, const char* fn)
{
    const Host& h = host();
    if (bytes > kMemoryCap || h.liveBytes > kMemoryCap - bytes)
        outOfMemory("%s: %zu bytes would take live host memory past 2 GiB", fn, bytes);
}

// A new zero-filled block; even a block of 0 bytes is a distinct address that must be freed.
void* newBlock(size_t bytes, const char* origin, mxArray* owner)
{
    checkRoom(bytes, origin);
    void* p = std::calloc(bytes ? bytes : 1, 1);
    if (!p) outOfMemory("%s: %zu bytes are not available", origin, bytes);
    Host& h = host();
    uintptr_t key = reinterpret_cast<uintptr_t>(p);
    h.blocks.emplace(key, Block{bytes, ++h.serial, origin, owner, false, h.inCall, false});
    h.liveBytes += bytes;
    if (h.inCall) {
        h.callBlocks.push_back(key);
        h.callBytes += bytes;
        h.peakBytes = std::max(h.peakBytes, h.callBytes);
    }
    return p;
}

// Frees a block: into the graveyard during a call, for real outside one.
void killBlock(void* p)
{
    Host& h = host();
    auto it = h.blocks.find(reinterpret_cast<uintptr_t>(p));
    Block& b = it->second;
    h.liveBytes -= b.bytes;
    if (b.inCall) h.callBytes -= b.bytes;
    b.owner = nullptr;
    if (h.inCall) {
        b.dead = true;
        HOST_POISON(p, b.bytes ? b.bytes : 1);
    } else {
        std::free(p);
        h.blocks.erase(it);
    }
}

// ---- arrays -------------------------------------------------------------------------------

// The array behind handle a, or null (with a violation) when a is no array of the host.  A
// destroyed array is reported and still returned: its memory lasts until the call ends.
mxArray* lookup(const mxArray* a, const char* fn)
{
    Host& h = host();
    if (!a) {
        violation("%s: null array", fn);
        return nullptr;
    }
    if (a == plhsSentinel) {
        violation("%s: an output slot the module never assigned used as an array", fn);
        return nullptr;
    }
    if (a == prhsSentinel) {
        violation("%s: an input slot at or past nrhs used as an array", fn);
        return nullptr;
    }
    if (!h.arrays.count(a)) {
        violation("%s: not an array created by the host", fn);
        return nullptr;
    }
    mxArray* x = const_cast<mxArray*>(a);
    if (x->dead) violation("%s: %s used after mxDestroyArray", fn, describe(x).c_str());
    return x;
}

bool isLive(const mxArray* a) { return a && host().arrays.count(a) && !a->dead; }

// Changing an array inside a call is for arrays the call created.
bool mayChange(const mxArray* x, const char* fn)
{
    if (x->dead) return false;
    if (host().inCall && !x->inCall) {
        violation("%s on %s, which this call did not create (an input must stay unchanged)", fn,
                  describe(x).c_str());
        return false;
    }
    return true;
}

mwSize dimension(mwSize d, const char* fn)
{
    if (!negative(d)) return d;
    violation("%s: negative dimension %s, taken as 0", fn, text(d).c_str());
    return 0;
}

mxArray* newArray(mxClassID cls, mwSize m, mwSize n, const char* creator)
{
    Host& h = host();
    mxArray* a = new mxArray;
    a->cls = cls;
    a->m = m;
    a->n = n;
    a->creator = creator;
    a->serial = ++h.serial;
    a->inCall = a->madeInCall = h.inCall;
    h.arrays.insert(a);
    if (h.inCall) h.callArrays.push_back(a);
    return a;
}

// The storage an array refers to, with the bytes each piece must hold.
struct Storage {
    void* p;
    size_t need;
    const char* what;
};

std::vector<Storage> storageOf(const mxArray* a)
{
    std::vector<Storage> s;
    if (!hasData(a)) return s;
    size_t el = elementSize(a->cls);
    if (a->sparse) {
        // nzmax may have been set to anything (mxSetNzmax), so its byte counts saturate; n was
        // checked when the column starts were allocated.
        size_t nz = negative(a->nzmax) ? 0 : static_cast<size_t>(a->nzmax);
        s.push_back({a->jc, (static_cast<size_t>(a->n) + 1) * sizeof(mwIndex), "column starts"});
        s.push_back({a->ir, bytesFor(nz, sizeof(mwIndex)), "row indices"});
        s.push_back({a->pr, bytesFor(nz, el), "values"});
        if (a->complex) s.push_back({a->pi, bytesFor(nz, el), "imaginary values"});
    } else {
        s.push_back({a->pr, elementCount(a) * el, "data"});
        if (a->complex) s.push_back({a->pi, elementCount(a) * el, "imaginary data"});
    }
    return s;
}

// Empty when every storage piece of a is a live block that a owns and that is large enough.
std::string storageFault(const mxArray* a)
{
    for (const Storage& s : storageOf(a)) {
        const Block* b = findBlock(s.p);
        if (!b || b->dead) return format("its %s were released and not replaced", s.what);
        if (b->owner != a) return format("its %s are not owned by it", s.what);
        if (b->bytes < s.need)
            return format("its %s hold %zu bytes, fewer than the %zu it needs", s.what, b->bytes,
                          s.need);
    }
    return std::string();
}

// Destroys a and what it holds: into the graveyard during a call, for real outside one.
void killArray(mxArray* a)
{
    for (mxArray* child : a->elems)
        if (child && child->parent == a && !child->dead) killArray(child);
    for (const Storage& s : storageOf(a)) {
        const Block* b = findBlock(s.p);
        if (b && !b->dead && b->owner == a) killBlock(s.p);
    }
    Host& h = host();
    if (h.inCall) {
        a->dead = true;
    } else {
        h.arrays.erase(a);
        delete a;
    }
}

mxArray* createNumeric(mwSize m, mwSize n, mxClassID cls, bool complex, const char* fn)
{
    injectedFailure(fn, false);
    m = dimension(m, fn);
    n = dimension(n, fn);
    size_t bytes = multiply(multiply(static_cast<size_t>(m), static_cast<size_t>(n), fn),
                            elementSize(cls), fn);
    checkRoom(complex ? add(bytes, bytes, fn) : bytes, fn);
    mxArray* a = newArray(cls, m, n, fn);
    a->complex = complex;
    a->pr = newBlock(bytes, fn, a);
    if (complex) a->pi = newBlock(bytes, fn, a);
    return a;
}

mxArray* createContainer(mxClassID cls, mwSize m, mwSize n, size_t perElement, const char* fn)
{
    injectedFailure(fn, false);
    m = dimension(m, fn);
    n = dimension(n, fn);
    size_t slots = multiply(multiply(static_cast<size_t>(m), static_cast<size_t>(n), fn),
                            perElement, fn);
    if (slots > kMemoryCap / sizeof(mxArray*)) outOfMemory("%s: %zu elements are too many", fn, slots);
    mxArray* a = newArray(cls, m, n, fn);
    a->elems.assign(slots, nullptr);
    return a;
}

// Shared checks of mxGetField/mxSetField and mxGetCell/mxSetCell; returns the slot or null.
mxArray** elementSlot(const mxArray* c, mwIndex i, const char* name, mxClassID cls, const char* fn)
{
    mxArray* x = lookup(c, fn);
    if (!x) return nullptr;
    if (x->cls != cls) {
        violation("%s on %s, which is not a %s array", fn, describe(x).c_str(), className(cls));
        return nullptr;
    }
    size_t count = elementCount(x);
    if (negative(i) || static_cast<size_t>(i) >= count) {
        violation("%s: index %s out of range for %s", fn, text(i).c_str(), describe(x).c_str());
        return nullptr;
    }
    if (cls == mxCELL_CLASS) return &x->elems[static_cast<size_t>(i)];
    if (!name) {
        violation("%s: null field name", fn);
        return nullptr;
    }
    size_t nf = x->fields.size();
    for (size_t f = 0; f < nf; ++f)
        if (x->fields[f] == name) return &x->elems[static_cast<size_t>(i) * nf + f];
    return nullptr;
}

void setElement(mxArray* c, mwIndex i, const char* name, mxArray* value, mxClassID cls,
                const char* fn)
{
    mxArray** slot = elementSlot(c, i, name, cls, fn);
    if (!slot) {
        if (cls == mxSTRUCT_CLASS && name && isLive(c) && c->cls == cls && !negative(i) &&
            static_cast<size_t>(i) < elementCount(c))
            violation("%s: %s has no field \"%s\"", fn, describe(c).c_str(), name);
        return;
    }
    if (!mayChange(c, fn) || *slot == value) return;
    if (value) {
        mxArray* v = lookup(value, fn);
        if (!v || v->dead) return;
        if (v->inCall != host().inCall) {
            violation("%s with %s, which this call did not create", fn, describe(v).c_str());
            return;
        }
        if (v->parent) {
            violation("%s with %s, which already belongs to a struct or cell", fn, describe(v).c_str());
            return;
        }
        for (const mxArray* p = c; p; p = p->parent)
            if (p == v) {
                violation("%s: %s would contain itself", fn, describe(v).c_str());
                return;
            }
        v->parent = c;
    }
    // The value replaced is not destroyed; whoever made it still has to.
    if (*slot) (*slot)->parent = nullptr;
    *slot = value;
}

enum StorageField { JC, IR, PR };

void** fieldOf(mxArray* x, StorageField which)
{
    switch (which) {
    case JC: return reinterpret_cast<void**>(&x->jc);
    case IR: return reinterpret_cast<void**>(&x->ir);
    default: return &x->pr;
    }
}

// Installs p as one piece of a's storage: only a live, unowned host block of the same call.
void setStorage(mxArray* a, StorageField which, void* p, const char* fn)
{
    const bool needSparse = which != PR;
    mxArray* x = lookup(a, fn);
    if (!x) return;
    if (needSparse ? !x->sparse : x->cls != mxDOUBLE_CLASS) {
        violation("%s on %s, which is not %s", fn, describe(x).c_str(),
                  needSparse ? "sparse" : "a double array");
        return;
    }
    void** field = fieldOf(x, which);
    if (!mayChange(x, fn) || *field == p) return;
    if (!p) {
        violation("%s with a null pointer", fn);
        return;
    }
    Block* b = findBlock(p);
    if (!b) {
        violation("%s with %s", fn, foreignKind(p));
        return;
    }
    if (b->dead) {
        violation("%s with memory already released by mxFree", fn);
        return;
    }
    if (b->owner) {
        violation("%s with memory that already belongs to %s", fn, describe(b->owner).c_str());
        return;
    }
    if (b->inCall != host().inCall) {
        violation("%s with host memory this call did not allocate", fn);
        return;
    }
    Block* old = findBlock(*field);
    if (old && !old->dead && old->owner == x) {
        old->owner = nullptr;
        old->replaced = true;
    }
    b->owner = x;
    *field = p;
}

double elementAsDouble(const mxArray* a, size_t k)
{
    const void* p = a->pr;
    switch (a->cls) {
    case mxDOUBLE_CLASS: return static_cast<const double*>(p)[k];
    case mxSINGLE_CLASS: return static_cast<const float*>(p)[k];
    case mxINT8_CLASS: return static_cast<const int8_t*>(p)[k];
    case mxUINT8_CLASS: return static_cast<const uint8_t*>(p)[k];
    case mxINT16_CLASS: return static_cast<const int16_t*>(p)[k];
    case mxUINT16_CLASS: return static_cast<const uint16_t*>(p)[k];
    case mxINT32_CLASS: return static_cast<const int32_t*>(p)[k];
    case mxUINT32_CLASS: return static_cast<const uint32_t*>(p)[k];
    case mxINT64_CLASS: return static_cast<double>(static_cast<const int64_t*>(p)[k]);
    case mxUINT64_CLASS: return static_cast<double>(static_cast<const uint64_t*>(p)[k]);
    case mxLOGICAL_CLASS: return static_cast<const uint8_t*>(p)[k] ? 1.0 : 0.0;
    case mxCHAR_CLASS: return static_cast<const uint16_t*>(p)[k];
    default: return 0.0;
    }
}

// ---- the call -----------------------------------------------------------------------------

// Appends the bytes of one storage piece, never reading past its block.
void snapshotBytes(std::string& s, const void* p, size_t need)
{
    const Block* b = findBlock(p);
    size_t n = b ? std::min(need, b->bytes) : 0;
    s.append(reinterpret_cast<const char*>(&n), sizeof n);
    if (n) s.append(static_cast<const char*>(p), n);
}

// Everything an input holds, struct fields and cells included, for comparison after the call.
void snapshot(std::string& s, const mxArray* a)
{
    if (!isLive(a)) return;
    const void* header[] = {a, a->pr, a->pi, a->ir, a->jc, a->parent};
    s.append(reinterpret_cast<const char*>(header), sizeof header);
    const uint64_t shape[] = {static_cast<uint64_t>(a->cls), a->complex, a->sparse,
                              static_cast<uint64_t>(a->m), static_cast<uint64_t>(a->n),
                              static_cast<uint64_t>(a->nzmax)};
    s.append(reinterpret_cast<const char*>(shape), sizeof shape);
    for (const Storage& piece : storageOf(a)) snapshotBytes(s, piece.p, piece.need);
    for (const std::string& f : a->fields) s.append(f).push_back('\0');
    for (const mxArray* child : a->elems) {
        s.append(reinterpret_cast<const char*>(&child), sizeof child);
        snapshot(s, child);
    }
}

// Empty when an output is sound: storage owned and large enough, sparse indices consistent,
// every element of a struct or cell sound in turn.
std::string outputFault(const mxArray* a)
{
    std::string fault = storageFault(a);
    if (!fault.empty()) return fault;
    if (a->sparse && host().checks) {
        const mwIndex* jc = a->jc;
        const mwIndex* ir = a->ir;
        if (jc[0] != 0) return format("its column starts begin at %s, not 0", text(jc[0]).c_str());
        for (mwSize j = 0; j < a->n; ++j)
            if (jc[j + 1] < jc[j])
                return format("its column starts decrease at column %s (%s after %s)",
                              text(j).c_str(), text(jc[j + 1]).c_str(), text(jc[j]).c_str());
        // From 0 and never falling, every column start is at least 0 from here on.
        if (jc[a->n] > a->nzmax)
            return format("its last column start %s exceeds nzmax %s", text(jc[a->n]).c_str(),
                          text(a->nzmax).c_str());
        const std::string lastRow = a->m > 0 ? text(a->m - 1) : std::string("-1");
        for (mwSize j = 0; j < a->n; ++j)
            for (mwIndex k = jc[j]; k < jc[j + 1]; ++k) {
                if (negative(ir[k]) || ir[k] >= a->m)
                    return format("row index %s of column %s is outside 0..%s", text(ir[k]).c_str(),
                                  text(j).c_str(), lastRow.c_str());
                if (k > jc[j] && ir[k] <= ir[k - 1])
                    return format("row indices of column %s are not ascending (%s after %s)",
                                  text(j).c_str(), text(ir[k]).c_str(), text(ir[k - 1]).c_str());
            }
    }
    for (size_t k = 0; k < a->elems.size(); ++k) {
        const mxArray* child = a->elems[k];
        if (!child) continue;
        std::string inner = outputFault(child);
        if (!inner.empty()) return format("element slot %zu: %s", k, inner.c_str());
    }
    return std::string();
}

// An accepted output and all it holds now belong to the caller.
void handOver(mxArray* a)
{
    a->inCall = false;
    for (const Storage& s : storageOf(a))
        if (Block* b = findBlock(s.p)) b->inCall = false;
    for (mxArray* child : a->elems)
        if (child) handOver(child);
}

std::vector<mxArray*> acceptOutputs(mxArray** plhs, int nlhs, int slots)
{
    std::vector<mxArray*> out(static_cast<size_t>(slots), nullptr);
    for (int i = 0; i < slots; ++i) {
        mxArray* p = plhs[i];
        if (!p || p == plhsSentinel) {
            if (nlhs >= 1) violation("plhs[%d] not assigned although %d outputs were asked for", i, nlhs);
            continue;
        }
        if (p == prhsSentinel || !host().arrays.count(p)) {
            violation("plhs[%d] is not an array created by the host", i);
            continue;
        }
        // Described only for a report: the formatting costs more than all the checks.
        if (p->dead) {
            violation("plhs[%d] holds %s, which was destroyed during the call", i,
                      describe(p).c_str());
            continue;
        }
        if (!p->inCall) {
            violation("plhs[%d] holds %s, which this call did not create (an input handed back?)", i,
                      describe(p).c_str());
            continue;
        }
        if (p->parent) {
            violation("plhs[%d] holds %s, which belongs to a struct or cell", i,
                      describe(p).c_str());
            continue;
        }
        if (std::find(out.begin(), out.end(), p) != out.end()) {
            violation("plhs[%d] repeats an earlier output", i);
            continue;
        }
        std::string fault = outputFault(p);
        if (!fault.empty()) {
            violation("plhs[%d] holds %s, which is unsound: %s", i, describe(p).c_str(),
                      fault.c_str());
            continue;
        }
        out[static_cast<size_t>(i)] = p;
    }
    for (mxArray* p : out)
        if (p) handOver(p);
    return out;
}

// Ends the call's books: reports what leaked (unless the call failed, when the host frees
// everything silently), releases all the call kept, and empties the graveyard.
void closeCall(bool reportLeaks, const std::set<const mxArray*>& withheld)
{
    Host& h = host();
    for (mxArray* a : h.callArrays)
        if (!a->dead && a->inCall && !a->parent) {
            if (reportLeaks && !withheld.count(a))
                violation("%s was neither handed out nor destroyed (a leak)", describe(a).c_str());
            killArray(a);
        }
    for (uintptr_t key : h.callBlocks) {
        Block& b = h.blocks.at(key);
        if (b.dead || !b.inCall) continue;
        if (reportLeaks) {
            if (b.replaced)
                violation("%zu bytes of array storage replaced by an mxSet call were never freed "
                          "(a leak)", b.bytes);
            else
                violation("%zu bytes from %s were never freed (a leak)", b.bytes, b.origin);
        }
        killBlock(reinterpret_cast<void*>(key));
    }
    h.inCall = false;
    for (uintptr_t key : h.callBlocks) {
        auto it = h.blocks.find(key);
        if (it != h.blocks.end() && it->second.dead) {
            HOST_UNPOISON(reinterpret_cast<void*>(key), it->second.bytes ? it->second.bytes : 1);
            std::free(reinterpret_cast<void*>(key));
            h.blocks.erase(it);
        }
    }
    for (mxArray* a : h.callArrays)
        if (a->dead) {
            h.arrays.erase(a);
            delete a;
        }
    h.callArrays.clear();
    h.callBlocks.clear();
}

}  // namespace

// ---- errors and host memory ---------------------------------------------------------------

static bool validIdentifier(const char* id)
{
    // component:mnemonic, each part a letter followed by letters, digits, '_' or '-'.
    int parts = 0;
    const char* p = id;
    for (;;) {
        if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))) return false;
        while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') ||
               *p == '_' || *p == '-')
            ++p;
        ++parts;
        if (*p == '\0') return parts >= 2;
        if (*p != ':') return false;
        ++p;
    }
}

void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...)
{
    std::string message;
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        message = vformat(fmt, ap);
        va_end(ap);
    } else {
        violation("mexErrMsgIdAndTxt: null message format");
    }
    if (!id || !validIdentifier(id))
        violation("mexErrMsgIdAndTxt: identifier \"%s\" is not of the form component:mnemonic",
                  id ? id : "(null)");
    raise(id ? id : "", message);
}

void* mxCalloc(size_t n, size_t size)
{
    injectedFailure("mxCalloc", false);
    return newBlock(multiply(n, size, "mxCalloc"), "mxCalloc", nullptr);
}

// What uninitialised host memory holds here: a module must not read it before it writes it.
const unsigned char kGarbage = 0xA5;

void* mxMalloc(size_t n)
{
    injectedFailure("mxMalloc", false);
    void* p = newBlock(n, "mxMalloc", nullptr);
    if (host().checks) std::memset(p, kGarbage, n);
    return p;
}

void* mxRealloc(void* p, size_t bytes)
{
    Host& h = host();
    if (injectedFailure("mxRealloc", true)) return nullptr;  // p stays as it was
    if (!p) return newBlock(bytes, "mxRealloc", nullptr);
    Block* b = findBlock(p);
    if (!b) {
        violation("mxRealloc of %s", foreignKind(p));
        return newBlock(bytes, "mxRealloc", nullptr);
    }
    // Declined cases still get a copy, so the module can go on; the original stays as it was.
    bool keepOld = true;
    if (b->dead)
        violation("mxRealloc of memory already released by mxFree");
    else if (h.inCall && b->owner && !b->owner->inCall)
        violation("mxRealloc of the storage of %s, which this call did not create",
                  describe(b->owner).c_str());
    else if (h.inCall && !b->inCall)
        violation("mxRealloc of host memory this call did not allocate");
    else
        keepOld = false;
    size_t keep = std::min(b->bytes, bytes);
    void* q = newBlock(bytes, "mxRealloc", nullptr);  // may raise; p is untouched until here
    std::memcpy(q, p, keep);
    if (!keepOld) killBlock(p);
    return q;
}

void mxFree(void* p)
{
    Host& h = host();
    if (!p) return;
    Block* b = findBlock(p);
    if (!b) {
        violation("mxFree of %s", foreignKind(p));
        return;
    }
    if (b->dead) {
        violation("mxFree of memory already freed");
        return;
    }
    if (h.inCall && b->owner && !b->owner->inCall) {
        violation("mxFree of the storage of %s, which this call did not create",
                  describe(b->owner).c_str());
        return;
    }
    if (h.inCall && !b->inCall) {
        violation("mxFree of host memory this call did not allocate");
        return;
    }
    // Releasing an array's own storage is allowed when new storage is installed before the
    // array is handed out or destroyed; both check that.
    killBlock(p);
}

// ---- creation and destruction -------------------------------------------------------------

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c)
{
    return createNumeric(m, n, mxDOUBLE_CLASS, c == mxCOMPLEX, "mxCreateDoubleMatrix");
}

// ---- calls into the host ------------------------------------------------------------------

mxArray* mexCallMATLABWithTrap(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name)
{
    Host& h = host();
    const char* fn = "mexCallMATLABWithTrap";
    if (!h.inCall) violation("%s outside a module call", fn);
    ++h.callHostCalls;
    if (nlhs < 0 || (nlhs > 0 && !plhs) || nrhs < 0 || (nrhs > 0 && !prhs) || !name) {
        violation("%s: %d outputs, %d inputs, name %s", fn, nlhs, nrhs, name ? name : "null");
    } else if (std::strcmp(name, "maxNumCompThreads") == 0 && h.maxNumCompThreads > 0 && nrhs == 0 &&
               nlhs <= 1) {
        if (nlhs == 1) {
            plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
            if (plhs[0]) mxGetPr(plhs[0])[0] = h.maxNumCompThreads;
        }
        return nullptr;
    }
    // The error object of an unknown function (or of a wrong call): an array the caller owns.
    const char* field = "message";
    return mxCreateStructMatrix(1, 1, 1, &field);
}

mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c)
{
    if (!isNumericClass(cls)) {
        violation("mxCreateNumericMatrix: class %s is not numeric", className(cls));
        return nullptr;
    }
    return createNumeric(m, n, cls, c == mxCOMPLEX, "mxCreateNumericMatrix");
}

mxArray* mxCreateUninitNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c)
{
    if (!isNumericClass(cls)) {
        violation("mxCreateUninitNumericMatrix: class %s is not numeric", className(cls));
        return nullptr;
    }
    mxArray* a = createNumeric(m, n, cls, c == mxCOMPLEX, "mxCreateUninitNumericMatrix");
    if (host().checks) {
        const size_t bytes = elementCount(a) * elementSize(cls);
        std::memset(a->pr, kGarbage, bytes);
        if (a->pi) std::memset(a->pi, kGarbage, bytes);
    }
    return a;
}

mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n)
{
    return createNumeric(m, n, mxLOGICAL_CLASS, false, "mxCreateLogicalMatrix");
}

mxArray* mxCreateString(const char* s)
{
    if (!s) {
        violation("mxCreateString: null string");
        s = "";
    }
    size_t len = std::strlen(s);
    if (!fitsSize(len)) outOfMemory("mxCreateString: %zu characters", len);
    mxArray* a = createNumeric(1, static_cast<mwSize>(len), mxCHAR_CLASS, false, "mxCreateString");
    uint16_t* chars = static_cast<uint16_t*>(a->pr);
    for (size_t k = 0; k < len; ++k) chars[k] = static_cast<unsigned char>(s[k]);
    return a;
}

mxArray* mxCreateCellMatrix(mwSize m, mwSize n)
{
    return createContainer(mxCELL_CLASS, m, n, 1, "mxCreateCellMatrix");
}

mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** names)
{
    const char* fn = "mxCreateStructMatrix";
    if (nfields < 0 || (nfields > 0 && !names)) {
        violation("%s: %d fields with %s names", fn, nfields, names ? "the" : "null");
        nfields = 0;
    }
    std::vector<std::string> fields;
    for (int f = 0; f < nfields; ++f) {
        if (!names[f]) {
            violation("%s: field name %d is null", fn, f);
            return nullptr;
        }
        if (std::find(fields.begin(), fields.end(), names[f]) != fields.end()) {
            violation("%s: field name \"%s\" repeated", fn, names[f]);
            return nullptr;
        }
        fields.push_back(names[f]);
    }
    mxArray* a = createContainer(mxSTRUCT_CLASS, m, n, fields.size(), fn);
    a->fields = std::move(fields);
    return a;
}

mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity c)
{
    const char* fn = "mxCreateSparse";
    injectedFailure(fn, false);
    m = dimension(m, fn);
    n = dimension(n, fn);
    if (negative(nzmax)) violation("%s: negative nzmax %s, taken as 1", fn, text(nzmax).c_str());
    // Storage for at least one entry.
    size_t nz = negative(nzmax) || nzmax < 1 ? 1 : static_cast<size_t>(nzmax);
    bool complex = c == mxCOMPLEX;
    // With an unsigned mwSize, n + 1 and every product here can overflow.
    size_t jcBytes = multiply(add(static_cast<size_t>(n), 1, fn), sizeof(mwIndex), fn);
    size_t irBytes = multiply(nz, sizeof(mwIndex), fn);
    size_t prBytes = multiply(nz, sizeof(double), fn);
    checkRoom(add(add(jcBytes, irBytes, fn), complex ? add(prBytes, prBytes, fn) : prBytes, fn), fn);
    mxArray* a = newArray(mxDOUBLE_CLASS, m, n, fn);
    a->sparse = true;
    a->complex = complex;
    a->nzmax = static_cast<mwSize>(nz);
    a->jc = static_cast<mwIndex*>(newBlock(jcBytes, fn, a));
    a->ir = static_cast<mwIndex*>(newBlock(irBytes, fn, a));
    a->pr = newBlock(prBytes, fn, a);
    if (complex) a->pi = newBlock(prBytes, fn, a);
    return a;
}

void mxDestroyArray(mxArray* a)
{
    Host& h = host();
    if (!a) return;
    if (a == plhsSentinel || a == prhsSentinel || !h.arrays.count(a)) {
        violation("mxDestroyArray: not an array created by the host");
        return;
    }
    if (a->dead) {
        violation("mxDestroyArray: %s destroyed twice", describe(a).c_str());
        return;
    }
    if (h.inCall && !a->inCall) {
        violation("mxDestroyArray of %s, which this call did not create", describe(a).c_str());
        return;
    }
    if (a->parent) {
        violation("mxDestroyArray of %s, which belongs to a struct or cell", describe(a).c_str());
        return;
    }
    std::string fault = storageFault(a);
    if (!fault.empty()) violation("mxDestroyArray of %s: %s", describe(a).c_str(), fault.c_str());
    killArray(a);
}

// ---- queries ------------------------------------------------------------------------------

mxClassID mxGetClassID(const mxArray* a)
{
    const mxArray* x = lookup(a, "mxGetClassID");
    return x ? x->cls : mxUNKNOWN_CLASS;
}

const char* mxGetClassName(const mxArray* a)
{
    const mxArray* x = lookup(a, "mxGetClassName");
    return x ? className(x->cls) : "unknown";
}

bool mxIsDouble(const mxArray* a)
{
    const mxArray* x = lookup(a, "mxIsDouble");
    return x && x->cls == mxDOUBLE_CLASS;
}

bool mxIsComplex(const mxArray* a)
{
    const mxArray* x = lookup(a, "mxIsComplex");
    return x && x->complex;
}

bool mxIsSparse(const mxArray* a)
{
    const mxArray* x = lookup(a, "mxIsSparse");
    return x && x->sparse;
}

bool mxIsStruct(const mxArray* a)
{
    const mxArray* x = lookup(a, "mxIsStruct");
    return x && x->cls == mxSTRUCT_CLASS;
}

bool mxIsNumeric(const mxArray* a)
{
    const mxArray* x = lookup(a, "mxIsNumeric");
    return x && isNumericClass(x->cls);
}

bool mxIsEmpty(const mxArray* a)
{
    const mxArray* x = lookup(a, "mxIsEmpty");
    return x && elementCount(x) == 0;
}

mwSize mxGetM(const mxArray* a)
{
    const mxArray* x = lookup(a, "mxGetM");
    return x ? x->m : 0;
}

mwSize mxGetN(const mxArray* a)
{
    const mxArray* x = lookup(a, "mxGetN");
    return x ? x->n : 0;
}

size_t mxGetNumberOfElements(const mxArray* a)
{
    const mxArray* x = lookup(a, "mxGetNumberOfElements");
    return x ? elementCount(x) : 0;
}

// ---- data access --------------------------------------------------------------------------

double* mxGetPr(const mxArray* a)
{
    const mxArray* x = lookup(a, "mxGetPr");
    if (!x) return nullptr;
    if (x->cls != mxDOUBLE_CLASS) {
        violation("mxGetPr of %s, which is not a double array", describe(x).c_str());
        if (!hasData(x)) return nullptr;
    }
    return static_cast<double*>(x->pr);
}

double* mxGetPi(const mxArray* a)
{
    const mxArray* x = lookup(a, "mxGetPi");
    if (!x) return nullptr;
    if (x->cls != mxDOUBLE_CLASS) violation("mxGetPi of %s, which is not a double array", describe(x).c_str());
    return static_cast<double*>(x->pi);  // null for a real array
}

void* mxGetData(const mxArray* a)
{
    const mxArray* x = lookup(a, "mxGetData");
    if (!x) return nullptr;
    if (!hasData(x)) {
        violation("mxGetData of %s, which holds no numeric data", describe(x).c_str());
        return nullptr;
    }
    return x->pr;
}

double mxGetScalar(const mxArray* a)
{
    const mxArray* x = lookup(a, "mxGetScalar");
    if (!x) return 0.0;
    if (!hasData(x)) {
        violation("mxGetScalar of %s, which holds no numeric data", describe(x).c_str());
        return 0.0;
    }
    if (elementCount(x) == 0) {
        violation("mxGetScalar of %s, which is empty", describe(x).c_str());
        return 0.0;
    }
    if (!storageFault(x).empty()) {
        violation("mxGetScalar of %s, whose storage is unsound", describe(x).c_str());
        return 0.0;
    }
    // MATLAB gives the real part of the first stored value; Octave 7 raises an error of its own
    // ("invalid type for mxArray::get_scalar"), which a module cannot catch.
    if (x->sparse && x->complex) {
        violation("mxGetScalar of %s, which Octave cannot read as a scalar", describe(x).c_str());
        return 0.0;
    }
    if (x->sparse) {  // the first stored value, 0 when nothing is stored
        mwIndex stored = x->jc[x->n];
        return stored > 0 && x->nzmax > 0 ? elementAsDouble(x, 0) : 0.0;
    }
    return elementAsDouble(x, 0);
}

int mxGetNumberOfFields(const mxArray* s)
{
    const mxArray* x = lookup(s, "mxGetNumberOfFields");
    if (!x) return 0;
    if (x->cls != mxSTRUCT_CLASS) {
        violation("mxGetNumberOfFields of %s, which is not a struct array", describe(x).c_str());
        return 0;
    }
    return static_cast<int>(x->fields.size());
}

const char* mxGetFieldNameByNumber(const mxArray* s, int f)
{
    const mxArray* x = lookup(s, "mxGetFieldNameByNumber");
    if (!x) return nullptr;
    if (x->cls != mxSTRUCT_CLASS) {
        violation("mxGetFieldNameByNumber on %s, which is not a struct array", describe(x).c_str());
        return nullptr;
    }
    if (f < 0 || static_cast<size_t>(f) >= x->fields.size()) {
        violation("mxGetFieldNameByNumber: field %d out of range for %s", f, describe(x).c_str());
        return nullptr;
    }
    return x->fields[static_cast<size_t>(f)].c_str();
}

mxArray* mxGetField(const mxArray* s, mwIndex i, const char* name)
{
    mxArray** slot = elementSlot(s, i, name, mxSTRUCT_CLASS, "mxGetField");
    return slot ? *slot : nullptr;  // null for a field the struct lacks
}

void mxSetField(mxArray* s, mwIndex i, const char* name, mxArray* value)
{
    setElement(s, i, name, value, mxSTRUCT_CLASS, "mxSetField");
}

mxArray* mxGetCell(const mxArray* c, mwIndex i)
{
    mxArray** slot = elementSlot(c, i, nullptr, mxCELL_CLASS, "mxGetCell");
    return slot ? *slot : nullptr;
}

void mxSetCell(mxArray* c, mwIndex i, mxArray* value)
{
    setElement(c, i, nullptr, value, mxCELL_CLASS, "mxSetCell");
}

// ---- sparse storage -----------------------------------------------------------------------

static const mxArray* sparseOnly(const mxArray* a, const char* fn)
{
    const mxArray* x = lookup(a, fn);
    if (x && !x->sparse) {
        violation("%s of %s, which is not sparse", fn, describe(x).c_str());
        return nullptr;
    }
    return x;
}

mwIndex* mxGetJc(const mxArray* a)
{
    const mxArray* x = sparseOnly(a, "mxGetJc");
    return x ? x->jc : nullptr;
}

mwIndex* mxGetIr(const mxArray* a)
{
    const mxArray* x = sparseOnly(a, "mxGetIr");
    return x ? x->ir : nullptr;
}

mwSize mxGetNzmax(const mxArray* a)
{
    const mxArray* x = sparseOnly(a, "mxGetNzmax");
    return x ? x->nzmax : 0;
}

void mxSetJc(mxArray* a, mwIndex* jc)
{
    setStorage(a, JC, jc, "mxSetJc");
}

void mxSetIr(mxArray* a, mwIndex* ir)
{
    setStorage(a, IR, ir, "mxSetIr");
}

void mxSetPr(mxArray* a, double* pr)
{
    setStorage(a, PR, pr, "mxSetPr");
}

void mxSetNzmax(mxArray* a, mwSize nzmax)
{
    mxArray* x = const_cast<mxArray*>(sparseOnly(a, "mxSetNzmax"));
    if (!x || !mayChange(x, "mxSetNzmax")) return;
    if (negative(nzmax)) {
        violation("mxSetNzmax with negative nzmax %s", text(nzmax).c_str());
        return;
    }
    x->nzmax = nzmax;
}

// ---- the caller's side --------------------------------------------------------------------

namespace mexhost {

#if defined(_WIN32)
// A module is a DLL (.mexw64): LoadLibrary and GetProcAddress in place of dlopen and dlsym.
namespace {
std::string lastWindowsError()
{
    char buf[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             GetLastError(), 0, buf, sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n' || buf[n - 1] == ' ')) --n;
    return n ? std::string(buf, n) : "unknown error";
}
}  // namespace

Module loadModule(const std::string& path)
{
    // No error dialog box when the file is missing or not a DLL.
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE handle = LoadLibraryA(path.c_str());
    const std::string loadError = handle ? "" : lastWindowsError();
    SetErrorMode(mode);
    if (!handle) throw std::runtime_error("cannot load " + path + ": " + loadError);
    FARPROC entry = GetProcAddress(handle, "mexFunction");
    if (!entry) {
        std::string text = path + " has no mexFunction: " + lastWindowsError();
        FreeLibrary(handle);
        throw std::runtime_error(text);
    }
    Module m;
    m.path = path;
    m.handle = reinterpret_cast<void*>(handle);
    m.entry = reinterpret_cast<MexEntry>(reinterpret_cast<void*>(entry));
    m.version = reinterpret_cast<const char* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(handle, "mexVersion")));
    return m;
}
#else
Module loadModule(const std::string& path)
{
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = dlerror();
        throw std::runtime_error("cannot load " + path + ": " + (e ? e : "unknown error"));
    }
    void* entry = dlsym(handle, "mexFunction");
    if (!entry) {
        const char* e = dlerror();
        std::string text = path + " has no mexFunction: " + (e ? e : "symbol not found");
        dlclose(handle);
        throw std::runtime_error(text);
    }
    Module m;
    m.path = path;
    m.handle = handle;
    m.entry = reinterpret_cast<MexEntry>(entry);
    m.version = reinterpret_cast<const char* (*)()>(dlsym(handle, "mexVersion"));
    return m;
}
#endif

CallResult callModule(const Module& mod, int nlhs, const std::vector<const mxArray*>& in)
{
    Host& h = host();
    if (h.inCall) throw std::logic_error("callModule: a call is already running");
    if (!mod.entry) throw std::invalid_argument("callModule: the module is not loaded");
    if (nlhs < 0) throw std::invalid_argument("callModule: negative nlhs");

    h.inCall = true;
    h.callViolations.clear();
    h.callBytes = h.peakBytes = 0;
    h.callAllocations = 0;
    h.callHostCalls = 0;
    h.failureInjected = false;
    const int nrhs = static_cast<int>(in.size());
    std::vector<std::string> before(in.size());
    for (int i = 0; i < nrhs; ++i) {
        if (!isLive(in[i])) violation("prhs[%d] is not a live array created by the host", i);
        if (h.checks) snapshot(before[static_cast<size_t>(i)], in[static_cast<size_t>(i)]);
    }

    // Spare slots past the ones the module may use reveal writes (outputs) and reads (inputs).
    const int slots = std::max(nlhs, 1);
    const int spare = 4;
    std::vector<mxArray*> plhs(static_cast<size_t>(slots + spare), plhsSentinel);
    std::vector<const mxArray*> prhs(in);
    prhs.resize(in.size() + spare, prhsSentinel);

    CallResult r;
    try {
        mod.entry(nlhs, plhs.data(), nrhs, prhs.data());
    } catch (const HostError& e) {
        r.failed = true;
        r.id = e.id;
        r.message = e.message;
    } catch (const std::exception& e) {
        violation("a C++ exception escaped mexFunction: %s", e.what());
        r.failed = true;
    } catch (...) {
        violation("a C++ exception escaped mexFunction");
        r.failed = true;
    }

    for (int i = slots; i < slots + spare; ++i)
        if (plhs[static_cast<size_t>(i)] != plhsSentinel)
            violation("plhs[%d] written, at or past max(nlhs, 1) = %d", i, slots);
    for (size_t i = 0; i < prhs.size(); ++i)
        if (prhs[i] != (i < in.size() ? in[i] : prhsSentinel))
            violation("prhs[%zu] overwritten", i);

    std::set<const mxArray*> withheld;
    if (!r.failed) {
        r.out = acceptOutputs(plhs.data(), nlhs, slots);
        for (int i = 0; i < slots; ++i) {
            mxArray* p = plhs[static_cast<size_t>(i)];
            if (!r.out[static_cast<size_t>(i)] && isLive(p)) withheld.insert(p);
        }
    }
    for (int i = 0; i < nrhs && h.checks; ++i) {
        std::string after;
        snapshot(after, in[static_cast<size_t>(i)]);
        if (after != before[static_cast<size_t>(i)])
            violation("prhs[%d] was modified by the call", i);
    }

    closeCall(!r.failed, withheld);
    r.violations = std::move(h.callViolations);
    h.callViolations.clear();
    r.peakBytes = h.peakBytes;
    r.allocations = h.callAllocations;
    r.failureInjected = h.failureInjected;
    r.hostCalls = h.callHostCalls;
    return r;
}

void failAllocation(FailMode mode, unsigned long k)
{
    host().failMode = mode;
    host().failAt = k;
}

void setChecks(bool on) { host().checks = on; }
void setMaxNumCompThreads(int n) { host().maxNumCompThreads = n > 0 ? n : 0; }
bool checks() { return host().checks; }

void destroyOutputs(CallResult& r)
{
    for (mxArray* a : r.out)
        if (a) mxDestroyArray(a);
    r.out.clear();
}

size_t liveArrays()
{
    size_t n = 0;
    for (const mxArray* a : host().arrays)
        if (!a->dead && !a->madeInCall) ++n;
    return n;
}

std::vector<std::string> takeOutsideViolations()
{
    std::vector<std::string> v;
    v.swap(host().outsideViolations);
    return v;
}

}  // namespace mexhost
