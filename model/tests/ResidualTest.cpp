// Residual series records: key lookup and the archive record.
#include "model/Residual.h"

#include <gtest/gtest.h>

#include "ModelTestSupport.h"

namespace {

using mtest::ByteWriter;
using mtest::Bytes;

constexpr uint16_t Key(int sat, int band) {
    return static_cast<uint16_t>((sat << 8) | band);
}

TEST(Residual, HasKeyNeedsAnEntryWithAValue) {
    CResidual r;
    r.Add(Key(5, 106), kNoResidual);
    r.Add(Key(5, 107), kNoResidual);
    r.Add(Key(5, 107), -12);  // a later duplicate holds the value
    r.Add(Key(7, 106), 0);
    EXPECT_FALSE(r.HasKey(Key(5, 106)));
    EXPECT_TRUE(r.HasKey(Key(5, 107)));
    EXPECT_TRUE(r.HasKey(Key(7, 106)));
    EXPECT_FALSE(r.HasKey(Key(7, 107)));
}

TEST(Residual, StoresItsRecordAsWrittenByHand) {
    CResidual r;
    r.SetTime(345600500);
    r.Add(Key(5, 106), -3);
    r.Add(Key(141, 109), kNoResidual);
    const Bytes golden = ByteWriter()
                             .NewClass(1, "CResidual")
                             .I32(0).I32(0).I32(345600500)
                             .U16(2).U16(0x056A).U16(0x8D6D)
                             .U16(2).U16(0xFFFD).U16(0x8000)
                             .Get();
    EXPECT_EQ(mtest::Store(r), golden);
    const auto back = mtest::Load<CResidual>(golden);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetTime(), 345600500);
    EXPECT_EQ(back->Keys(), r.Keys());
    EXPECT_EQ(back->Values(), r.Values());
}

TEST(Residual, OtherSchemasHaveNoTime) {
    const Bytes old = ByteWriter().NewClass(0, "CResidual").U16(1).U16(0x056B).U16(1).U16(25).Get();
    const auto r = mtest::Load<CResidual>(old);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetTime(), 0);
    EXPECT_TRUE(r->HasKey(Key(5, 107)));
    EXPECT_EQ(r->Values(), (std::vector<int16_t>{25}));
}

TEST(Residual, KeysWithoutTheirValuesAreRefused) {
    const Bytes crafted =
        ByteWriter().NewClass(1, "CResidual").I32(0).I32(0).I32(1).U16(2).U16(1).U16(2).U16(1).U16(9).Get();
    platform::Archive ar(crafted);
    EXPECT_THROW(ar.ReadObject<CResidual>(), platform::ArchiveError);
}

}  // namespace
