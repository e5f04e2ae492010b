// The network sketch over the GEONET pair: the hint for other objects, the
// loops drawn for a vector and for a loop, and the map getting its own
// screen positions back after a sketch.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "document/tests/ScenarioFixture.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "platform/testing/RecordingCanvas.h"
#include "processing/Cycle.h"
#include "shell/views/MapView.h"
#include "shell/views/NetworkSketch.h"
#include "shell/views/tests/headless/ViewTestSupport.h"

using namespace views;
using vtest::CanvasOp;

namespace {

// In metres; the length is about 3335 m.
constexpr double kDelta[3] = {2022.770, -468.6281, 2610.2897};  // 3040 -> 0759

// The GEONET pair observed both ways (a repeated baseline), both solved:
// the loop search finds one loop through the two vectors.
class NetworkSketchTest : public doctest::ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // A skip in the base class only leaves the base's SetUp, so this one has to stop by
        // itself.
        if (IsSkipped()) return;
        NewProject(doc, m_project / "sketch.vtj");
        doctest::RecordingProgress progress;
        Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
        ASSERT_EQ(doc.GetVectorCount(), 1);
        CVector* first = doc.GetVector(0);
        auto* second = new CVector;
        // The same two files with start and end exchanged give the reversed baseline, which closes
        // a loop with the first vector.
        ASSERT_TRUE(second->Attach(first->GetEndFile(), first->GetStartFile(), 1, 1000.0, doc.GetConfig()));
        // From here on the document holds the vector; it is added only after Attach has succeeded.
        doc.AddObject(second);
        for (CVector* v : {first, second}) Solve(*v);
    }
    static void Solve(CVector& v) {
        tag_ServerResult row{};
        row.solutionType = 5;
        row.ratioX10 = 80;
        // The result has to point from the vector's own start to its end, so the vector that does
        // not start at 3040 gets the opposite sign.
        const double sign = v.GetStartMarkerName() == "3040" ? 1.0 : -1.0;
        for (int k = 0; k < 3; ++k) row.dXyzM[k] = sign * kDelta[k];
        // Added after the sign, so it does not cancel around the loop: (d + 0.004) + (-d + 0.004)
        // leaves a misclosure of 8 mm in X.
        row.dXyzM[0] += 0.004;
        row.varXyz[0] = row.varXyz[1] = row.varXyz[2] = 1e-6;
        v.AddResultRow(row);
    }
    // The searched loop, given the type the case needs.
    CCycle* Loop(int type) {
        doc.SearchAllLoops();
        // Callers assert on the null, so a search that finds no loop or several ends the test
        // before anything is drawn.
        if (doc.GetCycleCount() != 1) return nullptr;
        doc.GetCycle(0)->SetLoopType(type);
        // The search leaves vectors selected. Clearing that lets a test tell whether the sketch
        // itself selects them.
        for (int i = 0; i < doc.GetVectorCount(); ++i) doc.GetVector(i)->SetSelected(0);
        return doc.GetCycle(0);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const CanvasOp& op : dc.OpsOf(CanvasOp::Kind::Text)) out.push_back(op.text);
        return out;
    }
    static bool HasPrefix(const std::vector<std::string>& texts, const std::string& prefix) {
        // Searching backwards from position 0 can match only at the start of the text, which makes
        // this a prefix test.
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
    }

    CVestrelDoc doc;
    vtest::RecordingCanvas dc{{800, 400}};
    // Splits into two halves of 400 units: the whole network at the left, the loops at the right.
    const platform::Rect client{0, 0, 800, 400};
};

}  // namespace

TEST_F(NetworkSketchTest, WithoutProjectNothingIsDrawn) {
    // The missing document is noticed before anything is painted, so the canvas does not even get
    // its white background.
    EXPECT_EQ(PaintNetworkSketch(dc, client, nullptr, doc.GetVector(0)), SketchOutcome::NoProject);
    EXPECT_TRUE(dc.Ops().empty());
}

TEST_F(NetworkSketchTest, OtherObjectsGetTheHintAtTheCentreAndNothingElse) {
    // No object and an object that is neither vector nor loop must end the same way.
    for (CMyObject* current : {static_cast<CMyObject*>(nullptr), static_cast<CMyObject*>(doc.GetStation(0))}) {
        // A new canvas for each case, so the count of one text does not include the previous case.
        vtest::RecordingCanvas canvas{{800, 400}};
        EXPECT_EQ(PaintNetworkSketch(canvas, client, &doc, current), SketchOutcome::Hint);
        const auto texts = canvas.OpsOf(CanvasOp::Kind::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, kChooseVectorOrLoopText);
        EXPECT_EQ(texts[0].points[0], (platform::Point{400, 200}));
        // With right and bottom alignment the centre point is the lower right corner of the text,
        // so the text ends at the centre and is not centred on it.
        EXPECT_EQ(texts[0].state.textAlign, platform::kTaRight | platform::kTaBottom);
        EXPECT_EQ(texts[0].state.textColor, platform::RGB(0, 128, 64));
        EXPECT_EQ(texts[0].state.font.weight, 600);
        // The whole area turned white first.
        const auto fills = canvas.OpsOf(CanvasOp::Kind::Fill);
        ASSERT_FALSE(fills.empty());
        EXPECT_EQ(fills[0].rect, client);
        EXPECT_EQ(fills[0].color, platform::RGB(255, 255, 255));
    }
}

TEST_F(NetworkSketchTest, VectorShowsOnlyItsSynchronousLoopsAndTheWholeNetworkAtTheLeft) {
    CCycle* loop = Loop(kLoopSynchronous);
    ASSERT_NE(loop, nullptr);
    // The label is "C", the position of the loop among those drawn, counted from 0, and then the
    // loop's name.
    const std::string first = "C0" + loop->GetName() + " EX = ";
    EXPECT_EQ(PaintNetworkSketch(dc, client, &doc, doc.GetVector(0)), SketchOutcome::Drawn);
    const auto texts = Texts();
    EXPECT_TRUE(HasPrefix(texts, first));
    // Only one loop exists, so a second label would mean that it was drawn twice.
    EXPECT_FALSE(HasPrefix(texts, "C1"));
    EXPECT_TRUE(HasPrefix(texts, "相对误差 = "));
    // The loop's text sits in the right half, its lines 25 apart.
    for (const CanvasOp& op : dc.OpsOf(CanvasOp::Kind::Text)) {
        if (op.text.rfind(first, 0) == 0) {
            // x = 800 / 2 is the left edge of the right half; the relative error is the next line,
            // 25 further down.
            EXPECT_EQ(op.points[0], (platform::Point{400, 0}));
        } else if (op.text.rfind("相对误差", 0) == 0) {
            EXPECT_EQ(op.points[0], (platform::Point{400, 25}));
        }
    }
    // A vector's loops leave the selection alone.
    EXPECT_EQ(doc.GetVector(0)->IsSelected(), 0);
    // Both stations lie in the left half.
    for (int i = 0; i < 2; ++i) {
        int x = 0, y = 0;
        doc.GetStation(i)->GetScreenPoint(x, y);
        EXPECT_GE(x, 0);
        // Painting stores new screen positions in the stations, and the last ones stored belong to
        // the left half, so x stays below 400.
        EXPECT_LT(x, 400);
    }
    // Vectors and stations are drawn: there are lines besides the text.
    EXPECT_FALSE(dc.OpsOf(CanvasOp::Kind::Lines).empty());
}

TEST_F(NetworkSketchTest, VectorInNoSynchronousLoopStillShowsTheNetwork) {
    // The only loop gets another type, so none is left to show for the vector; the outcome is
    // still Drawn and not the hint.
    ASSERT_NE(Loop(kLoopRepeatedBaseline), nullptr);
    EXPECT_EQ(PaintNetworkSketch(dc, client, &doc, doc.GetVector(0)), SketchOutcome::Drawn);
    EXPECT_FALSE(HasPrefix(Texts(), "C0"));
    // Both vectors and both stations drew themselves.
    EXPECT_FALSE(dc.OpsOf(CanvasOp::Kind::Lines).empty());
}

TEST_F(NetworkSketchTest, CurrentLoopIsDrawnFirstAndSelectsItsVectors) {
    // Any type: the current loop is drawn whatever its kind.
    CCycle* loop = Loop(kLoopRepeatedBaseline);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(PaintNetworkSketch(dc, client, &doc, loop), SketchOutcome::Drawn);
    EXPECT_TRUE(HasPrefix(Texts(), "C0" + loop->GetName() + " EX = "));
    const auto texts = Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        // The misclosure of 8 mm over 2 x 3335 m is about 1.2 ppm, and the line has to end with
        // the verdict that the loop passes.
        return t.rfind("相对误差 = ", 0) == 0 && t.ends_with("ppm, 通过");
    }));
    // Loop cleared the selection, so it can only come from painting. A current loop selects its
    // vectors, while a current vector does not select those of its loops.
    EXPECT_EQ(doc.GetVector(0)->IsSelected(), 1);
    EXPECT_EQ(doc.GetVector(1)->IsSelected(), 1);
}

TEST_F(NetworkSketchTest, WithoutLoopsTheDocumentSearchesThemFirst) {
    // This test does not call Loop, so the document has no loops yet and the search must come from
    // the sketch.
    ASSERT_EQ(doc.GetCycleCount(), 0);
    EXPECT_EQ(PaintNetworkSketch(dc, client, &doc, doc.GetVector(0)), SketchOutcome::Drawn);
    EXPECT_EQ(doc.GetCycleCount(), 1);
    // This selection comes from the search and is not cleared afterwards, unlike in the tests that
    // go through Loop.
    EXPECT_EQ(doc.GetVector(0)->IsSelected(), 1);
}

TEST_F(NetworkSketchTest, LoopVerdictMarkSitsAtTheCentreOfItsVectors) {
    CCycle* loop = Loop(kLoopSynchronous);
    ASSERT_NE(loop, nullptr);
    PaintNetworkSketch(dc, client, &doc, loop);
    // Both vectors join the same two stations: the centre is their middle.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Read after painting, because painting moves the stored points. The other vector runs along
    // the same line in reverse, so the middle of this one is the centre of both.
    doc.GetVector(0)->GetScreenPoints(x1, y1, x2, y2);
    const auto texts = dc.OpsOf(CanvasOp::Kind::Text);
    const auto mark = std::find_if(texts.begin(), texts.end(),
                                   [](const CanvasOp& op) { return op.text == "√" || op.text == "×"; });
    // The mark is dereferenced below, so the test must stop here when neither symbol was drawn.
    ASSERT_NE(mark, texts.end());
    EXPECT_EQ(mark->points[0], (platform::Point{(x1 + x2) / 2, (y1 + y2) / 2}));
    // 8 mm over 2 x 3335 m passes the default tolerances.
    EXPECT_EQ(mark->text, "√");
    EXPECT_EQ(mark->state.textColor, platform::RGB(0, 128, 64));
}

TEST_F(NetworkSketchTest, MapTakesItsOwnPositionsBackAfterTheSketch) {
    // Map and sketch store their screen positions in the same stations, so whichever wrote last
    // decides what GetScreenPoint returns.
    ViewBus bus;
    viewtest::RecordingHost host;
    MapView map{&doc, bus, host};
    ASSERT_NE(Loop(kLoopSynchronous), nullptr);
    map.SetClientSize(1000, 800);
    map.FitToWindow();
    int mapX = 0, mapY = 0;
    map.UpdateScreenPositions();
    doc.GetStation(1)->GetScreenPoint(mapX, mapY);
    // A much smaller rectangle than the map's 1000 by 800, so the station has to land somewhere
    // else.
    PaintNetworkSketch(dc, {0, 0, 300, 200}, &doc, doc.GetVector(0));
    int x = 0, y = 0;
    doc.GetStation(1)->GetScreenPoint(x, y);
    // Makes sure the sketch really overwrote the position; otherwise the last check would pass
    // without the map doing anything.
    ASSERT_NE(std::make_pair(x, y), std::make_pair(mapX, mapY));
    // No sender is given, so no view is left out and the map hears the hint and writes its own
    // positions again.
    bus.Broadcast(nullptr, hint::kSketchPainted, nullptr);
    doc.GetStation(1)->GetScreenPoint(x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(mapX, mapY));
}
