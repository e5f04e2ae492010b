// The project's loop closures through the document's commands, on the
// GEONET pair with a second vector observed the other way (a repeated
// baseline): the search with its ".isc" text, the verdict against the
// tolerances, the report in both formats, and the loops dropped when the
// network they were found in changes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/VestrelDoc.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "platform/ui/MessageBoxHandler.h"

namespace fs = std::filesystem;

namespace {

// rnx2rtkp's static vector 3040 -> 0759 of the pair (the data's README).
constexpr double kDelta[3] = {2022.770, -468.6281, 2610.2897};

class LoopListener final : public doctest::RecordingListener {
public:
    void ShowReport(const std::string& path) override { shown.push_back(path); }
    std::vector<std::string> shown;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class DocumentLoops : public doctest::ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        if (IsSkipped()) return;
        m_previousHandler = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            messages.push_back(r.text);
            return platform::kMessageBoxOk;
        });
        NewProject(doc, m_project / "loops.vtj");
        doc.SetListener(&listener);
        doctest::RecordingProgress progress;
        Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
        ASSERT_EQ(doc.GetVectorCount(), 1);
    }
    void TearDown() override {
        doc.SetListener(nullptr);
        if (!IsSkipped()) platform::SetMessageBoxHandler(m_previousHandler);
        ScenarioTest::TearDown();
    }

    static void Solve(CVector& vector, double sign, double zError) {
        tag_ServerResult row{};
        row.solutionType = 5;
        row.ratioX10 = 80;
        row.rmsM = 0.004;
        for (int k = 0; k < 3; ++k) row.dXyzM[k] = sign * kDelta[k];
        row.dXyzM[2] += zError;
        row.varXyz[0] = row.varXyz[1] = row.varXyz[2] = 1e-6;
        vector.AddResultRow(row);
    }

    // The imported vector solved, and the same pair observed the other way
    // with a planted error in Z.
    void RepeatBaseline(double zError) {
        CVector* first = doc.GetVector(0);
        Solve(*first, first->GetStartMarkerName() == "3040" ? 1.0 : -1.0, 0.0);
        auto* second = new CVector;
        ASSERT_TRUE(second->Attach(first->GetEndFile(), first->GetStartFile(), 1, 1000.0, doc.GetConfig()));
        doc.AddObject(second);
        Solve(*second, second->GetStartMarkerName() == "3040" ? 1.0 : -1.0, zError);
        ASSERT_EQ(doc.GetVectorCount(), 2);
    }

    int HintCount(int hint) const {
        int n = 0;
        for (int h : listener.hints) n += h == hint;
        return n;
    }

    CVestrelDoc doc;
    LoopListener listener;
    std::vector<std::string> messages;

private:
    platform::MessageBoxHandler m_previousHandler;
};

TEST_F(DocumentLoops, ARepeatedBaselineIsFoundJudgedAndWrittenToTheLoopText) {
    struct Case {
        double zError;
        bool passed;
    };
    // 2 x 3335 m of vectors: the relative limit is 10000 / 6671 + 1 ppm
    // = 2.50 ppm per vector, that is 3.3 cm of misclosure.
    for (const Case c : {Case{0.030, true}, Case{0.040, false}, Case{-0.060, false}}) {
        SCOPED_TRACE(c.zError);
        for (int i = doc.GetVectorCount() - 1; i >= 1; --i) doc.RemoveVector(doc.GetVector(i));
        doc.GetVector(0)->ClearSolution();
        RepeatBaseline(c.zError);
        const int hintsBefore = HintCount(131);
        doc.SearchAllLoops();
        EXPECT_EQ(HintCount(131), hintsBefore + 1);
        ASSERT_EQ(doc.GetCycleCount(), 1);
        const CCycle& loop = *doc.GetCycle(0);
        EXPECT_EQ(loop.GetLoopType(), kLoopRepeatedBaseline);
        EXPECT_TRUE(loop.GetName() == "(0759,3040)" || loop.GetName() == "(3040,0759)") << loop.GetName();
        double dx = 0, dy = 0, dz = 0;
        loop.GetClosure(dx, dy, dz);
        EXPECT_NEAR(std::fabs(dz), std::fabs(c.zError), 1e-9);
        EXPECT_NEAR(dx, 0.0, 1e-9);
        EXPECT_EQ(loop.CheckClosure(*doc.GetConfig()).passed, c.passed);
        EXPECT_EQ(doc.GetLoopCounters().reported, 1);
        EXPECT_EQ(doc.GetLoopCounters().passed, c.passed ? 1 : 0);
        EXPECT_EQ(doc.GetClosureRecords().size(), 1u);
        for (int i = 0; i < doc.GetVectorCount(); ++i) EXPECT_FALSE(doc.GetVector(i)->IsSelected());

        const std::string text = ReadText(doc.LoopReportPath());
        EXPECT_NE(text.find("重复基线"), std::string::npos);
        EXPECT_NE(text.find(c.passed ? "检测结果：通过" : "检测结果：失败"), std::string::npos);
        EXPECT_NE(text.find("c.闭合环总数: 1\r\n"), std::string::npos);
    }
}

TEST_F(DocumentLoops, TheReportShowsTheTextOrWritesTheHtmlFrames) {
    RepeatBaseline(0.01);
    doc.SearchAllLoops();
    ASSERT_EQ(doc.GetCycleCount(), 1);

    doc.GetConfig()->m_reportFormat = 1;
    ASSERT_TRUE(doc.ShowClosureReport());
    ASSERT_EQ(listener.shown.size(), 1u);
    EXPECT_EQ(listener.shown.back(), doc.LoopReportPath());

    doc.GetConfig()->m_reportFormat = 0;
    const auto extentBefore = doc.GetMapExtent();
    ASSERT_TRUE(doc.ShowClosureReport());
    ASSERT_EQ(listener.shown.size(), 2u);
    const fs::path frameset = listener.shown.back();
    EXPECT_EQ(frameset.parent_path().filename(), "Closure");
    const std::string loops = ReadText(frameset.parent_path() / "ClosureReport.html");
    EXPECT_NE(loops.find("重复基线"), std::string::npos);
    EXPECT_NE(loops.find(doc.GetCycle(0)->GetName()), std::string::npos);
    // The picture is fitted for itself; the map keeps what the user set.
    EXPECT_EQ(doc.GetMapExtent().scale, extentBefore.scale);
    EXPECT_EQ(doc.GetMapExtent().minNorth, extentBefore.minNorth);
}

// A loop refers to its vectors: once one of them leaves the project the
// loop goes too, so no report or list reads a vector that is gone.
TEST_F(DocumentLoops, LoopsGoWithAVectorAndOnClearing) {
    RepeatBaseline(0.01);
    doc.SearchAllLoops();
    ASSERT_EQ(doc.GetCycleCount(), 1);
    doc.RemoveVector(doc.GetVector(1));
    EXPECT_EQ(doc.GetCycleCount(), 0);

    doc.OnUndo();
    ASSERT_EQ(doc.GetVectorCount(), 2);
    doc.SearchAllLoops();
    ASSERT_EQ(doc.GetCycleCount(), 1);
    ASSERT_TRUE(fs::exists(doc.LoopReportPath()));
    const int hintsBefore = HintCount(131);
    doc.ClearLoops();
    EXPECT_EQ(doc.GetCycleCount(), 0);
    EXPECT_FALSE(fs::exists(doc.LoopReportPath()));
    EXPECT_EQ(HintCount(131), hintsBefore + 1);
}

// A loop text that cannot be written is said so; the earlier text stays
// whole and the vectors stay selected.
TEST_F(DocumentLoops, ALoopTextThatCannotBeWrittenIsReported) {
    RepeatBaseline(0.01);
    fs::create_directory(doc.LoopReportPath());  // the name is taken by a folder
    doc.SearchAllLoops();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "无法创建!");
    EXPECT_TRUE(fs::is_directory(doc.LoopReportPath()));
    for (int i = 0; i < doc.GetVectorCount(); ++i) EXPECT_TRUE(doc.GetVector(i)->IsSelected());
}

}  // namespace
