// The flight-data matcher: line pairs merged into the fixed-width result,
// and every way the merge ends.
#include "tools/FlyDataMatch.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/WatchedFifo.h"
#include "reports/tests/ReportTestSupport.h"

namespace fs = std::filesystem;
using reporttest::ReadAll;
using reporttest::TempFolder;
using reporttest::WriteAll;

namespace {

// Eleven fields, the fewest a photo line may have. The leading number is what pairs it with a
// position line.
std::string PhotoLine(int n) {
    return std::to_string(n) + " P2_" + std::to_string(n) + " p3 p4 p5 p6 p7 p8 p9 p10 p11\n";
}
// Ten fields, the fewest a position line may have.
std::string PosLine(int n) {
    return std::to_string(n) + " Q2 Q3 Q4 Q5 Q6 Q7 Q8 Q9 Q10\n";
}

// Gives each test its own temporary folder with paths for the two inputs and the result. None of
// the files exists until a test or the merge writes it, so a test can leave one out on purpose.
class FlyData : public ::testing::Test {
protected:
    FlyDataResult Merge() {
        return MergeFlightData(photo.string(), pos.string(), result.string(), [this](int p) { last = p; });
    }
    // Counts line feeds in the file on disk, which checks linesWritten against what was really
    // stored.
    int Lines() const {
        const std::string text = ReadAll(result);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    // Must stay declared before the paths: members are initialised in declaration order, and the
    // paths are built from this folder.
    TempFolder tmp;
    fs::path photo = tmp.Path() / "photo.txt", pos = tmp.Path() / "pos.txt", result = tmp.Path() / "out.dat";
    // Starts at -1, so a merge that never reports progress can't be mistaken for one that reported
    // 0.
    int last = -1;
};

TEST_F(FlyData, ResultLineTakesItsFieldsInTheirColumns) {
    WriteAll(photo, "7 P2 P3 P4 P5 P6 P7 P8 P9 P10 P11 extra\r\n");  // a twelfth field is ignored
    WriteAll(pos, "7 Q2 Q3 Q4 Q5 Q6 Q7 Q8 Q9 Q10\r\n");
    const FlyDataResult r = Merge();
    EXPECT_EQ(r.message, kFlyDone);
    EXPECT_EQ(r.linesWritten, 1);
    EXPECT_EQ(last, 100);
    // Fields are right-aligned: P9 has ten spaces before it and P10 nine, both filling 12 columns.
    // P3, P4 and P5 don't appear in the result. Q10 ends its CRLF input line yet is followed by
    // plain spaces here, so the carriage return must not end up in the field.
    const std::string expected = std::string("    7   P2  ") + std::string(13, ' ') + "Q4  " + std::string(13, ' ') +
                                 "Q5  " + std::string(10, ' ') + "Q6  " + std::string(13, ' ') + "Q7  " +
                                 std::string(13, ' ') + "Q8  " + std::string(13, ' ') + "Q9  " +
                                 std::string(10, ' ') + "P6  " + std::string(10, ' ') + "P7  " +
                                 std::string(10, ' ') + "P8  " + std::string(10, ' ') + "P9  " +
                                 std::string(9, ' ') + "P10  " + std::string(9, ' ') + "P11  " +
                                 std::string(12, ' ') + "Q10   Q2 Q3   1\r\n";
    EXPECT_EQ(ReadAll(result), expected);
}

TEST_F(FlyData, TheShorterFileEndsTheMerge) {
    WriteAll(photo, PhotoLine(1) + PhotoLine(2) + PhotoLine(3));
    WriteAll(pos, PosLine(1) + PosLine(2) + PosLine(3) + PosLine(4) + PosLine(5));
    EXPECT_EQ(Merge().message, kFlyDone);
    EXPECT_EQ(Lines(), 3);
    // The second merge writes over the three-line result, so a count of 1 also shows that the old
    // lines are replaced and not appended to.
    WriteAll(photo, PhotoLine(1) + PhotoLine(2) + PhotoLine(3));
    WriteAll(pos, PosLine(1));
    EXPECT_EQ(Merge().message, kFlyDone);
    EXPECT_EQ(Lines(), 1);
}

struct StopCase {
    const char* what;
    std::string photoText, posText;
    std::string message;
    int lines;
};

// FlyData is already a Test, so the parameter comes in through WithParamInterface; TestWithParam
// would bring in a second Test base.
class FlyDataStops : public FlyData, public ::testing::WithParamInterface<StopCase> {};

TEST_P(FlyDataStops, MergedLinesStayAndTheMessageSaysWhy) {
    WriteAll(photo, GetParam().photoText);
    WriteAll(pos, GetParam().posText);
    const FlyDataResult r = Merge();
    EXPECT_EQ(r.message, GetParam().message);
    EXPECT_EQ(r.linesWritten, GetParam().lines);
    EXPECT_EQ(Lines(), GetParam().lines);
}

// In the first case the third pair clashes, photo 4 against position 3, so two lines remain. The
// short lines have ten and nine fields, each one fewer than needed, and fail before anything is
// written.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlyDataStops,
    ::testing::Values(
        StopCase{"numbers differ", PhotoLine(1) + PhotoLine(2) + PhotoLine(4), PosLine(1) + PosLine(2) + PosLine(3),
                 "Error on 4 line.\r\nPhoto data can not be matched with Pos data!", 2},
        StopCase{"blank photo line", PhotoLine(1) + "\n" + PhotoLine(2), PosLine(1) + PosLine(2), kFlyPhotoDataError,
                 1},
        StopCase{"blank pos line", PhotoLine(1) + PhotoLine(2), PosLine(1) + "\r\n" + PosLine(2), kFlyPosDataError,
                 1},
        StopCase{"short photo line", "1 a b c d e f g h i\n", PosLine(1), kFlyPhotoDataError, 0},
        StopCase{"short pos line", PhotoLine(1), "1 a b c d e f g h\n", kFlyPosDataError, 0}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "numbers
        // differ" becomes numbers_differ.
        std::string name = info.param.what;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

TEST_F(FlyData, MissingPathsAndUnreadableInputsLeaveTheResultAlone) {
    WriteAll(result, "earlier result\n");
    auto merge = [&](const std::string& a, const std::string& b, const std::string& c) {
        return MergeFlightData(a, b, c, [](int) {}).message;
    };
    // Neither input exists yet, so these answers also show that empty paths are checked before any
    // file is opened.
    EXPECT_EQ(merge("", pos.string(), result.string()), kFlyNoPhotoPath);
    EXPECT_EQ(merge(photo.string(), "", result.string()), kFlyNoPosPath);
    EXPECT_EQ(merge(photo.string(), pos.string(), ""), kFlyNoResultPath);
    // The inputs do not exist: earlier never reported "OK" with an emptied result.
    // Each file that cannot be opened is named with the reason; none ends with the success text.
    EXPECT_EQ(merge(photo.string(), pos.string(), result.string()), kFlyCannotOpen + photo.string() + "\r\n文件不存在");
    // With the photo file in place the merge gets as far as the missing position file.
    WriteAll(photo, PhotoLine(1));
    EXPECT_EQ(merge(photo.string(), pos.string(), result.string()), kFlyCannotOpen + pos.string() + "\r\n文件不存在");
    EXPECT_EQ(ReadAll(result), "earlier result\n");
    WriteAll(pos, PosLine(1));
    // The folder "no" doesn't exist, so with both inputs readable only creating the result can
    // fail.
    const std::string out = (tmp.Path() / "no" / "out.dat").string();
    EXPECT_EQ(merge(photo.string(), pos.string(), out), kFlyResultNotCreated + out);
}

// A photo or position file that is a pipe is refused at once, named with
// the reason, and never opened (its open would wait for a writer and hang
// the tool); the earlier result stays.
TEST_F(FlyData, AnInputThatIsAPipeIsRefusedWithoutBeingOpened) {
    WriteAll(result, "earlier result\n");
    // Each input takes its turn as the pipe while the other is a good file, so the refusal can
    // only come from the pipe.
    for (const bool photoIsPipe : {true, false}) {
        SCOPED_TRACE(photoIsPipe ? "photo" : "pos");
        const fs::path pipe = tmp.Path() / (photoIsPipe ? "photo.fifo" : "pos.fifo");
        WriteAll(photo, PhotoLine(1));
        WriteAll(pos, PosLine(1));
        vtest::WatchedFifo fifo(pipe);
        const fs::path a = photoIsPipe ? pipe : photo, b = photoIsPipe ? pos : pipe;
        const std::string message = MergeFlightData(a.string(), b.string(), result.string(), [](int) {}).message;
        // rfind at position 0 tests for a prefix; the wording of the reason after it is left open.
        EXPECT_EQ(message.rfind(kFlyCannotOpen + pipe.string() + "\r\n", 0), 0u) << message;
        EXPECT_GT(message.size(), (kFlyCannotOpen + pipe.string() + "\r\n").size()) << "the reason follows";
        EXPECT_FALSE(fifo.WasOpened());
        EXPECT_EQ(ReadAll(result), "earlier result\n");
    }
}

// On Linux /dev/full opens normally but fails each write with "no space left". A single short line
// may sit in a stream's buffer until it is flushed, so the merge can report success only once the
// flush has worked.
TEST_F(FlyData, AFullDiskIsNoSuccess) {
    if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full device";
    WriteAll(photo, PhotoLine(1));
    WriteAll(pos, PosLine(1));
    EXPECT_EQ(MergeFlightData(photo.string(), pos.string(), "/dev/full", [](int) {}).message, kFlyResultWriteFailed);
}

}  // namespace
