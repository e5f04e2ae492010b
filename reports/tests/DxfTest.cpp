/*
 * Runs the DXF writers of CDXF into memory or a temporary file and compares the result with
 * expected group lists. Written hands a test's lambda a CR LF writer over a string stream; one
 * test checks that raw text, the others pass bytes to dxftest::Parse and compare (code, value)
 * pairs. Order counts throughout, because whole entities and sections are compared as lists, so a
 * group added or moved in a writer shows up here.
 */
#include "reports/Dxf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "reports/tests/DxfTestSupport.h"

namespace {

using dxftest::Group;
using dxftest::Groups;

// Writes through the caller's file, as the callers of CDXF do.
std::string Written(const std::function<void(platform::CrLfWriter&)>& write) {
    std::ostringstream out;
    platform::CrLfWriter file(out);
    write(file);
    return out.str();
}

TEST(Dxf, LineWritesItsGroupsLineByLine) {
    // The only check on raw bytes: code and value stand on lines of their own, codes are not
    // padded, and coordinates carry three decimals, so 4.5 becomes 4.500.
    const std::string text = Written([](platform::CrLfWriter& f) { CDXF::WriteLine(f, "L", 7, 1, 2, 3, 4.5, 5, 6); });
    EXPECT_EQ(text,
              "0\r\nLINE\r\n8\r\nL\r\n62\r\n7\r\n6\r\nCONTINUOUS\r\n10\r\n1.000\r\n20\r\n2.000\r\n30\r\n3.000\r\n"
              "11\r\n4.500\r\n21\r\n5.000\r\n31\r\n6.000\r\n");
}

TEST(Dxf, EntitiesCarryTheirDocumentedGroups) {
    const Groups groups = dxftest::Parse(Written([](platform::CrLfWriter& f) {
        CDXF::WritePoint(f, "P", 3, 1.23456, -2, 0.5);
        CDXF::WriteCircle(f, "C", 10, 20, 2.5, 1);
        // The arguments do not come out in call order: 0.8 is the width factor (group 41), 2.5 the
        // height (40), 90 the angle (50), and the last two are the style (7) and the colour (62).
        CDXF::WriteText(f, "T", 1, 2, 0.8, 2.5, 90, "站点 A", 2, 5);
        CDXF::WriteClosedPolyline(f, "G", 12.3456, 4);
        CDXF::WriteVertex(f, "G", 1, 2, 3);
        CDXF::WriteSeqEnd(f);
        CDXF::WritePolyline(f, "G", 0, 0.5, 1, 4);
        CDXF::WriteSeqEnd(f);
    }));
    EXPECT_EQ(dxftest::Entities(groups, "POINT")[0],
              (Groups{{0, "POINT"}, {8, "P"}, {62, "3"}, {6, "CONTINUOUS"}, {10, "1.235"}, {20, "-2.000"}, {30, "0.500"}}));
    // A circle always lies at height 0, written as the text 0.
    EXPECT_EQ(dxftest::Entities(groups, "CIRCLE")[0],
              (Groups{{0, "CIRCLE"}, {8, "C"}, {62, "1"}, {10, "10.000000"}, {20, "20.000000"}, {30, "0"},
                      {40, "2.500000"}}));
    // The style of a text is a number.
    EXPECT_EQ(dxftest::Entities(groups, "TEXT")[0],
              (Groups{{0, "TEXT"}, {8, "T"}, {62, "5"}, {10, "1.000"}, {20, "2.000"}, {40, "2.500"}, {1, "站点 A"},
                      {41, "0.800000"}, {71, "0"}, {50, "90.000000"}, {7, "2"}}));
    const auto polylines = dxftest::Entities(groups, "POLYLINE");
    // Stops the test here if an entity is lacking, since polylines[1] below would otherwise read
    // past the end.
    ASSERT_EQ(polylines.size(), 2u);
    EXPECT_EQ(polylines[0], (Groups{{0, "POLYLINE"}, {8, "G"}, {66, "1"}, {62, "4"}, {70, "1"}, {10, "0"}, {20, "0"},
                                    {30, "12.346"}, {40, "0"}, {41, "0"}}));
    EXPECT_EQ(dxftest::ValueOf(polylines[1], 70), "0");
    EXPECT_EQ(dxftest::ValueOf(polylines[1], 40), "0.50");
    EXPECT_EQ(dxftest::ValueOf(polylines[1], 41), "1.00");
    EXPECT_EQ(dxftest::Entities(groups, "VERTEX")[0],
              (Groups{{0, "VERTEX"}, {8, "G"}, {10, "1.000"}, {20, "2.000"}, {30, "3.000"}}));
    EXPECT_EQ(dxftest::Entities(groups, "SEQEND")[0], (Groups{{0, "SEQEND"}}));
}

TEST(Dxf, WholeDrawingHasHeaderLineTypesEntitiesAndEnd) {
    reporttest::TempFolder dir;
    const auto path = dir.Path() / "drawing.dxf";
    {
        std::ofstream out(path, std::ios::binary);
        platform::CrLfWriter f(out);
        CDXF::WriteHeader(f);
        CDXF::WriteLineTypeTable(f);
        CDXF::BeginEntities(f);
        CDXF::WriteLine(f, "0", 1, 0, 0, 0, 10, 10, 0);
        // The closing brace after this call destroys the stream and so flushes the file before it
        // is read back. Binary mode keeps the CR LF pairs as the writer made them.
        CDXF::EndFile(f);
    }
    const Groups g = dxftest::ReadFile(path);
    const Groups header{{0, "SECTION"}, {2, "HEADER"}, {9, "$LIMMIN"}, {10, "0"}, {20, "0"}, {9, "$LIMMAX"},
                        {10, "5000"}, {20, "420"}, {9, "$VIEWCTR"}, {10, "430"}, {20, "210"}, {9, "$VIEWSIZE"},
                        {40, "5000"}, {9, "$TEXTSTYLE"}, {7, "HZ"}, {0, "ENDSEC"}};
    const Groups tables{{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LTYPE"}, {70, "1"}, {0, "LTYPE"},
                        {2, "CONTINUOUS"}, {70, "64"}, {3, "Solid line"}, {72, "65"}, {73, "0"}, {40, "0.0"},
                        {0, "ENDTAB"}, {0, "ENDSEC"}};
    // 16 header groups, 14 table groups, 2 that open the entities, 10 of the one LINE and 2 at the
    // end make 44. The fixed offsets below rest on this sum.
    ASSERT_EQ(g.size(), header.size() + tables.size() + 2 + 10 + 2);
    EXPECT_EQ(Groups(g.begin(), g.begin() + 16), header);
    EXPECT_EQ(Groups(g.begin() + 16, g.begin() + 30), tables);
    EXPECT_EQ(Groups(g.begin() + 30, g.begin() + 32), (Groups{{0, "SECTION"}, {2, "ENTITIES"}}));
    EXPECT_EQ(Groups(g.end() - 2, g.end()), (Groups{{0, "ENDSEC"}, {0, "EOF"}}));
}

TEST(Dxf, LineBreaksInNamesCannotStartGroupsOfTheirOwn) {
    const Groups g = dxftest::Parse(Written([](platform::CrLfWriter& f) {
        CDXF::WriteText(f, "L\r\n0", 0, 0, 1, 1, 0, "A\n0\nEOF", 0, 7);
    }));
    // CR and LF each turn into one space, so "L\r\n0" reads "L  0" with two spaces. A break let
    // through would add lines and change the count of 11 groups a TEXT has.
    ASSERT_EQ(g.size(), 11u);
    EXPECT_EQ(g[1], (Group{8, "L  0"}));
    EXPECT_EQ(dxftest::ValueOf(g, 1), "A 0 EOF");
}

}  // namespace
