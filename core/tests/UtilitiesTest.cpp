#include "core/Utilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include "platform/testing/ScratchFolder.h"

namespace {

TEST(GetField, SplitsNormalisedText) {
    struct Case { const char* text; int index; char sep; const char* field; };
    const Case cases[] = {
        {"a,b,,c", 0, ',', "a"},  {"a,b,,c", 2, ',', ""},   {"a,b,,c", 3, ',', "c"},
        {"a,b,,c", 4, ',', ""},   {"a,b,,c", -1, ',', "a"}, {"  x\t\t y   z  ", 1, ' ', "y"},
        {"x \t y", 2, ' ', ""},   {"", 0, ',', ""},         {"1,2", 1, ';', ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(GetField(text, c.index, c.sep), c.field) << c.text << " #" << c.index;
    }
    std::string text = " \tP1\t\t 12.5   7 ";
    EXPECT_DOUBLE_EQ(GetFieldDouble(text, 1, ' '), 12.5);
    EXPECT_EQ(text, "P1 12.5 7");  // the caller's text is normalised in place
    EXPECT_DOUBLE_EQ(GetFieldDouble(text, 5, ' '), 0.0);
}

TEST(PathParts, NamesFoldersAndComparison) {
    struct Case { const char* path; const char* title; const char* nameExt; const char* folder; };
    const Case cases[] = {
        {"/data/proj/ABCD0010.21O", "ABCD0010", "ABCD0010.21O", "/data/proj/"},
        {"D:\\survey\\base.vrx", "base", "base.vrx", "D:\\survey\\"},
        {"noext", "noext", "noext", ""},
        {"dir/archive.tar.gz", "archive.tar", "archive.tar.gz", "dir/"},
        {"dir/", "", "", "dir/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileTitle(c.path), c.title) << c.path;
        EXPECT_EQ(GetFileNameExt(c.path), c.nameExt) << c.path;
        EXPECT_EQ(GetFolderOfPath(c.path), c.folder) << c.path;
    }
    EXPECT_TRUE(SameFileName("/a/Base.VRX", "C:\\other\\base.vrx"));
    EXPECT_FALSE(SameFileName("/a/base.vrx", "/a/base.vr"));
    EXPECT_FALSE(SameFileName("/a/base.vrx", "/a/rover.vrx"));
}

TEST(Bits, TakenModulo32) {
    int mask = 0;
    SetBit(33, true, mask);
    EXPECT_EQ(mask, 2);
    SetBit(31, true, mask);
    EXPECT_TRUE(IsBitSet(31, static_cast<unsigned>(mask)));
    EXPECT_TRUE(IsBitSet(1, static_cast<unsigned>(mask)));
    EXPECT_FALSE(IsBitSet(0, static_cast<unsigned>(mask)));
    SetBit(1, false, mask);
    EXPECT_EQ(static_cast<unsigned>(mask), 0x80000000u);
    EXPECT_EQ(BitMask(0), 1);
    EXPECT_EQ(BitMask(35), 8);
    EXPECT_EQ(BitMask(-1), BitMask(31));
}

TEST(FileResource, WritesRegisteredBytesAndReportsFailures) {
    static const unsigned char kBytes[] = {'P', 'e', 'l', 0, 0xFF, '\n'};
    RegisterFileResource(4711, kBytes, sizeof kBytes);
    const std::filesystem::path dir = vtest::TestScratchFolder("vestrel_resource");
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "PelAnt.ini").string();

    EXPECT_EQ(WriteFileResource(4711, path), 1);
    std::ifstream in(path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes));

    EXPECT_EQ(WriteFileResource(4712, (dir / "missing.ini").string()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.ini"));
    // a path that cannot be opened is a failure
    EXPECT_EQ(WriteFileResource(4711, (dir / "no_such_folder" / "x.ini").string()), 0);
    std::filesystem::remove_all(dir);
}

TEST(TimeAxisStep, StepBySpan) {
    struct Case { int span; double step; const char* text; };
    const Case cases[] = {{7200, 3600, "1 小时/格"}, {7199, 600, "10 分钟/格"}, {1200, 600, "10 分钟/格"},
                          {1199, 60, "1 分钟/格"},   {120, 60, "1 分钟/格"},    {119, 10, "10 秒/格"},
                          {20, 10, "10 秒/格"},      {19, 1, "1 秒/格"},        {0, 1, "1 秒/格"}};
    for (const Case& c : cases) {
        double step = -1;
        EXPECT_EQ(TimeAxisStep(c.span, step), c.text) << c.span;
        EXPECT_EQ(step, c.step) << c.span;
    }
}

TEST(TimeSpanBar, SegmentsAlternateAndCrossTheWeekBoundary) {
    // 604700 to 100: 200 seconds across the boundary, one-minute steps at 1 px/s
    const TimeSpanBar bar = LayoutTimeSpan(10, 0, 250, 20, 604700, 100, 1.0);
    EXPECT_EQ(bar.axisText, "1 分钟/格");
    const int edges[] = {10, 70, 130, 190, 210};
    ASSERT_EQ(bar.segments.size(), 4u);
    for (size_t i = 0; i < bar.segments.size(); ++i) {
        EXPECT_EQ(bar.segments[i].x0, edges[i]);
        EXPECT_EQ(bar.segments[i].x1, edges[i + 1]);
        EXPECT_EQ(bar.segments[i].y, 10);
        EXPECT_EQ(bar.segments[i].colour, i % 2 == 0 ? 0x0000FF00u : 0x000000FFu);
    }
    EXPECT_EQ(bar.textY, 8);
    EXPECT_EQ(bar.axisX, 130);
    EXPECT_EQ(bar.startText, "23:58");
    EXPECT_EQ(bar.startX, 12);
    EXPECT_EQ(bar.endText, "0:01");
    EXPECT_EQ(bar.endX, 240);

    // the last segment stops at the end; a half-pixel scale truncates
    const TimeSpanBar part = LayoutTimeSpan(0, 0, 100, 11, 3600, 3600 + 25, 0.5);
    ASSERT_EQ(part.segments.size(), 3u);
    EXPECT_EQ(part.segments[2].x0, 10);
    EXPECT_EQ(part.segments[2].x1, 12);
    EXPECT_EQ(part.segments[0].y, 5);
    EXPECT_TRUE(LayoutTimeSpan(0, 0, 100, 10, 500, 500, 1).segments.empty());
}

}  // namespace
