// The real GPS+GLONASS pair (two Septentrio receivers 1.2 m apart, five
// minutes at 1 Hz) solved as a kinematic baseline, read through the
// library's own log of the run: the fixed carrier residuals of the GLONASS
// satellites, whose carriers come on channel frequencies of their own, and
// the code rows of every GLONASS satellite in view. And the rover epoch's
// clock repair for a satellite it cannot repair.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <string>
#include <vector>

#include "core/Satellites.h"
#include "model/Baseline.h"
#include "model/VestrelConfig.h"
#include "obsio/FileGNSS.h"
#include "obsio/ObsFile.h"
#include "platform/testing/TestData.h"
#include "platform/testing/ScratchFolder.h"
#include "processing/BlProcessConfig.h"
#include "processing/KinematicEpochBodies.h"
#include "processing/ProcessingRoad.h"
#include "processing/RouteSolveController.h"
#include "processing/SolverNotify.h"
#include "processing/StaticSolverWrapper.h"
#include "processing/tests/QuietRouteSolve.h"

namespace {

using ptest::OpenPairFile;
using ptest::PairDir;

// The pair through the processing dialog's protocol with the library's log
// kept in a scratch project folder.
class GlonassPairLog : public ::testing::Test, protected ptest::QuietRun {
protected:
    void SetUp() override {
        VTEST_REQUIRE_DATA(PairDir() / "rover.obs");
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(OpenPairFile(base, "base.obs"));
        ASSERT_TRUE(OpenPairFile(rover, "rover.obs"));
        config.SetProjectFolder(dir.string() + "/");
        settings.sampleIntervalMs = 1000;
        settings.elevationMaskDeg = 15;
        settings.systemMask = kSystemBitGps | kSystemBitGlonass;
        settings.minEpochs = 5;
        settings.kinDiffFile = 1;
        ASSERT_TRUE(baseline.Attach(&base, &rover, 0, 100, &config));
        controller.SetMessageTarget(&target);
    }

    // Runs the pair; the text of the library's log.
    std::vector<std::string> RunAndReadLog() {
        RunToEnd();
        return ReadDiffLog();
    }

    const std::filesystem::path dir = vtest::TestScratchFolder("glopair");
};

// One GLONASS row of the log: satellite, its code residual (m) and, on
// fixed epochs, its fixed first- and second-carrier values (m).
struct GlonassRow {
    int sat = 0;
    double t = 0.0;
    double code = 0.0;
    bool hasCode = false, fixed1 = false, fixed2 = false;
    double i1 = 0.0, i2 = 0.0;
};

std::vector<GlonassRow> GlonassRows(const std::vector<std::string>& lines) {
    static const std::regex epoch(R"(^L1 Step-\d+, *([\d.]+))");
    static const std::regex row(R"(^ *(\d+),\d; )");
    static const std::regex code(R"(R1,!? *(-?[\d.]+),)");
    static const std::regex first(R"(I1, *(-?[\d.]+),)");
    static const std::regex second(R"(I2, *(-?[\d.]+),)");
    std::vector<GlonassRow> rows;
    double t = 0.0;
    std::smatch m;
    for (const std::string& line : lines) {
        if (std::regex_search(line, m, epoch)) t = std::stod(m[1]);
        if (!std::regex_search(line, m, row)) continue;
        GlonassRow r;
        r.sat = std::stoi(m[1]);
        r.t = t;
        if (r.sat < 38 || r.sat > 61) continue;
        if (std::regex_search(line, m, code)) r.hasCode = true, r.code = std::stod(m[1]);
        if (std::regex_search(line, m, first)) r.fixed1 = true, r.i1 = std::stod(m[1]);
        if (std::regex_search(line, m, second)) r.fixed2 = true, r.i2 = std::stod(m[1]);
        rows.push_back(r);
    }
    return rows;
}

// On a 1.2 m baseline the double differences of the fixed GLONASS carriers
// must fit to millimetres, as the GPS ones do: each channel's carriers are
// on the nominal wavelength and their wide-lane integers are right. (Before,
// the second-carrier row took the first-frequency integer of a refused
// search while the first frequency still floated, and the wide lanes were
// fixed one or two cycles off: the fixed rows sat 2-14 cm off on the first
// and up to 36 cm on the second carrier.)
TEST_F(GlonassPairLog, FixedGlonassCarriersFitWithinCentimetres) {
    const std::vector<GlonassRow> rows = GlonassRows(RunAndReadLog());
    int fixed1 = 0, fixed2 = 0, off1 = 0, off2 = 0;
    double worst1 = 0.0, worst2 = 0.0;
    for (const GlonassRow& r : rows) {
        if (r.fixed1) {
            ++fixed1;
            off1 += std::fabs(r.i1) > 0.03;
            worst1 = std::max(worst1, std::fabs(r.i1));
        }
        if (r.fixed2) {
            ++fixed2;
            off2 += std::fabs(r.i2) > 0.03;
            worst2 = std::max(worst2, std::fabs(r.i2));
        }
    }
    std::printf("GLONASS fixed rows: first carrier %d (%d beyond 3 cm, worst %.2f m), second %d (%d beyond 3 cm, "
                "worst %.2f m)\n",
                fixed1, off1, worst1, fixed2, off2, worst2);
    // A satellite rising into a running fix joins only through the fast
    // fixes (a fixed engine's search takes at most four new states and
    // needs five): about five GLONASS satellites stay fixed.
    ASSERT_GT(fixed1, 1300) << "five GLONASS satellites fixed over most of the five minutes";
    ASSERT_GT(fixed2, 1300);
    // The few beyond belong to the one wrong fix of the run (116494 s) that
    // the fix checks are to refuse; it takes GPS off as well.
    EXPECT_LT(off1, fixed1 / 50);
    EXPECT_LT(off2, fixed2 / 50);
}

// R02 is marked unhealthy in the navigation file: the rover's code
// positioning has no orbit and no range rate for it, so the rover epoch's
// clock repair cannot move it with the others. It used to keep the whole
// rover clock (80 km) and, once fixed epochs fed the GLONASS code bias
// filter, a steady 33 m of it; now it stays out, and every GLONASS code
// row lies within metres of the fixed geometry.
TEST_F(GlonassPairLog, NoGlonassCodeRowCarriesTheReceiverClock) {
    const std::vector<GlonassRow> rows = GlonassRows(RunAndReadLog());
    int codes = 0, r02 = 0;
    double worst = 0.0;
    for (const GlonassRow& r : rows) {
        r02 += r.sat == 39;
        if (!r.hasCode) continue;
        ++codes;
        worst = std::max(worst, std::fabs(r.code));
    }
    std::printf("GLONASS code rows: %d, worst %.2f m, rows of R02: %d\n", codes, worst, r02);
    ASSERT_GT(codes, 1500);
    EXPECT_LT(worst, 10.0);
    EXPECT_EQ(r02, 0);
}

// A satellite without a range rate (its slot value 0) cannot be moved by the
// repair: its code and carrier leave the epoch instead of keeping the clock.
// Without a repair, or when no signal has a range rate (all keep the clock
// alike), the epoch keeps it as it is.
TEST(RepairClockJump, ASignalWithoutRangeRateLeavesARepairedEpoch) {
    tag_StaticEpoch e{};
    e.satCount = 2;
    e.satIndex[0] = 5;
    e.satIndex[1] = 39;
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 2; ++k) {
            e.codeM[k][i] = 2.1e7 + i;
            e.phaseCycles[k][i] = 1.1e8 + i;
            e.modelValue[k][i] = i == 0 ? 120.0 : 0.0;
        }
    }
    e.modelValue[1][1] = -80.0;  // the second band of R02 has one
    tag_StaticEpoch quiet = e;
    e.receiverState[0] = 2.6e-4;
    RepairClockJump(e);
    const double m = 2.6e-4 * 299792458.0;
    EXPECT_DOUBLE_EQ(e.codeM[0][0], 2.1e7 - (m - 120.0 * 2.6e-4));
    EXPECT_EQ(e.codeM[0][1], 0.0);
    EXPECT_EQ(e.phaseCycles[0][1], 0.0);
    EXPECT_DOUBLE_EQ(e.codeM[1][1], 2.1e7 + 1 - (m + 80.0 * 2.6e-4));
    EXPECT_DOUBLE_EQ(e.phaseCycles[1][1], 1.1e8 + 1 - (m + 80.0 * 2.6e-4) / GetWavelength(1, 39));

    const tag_StaticEpoch before = quiet;
    quiet.receiverState[0] = 1.0e-6;
    RepairClockJump(quiet);
    EXPECT_EQ(quiet.codeM[0][1], before.codeM[0][1]);
    EXPECT_EQ(quiet.phaseCycles[0][1], before.phaseCycles[0][1]);

    tag_StaticEpoch noRates = before;
    std::memset(noRates.modelValue, 0, sizeof noRates.modelValue);
    noRates.receiverState[0] = 2.6e-4;
    RepairClockJump(noRates);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(noRates.codeM[0][i], before.codeM[0][i]);
        EXPECT_EQ(noRates.phaseCycles[1][i], before.phaseCycles[1][i]);
    }
}

}  // namespace
