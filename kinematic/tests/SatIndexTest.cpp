// The kinematic satellite index scheme 1..203.
#include "SatIndex.h"
#include "RtkHandle.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct SystemCase {
    int index;
    int code;  // -1 = no system (0xFFFF)
};

const SystemCase kBoundaries[] = {
    {-1, -1}, {0, -1},   {1, 0},   {37, 0},   {38, 4},   {61, 4},   {62, -1},  {70, -1},
    {71, 3},  {106, 3},  {107, -1}, {130, -1}, {131, 0},  {140, 0},  {141, 1},  {158, 1},
    {159, 2}, {203, 2},  {204, -1}, {255, -1}, {256, -1}, {100000, -1},
};

}  // namespace

TEST(SatIndex, SystemCodesOverTheIndexBoundaries)
{
    for (const SystemCase& c : kBoundaries) {
        const int16_t code = kinra::SatSystemOf(c.index);
        EXPECT_EQ(code, c.code) << "index " << c.index;
        if (c.code < 0) {
            EXPECT_EQ(static_cast<uint16_t>(code), 0xFFFF) << "index " << c.index;
        }
        EXPECT_EQ(kinra::RtkGetSatSystemByte(c.index), c.code < 0 ? 255 : c.code) << "index " << c.index;
    }
}

TEST(SatIndex, EntriesCanBeReplacedOnlyInsideTheScheme)
{
    kinra::RtkSetSatSystem(62, 3);
    kinra::RtkSetSatSystem(1, 0x0102);
    kinra::RtkSetSatSystem(0, 2);
    kinra::RtkSetSatSystem(204, 2);
    EXPECT_EQ(kinra::RtkSatSystem(62), 3);
    EXPECT_EQ(kinra::RtkGetSatSystemByte(1), 2);  // the low byte
    EXPECT_EQ(kinra::RtkSatSystem(0), -1);
    EXPECT_EQ(kinra::RtkSatSystem(204), -1);
    kinra::ResetSatSystemTable();
    EXPECT_EQ(kinra::RtkSatSystem(62), -1);
    EXPECT_EQ(kinra::RtkSatSystem(1), 0);
}
