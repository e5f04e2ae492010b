// A rover that logs every second against a reference station of coarser
// rate: the real 1.2 m pair (GPS, GLONASS, Galileo and BDS, 1 s) with its
// base file thinned to one epoch every 2, 5, 10 or 30 s, imported into a
// new project (the base static, the rover kinematic, every system the
// project solves) and processed at 1 s by the document's kinematic
// command. Every rover epoch lies between two base epochs (the file's first
// and last are base epochs at every rate) and gets base data of its own
// time laid between them, each satellite judged on its own (the base's G07
// gives its L2L carrier for a missing L2W from 08:20:25 to 08:20:30, a
// carrier 1.008 cycles apart: G07 alone is left out of those spans, where
// the whole span had waited as in a gap, 4 epochs every 5 s). Compared with
// the pair's static answer from the peer (rnx2rtkp):
// - every epoch from the fifth fixes as the unthinned run does, but for
//   those whose laid data's error in their geometry passes what a fix is
//   trusted to (none here, every 30 s too; before, the epochs of the first
//   30 s and those on data older than 20 s floated, 190 fixed);
// - every fixed epoch, from the first, lies within 3 cm of the static
//   answer in 3D. A setting satellite 0.9 degrees over the horizon that
//   reached the library as one at 45 degrees, and fixed, carried the
//   growth of its path through the lower atmosphere (0.1 m/s) into every
//   epoch of an old base: up to 6 cm by the tenth second;
// - no epoch, from the first, lies a metre away (the first epochs float
//   from the checked code position, whatever the base's rate); with a
//   30 s base nine epochs in ten lie within half
//   a metre.
// The peer (rnx2rtkp -p 2, mask 10, these systems) fixes every epoch at 10 s,
// the fixed ones within 1.4 cm in 3D.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/tests/PairNavigation.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Baseline.h"
#include "model/Record.h"
#include "processing/BlProcessConfig.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/SpirentFiles.h"

namespace {

namespace fs = std::filesystem;
using doctest::PairNavigation;
using doctest::RecordingProgress;
using doctest::ScenarioTest;

// The pair's epochs lie on whole seconds from 08:20:00 (second of week
// 116400), which every base interval here divides.
constexpr double kFirstEpochS = 116400.0;

// Every fixed epoch lies within this of the static answer (m, 3D).
constexpr double kFixedWithinM = 0.03;

struct RateCase {
    int everyS;             // the base keeps one epoch every this many seconds
    double ninetyPercentM;  // m: nine epochs in ten lie within this of the answer
    // Epochs from the fifth whose fix the laying's error in their geometry
    // leaves Float.
    int floatedAtMost = 0;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << "base every " << c.everyS << " s"; }

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

class KinematicBaseRate : public ScenarioTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(KinematicBaseRate, EpochsFixWhileTheBaseIsYoungEnoughAndStayAtTheStaticAnswer) {
    const RateCase& c = GetParam();
    VTEST_REQUIRE_DATA(ptest::PairDir() / "rover.obs");
    XYZ answer;
    ASSERT_TRUE(ptest::PeerStaticBaseline(answer));
    const fs::path folder = m_root / ("base" + std::to_string(c.everyS));
    fs::create_directories(folder);
    doctest::WriteThinnedPairBase(folder / "base.obs", c.everyS);

    CVestrelDoc doc;
    PairNavigation listener;
    doc.SetListener(&listener);
    NewProject(doc, m_project / ("rate" + std::to_string(c.everyS) + ".vtj"));
    CBlProcessConfig& settings = *doc.GetBlProcessConfig();
    // Five minutes of data, every rover second, every system a new project
    // solves.
    settings.minDurationMin = 1;
    settings.sampleIntervalMs = 1000;
    ASSERT_EQ(settings.systemMask, kSystemBitGps | kSystemBitBds | kSystemBitGlonass | kSystemBitGalileo);
    RecordingProgress progress;
    doctest::ImportKinematicPair(doc, folder / "base.obs", ptest::PairDir() / "rover.obs", progress);
    ASSERT_EQ(doc.GetBaselineCount(), 1);
    doc.OnProcessKinematic();
    const auto& baseline = dynamic_cast<const CBaseline&>(*doc.GetBaseline(0));
    ASSERT_GE(baseline.GetRecordCount(), 295);

    const XYZ base = dynamic_cast<const CObsFile*>(baseline.GetStartFile())->GetXyz();
    const XYZ rover = base + answer;
    int young = 0, youngFixed = 0, fixed = 0;
    std::vector<double> all, fixedH;
    double worstH = 0.0, worstV = 0.0, worstFixed = 0.0, worstFloat = 0.0;
    for (int i = 0; i < baseline.GetRecordCount(); ++i) {
        const CRecord& r = *baseline.GetRecord(i);
        const int age = static_cast<int>(std::lround(r.GetTime() - kFirstEpochS)) % c.everyS;
        double h = 0.0, v = 0.0;
        ptest::SplitOffset(rover, r.GetVector() - answer, h, v);
        const double off = std::hypot(h, v);
        all.push_back(off);
        const int type = r.GetSolutionType();
        if (i >= 4) {
            ++young;
            youngFixed += type == kSolutionFix ? 1 : 0;
        }
        if (type == kSolutionFix) {
            ++fixed;
            fixedH.push_back(h);
            worstH = std::max(worstH, h);
            worstV = std::max(worstV, std::fabs(v));
            worstFixed = std::max(worstFixed, off);
            EXPECT_LT(off, kFixedWithinM) << "fixed epoch " << i << " at " << r.GetTime() << ", " << age
                                          << " s after a base epoch";
        } else {
            worstFloat = std::max(worstFloat, off);
            EXPECT_LT(off, 1.0) << "float epoch " << r.GetTime() << ", " << age << " s after a base epoch";
        }
    }
    std::vector<double> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    const double ninety = sorted[sorted.size() * 9 / 10 - 1];
    std::printf("base every %2d s: %d epochs, %d fixed (%d of %d from the fifth), fixed H median %.4f worst %.4f, "
                "V worst %.4f, 3D worst %.4f; all: median %.4f, nine in ten within %.4f, float worst %.4f m\n",
                c.everyS, baseline.GetRecordCount(), fixed, youngFixed, young, Median(fixedH), worstH, worstV,
                worstFixed, Median(all), ninety, worstFloat);
    EXPECT_GE(youngFixed, young - c.floatedAtMost) << "epochs from the fifth";
    EXPECT_LT(ninety, c.ninetyPercentM);
    doc.SetListener(nullptr);
    doc.OnCloseDocument();
}

INSTANTIATE_TEST_SUITE_P(ThinnedBase, KinematicBaseRate,
                         ::testing::Values(RateCase{1, 0.05}, RateCase{2, 0.05}, RateCase{5, 0.05},
                                           RateCase{10, 0.05}, RateCase{30, 0.5}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                             return "Every" + std::to_string(info.param.everyS) + "s";
                         });

}  // namespace
