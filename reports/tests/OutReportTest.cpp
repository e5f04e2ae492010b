/*
 * Checks the HTML that the report's chapter writers put on a page, by comparing a finished page
 * with text built from the expected cells. WriteReport opens a real page in a temporary folder,
 * lets the test's lambda call the writers on it, and hands back the part between the page head and
 * the closing link. Th, Td and the row constants rebuild the same markup for an exact comparison,
 * while the time of writing is matched by a pattern. The projection pairs are also tested as a
 * plain list, and a fake configuration with fixed answers feeds the settings chapter.
 */
#include "reports/OutReport.h"

#include <gtest/gtest.h>

#include <regex>

#include "reports/tests/ReportTestSupport.h"

namespace {

using reporttest::TempFolder;

// The report page of a run, CR LF read as "\n", from the end of the head
// script to the closing back-to-top link.
std::string WriteReport(const std::function<void(COutReport&, CHtmlFrameDoc&)>& sections) {
    // Declared outside the inner block so that the folder outlives the document and is removed
    // only after the page has been read.
    TempFolder dir;
    std::string path;
    {
        // The report and the document are destroyed at the end of this block, before the file is
        // read, so whatever they write or flush on destruction is included.
        COutReport report(nullptr);
        CHtmlFrameDoc doc([](const std::string&) {});
        EXPECT_TRUE(doc.Begin("T", dir.WithSlash(), ""));
        sections(report, doc);
        path = doc.GetReportPagePath();
    }
    std::string page;
    for (char c : reporttest::ReadAll(path))
        if (c != '\r') page += c;
    const std::string head = "</B></Font></CENTER>";  // the title line ends the page head
    const size_t start = page.find(head);
    const size_t end = page.rfind("\n<P><A HREF=\"#Top\">");
    // The cut starts right behind the title line, so the result begins with the line break before
    // the first section; that is why the expected texts start with "\n<P>".
    return page.substr(start + head.size(), end - start - head.size());
}

// Neither cell helper escapes its text: a test passes the entities it expects to find on the page.
std::string Th(const std::string& text) {
    return "\n<TH ROWSPAN=\"1\" COLSPAN=\"1\"><FONT COLOR=\"#000000\">" + text + "</FONT></TH>";
}
std::string Td(const std::string& text, const char* align = "RIGHT") {
    return std::string("\n<TD ROWSPAN=\"1\" COLSPAN=\"1\" ALIGN=\"") + align + "\"><FONT COLOR=\"#000000\">" + text +
           "</FONT></TD>";
}
const std::string kRow = "\n<TR VALIGN=CENTER>";
// Closes the previous row before it opens the next. A table is therefore kRow, its cells, kNextRow
// and more cells as often as needed, then kEnd, which closes the last row together with the table.
const std::string kNextRow = "\n</TR>\n<TR VALIGN=CENTER>";
const std::string kEnd = "\n</TR>\n</TABLE>";
const std::string kBordered = "\n<P>\n<TABLE BORDER BORDERCOLOR=#808080 CELLPADDING=2>";

TEST(OutReport, ProjectPropertiesNameTheProjectAndTheTimeOfWriting) {
    // Copied out inside the lambda, because the report no longer exists when WriteReport returns.
    std::vector<COutReport::WSection> register_;
    const std::string page = WriteReport([&](COutReport& r, CHtmlFrameDoc& d) {
        // 4 and 2 differ from the chapter 1 passed below, so the two getters show that this writer
        // leaves the running numbers alone.
        r.SetSectionNumber(4);
        r.SetSubSectionNumber(2);
        r.WriteProjectProperties(&d, 1, "Survey <A&B>");
        EXPECT_EQ(r.GetSectionNumber(), 4);
        EXPECT_EQ(r.GetSubSectionNumber(), 2);
        register_ = r.GetSections();
    });
    ASSERT_EQ(register_.size(), 1u);
    EXPECT_EQ(register_[0].section, 1);
    EXPECT_EQ(register_[0].subSection, 1);
    EXPECT_EQ(register_[0].picture, 0);
    // regex_match must cover the whole page, so extra output before or after the table fails too.
    // The plus signs of the font sizes are escaped because they are operators in a pattern.
    const std::regex expected(
        "\n<P>\n<FONT SIZE = \\+2><B><A NAME=\"1\"></A>1 项目属性</B></FONT>\n"
        "\n<P>\n<FONT SIZE = \\+1><B><A NAME=\"1.1\"></A>1.1 项目属性</B></FONT>"
        "\n<P>\n<TABLE BORDER BORDERCOLOR=#808080 CELLPADDING=2>\n<TR VALIGN=CENTER>"
        "\n<TH ROWSPAN=\"1\" COLSPAN=\"1\"><FONT COLOR=\"#000000\">项目名称</FONT></TH>"
        "\n<TD ROWSPAN=\"1\" COLSPAN=\"1\" ALIGN=\"RIGHT\"><FONT COLOR=\"#000000\">Survey &lt;A&amp;B&gt;</FONT></TD>"
        "\n</TR>\n<TR VALIGN=CENTER>"
        "\n<TH ROWSPAN=\"1\" COLSPAN=\"1\"><FONT COLOR=\"#000000\">创建日期</FONT></TH>"
        "\n<TD ROWSPAN=\"1\" COLSPAN=\"1\" ALIGN=\"RIGHT\"><FONT COLOR=\"#000000\">"
        "[0-9]{4}-[0-9]{2}-[0-9]{2}  [0-9]{2}:[0-9]{2}:[0-9]{2}</FONT></TD>"
        "\n</TR>\n</TABLE>");
    EXPECT_TRUE(std::regex_match(page, expected)) << page;
}

TEST(OutReport, CoordinateSystemOfAFreshDatumPrintsItsDefaults) {
    TORVIN_DATUM datum;
    datum.name = "Beijing<54>";
    datum.originLatitudeText = "0:00:00.00000N";
    datum.centralMeridianText = "117:00:00.00000E";
    datum.meanLatitudeText = "30";
    const std::string page = WriteReport([&](COutReport& r, CHtmlFrameDoc& d) {
        r.WriteCoordinateSystemSection(&d, 3, datum);
        // Unlike the project properties, this chapter adds no entry to the section register.
        EXPECT_TRUE(r.GetSections().empty());
    });
    // The anchors count chapters and sections in the order they are written (1, 1.1, 1.2), while
    // the visible numbers start with the chapter argument 3.
    const std::string expected =
        "\n<P>\n<FONT SIZE = +2><B><A NAME=\"1\"></A>3 坐标系统</B></FONT>\n"
        "\n<P>\n<FONT SIZE = +1><B><A NAME=\"1.1\"></A>3.1 坐标系统名称</B></FONT>"
        "\n<P>\n<TABLE BORDER=\"0\" CELLPADDING=\"0\" CELLSPACING=\"0\">" + kRow + Td("Beijing&lt;54&gt;", "LEFT") + kEnd +
        "\n<P>\n<FONT SIZE = +1><B><A NAME=\"1.2\"></A>3.2 坐标系参数</B></FONT>" + kBordered + kRow + Th("半长轴") +
        Th("A") + Td("6378137.0000") + kNextRow + Th("扁率") + Th("F") + Td("1/298.25722356") + kEnd +
        "\n<P>\n<FONT SIZE = +1><B><A NAME=\"1.3\"></A>3.3 投影参数</B></FONT>" + kBordered + kRow + Th("投影比") +
        Th("M0") + Td("1.00000000") + kNextRow + Th("投影高") + Th("H") + Td("0.0000") + kNextRow +
        Th("投影面平均经度") + Th("Bm") + Td("30") + kNextRow + Th("原点经度 ") + Th("B0") + Td("0:00:00.00000N") +
        kNextRow + Th("中央子午线") + Th("L0") + Td("117:00:00.00000E") + kNextRow + Th("北") + Th("N0") +
        Td("0.0000") + kNextRow + Th("东") + Th("E0") + Td("500000.0000") + kEnd;
    EXPECT_EQ(page, expected);
}

TEST(OutReport, ProjectionPairsByType) {
    TORVIN_DATUM utm;
    utm.projectionType = 2;
    utm.utmZone = 33;
    utm.southernHemisphere = 1;
    utm.originLatitudeText = "0";
    utm.centralMeridianText = "15:00:00E";
    utm.falseNorthing = 10000000.0;
    // The old entry must be gone afterwards: the writer replaces the list and does not append to
    // it. Values and their labels alternate.
    std::vector<std::string> list{"stale"};
    WriteProjectionReport(utm, list);
    EXPECT_EQ(list, (std::vector<std::string>{"UTM", "Projection Type", "Zone=33(South)", "Zone", "B0=0",
                                               "Origin Lat.", "L0=15:00:00E", "Central Meridian",
                                               "N0=10000000.000000", "Northern Addition", "E0=500000.000000",
                                               "Eastern Addition"}));
    utm.southernHemisphere = 0;
    WriteProjectionReport(utm, list);
    EXPECT_EQ(list[2], "Zone=33(North)");
    // The list still holds the UTM pairs on the first pass, so an empty result shows that it is
    // cleared for these types as well.
    for (int type : {1, 3, 15, 33}) {
        TORVIN_DATUM other;
        other.projectionType = type;
        WriteProjectionReport(other, list);
        EXPECT_TRUE(list.empty()) << type;
    }
}

TEST(OutReport, ProjectionTableOfUtmAndOfATypeWithoutPairs) {
    TORVIN_DATUM utm;
    utm.projectionType = 2;
    utm.utmZone = 51;
    const std::string page = WriteReport([&](COutReport& r, CHtmlFrameDoc& d) {
        r.WriteProjectionTable(&d, 2, 3, utm);
        TORVIN_DATUM other;
        other.projectionType = 15;
        r.WriteProjectionTable(&d, 2, 4, other);
    });
    const std::string utmTable = kBordered + kRow + Td("UTM", "LEFT") + Td("Projection Type", "LEFT") + kNextRow +
                                 Td("Zone=51(North)", "LEFT") + Td("Zone", "LEFT");
    EXPECT_NE(page.find(utmTable), std::string::npos) << page;
    EXPECT_NE(page.find(Td("E0=500000.000000", "LEFT") + Td("Eastern Addition", "LEFT") + kEnd), std::string::npos);
    // A type without pairs still gets its heading and a table, with no row opened between the
    // table's start and its end.
    EXPECT_NE(page.find("2.4 投影参数</B></FONT>" + kBordered + kEnd), std::string::npos) << page;
}

// Stands in for the project's processing settings: the chapter reads only
// these getters.
struct FakeConfig {
    int sampleMs = 5000;
    int GetSampleIntervalMs() const { return sampleMs; }
    int GetElevationMask() const { return 15; }
    // Only system 3 answers 2, which the table shows as 禁用 in the GLONASS row; the others answer 1
    // and read 使用.
    int GetSystemUse(int system) const { return system == 3 ? 2 : 1; }
    int GetPartialFixing() const { return 1; }
    int GetUsePseudorange() const { return 0; }
    int GetIonoModel() const { return 1; }
    int GetTropoModel() const { return 2; }
    int GetMinEpochs() const { return 10; }
    int GetMaxEpochs() const { return 2880; }
    int GetMinDurationMin() const { return 5; }
    double GetMaxDistanceKm() const { return 30.0; }
    double GetGrossErrorFactor() const { return 3.5; }
    double GetWarningRatio() const { return 2.0; }
    double GetBdsTimeOffset() const { return 14.0; }
    double GetTemperature() const { return 20.0; }
    // Exactly halfway between two one-decimal values; the table shows 1013.2, the even neighbour,
    // not 1013.3.
    double GetPressure() const { return 1013.25; }
    double GetHumidity() const { return 50.0; }
    int GetRefSatellite() const { return 0; }
    int GetLliWarning() const { return 1; }
};

TEST(OutReport, ProcessingSettingsTableHoldsFourPairsPerRow) {
    FakeConfig config;
    std::vector<COutReport::WSection> register_;
    const std::string page = WriteReport([&](COutReport& r, CHtmlFrameDoc& d) {
        r.WriteProcessingSettingsSection(&d, 5, &config);
        register_ = r.GetSections();
    });
    ASSERT_EQ(register_.size(), 1u);
    EXPECT_EQ(register_[0].section, 5);
    EXPECT_EQ(register_[0].subSection, 1);
    // The 22 settings run across the rows, four label and value pairs each, so the sixth row holds
    // just the last two.
    const std::string expected =
        "\n<P>\n<FONT SIZE = +2><B><A NAME=\"1\"></A>5 解算参数</B></FONT>\n"
        "\n<P>\n<FONT SIZE = +1><B><A NAME=\"1.1\"></A>5.1 解算参数</B></FONT>" + kBordered + kRow +
        Th("采样间隔(秒)") + Td("5") + Th("GPS观测量") + Td("使用") + Th("对流层改正模型") + Td("2") +
        Th("最小观测时长(min)") + Td("5") + kNextRow +
        Th("高度截止角(度)") + Td("15") + Th("BDS观测量") + Td("使用") + Th("电离层改正模型") + Td("1") +
        Th("最大观测距离(km)") + Td("30.0") + kNextRow +
        Th("参考卫星") + Td("0") + Th("GLONASS观测量") + Td("禁用") + Th("温度(C)") + Td("20.0") +
        Th("启用失锁提示(LLI)") + Td("1") + kNextRow +
        Th("粗差容忍系数") + Td("3.5") + Th("GALILEO观测量") + Td("使用") + Th("气压(mb)") + Td("1013.2") +
        Th("使用伪距进行静态解算") + Td("0") + kNextRow +
        Th("最小历元数") + Td("10") + Th("北斗时差(秒)") + Td("14.0") + Th("相对湿度(%)") + Td("50.0") +
        Th("模糊度允许部分固定") + Td("1") + kNextRow +
        Th("最大历元数") + Td("2880") + Th("警告比率(Ratio)") + Td("2.0") + kEnd;
    EXPECT_EQ(page, expected);
}

// Milliseconds are cut to whole seconds, not rounded: 1500 shows 1, and 999 shows 0.
TEST(OutReport, SamplingIntervalIsWholeSecondsTruncated) {
    struct Case { int ms; const char* shown; };
    for (const Case c : {Case{5000, "5"}, Case{500, "0"}, Case{1500, "1"}, Case{999, "0"}}) {
        FakeConfig config;
        config.sampleMs = c.ms;
        const std::string page =
            WriteReport([&](COutReport& r, CHtmlFrameDoc& d) { r.WriteProcessingSettingsSection(&d, 1, &config); });
        // The next label is part of the search, which ties the value to this one cell.
        EXPECT_NE(page.find(Th("采样间隔(秒)") + Td(c.shown) + Th("GPS观测量")), std::string::npos) << c.ms;
    }
}

}  // namespace
