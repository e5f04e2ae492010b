// Camera event files: the line format field by field, what is skipped, and
// the real DJI Phantom 4 RTK file.
#include "tools/MrkEventFile.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/TestData.h"
#include "platform/testing/WatchedFifo.h"
#include "reports/tests/ReportTestSupport.h"

namespace fs = std::filesystem;
using reporttest::TempFolder;

namespace {

// Eleven fields split by ten tabs. Commas cannot separate fields, because the deviations hold
// commas of their own and most other values carry a comma before their unit.
const char* const kLine = "1\t100.5\t[7]\t13,N\t11,E\t193,V\t22.5,Lat\t114.5,Lon\t111.357,Ellh\t0.01,0.02,0.03\t50,Q";

TEST(MrkLine, EveryFieldIsRead) {
    // The second pass ends in a carriage return, as a line from a CRLF file does once it is split
    // at the line feed; the last field must still read as 50.
    for (const std::string& line : {std::string(kLine), std::string(kLine) + "\r"}) {
        CItemMRK e;
        ASSERT_TRUE(ParseMrkLine(line, e)) << line;
        EXPECT_EQ(e.index, 1);
        EXPECT_EQ(e.week, 7);
        EXPECT_DOUBLE_EQ(e.second, 100.5);
        EXPECT_FLOAT_EQ(e.northMm, 13);
        EXPECT_FLOAT_EQ(e.eastMm, 11);
        EXPECT_FLOAT_EQ(e.verticalMm, 193);
        EXPECT_DOUBLE_EQ(e.latitudeDeg, 22.5);
        EXPECT_DOUBLE_EQ(e.longitudeDeg, 114.5);
        EXPECT_DOUBLE_EQ(e.heightM, 111.357);
        EXPECT_FLOAT_EQ(e.deviations[0], 0.01f);
        EXPECT_FLOAT_EQ(e.deviations[1], 0.02f);
        EXPECT_FLOAT_EQ(e.deviations[2], 0.03f);
        EXPECT_EQ(e.quality, 50);
    }
}

TEST(MrkLine, ShortAndDamagedFieldsNeverReadPastTheField) {
    CItemMRK e;
    // Ten fields, one short of a full line, so the line is refused as a whole.
    EXPECT_FALSE(ParseMrkLine("1\t2\t3\t4\t5\t6\t7\t8\t9\t10", e));  // nine tabs
    EXPECT_FALSE(ParseMrkLine("", e));
    // Fields shorter than the suffix they should carry read as 0; a
    // deviation text without commas gives only the first deviation.
    ASSERT_TRUE(ParseMrkLine("4\t\t[\tN\t\t\t\t\t\t0.5\t", e));
    // This line has its ten tabs, so it is accepted although most fields are empty: the tab count
    // decides, not the content.
    EXPECT_EQ(e.index, 4);
    EXPECT_EQ(e.week, 0);
    EXPECT_FLOAT_EQ(e.northMm, 0);
    EXPECT_FLOAT_EQ(e.deviations[0], 0.5f);
    EXPECT_FLOAT_EQ(e.deviations[1], 0);
    // The tenth tab ends the deviations and leaves an empty last field, which reads as 0.
    EXPECT_EQ(e.quality, 0);
    // Numbers past the types saturate instead of overflowing.
    ASSERT_TRUE(ParseMrkLine("99999999999\t1\t[99999999999]\t1e300,N\t0,E\t0,V\t0,Lat\t0,Lon\t0,Ellh\t0,0,0\t0,Q", e));
    // 99999999999 is above 2147483647, the largest 32-bit value, and is held at that limit for
    // both index and week.
    EXPECT_EQ(e.index, INT32_MAX);
    EXPECT_EQ(e.week, INT32_MAX);
    // 1e300 is far beyond the float range of about 3.4e38. The check asks only for a huge positive
    // value, so the largest float and infinity would both pass.
    EXPECT_GT(e.northMm, 1e38f);
}

TEST(MrkLine, FieldsKeepAtMost99Characters) {
    CItemMRK e;
    // The second field is 100 characters long, 99 ones and a final 9. Dropping the 9 gives the
    // expected number, while keeping it would give one about ten times larger. The fields after it
    // must still be found at their own tabs.
    const std::string line = "3\t" + std::string(99, '1') + "9\t[1]\t0,N\t0,E\t0,V\t0,Lat\t0,Lon\t0,Ellh\t0,0,0\t0,Q";
    ASSERT_TRUE(ParseMrkLine(line, e));
    EXPECT_DOUBLE_EQ(e.second, std::stod(std::string(99, '1')));
}

TEST(MrkFile, SkippedLinesRepeatsAndAnUnfinishedLastLine) {
    TempFolder folder;
    const fs::path path = folder.Path() / "events.MRK";
    const std::string line2 = "2\t200\t[7]\t0,N\t0,E\t0,V\t0,Lat\t0,Lon\t0,Ellh\t0,0,0\t16,Q";
    reporttest::WriteAll(path, std::string("header line\n") + kLine + "\r\n" + line2 + "\n" +
                                   "2\t999\t[7]\t0,N\t0,E\t0,V\t0,Lat\t0,Lon\t0,Ellh\t0,0,0\t16,Q\n" +
                                   "-1\t5\t[7]\t0,N\t0,E\t0,V\t0,Lat\t0,Lon\t0,Ellh\t0,0,0\t16,Q\n" +
                                   "\n3\t300\t[7]\t0,N\t0,E\t0,V\t0,Lat\t0,Lon\t0,Ellh\t0,0,0\t16,Q");
    MrkEventList events;
    ASSERT_TRUE(events.Load(path.string()));
    // Indices 1, 2 and 3 remain. The header, the repeated 2, the line with index -1 and the empty
    // line add nothing, and none of them stops the reading.
    EXPECT_EQ(events.GetCount(), 3);
    CItemMRK e;
    ASSERT_TRUE(events.Lookup(2, e));
    EXPECT_DOUBLE_EQ(e.second, 200);  // the first line with an index wins
    ASSERT_TRUE(events.Lookup(3, e));  // the last line has no line end, and counts
    EXPECT_DOUBLE_EQ(e.second, 300);
    EXPECT_EQ(e.quality, 16);
    EXPECT_FALSE(events.Contains(-1));
}

TEST(MrkFile, AnUnreadableFileHoldsNoEventAndEmptiesTheList) {
    TempFolder folder;
    MrkEventList events;
    CItemMRK e;
    ASSERT_TRUE(ParseMrkLine(kLine, e));
    // Puts one event in first, so that a count of 0 afterwards shows the failed load cleared the
    // list and did not just leave it empty.
    events.AddEvent(e);
    EXPECT_FALSE(events.Load((folder.Path() / "absent.MRK").string()));
    EXPECT_EQ(events.GetCount(), 0);
}

// An event file that is a pipe (a FIFO named as the drone's file) is never
// opened: its open would wait for a writer and hang the tool.
TEST(MrkFile, APipeIsRefusedWithoutBeingOpened) {
    TempFolder folder;
    // Must exist before the load, and is asked only afterwards whether anything opened it.
    vtest::WatchedFifo fifo(folder.Path() / "flight.MRK");
    MrkEventList events;
    EXPECT_FALSE(events.Load((folder.Path() / "flight.MRK").string()));
    EXPECT_EQ(events.GetCount(), 0);
    EXPECT_FALSE(fifo.WasOpened());
}

TEST(MrkFile, EventsWalkInAscendingIndex) {
    MrkEventList events;
    // Added out of order on purpose, so that insertion order cannot pass for ascending order.
    for (int index : {5, 2, 9}) {
        CItemMRK e;
        e.index = index;
        events.AddEvent(e);
    }
    CItemMRK e;
    int order[3] = {}, n = 0;
    // The bound on n keeps the writes inside the three-element array even if the walk went on
    // longer.
    for (bool ok = events.GetFirst(e); ok && n < 3; ok = events.GetNext(e)) order[n++] = e.index;
    EXPECT_EQ(n, 3);
    EXPECT_EQ(order[0], 2);
    EXPECT_EQ(order[1], 5);
    EXPECT_EQ(order[2], 9);
}

TEST(MrkFile, RealPhantom4RtkFile) {
    const fs::path path = vtest::TestDataFile("geotag/dji_p4rtk_100_0004/100_0004_Timestamp.MRK");
    VTEST_REQUIRE_DATA(path);
    MrkEventList events;
    ASSERT_TRUE(events.Load(path.string()));
    EXPECT_EQ(events.GetCount(), 163);
    CItemMRK first, last;
    ASSERT_TRUE(events.Lookup(1, first));
    ASSERT_TRUE(events.Lookup(163, last));
    // 1	275295.301059	[2024]	   -26,N	    19,E	   191,V	-36.41144502,Lat	174.63075195,Lon	170.415,Ellh	1.492559, 1.368525, 3.180128	16,Q
    EXPECT_EQ(first.week, 2024);
    EXPECT_DOUBLE_EQ(first.second, 275295.301059);
    // The file pads its numbers with spaces, so this also checks that leading blanks before a
    // signed value are accepted.
    EXPECT_FLOAT_EQ(first.northMm, -26);
    EXPECT_FLOAT_EQ(first.eastMm, 19);
    EXPECT_FLOAT_EQ(first.verticalMm, 191);
    EXPECT_DOUBLE_EQ(first.latitudeDeg, -36.41144502);
    EXPECT_DOUBLE_EQ(first.longitudeDeg, 174.63075195);
    EXPECT_DOUBLE_EQ(first.heightM, 170.415);
    // Here a space follows each comma between the deviations, unlike in the made-up lines above;
    // the third value is reached only if both separators are handled.
    EXPECT_FLOAT_EQ(first.deviations[2], 3.180128f);
    EXPECT_EQ(first.quality, 16);
    EXPECT_DOUBLE_EQ(last.second, 275748.884735);
    EXPECT_FLOAT_EQ(last.northMm, 61);
}

}  // namespace
