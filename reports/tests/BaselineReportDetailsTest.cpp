// The solver's detail tables of the static baseline report, written from
// report records built here and read back from the page.
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>

#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include "core/GnssTime.h"
#include "core/Satellites.h"
#include "model/Vector.h"
#include "platform/Text.h"
#include "reports/BaselineReport.h"
#include "reports/HtmlReportWriter.h"
#include "reports/tests/ReportTestSupport.h"

namespace {

// Fills report records by hand, has the static writers of CBaselineReport print them and searches
// the resulting HTML. DetailPage::Page is the common path: it hands the record to the vector,
// opens a page, runs the writer passed by the test, closes the page and reads the file back. A
// test therefore sets its record fields before calling Page and looks at the text and the written
// flag afterwards. The name lookups are called directly and need no page.
constexpr double kDeg = 3.141592653589793 / 180.0;

// Counts matches that do not overlap, since the search resumes behind the previous match. The
// searched text must not be empty: it would match at the same place forever.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// A vector whose report record the test fills; the page is written through
// one writer and read back whole.
class DetailPage : public ::testing::Test {
protected:
    // Zeroing the bytes sets the row counts to 0, so a test fills in just the fields it checks.
    // This requires the record to remain a plain struct without constructors or owning members.
    DetailPage() : record(std::make_unique<tag_BaselineReport>()) { std::memset(record.get(), 0, sizeof *record); }

    // Runs the given callable on an open page and returns the page's text. The callable's result
    // goes to the written flag, so a test can check it apart from the HTML.
    template <class Write>
    std::string Page(Write write) {
        // Done here and not in the constructor, so that the vector receives what the test has put
        // into the record.
        vector.SetReport(*record);
        CHtmlReportWriter writer("detail", folder.WithSlash(), "", 920);
        EXPECT_TRUE(writer.BeginPage());
        written = write(writer);
        // The page has to be ended before the file is read back.
        EXPECT_TRUE(writer.EndPage());
        return reporttest::ReadAll(writer.GetFilePath());
    }

    // Appends one stage and raises the count with it. Angles are stored in radians; the rover lies
    // 0.02 degrees north and east of the base. The index is not checked against the array size,
    // and the tests here add at most five stages.
    void AddStage(int kind) {
        const int i = record->summaryRows++;
        record->summaryKind[i] = kind;
        record->summaryBaseLat[i] = 36.1 * kDeg;
        record->summaryBaseLon[i] = 140.1 * kDeg;
        record->summaryRoverLat[i] = 36.12 * kDeg;
        record->summaryRoverLon[i] = 140.12 * kDeg;
    }

    reporttest::TempFolder folder;
    std::unique_ptr<tag_BaselineReport> record;
    CVector vector;
    bool written = false;
};

// Satellite columns hold these running indexes narrowed to a byte; the fifth GPS satellite lies
// four past the first.
const int kGps5 = GetFirstSatIndex(kSysGps) + 4;

// The || chain stops at the first writer that returns true, so a false result proves that the
// whole chain ran and that each writer reported nothing written.
TEST_F(DetailPage, AZeroedRecordLeavesEverySectionOut) {
    const std::string page = Page([this](CHtmlReportWriter& w) {
        return CBaselineReport::WriteObservationTable(w, vector, 2000) || CBaselineReport::WriteCycleSlipTable(w, vector) ||
               CBaselineReport::WriteIonosphereTable(w, vector) || CBaselineReport::WriteGlonassChannelTable(w, vector) ||
               CBaselineReport::WriteSolutionStages(w, vector) || CBaselineReport::WriteAmbiguityTable(w, vector) ||
               CBaselineReport::WriteAmbiguityTable2(w, vector) || CBaselineReport::WriteStageStatistics(w, vector, 0);
    });
    EXPECT_FALSE(written);
    EXPECT_EQ(Count(page, "<table"), 0);
}

// Where the ambiguity candidates follow, by the number of stages.
struct StageCase { int stages; int headings; int candidateTables; int afterStage; };
class AmbiguityPlacement : public DetailPage, public ::testing::WithParamInterface<StageCase> {};

// Both ambiguity blocks get one row, and the number of stages decides whether and where they
// appear. With two stages the candidates follow the first, under a heading of their own; with
// three they follow the second without one; with one, four or five they are left out.
TEST_P(AmbiguityPlacement, CandidatesFollowTheStageThatSearchedThem) {
    const StageCase c = GetParam();
    // The last stage gets kind 2 and those before it kind 1, so three stages have the kinds 1, 1,
    // 2.
    for (int i = 0; i < c.stages; ++i) AddStage(i == c.stages - 1 ? 2 : 1);
    record->ambRows5 = 1;
    record->amb5Sat[0] = static_cast<uint8_t>(kGps5);
    record->ambRows = 1;
    record->ambSat[0] = static_cast<uint8_t>(kGps5);
    const std::string page = Page([this](CHtmlReportWriter& w) { return CBaselineReport::WriteSolutionStages(w, vector); });
    EXPECT_TRUE(written);
    EXPECT_EQ(Count(page, "Q(X,Y,Z)"), c.stages) << "five sub-tables per stage";
    EXPECT_EQ(Count(page, "Float Amb."), c.candidateTables);
    EXPECT_EQ(Count(page, "解算信息-模糊度"), c.headings);
    if (c.candidateTables > 0) {
        // The candidates sit between the stage's cofactors and the next stage's.
        size_t at = 0;
        // The cofactor title appears once per stage and so marks the stage. For afterStage 1 the
        // loop runs twice and stops at the second title.
        for (int i = 0; i <= c.afterStage; ++i) at = page.find("Q(X,Y,Z)", at + 1);
        // Not found when the candidates follow the last stage; being behind that stage's title is
        // then enough.
        const size_t next = page.find("Q(X,Y,Z)", at + 1);
        const size_t amb = page.find("Float Amb.");
        EXPECT_GT(amb, at);
        EXPECT_TRUE(next == std::string::npos || amb < next);
    }
}

// The fields are stages, headings, candidate tables and the zero-based stage they follow; -1 goes
// with the cases that have no candidates, where the position is not looked at.
INSTANTIATE_TEST_SUITE_P(Stages, AmbiguityPlacement,
                         ::testing::Values(StageCase{1, 0, 0, -1}, StageCase{2, 1, 2, 0}, StageCase{3, 0, 2, 1},
                                           StageCase{4, 0, 0, -1}, StageCase{5, 0, 0, -1}));

// Kind 0 has no name of its own and gets the fallback, which is matched with the exact spelling
// the page uses.
TEST_F(DetailPage, StageHeadingsNameTheirKind) {
    AddStage(4);
    AddStage(0);
    const std::string page = Page([this](CHtmlReportWriter& w) { return CBaselineReport::WriteSolutionStages(w, vector); });
    EXPECT_NE(page.find("解算信息-M-W宽巷"), std::string::npos);
    EXPECT_NE(page.find("解算信息-Unknow"), std::string::npos);
    EXPECT_EQ(CBaselineReport::GetStageName(1), "浮动");
    EXPECT_EQ(CBaselineReport::GetStageName(2), "固定");
    EXPECT_EQ(CBaselineReport::GetStageName(3), "宽巷");
}

// With five stages the valid numbers are 0 to 4, so this tries the first one above and the first
// one below.
TEST_F(DetailPage, AStageNumberPastTheRecordWritesNothing) {
    for (int i = 0; i < 5; ++i) AddStage(1);
    const std::string page = Page([this](CHtmlReportWriter& w) {
        return CBaselineReport::WriteStageVector(w, vector, 5) || CBaselineReport::WriteStageCofactors(w, vector, -1);
    });
    EXPECT_FALSE(written);
    EXPECT_EQ(Count(page, "<table"), 0);
}

struct SignalCase { int system; int signal; const char* name; };
class SignalNames : public ::testing::TestWithParam<SignalCase> {};
// The lookup takes a satellite index, so the system's first satellite stands for the whole system.
TEST_P(SignalNames, BySystemAndSignal) {
    const SignalCase c = GetParam();
    EXPECT_EQ(CBaselineReport::GetSignalName(GetFirstSatIndex(c.system), c.signal), c.name);
}
// Signal numbers are read per system: 3 is L5 for GPS, E5b for Galileo and has no name for
// GLONASS. Pairs without a name give a question mark.
INSTANTIATE_TEST_SUITE_P(Table, SignalNames,
                         ::testing::Values(SignalCase{kSysGps, 1, "L1"}, SignalCase{kSysGps, 3, "L5"},
                                           SignalCase{kSysBds, 2, "B2"}, SignalCase{kSysGlonass, 2, "G2"},
                                           SignalCase{kSysGlonass, 3, "?"}, SignalCase{kSysGalileo, 3, "E5b"},
                                           SignalCase{kSysGalileo, 7, "E1"}, SignalCase{kSysFurther, 1, "?"}));

// The reference satellite is printed first, and carrier 2 becomes B2 because the pair belongs to
// BDS. The double nearest 0.0125 lies just above the half, so three decimals give 0.013. The
// deletion flag stays zero and prints as dashes.
TEST_F(DetailPage, CycleSlipRowLabelsThePairAndTheReferenceSignal) {
    const int c1 = GetFirstSatIndex(kSysBds), c2 = c1 + 1;
    record->slipRows = 1;
    record->slipRefSat[0] = static_cast<uint8_t>(c1);
    record->slipSat[0] = static_cast<uint8_t>(c2);
    record->slipCarrier[0] = 2;
    record->slipFirst[0] = 3;
    record->slipLast[0] = 9;
    record->slipRmsCycles[0] = 0.0125;
    const std::string page = Page([this](CHtmlReportWriter& w) { return CBaselineReport::WriteCycleSlipTable(w, vector); });
    const std::string pair = FormatPrn(c1) + " - " + FormatPrn(c2);
    EXPECT_NE(page.find("<td>" + pair + "</td><td>B2</td><td>3 - 9</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>0.013</td><td>--</td>"), std::string::npos);
}

// The rate is scaled by a million, so 0.0000012 prints as 1.200. Combination 0 is L1/L2 and 1 is
// L1/L5; the second row leaves its values at zero to show that a rejected row is still printed.
TEST_F(DetailPage, IonosphereDriftPrintsInPpmAndDeletedRowsSaySo) {
    record->ionoRows = 2;
    record->ionoSat[0] = record->ionoSat[1] = static_cast<uint8_t>(kGps5);
    record->ionoRateMS[0] = 0.0000012;
    record->ionoRangeM[0] = -0.0456;
    record->ionoCombination[1] = 1;
    record->ionoRejected[1] = 1;
    const std::string page = Page([this](CHtmlReportWriter& w) { return CBaselineReport::WriteIonosphereTable(w, vector); });
    EXPECT_NE(page.find("<td>L1/L2</td><td>-0.046</td><td>1.200</td><td>--</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>L1/L5</td><td>0.000</td><td>0.000</td><td>Deleted</td>"), std::string::npos);
}

TEST_F(DetailPage, GlonassChannelsKeepTheirSignAndSkipEmptySlots) {
    const int r1 = GetFirstSatIndex(kSysGlonass);
    record->gloSlots[3] = static_cast<uint8_t>(r1);
    record->gloChannels[3] = -7;
    record->gloChannels[4] = 5;  // an empty slot's channel is not shown
    record->gloSlots[10] = static_cast<uint8_t>(r1 + 9);
    record->gloChannels[10] = 2;
    const std::string page =
        Page([this](CHtmlReportWriter& w) { return CBaselineReport::WriteGlonassChannelTable(w, vector); });
    // One caption cell plus one for each of the two occupied slots.
    EXPECT_EQ(Count(page, "<th>"), 3);
    EXPECT_NE(page.find("<td>频率</td><td>-7</td><td>2</td></tr>"), std::string::npos) << page;
}

TEST_F(DetailPage, ObservationTimesAreCalendarTextsOfTheWeek) {
    record->arcRows = 1;
    record->arcSat[0] = static_cast<uint8_t>(kGps5);
    record->arcFirst[0] = 1;
    record->arcLast[0] = 120;
    record->arcCount[0] = 118;
    record->arcFirstTime[0] = 86400 + 3600;   // Monday 01:00 of week 2000
    // That is 01:59:30 on the same Monday. The search below ends with the first time, so this
    // value is not checked.
    record->arcLastTime[0] = 86400 + 7170;
    const std::string page =
        Page([this](CHtmlReportWriter& w) { return CBaselineReport::WriteObservationTable(w, vector, 2000); });
    std::string date, time;
    FormatGpsDateTime(2000, 86400 + 3600, date, time);
    // Ties the expected text to a known calendar day; without this, the page would be compared
    // just with the output of the same formatting function.
    EXPECT_EQ(date.substr(0, 10), "2018-05-07");
    EXPECT_NE(page.find("<td>" + FormatPrn(kGps5) + "</td><td>1</td><td>120</td><td>118</td><td>" + date + " " + time),
              std::string::npos)
        << page;
}

// Row counts are limited to what the columns can hold: 601 slips print 600 rows and 9 stages print
// 5.
TEST_F(DetailPage, CountsPastTheColumnsAreBoundedToTheirCapacity) {
    record->arcRows = 1000000;        // a damaged record from a project file
    record->slipRows = 601;
    record->ionoRows = -4;
    record->summaryRows = 9;
    record->ambRows5 = 70000;
    const std::string page = Page([this](CHtmlReportWriter& w) {
        CBaselineReport::WriteObservationTable(w, vector, 2000);
        CBaselineReport::WriteCycleSlipTable(w, vector);
        CBaselineReport::WriteSolutionStages(w, vector);
        CBaselineReport::WriteAmbiguityTable(w, vector);
        // The result of this call alone reaches the written flag, which is why the flag speaks for
        // the negative count.
        return CBaselineReport::WriteIonosphereTable(w, vector);
    });
    EXPECT_FALSE(written) << "a negative count is no rows";
    EXPECT_EQ(Count(page, "<h4>解算信息-"), 5);
    EXPECT_EQ(Count(page, "<td>--</td></tr>"), 600) << "slip rows end in their deletion column";
    // Both of the first ambiguity block's tables (the empty one and the
    // candidates) and every candidate row, at most 300.
    EXPECT_EQ(Count(page, "<th>Sigma</th>"), 1);
}

// The record holds radians while GeographicLib takes degrees, so the same angles appear here in
// both forms. The heights are set before Page because AddStage leaves them at zero.
TEST_F(DetailPage, StageEndPointsInCartesianMatchGeographicLib) {
    AddStage(2);
    record->summaryBaseHeight[0] = 45.25;
    record->summaryRoverHeight[0] = 61.5;
    const std::string page = Page([this](CHtmlReportWriter& w) { return CBaselineReport::WriteStageCartesian(w, vector, 0); });
    const GeographicLib::Geocentric& wgs = GeographicLib::Geocentric::WGS84();
    double x, y, z;
    wgs.Forward(36.1, 140.1, 45.25, x, y, z);
    std::smatch m;
    const std::regex row("<td>起点</td><td>([-0-9.]+)</td><td>([-0-9.]+)</td><td>([-0-9.]+)</td>");
    // Asserted, since the captures read next exist only after a match.
    ASSERT_TRUE(std::regex_search(page, m, row)) << page;
    EXPECT_NEAR(std::stod(m[1]), x, 2e-5);
    EXPECT_NEAR(std::stod(m[2]), y, 2e-5);
    EXPECT_NEAR(std::stod(m[3]), z, 2e-5);
    wgs.Forward(36.12, 140.12, 61.5, x, y, z);
    const std::regex end("<td>终点</td><td>([-0-9.]+)</td>");
    ASSERT_TRUE(std::regex_search(page, m, end));
    EXPECT_NEAR(std::stod(m[1]), x, 2e-5);
}

}  // namespace
