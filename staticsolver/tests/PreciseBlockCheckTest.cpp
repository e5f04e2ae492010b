// Precise-orbit blocks that would overrun the store are refused.
#include <gtest/gtest.h>

#include "PreciseBlockCheck.h"

namespace basalt {
namespace {

TEST(PreciseBlockCheck, IndexAndListLengthWithinTheStore)
{
    static const uint16_t list[400] = {};
    struct Case { int32_t index; uint16_t n; const uint16_t* sats; bool fits; };
    const Case cases[] = {
        {0, 0, nullptr, true}, {0, 1, list, true}, {0, 288, list, true},
        {0, 289, list, false}, {0, 400, list, false}, {0, 65535, list, false},
        {0, 5, nullptr, false},
        {1, 400, nullptr, true},   // later blocks carry no list
        {287, 0, nullptr, true}, {288, 0, nullptr, false}, {-1, 0, nullptr, false},
        {2147483647, 0, nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreciseBlockFits(c.index, c.n, c.sats), c.fits) << c.index << " n " << c.n;
}

}  // namespace
}  // namespace basalt
