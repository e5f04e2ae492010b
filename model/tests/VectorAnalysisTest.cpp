// The analysis of satellite pair records: what is logged, written and
// counted, and the summary built from the counts.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/testing/ScratchFolder.h"
#include "core/DisplayForms.h"
#include "model/StaticSolveRoad.h"
#include "model/VectorAnalysis.h"

namespace {

class RecordingHost : public VectorAnalysisHost {
public:
    std::string GetProjectFolder() const override { return folder; }
    void WriteLog(const std::string& text) override { log.push_back(text); }
    void ReportError(const std::string& text) override { errors.push_back(text); }
    void OnVectorAnalysed(CVector*) override {}
    // The test's vectors have no files to load.
    void PrepareVector(CVector&) override {}
    std::string folder;
    std::vector<std::string> log, errors;
};

class VectorAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = vtest::TestScratchFolder("vestrel-analysis");
        ASSERT_FALSE(m_dir.empty());
        host.folder = m_dir.string() + "/";
        GetDisplayForms(m_timeForm, m_angleForm);
        SetDisplayForms(0, 0);
        analysis.SetReportPath((m_dir / "r.csv").string());
    }
    void TearDown() override {
        SetDisplayForms(m_timeForm, m_angleForm);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    static PairAnalysisRecord Record(int ref, int sat, std::initializer_list<std::pair<int, double>> values) {
        PairAnalysisRecord r{};
        r.refSat = ref;
        r.sat = sat;
        r.time = 518430.0;
        r.seconds = 30;
        r.kind = 7;  // the solver's count of a filled record
        for (const auto& [i, v] : values) {
            r.codes[i] = 1;
            r.values[i] = v;
        }
        return r;
    }
    std::string Report() const {
        std::ifstream in(m_dir / "r.csv");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path m_dir;
    int m_timeForm = 0, m_angleForm = 0;
    RecordingHost host;
    CVectorAnalysis analysis{host};
};

TEST_F(VectorAnalysisTest, ValuesAreLoggedWrittenAndCountedByTheirRules) {
    struct Case {
        PairAnalysisRecord record;
        const char* line;      // the report line
        int logLines;
        int gpsCount0, gpsCount3;
    } cases[] = {
        {Record(1, 2, {{0, 0.0}}), "518430.00,   1,   2,              ,\n", 0, 0, 0},
        {Record(1, 2, {{0, 2 * 299792.458 + 0.5}}), "518430.00,   1,   2,         0.500,\n", 1, 1, 0},
        {Record(1, 2, {{0, 400.0}, {3, 3.2}}), "518430.00,   1,   2,         0.200,\n", 0, 0, 1},
        {Record(1, 2, {{3, 2.5}}), "518430.00,   1,   2,        -0.500,\n", 1, 0, 1},
        {Record(1, 65, {{0, 1.0}}), "518430.00,   1,  65,         1.000,\n", 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(m_dir / "r.csv");
        host.log.clear();
        CVectorAnalysis fresh(host);
        fresh.SetReportPath((m_dir / "r.csv").string());
        fresh.AddPairRecord(c.record);
        EXPECT_EQ(Report(), c.line);
        EXPECT_EQ(static_cast<int>(host.log.size()), c.logLines) << c.line;
        EXPECT_EQ(fresh.GetStats(0).count[0], c.gpsCount0) << c.line;
        EXPECT_EQ(fresh.GetStats(0).count[3], c.gpsCount3) << c.line;
    }
    host.log.clear();
    analysis.AddPairRecord(Record(1, 2, {{3, 2.5}}));
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0], "------  0:00:30.00, (  1 -   2),L1 amb         2.500 HalfWave.\n");
}

TEST_F(VectorAnalysisTest, PairsAreCountedAndTheSummaryHasEveryBlock) {
    EXPECT_EQ(analysis.MakeSummary("a-b").find("a-b:\r\n\r\nGPS Obs. Num:0\r\n\r\nBDS(B1I B2I B3I) Obs. Num:0\r\n"), 0u);
    analysis.AddPairRecord(Record(1, 2, {{0, 0.3}, {3, 0.1}}));
    analysis.AddPairRecord(Record(1, 2, {{0, -0.4}, {3, 0.1}}));
    analysis.AddPairRecord(Record(141, 150, {{0, 0.2}}));
    ASSERT_EQ(analysis.GetPairs().size(), 2u);
    EXPECT_EQ(analysis.GetPairs()[0].epochs, 2);
    EXPECT_EQ(analysis.GetPairs()[1].refSat, 141);
    const std::string s = analysis.MakeSummary("t");
    EXPECT_NE(s.find("GPS Obs. Num:7\r\n     2, -0.400,  0.177\r\n"), std::string::npos) << s;
    EXPECT_NE(s.find("BDS(B1I B2I B3I) Obs. Num:7\r\n     1,  0.200,  0.100\r\n"), std::string::npos) << s;
    // Seven value lines under each heading, the seventh never counted.
    EXPECT_NE(s.find("Glonass Obs. Num:7\r\n" + [] {
        std::string lines;
        for (int j = 0; j < 7; ++j) lines += "     0,  0.000,  0.000\r\n";
        return lines;
    }()), std::string::npos) << s;
    const std::string end = "\r\n--------------------------\r\n\r\n";
    EXPECT_EQ(s.substr(s.size() - end.size()), end);
    for (int b : {0, 1, 2, 3, 4, 5, 6}) EXPECT_EQ(analysis.GetStats(b).valueCount, 7);
}

// The heading carries the last record's own count: a record the solver
// could not class (count 0) gives 0 and its values are not read.
TEST_F(VectorAnalysisTest, TheHeadingFollowsTheCountOfTheLastRecord) {
    PairAnalysisRecord unclassed = Record(1, 2, {{0, 0.3}});
    unclassed.kind = 0;
    analysis.AddPairRecord(unclassed);
    EXPECT_EQ(analysis.GetStats(0).count[0], 0);
    EXPECT_NE(analysis.MakeSummary("t").find("GPS Obs. Num:0\r\n\r\n"), std::string::npos);
    PairAnalysisRecord wide = Record(1, 2, {{0, 0.3}});
    wide.kind = 40;  // more than the ten slots: at most ten
    analysis.AddPairRecord(wide);
    EXPECT_EQ(analysis.GetStats(0).valueCount, 10);
    EXPECT_EQ(analysis.GetStats(0).count[0], 1);
}

TEST(VectorAnalysisBlocks, SecondSatelliteChoosesTheBlock) {
    const std::pair<int, int> cases[] = {{0, 0},    {37, 0},   {38, 2},   {61, 2},  {65, -1}, {71, 3},  {106, 3},
                                         {141, 1},  {203, 1},  {204, -1}, {211, 4}, {281, 5}, {343, 5}, {344, -1},
                                         {401, 6},  {801, 6},  {802, -1}};
    for (const auto& [sat, block] : cases) EXPECT_EQ(CVectorAnalysis::BlockOfSatellite(sat), block) << sat;
}

TEST_F(VectorAnalysisTest, WithoutVectorsNothingStarts) {
    EXPECT_TRUE(analysis.IsIdle());
    struct NoRoad : StaticSolveRoad {
        void FillSolveInfo(tagSOLVEINFO&) override {}
        ProcessingTimeWindow GetTimeWindow() override { return {}; }
        bool Open(tagSOLVEINFO&) override { return false; }
        void CreateSatArray(int, const uint16_t*) override {}
        void Run(CMyLine&, tagSOLVEINFO&, int) override {}
        void RemoveBaseline() override {}
        bool GetResidual(int, tag_ServerResidual&) override { return false; }
        bool GetResult(int, tag_ServerResult&) override { return false; }
        bool GetPositionError(int, tag_ServerPosition&) override { return false; }
        int GetSatelliteUsedAbstract(int) override { return 0; }
        void GetSatelliteUsedMsg(int, uint16_t*, uint32_t*) override {}
    } road;
    EXPECT_FALSE(analysis.Start(road, nullptr, 0));
}

}  // namespace
