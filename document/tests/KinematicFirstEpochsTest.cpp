// The first epochs of a kinematic run, through the document's kinematic
// processing with a new project's settings (only the pair's rate and
// minimum duration changed), in 3D from the first epoch on:
// - the real 1.2 m pair (base.obs, rover.obs, 1 s) against the peer's
//   (rnx2rtkp) static vector, with the project's systems and with GPS
//   alone; the receiver's own positions lie 8 m (all systems) and 2 m (GPS)
//   off;
// - the simulator's dynamic rover against its truth; its receiver
//   positions lie 10 m off.
// Every epoch lies within a metre, as the differential code solution does
// on these baselines: the filter starts at the epoch's checked code
// position rather than at the receiver's own. The run fixes after its
// start (the filter's first epoch has no float age to search, the
// ionosphere model's first fit takes three seconds of base data, and a
// first fix waits for a second one that confirms it: at the latest on the
// fifth epoch), and every later epoch stays fixed within 3 cm. The first
// record, for which the step filter makes no step, is the receiver's own
// position drawn onto the run by the document's smoothing.
// rnx2rtkp (-p 2) fixes these runs from their first epoch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Satellites.h"
#include "document/tests/PairNavigation.h"
#include "document/tests/ScenarioFixture.h"
#include "document/tests/SimulatorImportSupport.h"
#include "model/Baseline.h"
#include "model/Record.h"
#include "processing/BlProcessConfig.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/SpirentFiles.h"

namespace {

namespace fs = std::filesystem;

// Every epoch of the run lies this close to the answer (m, 3D).
constexpr double kFirstEpochsWithinM = 1.0;
constexpr double kFirstEpochsFixedWithinM = 0.03;
// The run's start: the first fix comes on this epoch at the latest.
constexpr int kFirstEpochsLatestFix = 4;

enum class FirstEpochsPair { OneMetre, Simulator };

struct FirstEpochsCase {
    const char* name;
    FirstEpochsPair pair;
    uint32_t systems;   // 0: the project's own
};

void PrintTo(const FirstEpochsCase& c, std::ostream* os) { *os << c.name; }

class KinematicFirstEpochs : public doctest::ScenarioTest, public ::testing::WithParamInterface<FirstEpochsCase> {
protected:
    // The pair imported (the base static, the rover kinematic) and
    // processed; the answer of each record's time in `answer`.
    const CBaseline* Process(CVestrelDoc& doc, doctest::RecordingListener& listener, const FirstEpochsCase& c) {
        doc.SetListener(&listener);
        NewProject(doc, m_project / (std::string(c.name) + ".vtj"));
        CBlProcessConfig& settings = *doc.GetBlProcessConfig();
        settings.minDurationMin = 1;
        settings.sampleIntervalMs = 1000;
        if (c.systems != 0) settings.systemMask = c.systems;
        const bool oneMetre = c.pair == FirstEpochsPair::OneMetre;
        const fs::path dir = oneMetre ? ptest::PairDir() : ptest::SpirentDir();
        const std::string baseFile = oneMetre ? "base.obs" : "Base-static_MO_Spirent.obs";
        const std::string roverFile = oneMetre ? "rover.obs" : "Rover-dynamic_MO_Spirent.obs";
        doctest::RecordingProgress progress;
        doc.SetImportFiles({(dir / baseFile).string()});
        doc.StartImport(kImportRinex, false, &progress);
        EXPECT_TRUE(doc.WaitForImport());
        doc.SetImportFiles({(dir / roverFile).string()});
        doc.StartImport(kImportRinex, true, &progress);
        EXPECT_TRUE(doc.WaitForImport());
        if (doc.GetBaselineCount() != 1) return nullptr;
        doc.OnProcessKinematic();
        return dynamic_cast<const CBaseline*>(doc.GetBaseline(0));
    }
};

// The simulator's navigation files, which the import does not find by
// their names.
class FirstEpochsSimulatorNavigation : public doctest::RecordingListener {
public:
    bool EditEphemerisFiles(CVestrelDoc&, CObsFile& file, bool& applyToAll) override {
        file.AddNavigationFile((ptest::SpirentDir() / "RINEX_GN_Spirent.23N").string());
        file.AddNavigationFile((ptest::SpirentDir() / "RINEX_EN_Spirent.23L").string());
        applyToAll = true;
        return true;
    }
};

TEST_P(KinematicFirstEpochs, EveryEpochLiesWithinAMetreAndTheRunFixesAfterItsStart) {
    const FirstEpochsCase& c = GetParam();
    const bool oneMetre = c.pair == FirstEpochsPair::OneMetre;
    VTEST_REQUIRE_DATA(oneMetre ? ptest::PairDir() / "rover.obs"
                                : ptest::SpirentDir() / "Rover-dynamic_MO_Spirent.obs");
    XYZ staticVector;
    ptest::SpirentTruth truth;
    if (oneMetre)
        ASSERT_TRUE(ptest::PeerStaticBaseline(staticVector));
    else
        ASSERT_TRUE(truth.Load());

    CVestrelDoc doc;
    doctest::PairNavigation pairNavigation;
    FirstEpochsSimulatorNavigation simulatorNavigation;
    doctest::RecordingListener& listener =
        oneMetre ? static_cast<doctest::RecordingListener&>(pairNavigation) : simulatorNavigation;
    const CBaseline* baseline = Process(doc, listener, c);
    ASSERT_NE(baseline, nullptr);
    ASSERT_GE(baseline->GetRecordCount(), 295);
    const XYZ base = dynamic_cast<const CObsFile*>(baseline->GetStartFile())->GetXyz();

    int firstFix = -1;
    int fixed = 0;
    double worstStart = 0.0, worstFixed = 0.0;
    for (int i = 0; i < baseline->GetRecordCount(); ++i) {
        const CRecord& r = *baseline->GetRecord(i);
        XYZ answer = staticVector;
        if (!oneMetre) {
            XYZ p;
            ASSERT_TRUE(truth.At(r.GetTime(), p)) << r.GetTime();
            answer = p - base;
        }
        const double off = (r.GetVector() - answer).Length();
        EXPECT_LT(off, kFirstEpochsWithinM) << "epoch " << i << " at " << r.GetTime() << " of type "
                                           << r.GetSolutionType();
        if (r.GetSolutionType() == kSolutionFix) {
            if (firstFix < 0) firstFix = i;
            ++fixed;
            worstFixed = std::max(worstFixed, off);
            EXPECT_LT(off, kFirstEpochsFixedWithinM) << "fixed epoch " << r.GetTime();
        } else {
            if (i < 8) worstStart = std::max(worstStart, off);
            if (firstFix >= 0) ADD_FAILURE() << "epoch " << r.GetTime() << " after the first fix is not fixed";
        }
    }
    std::printf("%s: %d epochs, %d fixed from epoch %d; the start lies within %.3f m, the fixed epochs %.4f m\n",
                c.name, baseline->GetRecordCount(), fixed, firstFix, worstStart, worstFixed);
    EXPECT_GE(firstFix, 0);
    EXPECT_LE(firstFix, kFirstEpochsLatestFix);
    doc.SetListener(nullptr);
    doc.OnCloseDocument();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, KinematicFirstEpochs,
    ::testing::Values(FirstEpochsCase{"OneMetrePairProjectSystems", FirstEpochsPair::OneMetre, 0},
                      FirstEpochsCase{"OneMetrePairGps", FirstEpochsPair::OneMetre, kSystemBitGps},
                      FirstEpochsCase{"SimulatedDynamicRover", FirstEpochsPair::Simulator, 0}),
    [](const ::testing::TestParamInfo<FirstEpochsCase>& info) { return std::string(info.param.name); });

}  // namespace
