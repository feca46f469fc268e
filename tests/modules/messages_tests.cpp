// The messages of refused calls, word for word: each says what the call received, counts take
// the singular or the plural as they fall, and none repeats the module's name (the host names
// the function itself).
#include "support/mexcall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using t::Array;
using Fields = std::vector<std::pair<std::string, Array>>;

using t::cone;

}  // namespace

// Compares both the identifier and the whole text, so any change of wording in a module has to be
// made here too.
TEST(Messages, SayWhatWasReceived)
{
    struct Case {
        const char* module;
        int nlhs;
        // Builds the arrays when the case runs, and the loop below owns them for that one call
        // only.
        std::function<std::vector<Array>()> inputs;
        const char* id;
        const char* message;
    };
    // Moves its arguments into a vector in the order they are written, since the comma fold runs
    // from left to right. It is meant for temporaries: a named array passed here would be moved
    // from.
    auto v = [](auto&&... a) {
        std::vector<Array> in;
        (in.push_back(std::move(a)), ...);
        return in;
    };
    // Makes a fresh cone each time, because v takes it over. A single block of 3 needs 3 elements
    // in x and 1 in d.
    auto q3 = [] { return cone(std::pair{"q", t::scalar(3)}); };
    // The sizes are chosen for the grammar: 11x1 and 8x2 take "an" and 1x1 takes "a", while counts
    // of 0, 1 and 2 test singular and plural. Positions in messages are 1-based. For the upper
    // factor, the column starts {0, 1, 3, 6} give the second column the row indices 0 and 1; the 0
    // lies above the diagonal and is reported as row 1 of column 2.
    const Case cases[] = {
        {"lornegroot", 1, [&] { return v(t::structOf({}), t::scalar(1), q3()); }, "lornegroot:notDouble",
         "x must be a real full double array; it is a 1x1 struct."},
        {"conechol", 1, [&] { return v(t::numeric(mxINT8_CLASS, 11, 1), q3()); }, "conechol:notDouble",
         "x must be a real full double array; it is an 11x1 int8 array."},
        {"lorwmul", 1,
         [&] { return v(t::col({1, 0, 0}), t::scalar(1), t::sparse(3, 1, {0, 1}, {0}), q3()); },
         "lorwmul:notDouble", "z must be a real full double array; it is a 3x1 sparse double array."},
        {"ddsum", 1,
         [&] { return v(t::numeric(mxDOUBLE_CLASS, 8, 2, mxCOMPLEX), t::scalar(1), t::scalar(1)); },
         "ddsum:notDouble", "h must be a real full double array; it is an 8x2 complex double array."},
        {"lornegroot", 1, [&] { return v(t::col({1, 0, 0}), t::scalar(1), t::str("q")); },
         "lornegroot:notStruct", "K must be a cone structure (a struct); it is a 1x1 char array."},
        {"ddsum", 1, [&] { return v(t::col({1, 2}), t::scalar(1), t::col({1, 2})); }, "ddsum:tooShort",
         "l has 1 element; h has 2 rows."},
        {"ddsum", 1, [&] { return v(t::scalar(1), t::scalar(1), t::empty()); }, "ddsum:tooShort",
         "y has 0 elements; h has 1 row."},
        {"lornegroot", 1, [&] { return v(t::col({1, 0}), t::scalar(1), q3()); }, "lornegroot:tooShort",
         "x has 2 elements; K needs 3."},
        {"lornegroot", 1,
         [&] { return v(t::col({1, 0, 0, 1}), t::scalar(1), cone(std::pair{"q", t::row({3, 1})})); },
         "lornegroot:tooShort", "d has 1 element; K has 2 Lorentz blocks."},
        {"conechol", 1,
         [&] { return v(t::col({1, 0, 0, 1}), cone(std::pair{"s", t::scalar(2)}, std::pair{"rsdpN", t::scalar(2)})); },
         "conechol:badCone", "K.rsdpN is 2; K has 1 PSD block."},
        {"lornegroot", 1,
         [&] { return v(t::col({1, 0, 0}), t::scalar(1), cone(std::pair{"l", Array(mxCreateCellMatrix(1, 2))})); },
         "lornegroot:badCone", "K.l must hold a count; it is a 1x2 cell array."},
        {"lornegroot", 1,
         [&] { return v(t::col({1, 0, 0}), t::scalar(1), cone(std::pair{"l", t::mat(1, 0, {})})); },
         "lornegroot:badCone", "K.l must hold a count; it is a 1x0 double array."},
        {"lornegroot", 1,
         [&] { return v(t::col({1, 0, 0}), t::scalar(1), cone(std::pair{"q", t::numeric(mxINT32_CLASS, 1, 1)})); },
         "lornegroot:badCone", "K.q must be a real full double array; it is a 1x1 int32 array."},
        {"lornegroot", 1, [&] { return v(t::col({1, 0, 0}), t::scalar(1)); }, "lornegroot:nargin",
         "takes 3 inputs; it was given 2. Usage: y = lornegroot(x, d, K)"},
        {"ddsum", 3, [&] { return v(t::scalar(1), t::scalar(1), t::scalar(1)); }, "ddsum:nargout",
         "has at most 2 outputs; 3 were requested. Usage: [hi, lo] = ddsum(h, l, y)"},
        {"conechol", 1, [&] { return v(t::scalar(1)); }, "conechol:nargin",
         "takes 2 inputs; it was given 1. Usage: [d, factors, ok, perm] = conechol(x, K)"},
        {"conechol", 1, [&] { return v(t::col({1, 0, 0}), cone(std::pair{"q", t::scalar(3)}, std::pair{"S", t::scalar(2)})); },
         "conechol:badCone", "K.S is not read (field names are case-sensitive); did you mean K.s?"},
        {"snodepattern", 1, [&] { return v(Array(mxCreateStructMatrix(0, 0, 0, nullptr)), t::sparse(1, 1, {0, 0}, {})); },
         "snodepattern:notStruct", "Lstruct must be a non-empty struct; it is a 0x0 struct."},
        {"snodepattern", 1,
         [&] {
             // xsuper and the second argument are well formed, so the full storage of L is all
             // that can be refused.
             return v(cone(std::pair{"L", t::scalar(1)}, std::pair{"xsuper", t::row({1, 2})}),
                      t::sparse(1, 1, {0, 0}, {}));
         },
         "snodepattern:notSparse", "Lstruct.L must be a real sparse matrix; it is a 1x1 double array."},
        {"snodepattern", 1,
         [&] {
             // triu(ones(3)), the upper factor, with every column its own supernode.
             return v(cone(std::pair{"L", t::sparse(3, 3, {0, 1, 3, 6}, {0, 0, 1, 0, 1, 2})},
                           std::pair{"xsuper", t::row({1, 2, 3, 4})}),
                      t::sparse(3, 1, {0, 0}, {}));
         },
         "snodepattern:badFactor",
         "Lstruct.L has an entry above its diagonal (row 1 of column 2); it must be the lower "
         "triangular factor: for an upper factor U, pass U'."},
    };
    for (const Case& c : cases) {
        // The expected message labels the case, as several cases share a module and an identifier.
        SCOPED_TRACE(c.message);
        // in owns the arrays and args only points to them, so in must stay alive until the call
        // returns.
        std::vector<Array> in = c.inputs();
        std::vector<const mxArray*> args;
        for (const Array& a : in) args.push_back(a.get());
        t::Result r = t::call(c.module, c.nlhs, args);
        // Neither comparison stops the test, so a wrong identifier still shows the message that
        // came with it, and the remaining cases still run.
        EXPECT_EQ(r.id(), c.id);
        EXPECT_EQ(r.r.message, c.message);
    }
}
