// The real 1.2 m pair (a Septentrio base and rover, 1 s, GPS, GLONASS,
// Galileo and BDS with C2I, C7I and C6I) with every system a new project
// solves, processed by the document's commands as a user runs them: as a
// static base and a kinematic rover, and as a static vector. A fixed
// solution on a baseline this short owes nothing to the atmosphere: each
// fixed epoch must lie where the peer's static solution (rnx2rtkp, every
// epoch fixed) puts the rover, and their mean must not lean to any side, as
// it does when a signal is differenced on a carrier other than the one it
// was observed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Coordinates.h"
#include "document/tests/PairNavigation.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Baseline.h"
#include "model/Record.h"
#include "model/Vector.h"
#include "platform/testing/TestData.h"
#include "processing/BlProcessConfig.h"
#include "processing/tests/QuietRouteSolve.h"

namespace {

namespace fs = std::filesystem;
using doctest::PairNavigation;
using doctest::RecordingProgress;
using doctest::ScenarioTest;

// A new project for the pair, its navigation file given at the import's
// question, with the settings a new project has but for the pair's
// length and rate.
class DefaultSystemsTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        if (IsSkipped()) return;
        VTEST_REQUIRE_DATA(data / "rover.obs");
        ASSERT_TRUE(ptest::PeerStaticBaseline(answer));
        m_doc = std::make_unique<CVestrelDoc>();
        m_doc->SetListener(&listener);
        NewProject(*m_doc, m_project / "pair.vtj");
        CBlProcessConfig& settings = *m_doc->GetBlProcessConfig();
        ASSERT_EQ(settings.systemMask, kSystemBitGps | kSystemBitBds | kSystemBitGlonass | kSystemBitGalileo)
            << "a new project solves every system";
        // The pair spans five minutes at 1 s: the template's ten minutes
        // and 30 s would leave no line and ten epochs.
        settings.minDurationMin = 1;
        settings.sampleIntervalMs = 1000;
    }
    void TearDown() override {
        if (m_doc) {
            m_doc->SetListener(nullptr);
            m_doc->OnCloseDocument();
            m_doc.reset();
        }
        ScenarioTest::TearDown();
    }

    const fs::path data = ptest::PairDir();
    XYZ answer;   // the peer's static vector, base to rover
    PairNavigation listener;
    RecordingProgress progress;
    std::unique_ptr<CVestrelDoc> m_doc;
};

// The same files as a static vector: the static solver, which always took
// the carriers that the readers fill the slots with, stays on the peer's
// (0.4 mm horizontally, 1.3 mm up, as before the one table).
TEST_F(DefaultSystemsTest, TheOneMetrePairsStaticVectorStaysOnThePeers) {
    CVestrelDoc& doc = *m_doc;
    Import(doc, {(data / "base.obs").string(), (data / "rover.obs").string()}, progress);
    ASSERT_EQ(doc.GetVectorCount(), 1);
    doc.OnProcessStatic();
    CVector& vector = *doc.GetVector(0);
    int type = -1;
    VectorSolution solution;
    ASSERT_TRUE(vector.GetResultRowEx(type, solution));
    EXPECT_EQ(type, 5) << "fixed";
    // The vector runs from the file imported first or second: compare it
    // with the peer's in its own direction.
    const XYZ got(solution.dX, solution.dY, solution.dZ);
    const XYZ peer = std::hypot(got.X - answer.X, got.Y - answer.Y) < 0.5 ? answer : XYZ() - answer;
    const XYZ neu = XyzToNeu(BLH(doc.GetObsFile(0)->GetXyz()), got - peer);
    std::printf("1 m pair, default systems, static: N %+.2f E %+.2f U %+.2f mm from the peer\n", neu.X * 1e3,
                neu.Y * 1e3, neu.Z * 1e3);
    EXPECT_LT(std::hypot(neu.X, neu.Y), 0.001);
    EXPECT_LT(std::fabs(neu.Z), 0.002);
}

TEST_F(DefaultSystemsTest, TheOneMetrePairFixesWhereTheStaticAnswerPutsIt) {
    CVestrelDoc& doc = *m_doc;
    doc.SetImportFiles({(data / "base.obs").string()});
    doc.StartImport(kImportRinex, false, &progress);
    ASSERT_TRUE(doc.WaitForImport());
    doc.SetImportFiles({(data / "rover.obs").string()});
    doc.StartImport(kImportRinex, true, &progress);
    ASSERT_TRUE(doc.WaitForImport());
    ASSERT_EQ(doc.GetBaselineCount(), 1);

    doc.OnProcessKinematic();
    const auto& baseline = dynamic_cast<const CBaseline&>(*doc.GetBaseline(0));
    const CObsFile* base = dynamic_cast<const CObsFile*>(baseline.GetStartFile());
    ASSERT_NE(base, nullptr);
    const XYZ roverPosition = base->GetXyz() + answer;
    const BLH at(roverPosition);
    int fixed = 0;
    XYZ sum;   // north, east, up from the static answer, m
    double worstH = 0.0, worstV = 0.0;
    for (int i = 0; i < baseline.GetRecordCount(); ++i) {
        const CRecord& r = *baseline.GetRecord(i);
        if (r.GetSolutionType() != kSolutionFix) continue;
        ++fixed;
        const XYZ neu = XyzToNeu(at, r.GetVector() - answer);
        sum = sum + neu;
        const double h = std::hypot(neu.X, neu.Y);
        EXPECT_LT(h, 0.02) << "fixed epoch " << r.GetTime();
        EXPECT_LT(std::fabs(neu.Z), 0.04) << "fixed epoch " << r.GetTime();
        worstH = std::max(worstH, h);
        worstV = std::max(worstV, std::fabs(neu.Z));
    }
    ASSERT_GT(fixed, 0);
    const XYZ mean(sum.X / fixed, sum.Y / fixed, sum.Z / fixed);
    std::printf("1 m pair, default systems, 1 s: %d epochs, %d fixed; mean N %+.1f E %+.1f U %+.1f mm; "
                "worst H %.1f V %.1f mm\n",
                baseline.GetRecordCount(), fixed, mean.X * 1e3, mean.Y * 1e3, mean.Z * 1e3, worstH * 1e3,
                worstV * 1e3);
    EXPECT_GE(fixed, 290);
    // The peer's own kinematic runs of this pair lean up to 6 mm up or down
    // with the systems they take (the 5 minutes' multipath); a carrier
    // taken at the wrong frequency leaned every fixed epoch 14 mm north and
    // 21 mm up.
    EXPECT_LT(std::hypot(mean.X, mean.Y), 0.005);
    EXPECT_LT(std::fabs(mean.Z), 0.010);
}

}  // namespace
