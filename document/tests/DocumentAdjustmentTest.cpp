// The network adjustment command on a real project (the GEONET static
// pair, its vector set to the RTKLIB solution of the same files): the
// question, the run order and its output lines, the failure texts, and the
// results coming back from the project file.
#include <gtest/gtest.h>

#include <cmath>

#include "core/MessageBox.h"
#include "document/DocumentListener.h"
#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "document/tests/LibraryTestSupport.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "platform/ui/MessageBoxHandler.h"
#include "processing/Geodetic.h"

namespace {

const XYZ kBase = doctest::kRtklibBase;
const XYZ kPeer = doctest::kRtklibPeer;

struct Line {
    std::string text;
    int kind;
};

// The progress of the run, and its output lines as the document's listener hears them.
class RecordingView : public AdjustmentRunView, public DocumentListener {
public:
    void BeginRun(const std::string& label, int range) override {
        ++begun;
        this->label = label;
        this->range = range;
    }
    void EndRun() override { ++ended; }
    void OnOutputLine(CVestrelDoc&, const std::string& text, int kind) override { lines.push_back({text, kind}); }
    void OnDocumentUpdate(CVestrelDoc&, int hint, CMyObject*) override { hints.push_back(hint); }
    void OnActiveProject(CVestrelDoc&) override {}
    void OnCurrentObjectCleared(CVestrelDoc&) override {}
    bool ConfirmStationName(const std::string&, std::string&) override { return true; }
    void SetText(const std::string& text) override { progressTexts.push_back(text); }
    void StepIt() override { ++steps; }

    int begun = 0, ended = 0, range = 0, steps = 0;
    std::vector<int> hints;
    std::string label;
    std::vector<Line> lines;
    std::vector<std::string> progressTexts;
};

class DocumentAdjustment : public LibraryFolderTest {
protected:
    void SetUp() override {
        LibraryFolderTest::SetUp();
        m_previousSystem = GetCoordinateSystem();
        m_previousHandler = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            shown.push_back(r.text);
            return r.askOkCancel ? answer : platform::kMessageBoxOk;
        });
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "GEONET pair not found";
        doc.SetListener(&view);
    }
    void TearDown() override {
        doc.SetListener(nullptr);
        platform::SetMessageBoxHandler(m_previousHandler);
        SetCoordinateSystem(m_previousSystem);
        LibraryFolderTest::TearDown();
    }

    // The vector's solution: the RTKLIB vector between the published points.
    void SolveVector() { doctest::AddRtklibSolution(*doc.GetVector(0)); }
    void HoldBase() {
        CStation* s = doc.FindStationByName("3040");
        SetCoordinateSystem(doc.GetGeodetic()->GetWgs84CoordSys());
        const BLH p(kBase);
        s->SetKnownRecord(kKnownBLH, p.B, 0.0, p.L, 0.0, p.H, 0.0);
        s->SetKnownActive(1);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const Line& l : view.lines) out.push_back(l.text);
        return out;
    }

    CVestrelDoc doc;
    RecordingView view;
    std::vector<std::string> shown;
    int answer = platform::kMessageBoxOk;

private:
    COORDSYS_PARAM m_previousSystem;
    platform::MessageBoxHandler m_previousHandler;
};

TEST_F(DocumentAdjustment, DeclinedQuestionChangesNothing) {
    answer = platform::kMessageBoxCancel;
    SolveVector();
    doc.OnNetworkAdjustment(&view);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              "注释:使用最小二乘法进行网平差.\n\nWGS-84下3D无约束网平差.\n3D约束网平差.\n2D约束网平差.\n"
              "高程拟合.\n\n注意:旧的的网平差结果将被清除!");
    EXPECT_EQ(view.begun, 0);
    EXPECT_TRUE(view.lines.empty());
    EXPECT_EQ(doc.GetGeodetic()->freeDone, 0);
}

TEST_F(DocumentAdjustment, NoUsableVectorFailsWithE5001) {
    doc.OnNetworkAdjustment(&view);
    const std::string failure = "E5001: 网平差失败!";
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.back(), failure);
    const std::vector<std::string> texts = Texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.back(), "解算完成");
    EXPECT_EQ(view.lines[view.lines.size() - 2].text, failure);
    EXPECT_EQ(view.lines[view.lines.size() - 2].kind, 2);
    EXPECT_EQ(view.begun, 1);
    EXPECT_EQ(view.ended, 1);
    EXPECT_TRUE(doc.GetGeodetic()->GetAdjustmentLists().stationIndex.empty());
}

TEST_F(DocumentAdjustment, StagesRunInOrderAndTheirResultsSurviveTheProjectFile) {
    SolveVector();
    HoldBase();
    doc.OnNetworkAdjustment(&view);
    const std::vector<std::string> expected = {
        "\n注意:旧的的网平差结果将被清除!", "开始解算WGS-84下3D无约束网平差.", "WGS-84下3D无约束网平差.解算完成",
        "开始解算3D约束网平差.",            "3D约束网平差.解算完成",             "开始解算2D约束网平差.",
        "2D约束网平差.未解算: 在2D网平差里没有2D已知站点", "开始解算高程拟合.",  "高程拟合.解算完成",
        "解算完成"};
    EXPECT_EQ(Texts(), expected);
    EXPECT_EQ(view.label, "Initialize network adjustment...");
    EXPECT_EQ(view.ended, 1);
    // Cleared first, done at the end.
    ASSERT_GE(view.hints.size(), 2u);
    EXPECT_EQ(view.hints.front(), 61);
    EXPECT_EQ(view.hints.back(), 60);
    // No station has known grid coordinates: the 2D stage says so.
    EXPECT_EQ(shown.back(), "在2D网平差里没有2D已知站点");
    ASSERT_FALSE(view.progressTexts.empty());
    EXPECT_EQ(view.progressTexts.front(), "解算WGS-84下自由网平差");

    const CGeodetic& g = *doc.GetGeodetic();
    EXPECT_EQ(g.freeDone, 1);
    EXPECT_EQ(g.done3D, 1);
    EXPECT_EQ(g.done2D, 0);
    EXPECT_EQ(g.heightCoefficientCount, 1);
    EXPECT_EQ(g.freeDegreesOfFreedom, 0);
    EXPECT_EQ(g.freeChiSquarePassed, kChiSquareNotTested);
    // Held at 3040, 0759 lands where the vector puts it.
    BLH peer;
    double errors[3], rms;
    doc.FindStationByName("0759")->GetGeodetic(1, peer, errors, rms);
    SetCoordinateSystem(g.GetWgs84CoordSys());
    const XYZ x = XYZ().FromBLH(peer);
    EXPECT_NEAR(x.X, kPeer.X, 1e-3);
    EXPECT_NEAR(x.Y, kPeer.Y, 1e-3);
    EXPECT_NEAR(x.Z, kPeer.Z, 1e-3);
    EXPECT_TRUE(doc.IsModified());

    const std::string path = (m_root / "adjusted.vtj").string();
    ASSERT_TRUE(doc.SaveProjectFile(path));
    CVestrelDoc reopened;
    ASSERT_TRUE(reopened.OpenProjectFile(path));
    const CGeodetic& r = *reopened.GetGeodetic();
    EXPECT_EQ(r.freeDone, 1);
    EXPECT_EQ(r.done3D, 1);
    EXPECT_EQ(r.freeChiSquarePassed, kChiSquareNotTested);
    EXPECT_EQ(r.freeRun.iterations, g.freeRun.iterations);
    EXPECT_EQ(r.run3D.iterations, g.run3D.iterations);
    EXPECT_EQ(r.heightReferenceStation, g.heightReferenceStation);
    EXPECT_EQ(r.heightCoefficients[0], g.heightCoefficients[0]);
    for (const char* name : {"0759", "3040"}) {
        BLH a, b;
        double e1[3], e2[3], r1, r2;
        doc.FindStationByName(name)->GetGeodetic(1, a, e1, r1);
        reopened.FindStationByName(name)->GetGeodetic(1, b, e2, r2);
        EXPECT_EQ(a.B, b.B) << name;
        EXPECT_EQ(a.L, b.L) << name;
        EXPECT_EQ(a.H, b.H) << name;
        EXPECT_EQ(doc.FindStationByName(name)->GetPosition().B, reopened.FindStationByName(name)->GetPosition().B);
        double h1 = 0, h2 = 0;
        doc.FindStationByName(name)->GetFittedHeight(h1, r1);
        reopened.FindStationByName(name)->GetFittedHeight(h2, r2);
        EXPECT_EQ(h1, h2) << name;
    }
    const double* c1 = doc.GetVector(0)->GetConstrained3DCovariance();
    const double* c2 = reopened.GetVector(0)->GetConstrained3DCovariance();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c1[i], c2[i]);
}

// A constrained stage that wrote nothing logs that it did not run and why,
// as a warning, in place of its finished line: the 2D adjustment without a
// known grid station (which it also says in its box), the 3D adjustment
// without a station of known latitude, longitude or height. The height
// fitting without a known height gives every station its height, and
// finished.
TEST_F(DocumentAdjustment, AStageThatDidNotRunSaysSoAndWhy) {
    struct Case {
        const char* name;
        bool holdBase;        // 3040 known in latitude, longitude and height
        const char* line3D;
    };
    const Case cases[] = {
        {"no known station", false, "3D约束网平差.未解算: 在3D网平差里没有3D已知站点"},
        {"3040 known", true, "3D约束网平差.解算完成"},
    };
    SolveVector();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.holdBase) HoldBase();
        view.lines.clear();
        shown.clear();
        doc.OnNetworkAdjustment(&view);
        const auto kindOf = [&](const std::string& text) {
            for (const Line& l : view.lines)
                if (l.text == text) return l.kind;
            return -1;
        };
        const std::string line2D = "2D约束网平差.未解算: 在2D网平差里没有2D已知站点";
        EXPECT_EQ(kindOf(c.line3D), c.holdBase ? 0 : 1);
        EXPECT_EQ(kindOf(line2D), 1);
        EXPECT_EQ(kindOf("2D约束网平差.解算完成"), -1) << "the 2D stage is not said to have finished";
        EXPECT_EQ(kindOf("3D约束网平差.解算完成"), c.holdBase ? 0 : -1);
        EXPECT_EQ(kindOf("高程拟合.解算完成"), 0);
        EXPECT_EQ(view.lines.back().text, "解算完成");
        // The box said it too, once; the question came first.
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1], "在2D网平差里没有2D已知站点");
        EXPECT_EQ(doc.GetGeodetic()->done2D, 0);
        EXPECT_EQ(doc.GetGeodetic()->done3D, c.holdBase ? 1 : 0);
    }
}

TEST_F(DocumentAdjustment, ClearingPutsStationsBackAndTwiceIsTheSame) {
    SolveVector();
    doc.OnNetworkAdjustment(nullptr);
    CStation* s = doc.FindStationByName("0759");
    doc.OnClearAdjustment();
    const BLH first = s->GetPosition();
    EXPECT_EQ(first.B, s->GetApproxPosition().B);
    EXPECT_EQ(doc.GetGeodetic()->freeDone, 0);
    doc.OnClearAdjustment();
    EXPECT_EQ(s->GetPosition().H, first.H);
}

}  // namespace
