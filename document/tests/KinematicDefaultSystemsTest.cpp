// The real 1.2 m pair (a Septentrio base and rover, 1 s, GPS, GLONASS,
// Galileo and BDS with C2I, C7I and C6I) with every system a new project
// solves, processed by the document's commands as a user runs them: as a
// static base and a kinematic rover, and as a static vector. A fixed
// solution on a baseline this short owes nothing to the atmosphere: each
// fixed epoch must lie where the peer's static solution of the same
// systems (rnx2rtkp, every epoch fixed; peer/pair_static_by_systems.txt)
// puts the rover, and their mean must not lean to any side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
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

// A set of systems the project can solve with, and the peer's static vector
// of the pair with the same systems (peer/pair_static_by_systems.txt).
struct SystemSet {
    const char* name;   // as the fixture names it
    uint32_t mask;
};

void PrintTo(const SystemSet& s, std::ostream* os) { *os << s.name; }

bool PeerVectorOf(const std::string& name, XYZ& vector) {
    std::ifstream in(fs::path(DOCUMENT_TESTS_DIR) / "peer" / "pair_static_by_systems.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string systems;
        int navsys = 0;
        double x = 0.0, y = 0.0, z = 0.0;
        if (fields >> systems >> navsys >> x >> y >> z && systems == name) {
            vector = XYZ(x, y, z);
            return true;
        }
    }
    return false;
}

class SystemSetsTest : public DefaultSystemsTest, public ::testing::WithParamInterface<SystemSet> {};

// A fixed solution on a baseline this short owes nothing to the atmosphere
// nor to the orbits: the mean of the fixed epochs lies on the static
// answer of the same systems, within 2 mm in each of north, east and up,
// whichever systems are solved, and every fixed epoch from the first lies
// within 3 cm of it. With BDS in view the first fix takes only the high
// satellites; when the fixed engine could not take in the low ones
// afterwards, every fixed epoch rested on the high ones alone and leaned
// 4 to 8 mm up. A carrier taken at the wrong frequency leaned them 14 mm
// north and 21 mm up.
// With BDS alone the fixed epochs leaned 2.7 mm down as long as the
// multipath step pulled a low satellite's error states as hard as a high
// one's.
TEST_P(SystemSetsTest, TheFixedEpochsMeanIsThePeersStaticVectorOfTheSameSystems) {
    const SystemSet& set = GetParam();
    XYZ peer;
    ASSERT_TRUE(PeerVectorOf(set.name, peer)) << set.name;
    CVestrelDoc& doc = *m_doc;
    doc.GetBlProcessConfig()->systemMask = set.mask;
    doctest::ImportKinematicPair(doc, data / "base.obs", data / "rover.obs", progress);
    ASSERT_EQ(doc.GetBaselineCount(), 1);

    doc.OnProcessKinematic();
    const auto& baseline = dynamic_cast<const CBaseline&>(*doc.GetBaseline(0));
    const CObsFile* base = dynamic_cast<const CObsFile*>(baseline.GetStartFile());
    ASSERT_NE(base, nullptr);
    const BLH at(base->GetXyz() + peer);
    int fixed = 0;
    XYZ sum;   // north, east, up from the peer's vector, m
    double worst = 0.0;
    for (int i = 0; i < baseline.GetRecordCount(); ++i) {
        const CRecord& r = *baseline.GetRecord(i);
        if (r.GetSolutionType() != kSolutionFix) continue;
        ++fixed;
        const XYZ neu = XyzToNeu(at, r.GetVector() - peer);
        sum = sum + neu;
        const double off = std::sqrt(neu.X * neu.X + neu.Y * neu.Y + neu.Z * neu.Z);
        EXPECT_LT(off, 0.03) << "fixed epoch " << i << " at " << r.GetTime();
        worst = std::max(worst, off);
    }
    ASSERT_GT(fixed, 0);
    const XYZ mean(sum.X / fixed, sum.Y / fixed, sum.Z / fixed);
    std::printf("1 m pair, %s, 1 s: %d epochs, %d fixed; mean N %+.1f E %+.1f U %+.1f mm from the peer's static "
                "vector; worst fixed epoch %.1f mm\n",
                set.name, baseline.GetRecordCount(), fixed, mean.X * 1e3, mean.Y * 1e3, mean.Z * 1e3, worst * 1e3);
    EXPECT_GE(fixed, 290);
    EXPECT_LT(std::fabs(mean.X), 0.002) << "north";
    EXPECT_LT(std::fabs(mean.Y), 0.002) << "east";
    EXPECT_LT(std::fabs(mean.Z), 0.002) << "up";
}

INSTANTIATE_TEST_SUITE_P(
    OneMetrePair, SystemSetsTest,
    ::testing::Values(SystemSet{"gps", kSystemBitGps}, SystemSet{"bds", kSystemBitBds},
                      SystemSet{"gps_bds", kSystemBitGps | kSystemBitBds},
                      SystemSet{"gps_glonass_galileo", kSystemBitGps | kSystemBitGlonass | kSystemBitGalileo},
                      SystemSet{"all", kSystemBitGps | kSystemBitBds | kSystemBitGlonass | kSystemBitGalileo}),
    [](const ::testing::TestParamInfo<SystemSet>& info) { return std::string(info.param.name); });

}  // namespace
