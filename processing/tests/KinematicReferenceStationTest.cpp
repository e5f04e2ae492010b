// A kinematic rover against a reference station's 30 s data is solved at
// 30 s epochs. Real pairs through the kinematic driver, as the processing
// dialog runs them, against the rover position of the pair's whole-hour
// (or whole-run) static vector from the peer (rnx2rtkp):
// - the GEONET pair (3040 the base, 0759 the rover, 3.3 km, GPS L1/L2):
//   its files record no signal strength, and both receivers let their
//   clocks drift milliseconds off the whole second, so that the base tags
//   its epochs up to 4 ms before the second and the rover up to 5 ms after
//   it. The peer fixes 115 epochs (00:00 to 00:57); the run is fixed from
//   its fifth epoch to 00:56:30. Its first four epochs go to the run's
//   start: the first makes no step, the second re-anchors every carrier on
//   its code (the files' carriers lie far from their codes) and has none
//   for the code check, the filter starts on the third, and the first fix
//   of the fourth waits for a second one that confirms it;
// - the real 1 m GPS+GLONASS pair thinned to 30 s: fixed from its fifth
//   epoch on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/Coordinates.h"
#include "core/Satellites.h"
#include "model/Record.h"
#include "processing/tests/GeonetFiles.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/SpirentFiles.h"

namespace {

struct ReferenceStationCase {
    const char* name;
    std::filesystem::path (*dir)();
    const char* baseFile;
    const char* roverFile;
    uint32_t systems;
    int fixedAtLeast;
};

void PrintTo(const ReferenceStationCase& c, std::ostream* os) { *os << c.name; }

bool OpenPairEnd(const ReferenceStationCase& c, CObsFile& file, const char* name) {
    return c.dir == ptest::GeonetDir ? ptest::OpenGeonetFile(file, name) : ptest::OpenPairFile(file, name);
}

class KinematicAgainstReferenceStation : public ::testing::TestWithParam<ReferenceStationCase>,
                                         protected ptest::QuietRun {};

TEST_P(KinematicAgainstReferenceStation, FixesEveryEpochAfterTheRunsStartAtTheStaticPosition) {
    const ReferenceStationCase& c = GetParam();
    VTEST_REQUIRE_DATA(c.dir() / c.roverFile);
    ASSERT_TRUE(OpenPairEnd(c, base, c.baseFile));
    ASSERT_TRUE(OpenPairEnd(c, rover, c.roverFile));
    XYZ answer;
    ASSERT_TRUE(ptest::PeerStaticBaseline(answer, c.dir()));
    settings.sampleIntervalMs = 30000;
    settings.elevationMaskDeg = 15;
    settings.systemMask = c.systems;
    settings.minEpochs = 5;
    ASSERT_TRUE(baseline.Attach(&base, &rover, 0, 100, &config));
    controller.SetMessageTarget(&target);
    RunToEnd();
    ASSERT_TRUE(baseline.IsSolved());

    const XYZ roverPosition = base.GetXyz() + answer;
    int fixed = 0;
    double worstH = 0.0, worstV = 0.0;
    for (int i = 0; i < baseline.GetRecordCount(); ++i) {
        const CRecord& r = *baseline.GetRecord(i);
        if (r.GetSolutionType() != kSolutionFix) continue;
        ++fixed;
        double h = 0.0, v = 0.0;
        ptest::SplitOffset(roverPosition, r.GetVector() - answer, h, v);
        EXPECT_LT(h, 0.03) << "fixed epoch " << r.GetTime();
        EXPECT_LT(std::fabs(v), 0.06) << "fixed epoch " << r.GetTime();
        worstH = std::max(worstH, h);
        worstV = std::max(worstV, std::fabs(v));
    }
    std::printf("%s at 30 s: %d epochs, %d fixed, worst H %.4f m, V %.4f m\n", c.name, baseline.GetRecordCount(),
                fixed, worstH, worstV);
    EXPECT_GE(fixed, c.fixedAtLeast);
    for (int i = 4; i < c.fixedAtLeast + 4 && i < baseline.GetRecordCount(); ++i)
        EXPECT_EQ(baseline.GetRecord(i)->GetSolutionType(), kSolutionFix)
            << "epoch " << baseline.GetRecord(i)->GetTime() << " after the run's start";
}

INSTANTIATE_TEST_SUITE_P(
    ThirtySeconds, KinematicAgainstReferenceStation,
    ::testing::Values(ReferenceStationCase{"GEONET 3040-0759", ptest::GeonetDir, "30400920.05o", "07590920.05o",
                                           kSystemBitGps, 110},
                      ReferenceStationCase{"1 m pair", ptest::PairDir, "base.obs", "rover.obs",
                                           kSystemBitGps | kSystemBitGlonass, 6}),
    [](const ::testing::TestParamInfo<ReferenceStationCase>& info) {
        return info.index == 0 ? std::string("Geonet") : std::string("OneMetrePair");
    });

}  // namespace
