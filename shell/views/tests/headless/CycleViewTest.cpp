// The loop-closure list over a project holding a repeated baseline (the
// GEONET pair observed both ways): the rows of the kinds shown, the search
// re-run when the network changes, the settings and their range checks, and
// the report asked for without loops.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "document/DocumentListener.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "platform/ui/MemoryListControl.h"
#include "shell/views/CycleView.h"
#include "shell/views/DocumentGeodesy.h"
#include "shell/views/tests/headless/ViewTestSupport.h"

using namespace views;
using viewtest::HintRecorder;
using viewtest::RecordingHost;
using viewtest::ScriptedMessageBox;

namespace {

// Components in metres for the direction 3040 to 0759. Solve negates them for a vector that starts
// at the other marker, so the two solutions cancel round the loop except for the error it adds on
// purpose.
constexpr double kDelta[3] = {2022.770, -468.6281, 2610.2897};  // 3040 -> 0759

// Keeps the base class's record of each document hint, then passes the hint on to the bus with a
// null sender, so no view is left out as the one that sent it.
struct BusListener : doctest::RecordingListener {
    explicit BusListener(ViewBus& b) : bus(b) {}
    void OnDocumentUpdate(CVestrelDoc& doc, int hint, CMyObject* object) override {
        RecordingListener::OnDocumentUpdate(doc, hint, object);
        bus.Broadcast(nullptr, hint, object);
    }
    ViewBus& bus;
};

class CycleViewTest : public doctest::ScenarioTest {
protected:
    // Builds a project in which one baseline is present twice, in opposite directions, both
    // solved. The view comes last because its first fill reads the document, the list, the bus and
    // the host.
    void SetUp() override {
        ScenarioTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this test
        // the rest of the setup would run without its data.
        if (IsSkipped()) return;
        NewProject(doc, m_project / "loops.vtj");
        doc.SetListener(&listener);
        doctest::RecordingProgress progress;
        Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
        ASSERT_EQ(doc.GetVectorCount(), 1);
        CVector* first = doc.GetVector(0);
        auto* second = new CVector;
        // The end file of the first vector is given as the start and its start file as the end.
        // The two vectors therefore close on each other as a loop of two baselines.
        ASSERT_TRUE(second->Attach(first->GetEndFile(), first->GetStartFile(), 1, 1000.0, doc.GetConfig()));
        doc.AddObject(second);
        for (CVector* v : {first, second}) Solve(*v);
        // Import and solving belong to the setup. Clearing the flag lets a test read IsModified as
        // the result of its own command.
        doc.SetModifiedFlag(false);
        active = std::make_unique<ActiveProjectScope>(doc);
        view = std::make_unique<CycleView>(&doc, list, bus, host);
        view->InitialUpdate();
    }
    // The view is destroyed while the bus and list it was given still exist. The document is
    // declared before the listener and so outlives it, which is why the pointer to the listener is
    // taken out here.
    void TearDown() override {
        view.reset();
        doc.SetListener(nullptr);
        ScenarioTest::TearDown();
    }
    static void Solve(CVector& v) {
        tag_ServerResult row{};
        row.solutionType = 5;
        row.ratioX10 = 80;
        const double sign = v.GetStartMarkerName() == "3040" ? 1.0 : -1.0;
        for (int k = 0; k < 3; ++k) row.dXyzM[k] = sign * kDelta[k];
        // Added after the sign is applied, so it does not cancel. X becomes 2022.774 one way and
        // -2022.766 the other, which sum to 0.008, while Y and Z sum to zero. That is the 0.008000
        // expected in the list.
        row.dXyzM[0] += 0.004;  // 4 mm of misclosure on each
        row.varXyz[0] = row.varXyz[1] = row.varXyz[2] = 1e-6;
        v.AddResultRow(row);
    }

    // The order of these members matters: the listener keeps a reference to the bus, so the bus
    // must be built before it and destroyed after it.
    CVestrelDoc doc;
    ViewBus bus;
    BusListener listener{bus};
    RecordingHost host;
    platform::MemoryListControl list;
    std::unique_ptr<ActiveProjectScope> active;
    std::unique_ptr<CycleView> view;
};

TEST_F(CycleViewTest, TheSearchFillsTheRowsOfTheKindsShown) {
    EXPECT_EQ(list.ColumnCount(), 8);
    EXPECT_EQ(list.RowCount(), 0);
    ASSERT_TRUE(view->RunCommand(cmd::kSearchLoops));
    ASSERT_EQ(doc.GetCycleCount(), 1);
    ASSERT_EQ(list.RowCount(), 1);  // refilled by the search's own hint
    EXPECT_EQ(list.Text(0, 0), "C0" + doc.GetCycle(0)->GetName() + "(2基线)");
    EXPECT_EQ(list.Text(0, 1), "重复基线");
    EXPECT_EQ(list.Text(0, 2), "通过");
    EXPECT_EQ(list.Text(0, 4), "0.008000");  // both vectors carry +4 mm the same way round
    EXPECT_EQ(list.RowData(0), doc.GetCycle(0));

    // With the repeated baselines switched off the loop is kept, not listed.
    doc.GetConfig()->m_repeatedBaselines = 0;
    // The flag was written straight into the configuration, so the test delivers 131 itself, the
    // hint that the settings command sends, to make the view choose its rows again.
    view->OnUpdate(131, nullptr);
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_EQ(doc.GetCycleCount(), 1);
}

TEST_F(CycleViewTest, AProcessedVectorRunsTheSearchAgain) {
    ASSERT_EQ(doc.GetCycleCount(), 0);
    // No search command is run here and the count starts at zero, so the loop found can only come
    // from the view's answer to this hint.
    view->OnUpdate(127, doc.GetVector(0));
    EXPECT_EQ(doc.GetCycleCount(), 1);
    EXPECT_EQ(list.RowCount(), 1);
    ASSERT_TRUE(view->RunCommand(cmd::kClearLoops));
    EXPECT_EQ(doc.GetCycleCount(), 0);
    EXPECT_EQ(list.RowCount(), 0);
}

TEST_F(CycleViewTest, TheSettingsGoIntoTheProjectAndTellTheOtherViews) {
    HintRecorder other;
    bus.Add(&other);
    // The editor works on a LoopSettings filled from the project. Returning true writes it back to
    // the configuration, returning false drops it.
    view->SetSettingsEditor([](LoopSettings& s) {
        EXPECT_DOUBLE_EQ(s.minMisclosure, 0.05);  // the project's values come in
        s.minMisclosure = 0.002;
        s.repeated = false;
        s.reportFormat = 1;
        return true;
    });
    ASSERT_TRUE(view->RunCommand(cmd::kLoopSettings));
    EXPECT_DOUBLE_EQ(doc.GetConfig()->m_minMisclosure, 0.002);
    EXPECT_EQ(doc.GetConfig()->m_repeatedBaselines, 0);
    EXPECT_EQ(doc.GetConfig()->m_reportFormat, 1);
    EXPECT_TRUE(doc.IsModified());
    // Three values changed, yet the other views are told once, after the whole set is stored.
    ASSERT_EQ(other.hints.size(), 1u);
    EXPECT_EQ(other.hints[0].first, 131);

    // Cancel changes nothing.
    doc.SetModifiedFlag(false);
    // The value is changed before the refusal, which shows that the editor holds a copy: the 5
    // must not reach the configuration.
    view->SetSettingsEditor([](LoopSettings& s) {
        s.minMisclosure = 5;
        return false;
    });
    view->RunCommand(cmd::kLoopSettings);
    EXPECT_DOUBLE_EQ(doc.GetConfig()->m_minMisclosure, 0.002);
    EXPECT_FALSE(doc.IsModified());
    bus.Remove(&other);
}

TEST_F(CycleViewTest, TheReportWithoutLoopsSaysSoInRed) {
    ScriptedMessageBox box;
    ASSERT_TRUE(view->RunCommand(cmd::kLoopReport));
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0], "错误. 闭合环总数目:0.");
}

TEST(LoopSettings, TheLimitsKeepToTheirRanges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double ppm, misclosure;
        bool ok;
    };
    // Both ends of each range are allowed: 0.0001 to 10000 for the ppm, 0.0001 to 10 for the
    // misclosure. Each failing case breaks one limit only. NaN has its own cases because every
    // ordered comparison with it is false, so a test for "below or above" alone would let it
    // through.
    for (const Case c : {Case{0.0001, 0.0001, true}, Case{10000, 10, true}, Case{0.00009, 0.05, false},
                         Case{10000.5, 0.05, false}, Case{1, 10.01, false}, Case{1, 0.00005, false},
                         Case{nan, 0.05, false}, Case{1, nan, false}}) {
        LoopSettings s;
        s.minPpm = c.ppm;
        s.minMisclosure = c.misclosure;
        EXPECT_EQ(s.Check().empty(), c.ok) << c.ppm << " " << c.misclosure << ": " << s.Check();
    }
    // Only the ppm is put out of range here, so the text returned has to name that field and its
    // two limits.
    LoopSettings s;
    s.minPpm = 0;
    EXPECT_EQ(s.Check(), "最小 PPM: 请输入0.0001和10000之间的数.");
}

}  // namespace
