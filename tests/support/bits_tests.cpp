// The comparisons every suite asserts with: a helper that let a difference through would
// quietly weaken all of them, so each kind of difference is checked to be caught.
#include "support/bits.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using Vec = std::vector<double>;
const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double NaN2 = t::fromBits(0xfff800000000abcdULL);  // another sign and payload

TEST(SupportBits, SameBitsAndSameValues)
{
    const struct Case {
        const char* what;
        Vec got, want;
        bool bits, values;  // whether sameBits and sameValues accept
    } cases[] = {
        {"equal", {1, -2.5, Inf, 0x1p-1074}, {1, -2.5, Inf, 0x1p-1074}, true, true},
        {"empty", {}, {}, true, true},
        {"last bit", {1, 1}, {1, 1 + 0x1p-52}, false, false},
        {"signed zeros", {0.0}, {-0.0}, false, false},
        {"infinities", {Inf}, {-Inf}, false, false},
        {"the same NaN", {NaN}, {NaN}, true, true},
        {"NaNs of other sign and payload", {1, NaN}, {1, NaN2}, false, true},
        {"NaN for a number", {NaN}, {0.0}, false, false},
        {"number for a NaN", {Inf}, {NaN}, false, false},
        {"sizes", {1, 2}, {1}, false, false},
        {"sizes, all NaN", {NaN}, {NaN, NaN}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bool(t::sameBits(c.got, c.want)), c.bits);
        EXPECT_EQ(bool(t::sameValues(c.got, c.want)), c.values);
        if (c.got.size() == c.want.size()) {
            EXPECT_EQ(bool(t::sameBits(c.got.data(), c.want.data(), c.got.size())), c.bits);
            EXPECT_EQ(bool(t::sameValues(c.got.data(), c.want.data(), c.got.size())), c.values);
        }
    }
}

// A failure names the entry and shows both values with their bit patterns.
TEST(SupportBits, FailureMessageShowsEntryAndBits)
{
    const std::string msg = t::sameBits({1, 0.0}, {1, -0.0}).message();
    EXPECT_EQ(msg, "entry 1: 0 (0x0000000000000000) != -0 (0x8000000000000000)");
    EXPECT_EQ(std::string(t::sameValues({1}, {1, 2}).message()), "size 1 != 2");
}

}  // namespace
