/*
 * Drives CDxfFile through small drawings in a temporary folder and compares the closed file, read
 * back as a flat list of group codes and values. Many values are compared as text, so the number
 * format and the order of the groups are pinned too. The writer works as a state machine:
 * sections, tables and blocks must be opened and closed in order, and a call that breaks the order
 * answers false. The current layer, colour, line type and styles last from call to call and decide
 * which optional groups later entities carry. Fixture tests begin with an open drawing and end it
 * through Finish, while the last tests handle their own writers to look at the destructor and at
 * files that cannot be made.
 */
#include "reports/DxfFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include <clocale>
#include <cmath>

#include "reports/tests/DxfTestSupport.h"

namespace {

using dxftest::Group;
using dxftest::Groups;
using reporttest::TempFolder;

class DxfFileTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can count on an open
    // file.
    void SetUp() override { ASSERT_TRUE(m_dxf.Create(Path().string())); }
    std::filesystem::path Path() const { return m_dir.Path() / "drawing.dxf"; }
    // Closes the file and reads it back.
    Groups Finish() {
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. The
        // caller must have ended its section first, since Close answers false while one is open.
        EXPECT_TRUE(m_dxf.Close());
        return dxftest::ReadFile(Path());
    }
    // Hides dxftest::Entities inside the fixture, so the reader's function is always called with
    // its namespace. A failed ASSERT leaves only this helper, not the calling test.
    void Entities() { ASSERT_TRUE(m_dxf.BeginSection(CDxfFile::kEntities)); }
    // The three colours differ, so a test can tell the dimension line (1), the text (2) and the
    // extension lines (3) apart. The two arrowheads differ as well: the first is written as a
    // SOLID, the second as a LINE.
    static tag_DXFDIMSTYLE Style(int placement) {
        tag_DXFDIMSTYLE s;
        s.name = "Dim";
        s.dimLineColor = 1;
        s.extLineColor = 3;
        s.extBeyond = 0.5;
        s.extOffset = 0.25;
        s.arrowBlock1 = "ClosedFilled";
        s.arrowBlock2 = "Oblique";
        s.arrowSize = 1.0;
        s.textStyle = "Standard";
        s.textColor = 2;
        s.textHeight = 2.0;
        // With 1 the text stands beside an unbroken dimension line; with 0 it sits in a gap that
        // splits the line in two.
        s.textPlacement = placement;
        s.textGap = 0.5;
        return s;
    }
    // A file with the style stored and current, inside ENTITIES.
    void DimensionReady(int placement) {
        // The style has to be stored in its table before it can be made current;
        // SetCurrentDimStyle refuses a name it does not know.
        ASSERT_TRUE(m_dxf.BeginSection(CDxfFile::kTables));
        ASSERT_TRUE(m_dxf.BeginTable(CDxfFile::kDimStyleTable));
        ASSERT_TRUE(m_dxf.AddDimStyle(Style(placement)));
        ASSERT_TRUE(m_dxf.EndTable());
        ASSERT_TRUE(m_dxf.EndSection());
        ASSERT_TRUE(m_dxf.SetCurrentDimStyle("Dim"));
        Entities();
    }

    // Declared before the writer so that the writer is destroyed first, while its folder still
    // exists.
    TempFolder m_dir;
    CDxfFile m_dxf;
};

// Throws on empty text, so asking for the number of an absent group fails the test and does not
// pass as zero.
double Num(const std::string& text) { return std::stod(text); }

TEST_F(DxfFileTest, WholeDrawingReadsBackWithItsSectionsTablesAndEntities) {
    ASSERT_TRUE(m_dxf.BeginSection(CDxfFile::kHeader));
    ASSERT_TRUE(m_dxf.EndSection());
    ASSERT_TRUE(m_dxf.BeginSection(CDxfFile::kTables));
    ASSERT_TRUE(m_dxf.BeginTable(CDxfFile::kLineTypeTable));
    // A positive element is a dash and a negative one a gap, and the total length counts both
    // without sign: 0.5 + 0.25 = 0.75.
    tag_DXFLTYPE dashed;
    dashed.name = "DASHED";
    dashed.description = "__ __";
    dashed.elementCount = 2;
    dashed.totalLength = 0.75;
    dashed.elements[0] = 0.5;
    dashed.elements[1] = -0.25;
    EXPECT_TRUE(m_dxf.WriteLineType(&dashed));
    ASSERT_TRUE(m_dxf.EndTable());
    ASSERT_TRUE(m_dxf.BeginTable(CDxfFile::kLayerTable));
    EXPECT_TRUE(m_dxf.WriteLayer("Stations", 1, "CONTINUOUS"));
    EXPECT_TRUE(m_dxf.WriteLayer("Vectors", 5, "DASHED"));
    ASSERT_TRUE(m_dxf.EndTable());
    ASSERT_TRUE(m_dxf.BeginTable(CDxfFile::kStyleTable));
    tag_DXFSTYLE style;
    style.name = "Standard";
    style.fontFile = "txt";
    style.widthFactor = 1.0;
    style.lastHeight = 2.5;
    EXPECT_TRUE(m_dxf.WriteTextStyle(&style));
    ASSERT_TRUE(m_dxf.EndTable());
    ASSERT_TRUE(m_dxf.EndSection());
    ASSERT_TRUE(m_dxf.BeginSection(CDxfFile::kBlocks));
    ASSERT_TRUE(m_dxf.BeginBlock("Mark", "0", 0, 0, 0));
    EXPECT_TRUE(m_dxf.WriteCircle(0, 0, 1));
    ASSERT_TRUE(m_dxf.EndBlock());
    ASSERT_TRUE(m_dxf.EndSection());
    Entities();
    // Layer, line type and colour set here go into both lines below as groups 8, 6 and 62.
    ASSERT_TRUE(m_dxf.SetCurrentLayer("Vectors", "DASHED"));
    ASSERT_TRUE(m_dxf.SetCurrentColor(5));
    EXPECT_TRUE(m_dxf.WriteLine(1, 2, 3, 4));
    // The six-number form adds the z values as groups 30 and 31; the four-number form above leaves
    // them out.
    EXPECT_TRUE(m_dxf.WriteLine(1, 2, 3, 4, 5, 6));
    // The empty line type and the by-layer colour end the settings made for the lines, so the
    // entities from here on carry neither group 6 nor group 62.
    ASSERT_TRUE(m_dxf.SetCurrentLayer("Stations", ""));
    ASSERT_TRUE(m_dxf.SetCurrentColor(CDxfFile::kByLayer));
    EXPECT_TRUE(m_dxf.WriteInsert("Mark", 10, 20, 1, 1, 0));
    EXPECT_TRUE(m_dxf.WritePoint(10, 20, 30, 0));
    tag_DXFVERTEX v[3];
    v[0].x = 1; v[0].y = 1;
    v[1].x = 2; v[1].y = 3;
    v[2].x = 4; v[2].y = 0;
    // The 1 becomes group 70 of the POLYLINE, which marks it as closed. The call passes no count;
    // the three VERTEX entities checked below match the length of the array.
    EXPECT_TRUE(m_dxf.WritePolyline(v, 1));
    EXPECT_TRUE(m_dxf.WriteArc(0, 0, 5, 0, 90, 2));
    EXPECT_TRUE(m_dxf.WriteEllipse(0, 0, 4, 0, 0.5, 0, 6.283185));
    // The first corner keeps its default. Kind 3 must ignore the fourth corner (0, 1) and write
    // the third one (1, 1) again, which groups 13 and 23 show below.
    tag_DXFFACE face;
    face.points[1] = {1, 0, 0};
    face.points[2] = {1, 1, 0};
    face.points[3] = {0, 1, 0};
    EXPECT_TRUE(m_dxf.WriteSolidFace(3, face));
    // An unknown kind is refused and leaves nothing behind, which is why just one SOLID is
    // expected.
    EXPECT_FALSE(m_dxf.WriteSolidFace(5, face));
    ASSERT_TRUE(m_dxf.EndSection());
    const Groups g = Finish();

    // Section order and file end.
    std::vector<std::string> sections;
    // The name of a section is the group right after its SECTION group; the bound i + 1 keeps that
    // look-ahead inside the list.
    for (size_t i = 0; i + 1 < g.size(); ++i)
        if (g[i] == Group{0, "SECTION"}) sections.push_back(g[i + 1].value);
    EXPECT_EQ(sections, (std::vector<std::string>{"HEADER", "TABLES", "BLOCKS", "ENTITIES"}));
    EXPECT_EQ(g.back(), (Group{0, "EOF"}));

    EXPECT_EQ(dxftest::Entities(g, "LTYPE")[0],
              (Groups{{0, "LTYPE"}, {2, "DASHED"}, {70, "0"}, {3, "__ __"}, {72, "65"}, {73, "2"}, {40, "0.750000"},
                      {49, "0.500000"}, {49, "-0.250000"}}));
    EXPECT_EQ(dxftest::Entities(g, "LAYER")[1],
              (Groups{{0, "LAYER"}, {2, "Vectors"}, {70, "0"}, {62, "5"}, {6, "DASHED"}}));
    EXPECT_EQ(dxftest::Codes(dxftest::Entities(g, "STYLE")[0]), (std::vector<int>{0, 2, 3, 70, 71, 40, 41, 42, 50}));
    EXPECT_EQ(dxftest::Entities(g, "BLOCK")[0],
              (Groups{{0, "BLOCK"}, {8, "0"}, {2, "Mark"}, {70, "0"}, {10, "0.000000"}, {20, "0.000000"}, {3, "Mark"}}));
    EXPECT_EQ(dxftest::Entities(g, "ENDBLK").size(), 1u);
    const auto lines = dxftest::Entities(g, "LINE");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (Groups{{0, "LINE"}, {8, "Vectors"}, {62, "5"}, {6, "DASHED"}, {10, "1.000000"},
                                {20, "2.000000"}, {11, "3.000000"}, {21, "4.000000"}}));
    EXPECT_EQ(dxftest::Codes(lines[1]), (std::vector<int>{0, 8, 62, 6, 10, 20, 30, 11, 21, 31}));
    // By layer and without a line type: no groups 62 and 6.
    EXPECT_EQ(dxftest::Codes(dxftest::Entities(g, "INSERT")[0]), (std::vector<int>{0, 8, 2, 10, 20, 41, 42, 50}));
    EXPECT_EQ(dxftest::Codes(dxftest::Entities(g, "POINT")[0]), (std::vector<int>{0, 8, 10, 20, 30}));
    // The comparison is by text, so the space in " 1" and the short "0.0" count; these are not
    // written in the six-decimal form of other coordinates.
    EXPECT_EQ(dxftest::Entities(g, "POLYLINE")[0],
              (Groups{{0, "POLYLINE"}, {8, "Stations"}, {70, "1"}, {66, " 1"}, {10, "0.0"}, {20, "0.0"}}));
    const auto vertices = dxftest::Entities(g, "VERTEX");
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_EQ(vertices[1], (Groups{{0, "VERTEX"}, {8, "Stations"}, {10, "2.000000"}, {20, "3.000000"}}));
    // The end mark sits on layer 0 even though the polyline and its vertices are on Stations.
    EXPECT_EQ(dxftest::Entities(g, "SEQEND")[0], (Groups{{0, "SEQEND"}, {8, "0"}}));
    EXPECT_EQ(dxftest::Codes(dxftest::Entities(g, "ARC")[0]), (std::vector<int>{0, 8, 39, 10, 20, 40, 50, 51}));
    EXPECT_EQ(dxftest::Codes(dxftest::Entities(g, "ELLIPSE")[0]), (std::vector<int>{0, 8, 10, 20, 11, 21, 40, 41, 42}));
    const auto solids = dxftest::Entities(g, "SOLID");
    ASSERT_EQ(solids.size(), 1u);
    EXPECT_EQ(dxftest::ValueOf(solids[0], 13), "1.000000");  // kind 3 repeats the third corner
    EXPECT_EQ(dxftest::ValueOf(solids[0], 23), "1.000000");
}

TEST_F(DxfFileTest, OperationsOutOfOrderAnswerFalseAndWriteNothing) {
    EXPECT_FALSE(m_dxf.Create(Path().string())) << "a file is already open";
    EXPECT_FALSE(m_dxf.WriteLine(0, 0, 1, 1)) << "entity outside ENTITIES";
    EXPECT_FALSE(m_dxf.WriteLayer("L", 1, "CONTINUOUS")) << "layer outside the LAYER table";
    // The file is open and no section is, so the state would allow this call; it is the number
    // itself that is refused. The same holds for BeginTable(2) below, inside TABLES.
    EXPECT_FALSE(m_dxf.BeginSection(2));
    EXPECT_FALSE(m_dxf.BeginTable(CDxfFile::kLayerTable)) << "table outside TABLES";
    EXPECT_FALSE(m_dxf.EndSection());
    EXPECT_FALSE(m_dxf.EndBlock());
    ASSERT_TRUE(m_dxf.BeginSection(CDxfFile::kTables));
    EXPECT_FALSE(m_dxf.BeginSection(CDxfFile::kEntities)) << "another section is open";
    EXPECT_FALSE(m_dxf.BeginTable(2));
    ASSERT_TRUE(m_dxf.BeginTable(CDxfFile::kLineTypeTable));
    EXPECT_FALSE(m_dxf.BeginTable(CDxfFile::kLayerTable)) << "a table is open";
    EXPECT_FALSE(m_dxf.WriteLayer("L", 1, "CONTINUOUS")) << "layer in the LTYPE table";
    // The LTYPE table is open, so the next three refusals come from the record: a null pointer,
    // too many elements and a negative count.
    EXPECT_FALSE(m_dxf.WriteLineType(nullptr));
    tag_DXFLTYPE tooLong;
    tooLong.name = "LONG";
    tooLong.elementCount = 31;
    EXPECT_FALSE(m_dxf.WriteLineType(&tooLong)) << "more pattern elements than the record holds";
    tooLong.elementCount = -1;
    EXPECT_FALSE(m_dxf.WriteLineType(&tooLong));
    ASSERT_TRUE(m_dxf.EndTable());
    EXPECT_FALSE(m_dxf.BeginTable(CDxfFile::kLineTypeTable)) << "each table once";
    // A refused Close leaves the file open and the section as it was, so the test can go on and
    // end the drawing properly.
    EXPECT_FALSE(m_dxf.Close()) << "a section is open";
    EXPECT_TRUE(m_dxf.IsOpen());
    ASSERT_TRUE(m_dxf.EndSection());
    EXPECT_FALSE(m_dxf.BeginSection(CDxfFile::kTables)) << "each section once";
    EXPECT_FALSE(m_dxf.BeginBlock("B", "0", 0, 0, 0)) << "block outside BLOCKS";
    // A layer needs a name, whereas an empty line type is accepted elsewhere and means none.
    EXPECT_FALSE(m_dxf.SetCurrentLayer("", "CONTINUOUS"));
    EXPECT_FALSE(m_dxf.SetCurrentDimStyle("none"));
    Entities();
    // With ENTITIES open the place is right, so the text is refused for being empty and the insert
    // below for having no block name.
    tag_DXFTEXT empty;
    EXPECT_FALSE(m_dxf.WriteText(empty));
    EXPECT_FALSE(m_dxf.WriteInsert("", 0, 0, 1, 1, 0));
    ASSERT_TRUE(m_dxf.EndSection());
    // Comparing the whole file shows that none of the refused calls left a group behind. It also
    // shows that a drawing without HEADER and BLOCKS can be finished.
    EXPECT_EQ(Finish(), (Groups{{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LTYPE"}, {0, "ENDTAB"},
                                {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}, {0, "ENDSEC"}, {0, "EOF"}}));
    EXPECT_FALSE(m_dxf.Close());
}

TEST_F(DxfFileTest, ColourAndLineTypeGroupsOnlyWhenSet) {
    Entities();
    struct Case { int colour; bool written; };
    // Only 1 to 255 are written as group 62. The list takes both ends of that range and the values
    // just outside it, 0 and 256, and a negative one.
    for (const Case c : {Case{256, false}, Case{0, false}, Case{1, true}, Case{255, true}, Case{-1, false}}) {
        m_dxf.SetCurrentColor(c.colour);
        EXPECT_TRUE(m_dxf.WritePoint(0, 0, 0));
    }
    ASSERT_TRUE(m_dxf.SetCurrentLineType("DASHED"));
    m_dxf.WriteCircle(0, 0, 1);
    ASSERT_TRUE(m_dxf.SetCurrentLineType(""));
    m_dxf.WriteCircle(0, 0, 1);
    m_dxf.EndSection();
    const Groups g = Finish();
    const auto points = dxftest::Entities(g, "POINT");
    ASSERT_EQ(points.size(), 5u);
    // An empty answer from ValueOf means that the group is absent.
    EXPECT_EQ(dxftest::ValueOf(points[0], 62), "");
    EXPECT_EQ(dxftest::ValueOf(points[1], 62), "");
    EXPECT_EQ(dxftest::ValueOf(points[2], 62), "1");
    EXPECT_EQ(dxftest::ValueOf(points[3], 62), "255");
    // The colour before this one was 255, so an absent group shows that -1 does not leave the
    // earlier colour in force.
    EXPECT_EQ(dxftest::ValueOf(points[4], 62), "");
    const auto circles = dxftest::Entities(g, "CIRCLE");
    // The line type set before the first circle applies until it is cleared, so only that circle
    // carries group 6.
    EXPECT_EQ(dxftest::ValueOf(circles[0], 6), "DASHED");
    EXPECT_EQ(dxftest::ValueOf(circles[1], 6), "");
}

TEST_F(DxfFileTest, ThicknessGroupsFollowTheirRules) {
    Entities();
    // A POINT leaves out group 39 only for zero thickness and keeps a negative one. An ARC writes
    // it only when the thickness is above zero, so -1.0 disappears there.
    m_dxf.WritePoint(1, 2, 0.0);
    m_dxf.WritePoint(1, 2, -1.5);
    m_dxf.WriteArc(0, 0, 1, 0, 90, 0.0);
    m_dxf.WriteArc(0, 0, 1, 0, 90, -1.0);
    m_dxf.WriteArc(0, 0, 1, 0, 90, 2.0);
    m_dxf.EndSection();
    const Groups g = Finish();
    const auto points = dxftest::Entities(g, "POINT");
    EXPECT_EQ(dxftest::ValueOf(points[0], 39), "");
    EXPECT_EQ(dxftest::ValueOf(points[1], 39), "-1.500000");
    const auto arcs = dxftest::Entities(g, "ARC");
    EXPECT_EQ(dxftest::ValueOf(arcs[0], 39), "");
    EXPECT_EQ(dxftest::ValueOf(arcs[1], 39), "");
    EXPECT_EQ(dxftest::ValueOf(arcs[2], 39), "2.000000");
}

TEST_F(DxfFileTest, TextStyleJustificationAndWidth) {
    Entities();
    tag_DXFTEXT t;
    t.text = "BASE";
    t.x = 1;
    t.y = 2;
    t.alignX = 3;
    t.alignY = 4;
    t.height = 2.5;
    // The low byte becomes group 72 and the high byte group 73, so 0x0201 gives 1 and 2. A
    // justified text also carries its alignment point in groups 11 and 21.
    t.justification = 0x0201;
    t.rotation = 30;
    m_dxf.WriteText(t);  // no style anywhere: no group 7
    ASSERT_TRUE(m_dxf.SetCurrentTextStyle("Standard"));
    // With no justification, groups 72, 73, 11 and 21 are all left out, although alignX and alignY
    // are still set. The width factor below adds group 41, which the first text lacks.
    t.justification = 0;
    t.widthFactor = 0.8;
    m_dxf.WriteText(t);  // the current style
    // A style named in the record wins over the current one.
    t.styleName = "Own";
    m_dxf.WriteText(t);  // the record's style
    // A label names no style here and still gets group 7, because a current style is set. It has
    // no width group.
    tag_DXFLABEL label;
    label.text = "L";
    label.x = 5;
    label.y = 6;
    label.height = 1;
    m_dxf.WriteStyledText(label);
    m_dxf.EndSection();
    const auto texts = dxftest::Entities(Finish(), "TEXT");
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], (Groups{{0, "TEXT"}, {8, "0"}, {10, "1.000000"}, {20, "2.000000"}, {72, "1"}, {73, "2"},
                                {11, "3.000000"}, {21, "4.000000"}, {40, "2.500000"}, {50, "30.000000"}, {1, "BASE"}}));
    EXPECT_EQ(dxftest::Codes(texts[1]), (std::vector<int>{0, 8, 7, 10, 20, 40, 41, 50, 1}));
    EXPECT_EQ(dxftest::ValueOf(texts[1], 7), "Standard");
    EXPECT_EQ(dxftest::ValueOf(texts[2], 7), "Own");
    EXPECT_EQ(dxftest::Codes(texts[3]), (std::vector<int>{0, 8, 7, 10, 20, 40, 50, 1}));
}

TEST_F(DxfFileTest, ArrowHeadsByShapeName) {
    Entities();
    EXPECT_TRUE(m_dxf.WriteArrowHead(0, 0, 0, 2, "ClosedFilled", 1));
    // The angle is in radians, here a quarter turn, unlike the degrees that WriteAlignedDimension
    // takes.
    EXPECT_TRUE(m_dxf.WriteArrowHead(10, 10, std::atan(1.0) * 2, 2, "Oblique", 2));
    EXPECT_TRUE(m_dxf.WriteArrowHead(0, 0, 0, 2, "Dot", 1));  // unknown: nothing, true
    m_dxf.EndSection();
    const Groups g = Finish();
    const auto solids = dxftest::Entities(g, "SOLID");
    ASSERT_EQ(solids.size(), 1u);
    // The tip lies on the given point and the body reaches back by the size, to x = -2. Half the
    // width is 0.3334, or 2 x 0.1667. A SOLID has four corners, so the third is written twice to
    // make a triangle.
    EXPECT_EQ(solids[0], (Groups{{0, "SOLID"}, {8, "0"}, {10, "0.000000"}, {20, "0.000000"}, {30, "0.000000"},
                                 {11, "-2.000000"}, {21, "-0.333400"}, {31, "0.000000"},
                                 {12, "-2.000000"}, {22, "0.333400"}, {32, "0.000000"},
                                 {13, "-2.000000"}, {23, "0.333400"}, {33, "0.000000"}}));
    // Oblique at 90 degrees: (-1, -1)..(1, 1) turned a quarter, around (10, 10).
    const auto lines = dxftest::Entities(g, "LINE");
    ASSERT_EQ(lines.size(), 1u);
    // A quarter turn takes (x, y) to (-y, x): (-1, -1) becomes (1, -1) and lands on (11, 9), while
    // (1, 1) becomes (-1, 1) and lands on (9, 11).
    EXPECT_NEAR(Num(dxftest::ValueOf(lines[0], 10)), 11.0, 1e-6);
    EXPECT_NEAR(Num(dxftest::ValueOf(lines[0], 20)), 9.0, 1e-6);
    EXPECT_NEAR(Num(dxftest::ValueOf(lines[0], 11)), 9.0, 1e-6);
    EXPECT_NEAR(Num(dxftest::ValueOf(lines[0], 21)), 11.0, 1e-6);
}

TEST_F(DxfFileTest, AlignedDimensionNeedsAStoredCurrentStyle) {
    Entities();
    EXPECT_FALSE(m_dxf.WriteAlignedDimension(0, 0, 10, 0, 0, 5, 0, "10.00"));
    m_dxf.EndSection();
    // The refusal comes before any group is written, so the section stays empty and holds no
    // half-finished dimension.
    EXPECT_EQ(Finish(), (Groups{{0, "SECTION"}, {2, "ENTITIES"}, {0, "ENDSEC"}, {0, "EOF"}}));
}

TEST_F(DxfFileTest, HorizontalDimensionWithTextBesideTheLine) {
    DimensionReady(1);
    m_dxf.SetCurrentColor(7);
    // Measures from (0, 0) to (10, 0), with the dimension line through (0, 5) at 0 degrees.
    EXPECT_TRUE(m_dxf.WriteAlignedDimension(0, 0, 10, 0, 0, 5, 0, "10.00"));
    m_dxf.EndSection();
    const Groups g = Finish();
    const auto points = dxftest::Entities(g, "POINT");
    ASSERT_EQ(points.size(), 2u);
    // The marks at the measured points keep the caller's colour 7; the other parts take their
    // colours from the style.
    EXPECT_EQ(dxftest::ValueOf(points[0], 62), "7");  // the colour before the call
    const auto lines = dxftest::Entities(g, "LINE");
    ASSERT_EQ(lines.size(), 4u);  // dimension line, oblique arrowhead, two extension lines
    EXPECT_EQ(lines[0], (Groups{{0, "LINE"}, {8, "0"}, {62, "1"}, {10, "0.000000"}, {20, "5.000000"},
                                {11, "10.000000"}, {21, "5.000000"}}));
    // Extension lines from past the dimension line down to just above the points.
    EXPECT_EQ(lines[2], (Groups{{0, "LINE"}, {8, "0"}, {62, "3"}, {10, "0.000000"}, {20, "5.500000"},
                                {11, "0.000000"}, {21, "0.250000"}}));
    EXPECT_EQ(dxftest::ValueOf(lines[3], 10), "10.000000");
    const auto texts = dxftest::Entities(g, "TEXT");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(dxftest::ValueOf(texts[0], 62), "2");
    EXPECT_EQ(dxftest::ValueOf(texts[0], 7), "Standard");
    EXPECT_EQ(dxftest::ValueOf(texts[0], 72), "4");
    EXPECT_NEAR(Num(dxftest::ValueOf(texts[0], 10)), 5.0, 1e-6);
    // The line's height 5, plus half the text height 2, plus the gap 0.5, gives 6.5 for the middle
    // of the text.
    EXPECT_NEAR(Num(dxftest::ValueOf(texts[0], 20)), 5.0 + 1.0 + 0.5, 1e-6);
    // The filled arrowhead sits at the first foot and points outwards (+x body inwards).
    const auto solids = dxftest::Entities(g, "SOLID");
    ASSERT_EQ(solids.size(), 1u);
    // The tip is at x = 0 and the arrow size is 1, so the back corners lie at x = 1, between the
    // two extension lines.
    EXPECT_NEAR(Num(dxftest::ValueOf(solids[0], 11)), 1.0, 1e-6);
    EXPECT_EQ(dxftest::ValueOf(solids[0], 62), "1");
    // The call does not restore the colour of 7; the extension lines' colour remains current.
    // Whoever draws after a dimension has to set the colour again.
    EXPECT_EQ(m_dxf.GetCurrentColor(), 3);
}

TEST_F(DxfFileTest, SlantedDimensionDropsFeetPerpendicularlyAndLeavesAGapForTheText) {
    DimensionReady(0);
    // Dimension line y = x + 10 (45 degrees through (0, 10)).
    EXPECT_TRUE(m_dxf.WriteAlignedDimension(0, 0, 10, 0, 0, 10, 45, "AB"));
    m_dxf.EndSection();
    const auto lines = dxftest::Entities(Finish(), "LINE");
    ASSERT_EQ(lines.size(), 5u);  // two half lines, oblique arrowhead, two extension lines
    // Feet (-5, 5) and (0, 10); text gap g = 2 x 0.5 + 2 x 2 x 0.3 = 2.2 around M (-2.5, 7.5).
    const double g = 2.2 / std::sqrt(2.0);
    // The first half line begins at the foot of (0, 0) on y = x + 10, which is (-5, 5).
    EXPECT_NEAR(Num(dxftest::ValueOf(lines[0], 10)), -5.0, 1e-5);
    EXPECT_NEAR(Num(dxftest::ValueOf(lines[0], 20)), 5.0, 1e-5);
    // The half line stops 2.2 before the middle, measured along the line, which is about 1.556 on
    // each axis: it ends near (-4.056, 5.944). The second half starts the same distance beyond the
    // middle.
    EXPECT_NEAR(Num(dxftest::ValueOf(lines[0], 11)), -2.5 - g, 1e-5);
    EXPECT_NEAR(Num(dxftest::ValueOf(lines[0], 21)), 7.5 - g, 1e-5);
    EXPECT_NEAR(Num(dxftest::ValueOf(lines[1], 10)), -2.5 + g, 1e-5);
    EXPECT_NEAR(Num(dxftest::ValueOf(lines[1], 11)), 0.0, 1e-5);
    EXPECT_NEAR(Num(dxftest::ValueOf(lines[1], 21)), 10.0, 1e-5);
    // First extension line: along the normal (-1, 1)/sqrt 2 from 0.5 past the foot.
    EXPECT_NEAR(Num(dxftest::ValueOf(lines[3], 10)), -5.0 - 0.5 / std::sqrt(2.0), 1e-5);
    EXPECT_NEAR(Num(dxftest::ValueOf(lines[3], 20)), 5.0 + 0.5 / std::sqrt(2.0), 1e-5);
    // The extension line ends 0.25 short of the measured point (0, 0), on the side of the
    // dimension line.
    EXPECT_NEAR(Num(dxftest::ValueOf(lines[3], 11)), -0.25 / std::sqrt(2.0), 1e-5);
}

// A measured point on the dimension line, or two points with one foot,
// used to put NaN coordinates into the drawing.
TEST_F(DxfFileTest, DegenerateDimensionsWriteOnlyNumbers) {
    DimensionReady(1);
    // The first point is its own foot on the line y = x + 10, so the distance between them is zero
    // and gives the extension line no direction.
    EXPECT_TRUE(m_dxf.WriteAlignedDimension(0, 10, 10, 0, 0, 10, 45, "on the line"));
    // Both points drop to the same foot (-5, 5), so the dimension line has no length to take a
    // direction from.
    EXPECT_TRUE(m_dxf.WriteAlignedDimension(0, 0, -2.5, 2.5, 0, 10, 45, "one foot"));
    m_dxf.EndSection();
    for (const Group& group : Finish()) {
        // Group codes 10 to 59 hold real numbers in DXF; other codes may hold text that Num cannot
        // read.
        if (group.code < 10 || group.code > 59) continue;
        // Num reads "nan" and "inf" without complaint, so the check for a finite value is what
        // catches them.
        EXPECT_TRUE(std::isfinite(Num(group.value))) << group.code << " " << group.value;
    }
}

TEST_F(DxfFileTest, NumbersKeepTheirDecimalPointInADecimalCommaLocale) {
    // Copied into a string because a later setlocale call may overwrite the text that the pointer
    // refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) GTEST_SKIP() << "no de_DE.utf8 locale";
    Entities();
    m_dxf.WriteCircle(1.5, 2.25, 0.125);
    m_dxf.EndSection();
    // The numbers were formatted while the comma locale was in force. It is put back before
    // anything is read or checked, so the rest of the run is not affected.
    std::setlocale(LC_ALL, previous.c_str());
    const auto circle = dxftest::Entities(Finish(), "CIRCLE")[0];
    EXPECT_EQ(dxftest::ValueOf(circle, 10), "1.500000");
    EXPECT_EQ(dxftest::ValueOf(circle, 40), "0.125000");
}

TEST_F(DxfFileTest, LineBreaksInNamesStayInsideTheirGroup) {
    Entities();
    // Written as it stands, this name would look like a group 0 with the value EOF and end the
    // drawing early.
    ASSERT_TRUE(m_dxf.SetCurrentLayer("A\r\n0\r\nEOF", ""));
    m_dxf.WritePoint(0, 0, 0);
    m_dxf.EndSection();
    const Groups g = Finish();
    ASSERT_EQ(dxftest::Entities(g, "POINT").size(), 1u);
    // Each carriage return and each line feed turns into one space, so every line break leaves
    // two.
    EXPECT_EQ(dxftest::ValueOf(dxftest::Entities(g, "POINT")[0], 8), "A  0  EOF");
    EXPECT_EQ(std::count(g.begin(), g.end(), Group{0, "EOF"}), 1);
}

// Drawings are written aside: one finished by the destructor takes its name,
// one left inside a section never replaces the file of that name.
TEST(DxfFile, TheDestructorFinishesADrawingOutsideASectionAndDropsAnUnfinishedOne) {
    TempFolder dir;
    {
        CDxfFile dxf;
        ASSERT_TRUE(dxf.Create((dir.Path() / "a.dxf").string()));
        ASSERT_TRUE(dxf.BeginSection(CDxfFile::kEntities));
        ASSERT_TRUE(dxf.EndSection());
    }
    // The stream is a temporary and closes at the end of this statement, so the earlier drawing, a
    // single EOF group, is complete before Create takes the same name.
    std::ofstream(dir.Path() / "b.dxf", std::ios::binary) << "0\r\nEOF\r\n";
    {
        CDxfFile dxf;
        ASSERT_TRUE(dxf.Create((dir.Path() / "b.dxf").string()));
        // The section stays open when the scope ends, so the destructor has an unfinished drawing
        // to drop.
        ASSERT_TRUE(dxf.BeginSection(CDxfFile::kEntities));
    }
    EXPECT_EQ(dxftest::ReadFile(dir.Path() / "a.dxf").back(), (Group{0, "EOF"}));
    EXPECT_EQ(dxftest::ReadFile(dir.Path() / "b.dxf").size(), 1u);  // the earlier drawing, untouched
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 2u);  // no aside file left behind
}

TEST(DxfFile, CreateFailsWhereNoFileCanBeMade) {
    TempFolder dir;
    CDxfFile dxf;
    // Create does not make the absent folder. The writer stays closed afterwards and refuses
    // sections like one that was never opened.
    EXPECT_FALSE(dxf.Create((dir.Path() / "missing" / "a.dxf").string()));
    EXPECT_FALSE(dxf.IsOpen());
    EXPECT_FALSE(dxf.BeginSection(CDxfFile::kEntities));
}

// A drawing that cannot take its name is not reported as written, and what
// held the name stays as it was.
TEST(DxfFile, ADrawingThatCannotTakeItsNameFailsTheClose) {
    TempFolder dir;
    const std::filesystem::path taken = dir.Path() / "plan.dxf";
    // A folder holds the drawing's name. Create still succeeds, because the drawing is first
    // written under another name, and the clash appears only when Close tries to give it its own.
    std::filesystem::create_directory(taken);
    CDxfFile dxf;
    ASSERT_TRUE(dxf.Create(taken.string()));
    ASSERT_TRUE(dxf.BeginSection(CDxfFile::kEntities));
    dxf.WriteLine(0, 0, 1, 1);
    ASSERT_TRUE(dxf.EndSection());
    EXPECT_FALSE(dxf.Close());
    // Unlike a Close refused because of an open section, this one ends the writer: the file is no
    // longer open and the drawing is given up.
    EXPECT_FALSE(dxf.IsOpen());
    EXPECT_TRUE(std::filesystem::is_directory(taken));
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
    // Only the folder itself is left, so the aside file was removed when the close failed.
    EXPECT_EQ(files, 1u);
}

}  // namespace
