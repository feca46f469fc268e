// The embedded host: a clean module passes, every breach of the ownership rules is reported,
// errors end a call with everything it allocated freed, and the built modules export only
// their two entry points.
#include "support/mexcall.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Drives a fixture module through an embedded host and compares the violations, errors and outputs
// the host gives back with expected text. A mode string passed as the first input picks what the
// fixture does, and the module is loaded once, on first use, then shared by the tests. Breaches
// inside a call come back in its result, while misuse by the test itself collects in a list that
// takeOutsideViolations hands over and empties. That list, the live array count and the input
// check switch outlive a single test, so tests drain, compare or restore them before they end. The
// last part reads the export tables of the built modules.
const mexhost::Module& fixture()
{
    static const mexhost::Module m = mexhost::loadModule(std::string(FIXTURE_DIR) + "/misbehave" MODULE_SUFFIX);
    return m;
}

// Calls the fixture in the given mode, with arg as its second input when given.
t::Result run(const char* mode, int nlhs, const mxArray* arg = nullptr)
{
    // The mode is prhs[0] and arg becomes prhs[1], which is why the expected messages speak of
    // prhs[1]. The vector holds bare pointers, so m has to live until callModule returns.
    t::Array m = t::str(mode);
    std::vector<const mxArray*> in{m.get()};
    // Without arg the module sees nrhs 1, which readPastNrhs depends on.
    if (arg) in.push_back(arg);
    t::Result res;
    res.r = mexhost::callModule(fixture(), nlhs, in);
    return res;
}

// Puts a newline before each entry, so the list starts on a line of its own in a failure message,
// and an empty list adds nothing.
std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v) s += "\n  " + x;
    return s;
}

// Exactly the expected violations, in order, each containing its fragment.
::testing::AssertionResult violationsMatch(const std::vector<std::string>& got,
                                           const std::vector<std::string>& want)
{
    // Comparing the sizes first keeps want[i] in range in the loop below, and a surplus or missing
    // violation fails even when the others match.
    bool ok = got.size() == want.size();
    for (size_t i = 0; ok && i < got.size(); ++i) ok = got[i].find(want[i]) != std::string::npos;
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got:" << joined(got) << "\nwanted:" << joined(want);
}

// Copies n entries starting at p. For column starts n is the number of columns plus one.
std::vector<mwIndex> indices(const mwIndex* p, size_t n) { return std::vector<mwIndex>(p, p + n); }

// Names the second input a table row wants. The rows store this tag instead of an array, so that a
// fresh array can be made for each call.
enum Arg { NONE, ZERO, VECTOR, STRUCT };

// NONE falls through to a null Array, whose get() makes run leave the second input out.
t::Array makeArg(Arg kind)
{
    if (kind == ZERO) return t::scalar(0);
    if (kind == VECTOR) return t::col({1, 2, 3});
    if (kind == STRUCT) {
        std::vector<std::pair<std::string, t::Array>> f;
        f.emplace_back("a", t::col({5}));
        return t::structOf(std::move(f));
    }
    return nullptr;
}

}  // namespace

TEST(EmbeddedHost, CleanModulePassesAndHandsOverSoundOutputs)
{
    // Taken before the block creates anything, so the count after the block shows whether all of
    // it was released.
    const size_t before = mexhost::liveArrays();
    {
        t::Array x = t::col({1, -2, 3.5});
        t::Result res = run("clean", 3, x.get());
        ASSERT_FALSE(res.failed()) << res.r.id << ": " << res.r.message;
        EXPECT_TRUE(res.r.violations.empty()) << joined(res.r.violations);
        ASSERT_EQ(res.r.out.size(), 3u);
        // The module doubles its input: 1, -2, 3.5 becomes 2, -4, 7.
        EXPECT_EQ(t::values(res.out(0)), (std::vector<double>{2, -4, 7}));

        // Storage the module grew and installed itself is what the caller reads.
        const mxArray* s = res.out(1);
        ASSERT_TRUE(mxIsSparse(s));
        EXPECT_EQ(mxGetM(s), 3);
        EXPECT_EQ(mxGetN(s), 2);
        EXPECT_EQ(mxGetNzmax(s), 3);
        // Starts 0, 2, 3 give column 0 the entries 0 and 1 and column 1 the entry 2. With the row
        // indices below, the values 1, 2, 3 sit at (0,0), (2,0) and (1,1).
        EXPECT_EQ(indices(mxGetJc(s), 3), (std::vector<mwIndex>{0, 2, 3}));
        EXPECT_EQ(indices(mxGetIr(s), 3), (std::vector<mwIndex>{0, 2, 1}));
        EXPECT_EQ(std::vector<double>(mxGetPr(s), mxGetPr(s) + 3), (std::vector<double>{1, 2, 3}));

        const mxArray* st = res.out(2);
        const mxArray* name = mxGetField(st, 0, "name");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(mxGetClassID(name), mxCHAR_CLASS);
        EXPECT_EQ(mxGetNumberOfElements(name), 5u);
        const mxArray* items = mxGetField(st, 0, "items");
        ASSERT_NE(items, nullptr);
        // A cell that was never filled reads as null, not as an empty array.
        EXPECT_EQ(mxGetCell(items, 0), nullptr);
        EXPECT_EQ(mxGetScalar(mxGetCell(items, 1)), 2.5);
        EXPECT_EQ(mxGetField(st, 0, "absent"), nullptr);

        // Inputs, outputs and what the module created stay out of the test's own count.
        EXPECT_EQ(mexhost::liveArrays(), before + 1);
        EXPECT_GT(res.r.peakBytes, 0u);
    }
    EXPECT_EQ(mexhost::liveArrays(), before);
    // The accessors above ran outside a call, so a complaint about them would show up here and not
    // in res.
    EXPECT_TRUE(mexhost::takeOutsideViolations().empty());
}

TEST(EmbeddedHost, OutputSlotsFollowNlhs)
{
    // With nlhs 0 one slot exists; leaving it empty is allowed, filling it hands the array back.
    t::Result none = run("unassigned", 0);
    EXPECT_TRUE(none.r.violations.empty()) << joined(none.r.violations);
    // The number of slots is max(nlhs, 1), so asking for no outputs still yields one.
    ASSERT_EQ(none.r.out.size(), 1u);
    EXPECT_EQ(none.r.out[0], nullptr);

    t::Array x = t::col({4});
    t::Result one = run("clean", 0, x.get());
    EXPECT_TRUE(one.r.violations.empty()) << joined(one.r.violations);
    ASSERT_EQ(one.r.out.size(), 1u);
    EXPECT_EQ(t::values(one.out(0)), std::vector<double>{8});
}

TEST(EmbeddedHost, PeakBytesIsTheLargestAmountLiveAtOnce)
{
    // An 8-byte output, then 8000 and 4000 bytes of scratch one after the other.
    t::Result res = run("peak", 1);
    EXPECT_TRUE(res.r.violations.empty()) << joined(res.r.violations);
    // The output stays live while the scratch blocks take turns: 8 + 8000 = 8008. A running total
    // would give 12008, and the second block alone reaches just 4008.
    EXPECT_EQ(res.r.peakBytes, 8008u);
}

// One table row: how to call the fixture, and a fragment of each violation expected, in the order
// the host reports them.
struct Breach {
    const char* mode;
    int nlhs;
    Arg arg;
    std::vector<std::string> expect;
};

TEST(EmbeddedHost, EveryBreachInsideACallIsReported)
{
    // How the host describes the array that makeArg(VECTOR) builds.
    const std::string full = "the 3-by-1 double array from mxCreateDoubleMatrix";
    // Common start of the sparse messages. Each sparse row adds the one defect it expects, so a
    // different complaint about the same array does not match.
    const std::string unsound = "plhs[0] holds the 3-by-2 sparse double array from mxCreateSparse, "
                                "which is unsound: ";
    // One mistake can cause several reports. With pastNlhs and nlhs 3 the valid slots are 0 to 2,
    // so the write to plhs[3] is reported, then the empty slots 1 and 2, then the array itself,
    // which nobody received. With nlhs 0 and 1 the bound is 1 in both cases, so those two rows
    // expect the same text.
    const Breach cases[] = {
        // memory
        {"leakBlock", 1, NONE, {"80 bytes from mxCalloc were never freed"}},
        {"leakBlock", 1, ZERO, {"0 bytes from mxCalloc were never freed"}},
        {"leakArray", 1, NONE, {"2-by-3 double array from mxCreateDoubleMatrix was neither handed out"}},
        {"leakReplaced", 1, NONE, {"8 bytes of array storage replaced by an mxSet call were never freed"}},
        {"doubleFree", 1, NONE, {"mxFree of memory already freed"}},
        {"freeForeign", 1, NONE,
         {"mxFree of memory the host did not hand out", "mxFree of a pointer into the middle of a host block"}},
        {"installForeign", 1, NONE, {"mxSetPr with memory the host did not hand out"}},
        {"installOwned", 1, NONE, {"mxSetIr with memory that already belongs to the 2-by-2 sparse"}},
        {"installFreed", 1, NONE, {"mxSetPr with memory already released by mxFree"}},
        {"freeStorage", 1, NONE, {"its row indices were released and not replaced"}},
        {"destroyFreedStorage", 1, NONE, {"mxDestroyArray of the 1-by-1 double array from "
                                          "mxCreateDoubleMatrix: its data were released"}},
        // arrays
        {"destroyOutput", 1, NONE, {"plhs[0] holds the 1-by-1 double array from mxCreateDoubleMatrix, "
                                    "which was destroyed during the call"}},
        {"destroyTwice", 1, NONE, {"destroyed twice"}},
        {"destroyField", 1, NONE, {"mxDestroyArray of the 1-by-1 double array from mxCreateDoubleMatrix, "
                                   "which belongs to a struct or cell"}},
        {"stale", 1, NONE, {"mxGetPr: the 1-by-1 double array from mxCreateDoubleMatrix used after "
                            "mxDestroyArray"}},
        // inputs: changes are seen, and changes the host declines are reported
        {"modifyInput", 1, VECTOR, {"prhs[1] was modified by the call"}},
        {"modifyInputField", 1, STRUCT, {"prhs[1] was modified by the call"}},
        {"destroyInput", 1, VECTOR, {"mxDestroyArray of " + full + ", which this call did not create"}},
        {"freeInputStorage", 1, VECTOR, {"mxFree of the storage of " + full + ", which this call did not"}},
        {"setPrInput", 1, VECTOR, {"mxSetPr on " + full + ", which this call did not create"}},
        {"readPastNrhs", 1, NONE, {"mxGetM: an input slot at or past nrhs used as an array"}},
        // output slots
        {"pastNlhs", 1, NONE, {"plhs[1] written, at or past max(nlhs, 1) = 1",
                               "1-by-1 double array from mxCreateDoubleMatrix was neither handed out"}},
        {"pastNlhs", 0, NONE, {"plhs[1] written, at or past max(nlhs, 1) = 1",
                               "1-by-1 double array from mxCreateDoubleMatrix was neither handed out"}},
        {"pastNlhs", 3, NONE, {"plhs[3] written, at or past max(nlhs, 1) = 3",
                               "plhs[1] not assigned", "plhs[2] not assigned",
                               "1-by-1 double array from mxCreateDoubleMatrix was neither handed out"}},
        {"unassigned", 2, NONE, {"plhs[1] not assigned although 2 outputs were asked for"}},
        {"returnInput", 1, VECTOR, {"plhs[0] holds " + full + ", which this call did not create"}},
        {"duplicateOutput", 2, NONE, {"plhs[1] repeats an earlier output"}},
        {"fieldAsOutput", 2, NONE, {"plhs[1] holds the 1-by-1 double array from mxCreateDoubleMatrix, "
                                    "which belongs to a struct or cell"}},
        // sparse outputs
        {"sparseJc0", 1, NONE, {unsound + "its column starts begin at 1, not 0"}},
        {"sparseJcDecreasing", 1, NONE, {unsound + "its column starts decrease at column 1 (3 after 4)"}},
        {"sparseJcPastNzmax", 1, NONE, {unsound + "its last column start 3 exceeds nzmax 2"}},
        {"sparseIrOrder", 1, NONE, {unsound + "row indices of column 0 are not ascending (0 after 2)"}},
        {"sparseIrRange", 1, NONE, {unsound + "row index 3 of column 1 is outside 0..2"}},
        {"sparseNzmaxPastStorage", 1, NONE,
         {unsound + "its row indices hold " + std::to_string(3 * sizeof(mwIndex)) +
          " bytes, fewer than the"}},
        // accessors used on the wrong kind of array
        {"getPrInt", 1, NONE, {"mxGetPr of the 2-by-2 int32 array from mxCreateNumericMatrix, which is "
                               "not a double array"}},
        {"getJcFull", 1, VECTOR, {"mxGetJc of " + full + ", which is not sparse"}},
        {"setJcFull", 1, NONE, {"mxSetJc on the 1-by-1 double array from mxCreateDoubleMatrix, which is "
                                "not sparse"}},
        {"getFieldNonStruct", 1, VECTOR, {"mxGetField on " + full + ", which is not a struct array"}},
        {"scalarEmpty", 1, NONE, {"mxGetScalar of the 0-by-0 double array from mxCreateDoubleMatrix, "
                                  "which is empty"}},
        {"getFieldRange", 1, STRUCT, {"mxGetField: index 1 out of range for the 1-by-1 struct array"}},
        {"setFieldRange", 1, NONE, {"mxSetField: index 2 out of range"}},
        {"setFieldMissing", 1, NONE, {"has no field \"zz\""}},
        {"setCellRange", 1, NONE, {"mxSetCell: index 2 out of range for the 1-by-2 cell array"}},
    };
    for (const Breach& c : cases) {
        // Some modes appear in several rows with a different nlhs, so the trace gives both.
        SCOPED_TRACE(std::string(c.mode) + " with nlhs " + std::to_string(c.nlhs));
        // Made anew for each row, because modes such as modifyInput really change their input.
        t::Array arg = makeArg(c.arg);
        t::Result res = run(c.mode, c.nlhs, arg.get());
        // A breach is recorded but does not end the call, so the result must not count as failed.
        EXPECT_FALSE(res.failed()) << res.r.id << ": " << res.r.message;
        EXPECT_TRUE(violationsMatch(res.r.violations, c.expect));
        // Outputs the host refused to hand over are null; no breach leaves a stray one behind.
        ASSERT_EQ(res.r.out.size(), static_cast<size_t>(c.nlhs > 1 ? c.nlhs : 1));
    }
    EXPECT_TRUE(mexhost::takeOutsideViolations().empty());
}

TEST(EmbeddedHost, DeclinedMisuseLeavesTheInputIntact)
{
    // These are the modes whose action the host declines to carry out, unlike modifyInput, which
    // writes straight into the data.
    for (const char* mode : {"destroyInput", "freeInputStorage", "setPrInput", "returnInput"}) {
        SCOPED_TRACE(mode);
        t::Array x = t::col({1, 2, 3});
        t::Result res = run(mode, 1, x.get());
        EXPECT_EQ(res.r.violations.size(), 1u) << joined(res.r.violations);
        // Reads x after the call. Had the destroy, free or replacement gone through, the data
        // would be gone or different here.
        EXPECT_EQ(t::values(x.get()), (std::vector<double>{1, 2, 3}));
    }
    EXPECT_TRUE(mexhost::takeOutsideViolations().empty());
}

// The switch for the benchmarks: strict unless turned off, and strict again once turned back on.
TEST(EmbeddedHost, InputChecksAreOnUnlessTheBenchmarksTurnThemOff)
{
    EXPECT_TRUE(mexhost::checks());
    // The switch stays off until it is set again, so it must be turned back on before this test
    // ends. The checks in between are EXPECT, not ASSERT, so a failure cannot return early and
    // leave it off for later tests.
    mexhost::setChecks(false);
    t::Array x = t::col({1, 2, 3});
    EXPECT_TRUE(run("modifyInput", 1, x.get()).r.violations.empty());
    // The switch also covers the soundness check of sparse outputs, not just the comparison of
    // inputs.
    EXPECT_TRUE(run("sparseIrOrder", 1).r.violations.empty());
    mexhost::setChecks(true);
    // The same x goes in again after the unchecked call, so the report has to come from a change
    // made during this call.
    EXPECT_TRUE(violationsMatch(run("modifyInput", 1, x.get()).r.violations,
                                {"prhs[1] was modified by the call"}));
}

#if defined(__SANITIZE_ADDRESS__)
// A freed block stays with the host until the call ends, but under AddressSanitizer it is
// poisoned at once: a module that writes into it is stopped at the write.
TEST(EmbeddedHostDeathTest, UseAfterFreeIsCaughtUnderAddressSanitizer)
{
    // In this style the child process runs the test binary afresh up to the death test instead of
    // carrying on from a bare fork, which matters if other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The call runs in the child, and the pattern is matched against what the child writes to
    // stderr. AddressSanitizer uses this wording for memory poisoned by hand; a block really given
    // back to the allocator would be reported as heap-use-after-free.
    EXPECT_DEATH(run("useAfterFree", 1, nullptr), "use-after-poison");
}
#endif

TEST(EmbeddedHost, ErrorsEndTheCallWithItsIdentifierAndMessage)
{
    // The identifier is compared whole, the message and the violation as fragments.
    struct Case {
        const char* mode;
        const char* id;
        const char* message;     // a fragment of it
        const char* violation;   // the one violation expected, or null
    } cases[] = {
        {"errorAfterAlloc", "misbehave:stopped", "stopped after 4 allocations of host memory", nullptr},
        {"overflow", "host:outOfMemory", "mxCalloc", nullptr},
        {"tooBig", "host:outOfMemory", "past 2 GiB", nullptr},
        {"tooBigArray", "host:outOfMemory", "mxCreateDoubleMatrix", nullptr},
        {"badErrorId", "noColon", "an identifier without a component", "not of the form component:mnemonic"},
        {"throwStd", "", "", "a C++ exception escaped mexFunction: thrown inside the module"},
        {"no such mode", "misbehave:mode", "unknown mode \"no such mode\"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        t::Result res = run(c.mode, 1);
        EXPECT_TRUE(res.failed());
        EXPECT_EQ(res.id(), c.id);
        EXPECT_NE(res.r.message.find(c.message), std::string::npos) << res.r.message;
        // A failed call returns no slots at all, whereas a successful call with nlhs 1 returns
        // one.
        EXPECT_TRUE(res.r.out.empty());
        std::vector<std::string> want;
        // Null leaves want empty, which demands that no violation was reported. It must not reach
        // push_back, since a std::string cannot be built from a null pointer.
        if (c.violation) want.push_back(c.violation);
        EXPECT_TRUE(violationsMatch(res.r.violations, want));
    }
}

TEST(EmbeddedHost, MemoryAFailedOrLeakyCallLeftIsReclaimed)
{
    // 1.25 GiB each time: had the host kept any of it, the next call would pass the 2 GiB cap.
    t::Array big = t::scalar(1.25 * 1024 * 1024 * 1024);
    for (int i = 0; i < 3; ++i) {
        t::Result res = run("errorAfterAlloc", 1, big.get());
        EXPECT_EQ(res.id(), "misbehave:stopped") << "call " << i << ": " << res.r.message;
        EXPECT_TRUE(res.r.violations.empty()) << joined(res.r.violations);
    }
    for (int i = 0; i < 2; ++i) {
        // The leak is both reported and reclaimed. If the first call's block were still counted,
        // the second call would fail with an out of memory error.
        t::Result res = run("leakBlock", 1, big.get());
        EXPECT_FALSE(res.failed()) << "call " << i << ": " << res.r.message;
        EXPECT_TRUE(violationsMatch(res.r.violations, {"1342177280 bytes from mxCalloc were never freed"}));
    }
}

TEST(EmbeddedHost, MisuseOutsideACallIsReportedToTheTest)
{
    t::Array full = t::col({1, 2});
    t::Array ints = t::numeric(mxINT32_CLASS, 2, 2);
    t::Array none = t::empty();
    t::Array cell(mxCreateCellMatrix(1, 3));
    std::vector<std::pair<std::string, t::Array>> f;
    f.emplace_back("a", t::scalar(1));
    t::Array st = t::structOf(std::move(f));
    t::Array sparseComplex(mxCreateSparse(1, 1, 1, mxCOMPLEX));
    // Gives the single column one stored entry. A new sparse array has all its column starts at 0.
    mxGetJc(sparseComplex.get())[1] = 1;
    int local = 0;
    // An address the host never handed out, posing as an array. There is just an int behind it, so
    // the host has to recognise it as foreign without reading array fields from it.
    const mxArray* stranger = reinterpret_cast<const mxArray*>(&local);

    // Index -1 is -1 with the signed index types and SIZE_MAX with the unsigned ones.
    const std::string minusOne = std::to_string(static_cast<mwIndex>(-1));
    // Pairs the expected fragment with the call that provokes it. The lambdas capture by reference
    // and run in the loop below, while the arrays are still alive.
    const std::pair<std::string, std::function<void()>> cases[] = {
        {"mxGetPr of the 2-by-2 int32 array", [&] { mxGetPr(ints.get()); }},
        {"mxGetJc of the 2-by-1 double array", [&] { mxGetJc(full.get()); }},
        {"mxGetIr of the 2-by-1 double array", [&] { mxGetIr(full.get()); }},
        {"mxGetNzmax of the 2-by-1 double array", [&] { mxGetNzmax(full.get()); }},
        {"mxSetNzmax of the 2-by-1 double array", [&] { mxSetNzmax(full.get(), 1); }},
        {"mxGetField on the 2-by-1 double array", [&] { mxGetField(full.get(), 0, "a"); }},
        {"mxGetScalar of the 0-by-0 double array", [&] { mxGetScalar(none.get()); }},
        {"mxGetScalar of the 1-by-1 complex sparse double array from mxCreateSparse, which Octave "
         "cannot read as a scalar", [&] { mxGetScalar(sparseComplex.get()); }},
        {"mxGetField: index 1 out of range", [&] { mxGetField(st.get(), 1, "a"); }},
        {"mxGetNumberOfFields of the 2-by-1 double array", [&] { mxGetNumberOfFields(full.get()); }},
        {"mxGetFieldNameByNumber: field 1 out of range for the 1-by-1 struct array",
         [&] { mxGetFieldNameByNumber(st.get(), 1); }},
        {"mxSetField: index " + minusOne + " out of range",
         [&] { mxSetField(st.get(), static_cast<mwIndex>(-1), "a", nullptr); }},
        {"mxSetCell: index 3 out of range", [&] { mxSetCell(cell.get(), 3, nullptr); }},
        {"mxCreateNumericMatrix: class cell is not numeric",
         [&] { mxCreateNumericMatrix(1, 1, mxCELL_CLASS, mxREAL); }},
        {"mxGetM: not an array created by the host", [&] { mxGetM(stranger); }},
        {"mxFree of memory the host did not hand out", [&] { mxFree(&local); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        c.second();
        // Taking the list after every call ties each report to its own case, and the match also
        // demands that there is exactly one.
        EXPECT_TRUE(violationsMatch(mexhost::takeOutsideViolations(), {c.first}));
    }

    // Queries the modules rely on answering quietly.
    EXPECT_EQ(mxGetPi(full.get()), nullptr);
    // An unknown field name is an ordinary question answered with null, while an index out of
    // range, as in the table, is a violation.
    EXPECT_EQ(mxGetField(st.get(), 0, "absent"), nullptr);
    EXPECT_EQ(mxGetScalar(mxGetField(st.get(), 0, "a")), 1.0);
    EXPECT_EQ(mxGetNumberOfFields(st.get()), 1);
    EXPECT_STREQ(mxGetFieldNameByNumber(st.get(), 0), "a");
    EXPECT_TRUE(mexhost::takeOutsideViolations().empty());
}

TEST(EmbeddedHost, CreatedStorageIsZeroedAndReallocKeepsContents)
{
    t::Array d(mxCreateDoubleMatrix(2, 3, mxCOMPLEX));
    // Comparing bits is stricter than comparing with 0.0, which would let -0.0 pass. The OR is 0
    // only if the real and the imaginary value are both +0.0.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(t::bitsOf(mxGetPr(d.get())[k]) | t::bitsOf(mxGetPi(d.get())[k]), 0u);

    // Sparse storage holds at least one entry even when none is asked for.
    t::Array s(mxCreateSparse(4, 2, 0, mxREAL));
    EXPECT_EQ(mxGetNzmax(s.get()), 1);
    // Two columns need three starts, and all of them are 0 while nothing is stored.
    EXPECT_EQ(indices(mxGetJc(s.get()), 3), (std::vector<mwIndex>{0, 0, 0}));
    EXPECT_EQ(mxGetIr(s.get())[0], 0);
    EXPECT_EQ(mxGetPr(s.get())[0], 0.0);

    // A request for zero bytes still yields a block of its own, not null, so each can be freed
    // separately. This is also why a leak of 0 bytes can be reported.
    void* a = mxCalloc(0, 8);
    void* b = mxCalloc(0, 8);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    mxFree(a);
    mxFree(b);

    int* p = static_cast<int*>(mxMalloc(2 * sizeof(int)));
    p[0] = 7;
    p[1] = 9;
    // The pointer is replaced because the block may move. The two ints gained must read as 0,
    // which plain realloc does not promise.
    p = static_cast<int*>(mxRealloc(p, 4 * sizeof(int)));
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{7, 9, 0, 0}));
    mxFree(p);

    t::Array str = t::str("ab");
    // Characters are stored as 16-bit units, so "ab" is one row of two elements.
    const uint16_t* chars = static_cast<const uint16_t*>(mxGetData(str.get()));
    EXPECT_EQ(mxGetN(str.get()), 2);
    EXPECT_EQ(chars[0], 'a');
    EXPECT_EQ(chars[1], 'b');
    EXPECT_TRUE(mexhost::takeOutsideViolations().empty());
}

TEST(EmbeddedHost, HostErrorsOutsideACallReachTheTestAsExceptions)
{
    try {
        // 2^40 * 4 = 2^42 bytes. The product still fits a 64-bit size_t, so it is the host's limit
        // that refuses it, not an overflow.
        mxCalloc(size_t(1) << 40, 4);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("host:outOfMemory"), std::string::npos) << e.what();
    }
    try {
        mexErrMsgIdAndTxt("test:raised", "value %d", 3);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        // The exception text is the identifier, a colon and a space, then the formatted message.
        EXPECT_STREQ(e.what(), "test:raised: value 3");
    }

    // Sizes whose storage cannot exist are refused, never wrapped round to a small block (with
    // an unsigned mwSize, n + 1 and the byte counts overflow to 0).
    const mwSize most = std::numeric_limits<mwSize>::max();
    // Each size is picked to overflow one computation. With a 64-bit unsigned mwSize, most / 8 + 1
    // is 2^61, and 2^61 * 8 = 2^64 wraps to 0; for complex entries of 16 bytes it is 2^60 * 16.
    const std::pair<const char*, std::function<mxArray*()>> tooLarge[] = {
        {"column starts", [&] { return mxCreateSparse(1, most, 1, mxREAL); }},
        {"entries", [&] { return mxCreateSparse(1, 1, most / sizeof(double) + 1, mxREAL); }},
        {"complex entries", [&] { return mxCreateSparse(1, 1, most / 16 + 1, mxCOMPLEX); }},
        {"elements", [&] { return mxCreateDoubleMatrix(most, most, mxREAL); }},
    };
    for (const auto& c : tooLarge) {
        SCOPED_TRACE(c.first);
        try {
            // Destroys the array should one be created after all. ADD_FAILURE then lets the
            // remaining sizes run, where FAIL would leave the test.
            mxDestroyArray(c.second());
            ADD_FAILURE() << "created";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("host:outOfMemory"), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(mexhost::takeOutsideViolations().empty());
}

#ifdef MEX_LARGE_INDEX
// With the large-array types a dimension past 32 bits is held, counted and reported whole (a
// sparse array stores nothing per row, so it can have that many).
TEST(EmbeddedHost, DimensionsPast32BitsAreKeptWhole)
{
    // 2^33 = 8589934592, the number expected in the message below. Its low 32 bits are all zero,
    // so a truncated copy would be 0 and mxIsEmpty would answer true.
    const mwSize rows = mwSize(1) << 33;
    t::Array s(mxCreateSparse(rows, 2, 1, mxREAL));
    EXPECT_EQ(mxGetM(s.get()), rows);
    EXPECT_EQ(mxGetNumberOfElements(s.get()), size_t(1) << 34);
    EXPECT_FALSE(mxIsEmpty(s.get()));
    // Deliberate misuse, to make the host print the dimensions.
    mxGetField(s.get(), 0, "a");
    EXPECT_TRUE(violationsMatch(mexhost::takeOutsideViolations(),
                                {"mxGetField on the 8589934592-by-2 sparse double array"}));
}
#endif

TEST(EmbeddedHost, LiveArraysCountsTheTestsOwnArrays)
{
    const size_t before = mexhost::liveArrays();
    // Held as a raw pointer so that the test decides when the array is destroyed and can count
    // before and after.
    mxArray* a = mxCreateDoubleMatrix(1, 1, mxREAL);
    EXPECT_EQ(mexhost::liveArrays(), before + 1);
    mxDestroyArray(a);
    EXPECT_EQ(mexhost::liveArrays(), before);
}

TEST(EmbeddedHost, LoadModuleRejectsWhatItCannotCall)
{
    EXPECT_THROW(mexhost::loadModule(std::string(FIXTURE_DIR) + "/missing" MODULE_SUFFIX), std::runtime_error);
    try {
        // This module is there but lacks the entry point, so the message has to name mexFunction
        // and not just say that loading failed.
        mexhost::loadModule(std::string(FIXTURE_DIR) + "/noentry" MODULE_SUFFIX);
        FAIL() << "a module without mexFunction loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("mexFunction"), std::string::npos) << e.what();
    }
    // Stops the test on null, because the next line calls through this pointer.
    ASSERT_NE(fixture().version, nullptr);
    EXPECT_STREQ(fixture().version(), "MATLAB R14 native");
}

#if defined(_WIN32)
// The names in a DLL's export table, read from the file: the PE headers locate the export
// directory, whose name pointers are addresses in the loaded image (RVAs), mapped back to file
// offsets through the section table.  Empty when the file is not a 64-bit DLL.
static std::set<std::string> exportedSymbols(const std::string& path)
{
    std::set<std::string> names;
    std::ifstream f(path, std::ios::binary);
    // Reads the file as raw bytes. Binary mode matters: newline translation would shift every
    // offset used below.
    const std::string img((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t o) -> uint32_t {
        // A read past the end gives 0 instead of touching memory outside the image. The casts to
        // unsigned char keep bytes from 0x80 up from being sign-extended.
        return o + 2 <= img.size() ? uint32_t((unsigned char)img[o] | (unsigned char)img[o + 1] << 8) : 0;
    };
    auto u32 = [&](size_t o) -> uint32_t { return u16(o) | u16(o + 2) << 16; };
    const size_t pe = u32(0x3c);
    // The length 4 is passed explicitly because the signature ends in two NUL bytes, which a plain
    // literal would lose.
    if (img.compare(0, 2, "MZ") != 0 || img.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return names;
    // The COFF header follows the 4-byte signature and is 20 bytes long, with the optional header
    // right after it.
    const size_t coff = pe + 4, opt = coff + 20;
    if (u16(opt) != 0x20b) return names;  // PE32+
    const uint32_t nsec = u16(coff + 2), exportRva = u32(opt + 112);
    // The optional header varies in size, so its length is read from the COFF header to find the
    // section table behind it.
    const size_t sections = opt + u16(coff + 16);
    auto offset = [&](uint32_t rva) -> size_t {
        for (uint32_t i = 0; i < nsec; ++i) {
            const size_t h = sections + 40 * i;
            const uint32_t va = u32(h + 12), size = u32(h + 16), raw = u32(h + 20);
            // For example, a section loaded at 0x2000 and stored at 0x1400 maps the address 0x2010
            // to the file offset 0x1410.
            if (rva >= va && rva < va + size) return raw + (rva - va);
        }
        // The image size stands for an address in no section. Reads there give 0, and the loop
        // below skips such a name.
        return img.size();
    };
    if (!exportRva) return names;
    const size_t dir = offset(exportRva);
    // Counts the named exports. A function exported by ordinal alone has no entry in the name
    // table and does not appear in the result.
    const uint32_t count = u32(dir + 24);
    const size_t table = offset(u32(dir + 32));
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = offset(u32(table + 4 * i));
        // Each name ends at its NUL byte. The terminator of c_str() bounds the last one if the
        // file stops short.
        if (at < img.size()) names.insert(img.c_str() + at);
    }
    return names;
}
#else
// Defined dynamic symbols of a shared library, as nm lists them.
static std::set<std::string> exportedSymbols(const std::string& path)
{
    std::set<std::string> names;
    // Asking for defined symbols leaves out those the library merely imports. The error output is
    // dropped, so if nm fails the set is empty and the comparison in the test fails.
    FILE* p = popen(("nm -D --defined-only '" + path + "' 2>/dev/null").c_str(), "r");
    if (!p) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        // Strips the line ending. On a blank line find_last_not_of returns npos, and npos + 1 is
        // 0, so the whole string is erased.
        s.erase(s.find_last_not_of("\r\n") + 1);
        // The name is the last field: "0000000000001139 T mexFunction" gives "mexFunction".
        std::string name = s.substr(s.find_last_of(' ') + 1);
        // Cuts off a symbol version such as "@@V1". Without an @ the whole name is kept.
        names.insert(name.substr(0, name.find('@')));
    }
    pclose(p);
    return names;
}
#endif

TEST(EmbeddedHost, BuiltModulesExportOnlyTheirEntryPoints)
{
    int found = 0;
    for (const char* name : {"conechol", "lornegroot", "lorwmul", "lordirv", "snodepattern", "ddsum"}) {
        const std::string path = std::string(MODULE_DIR) + "/" + name + MODULE_SUFFIX;
        struct stat st;
        // A module that has not been built is passed over, so a partial build still checks the
        // ones it has.
        if (stat(path.c_str(), &st) != 0) continue;
        ++found;
        SCOPED_TRACE(path);
        // Comparing whole sets catches an extra export as well as a missing entry point.
        EXPECT_EQ(exportedSymbols(path), (std::set<std::string>{"mexFunction", "mexVersion"}));
        const mexhost::Module& m = t::module(name);
        ASSERT_NE(m.version, nullptr);
        EXPECT_STREQ(m.version(), "MATLAB R14 native");
    }
    // With nothing built no comparison ran, so the test counts as skipped instead of passed.
    if (!found) GTEST_SKIP() << "no module built yet in " << MODULE_DIR;
}
