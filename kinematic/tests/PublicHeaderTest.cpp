// The public header must compile on its own, before any other include.
#include "Kinradll.h"

#include <gtest/gtest.h>

TEST(KinradllHeader, RecordsKeepTheirInterfaceSizes)
{
    EXPECT_EQ(sizeof(tag_StepModel), 5184u);
    EXPECT_EQ(sizeof(tag_RtkResult), 528u);
    EXPECT_EQ(sizeof(tag_RtkEpoch_V3), 3184u);
}
