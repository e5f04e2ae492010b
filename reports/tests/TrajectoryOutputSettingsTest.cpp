// The trajectory output settings and their block of the project file.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/Utilities.h"
#include "platform/Archive.h"
#include "processing/TrajectoryOutputSettings.h"

namespace {

// Checks that the trajectory settings start from known defaults, that a new project clears mode,
// format and height type but leaves the column mask, and that the project-file block keeps its
// byte layout from version to version. Chosen gives mode, format and height type nonzero values,
// so a field that was not reset, written or read shows up against the zero defaults. Serialize
// works both ways: an empty archive collects the bytes, and one built from bytes feeds them back.
TrajectoryOutputSettings Chosen() {
    TrajectoryOutputSettings s;
    s.outputMode = kOutputStopAndGo;
    s.outputFormat = kFormatKml;
    s.heightType = 1;
    s.columnMask = 0x5000123;
    return s;
}

TEST(TrajectoryOutputSettings, DefaultsShowEveryColumnButPdopTimeSpanAndTheReportParts) {
    const TrajectoryOutputSettings s;
    EXPECT_EQ(s.outputMode, 0);
    EXPECT_EQ(s.outputFormat, 0);
    EXPECT_EQ(s.heightType, 0);
    for (int bit = kColumnIndex; bit <= kColumnGalileo; ++bit) EXPECT_TRUE(IsBitSet(bit, s.columnMask)) << bit;
    for (int bit : {kColumnPdop, kColumnTimeSpan, kPartReferenceStation, kPartQuality})
        EXPECT_FALSE(IsBitSet(bit, s.columnMask)) << bit;
}

TEST(TrajectoryOutputSettings, ANewProjectResetsAllButTheColumns) {
    TrajectoryOutputSettings s = Chosen();
    s.ResetForNewProject();
    EXPECT_EQ(s.outputMode, 0);
    EXPECT_EQ(s.outputFormat, 0);
    EXPECT_EQ(s.heightType, 0);
    EXPECT_EQ(s.columnMask, 0x5000123u);
}

TEST(TrajectoryOutputSettings, BlockIsModeFormatMaskHeightAsLittleEndianInts) {
    platform::Archive out;
    TrajectoryOutputSettings s = Chosen();
    s.Serialize(out, 1003);
    // Four 4-byte ints make 16 bytes; the mask 0x5000123 goes out low byte first, as 23 01 00 05.
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{1, 0, 0, 0, 3, 0, 0, 0, 0x23, 0x01, 0x00, 0x05, 1, 0, 0, 0}));

    platform::Archive in(out.Bytes());
    TrajectoryOutputSettings back;
    back.Serialize(in, 1003);
    EXPECT_EQ(back.outputMode, 1);
    EXPECT_EQ(back.outputFormat, 3);
    EXPECT_EQ(back.columnMask, 0x5000123u);
    EXPECT_EQ(back.heightType, 1);
    EXPECT_EQ(in.BytesLeft(), 0u);
}

TEST(TrajectoryOutputSettings, OlderFilesReadOnlyWhatTheyHold) {
    platform::Archive out;
    Chosen().Serialize(out, 1003);
    // The height type is the last int, so dropping 4 of the 16 bytes leaves mode, format and mask.
    std::vector<uint8_t> v1002(out.Bytes().begin(), out.Bytes().end() - 4);

    platform::Archive in1002(v1002);
    TrajectoryOutputSettings s;
    s.Serialize(in1002, 1002);
    EXPECT_EQ(s.outputFormat, 3);
    EXPECT_EQ(s.heightType, 0) << "no height type before 1003: the object's own value stays";
    EXPECT_EQ(in1002.BytesLeft(), 0u);

    // The same 12 bytes are offered again, so the version number alone decides that they stay
    // unread.
    platform::Archive in1001(v1002);
    TrajectoryOutputSettings untouched;
    untouched.Serialize(in1001, 1001);
    EXPECT_EQ(untouched.columnMask, kDefaultTrajectoryColumns);
    EXPECT_EQ(in1001.BytesLeft(), v1002.size()) << "nothing of the block is read";
}

TEST(TrajectoryOutputSettings, ATruncatedBlockIsRefused) {
    // Six bytes hold the whole mode but half of the format, so the data runs out inside the second
    // int.
    platform::Archive in(std::vector<uint8_t>{1, 0, 0, 0, 3, 0});
    TrajectoryOutputSettings s;
    EXPECT_THROW(s.Serialize(in, 1003), platform::ArchiveError);
}

}  // namespace
