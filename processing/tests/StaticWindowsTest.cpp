// Short windows of real static pairs, cut by the processing settings' time
// window, against the whole session's fixed answer: a dual-frequency window
// is either fixed where the session puts the rover or reported float. Every
// strategy on the 1 m pair against its surveyed ends, and the simulated
// static rover against its exact position with every strategy. Each solve
// runs through the processing road as the dialog's worker does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "model/Vector.h"
#include "obsio/FileGNSS.h"
#include "obsio/ObsFile.h"
#include "platform/testing/TestData.h"
#include "processing/BlProcessConfig.h"
#include "processing/SolverNotify.h"
#include "processing/StaticProcessingRoad.h"
#include "processing/StaticSolverWrapper.h"
#include "processing/tests/GpsDisplayTime.h"
#include "processing/tests/RoadSolveSupport.h"

namespace {

struct Pair {
    const char* folder;
    const char* base;
    const char* rover;
    std::vector<const char*> nav;
    int sampleMs;
    int maskDeg;
    uint32_t systems;
    XYZ basePosition;   // where the rover's offsets are turned into north, east, up
};

const Pair kGeonet{"static/geonet_0759_3040_2005",
                   "30400920.05o",
                   "07590920.05o",
                   {"30400920.05n", "07590920.05n"},
                   30000,
                   15,
                   kSystemBitGps,
                   XYZ(-3978241.958, 3382840.234, 3649900.853)};
const Pair kOneMetre{"static/matrtklib_1m_2024",
                     "base.obs",
                     "rover.obs",
                     {"base.nav"},
                     1000,
                     15,
                     kSystemBitGps | kSystemBitGlonass,
                     XYZ(-3817681.1213, 3562839.4311, 3650159.1593)};
const Pair kSpirent{"kinematic/spirent_sim_noatmo_2023",
                    "Base-static_MO_Spirent.obs",
                    "Rover-static-2km-east_MO_Spirent.obs",
                    {"RINEX_GN_Spirent.23N", "RINEX_EN_Spirent.23L"},
                    1000,
                    10,
                    kSystemBitGps | kSystemBitGalileo,
                    XYZ(4157177.06580187, 671230.476590636, 4774767.03105544)};

// The road with the processing settings' time window of the day set.
class WindowRoad : public StaticProcessingRoad {
public:
    WindowRoad(CBlProcessConfig& settings, CStaticSolverWrapper& solver, ProcessingTimeWindow window)
        : StaticProcessingRoad(settings, solver), m_window(window) {}
    ProcessingTimeWindow GetTimeWindow() override { return m_window; }

private:
    ProcessingTimeWindow m_window;
};

bool Open(CObsFile& file, const Pair& pair, const char* name) {
    const auto dir = vtest::TestDataFile(pair.folder);
    const int status = file.OpenFile((dir / name).string(), kReaderRinex, false);
    if (status != kHeaderPositionKnown && status != kHeaderNeedsPosition) return false;
    for (const char* nav : pair.nav) file.AddNavigationFile((dir / nav).string());
    file.ScanEpochs();
    return true;
}

struct Outcome {
    int type = 0;          // 5 fixed, 3 float, 0 none
    double ratio = 0.0;
    XYZ vector;            // base to rover, m
    std::vector<std::string> solverLog;
    bool fixedSummary = false;   // the report holds a fixed solution's summary
    size_t positionErrors = 0;   // per-epoch errors of the vector
};

// `minEpochs`: the least epochs a vector is solved from (the settings'
// default is 5).
Outcome Solve(const Pair& pair, int strategy, ProcessingTimeWindow window = {}, int minEpochs = 5) {
    Outcome o;
    CObsFile base, rover;
    if (!Open(base, pair, pair.base) || !Open(rover, pair, pair.rover)) return o;
    CVector vector;
    if (!vector.Attach(&base, &rover, 0, 100, nullptr)) return o;
    CBlProcessConfig settings;
    settings.sampleIntervalMs = pair.sampleMs;
    settings.elevationMaskDeg = pair.maskDeg;
    settings.systemMask = pair.systems;
    settings.strategy = strategy;
    settings.minEpochs = minEpochs;
    CStaticSolverWrapper solver;
    WindowRoad road(settings, solver, window);
    const auto onMessage = [&o, &vector](const platform::Message& m) -> intptr_t {
        if (m.wParam == kNotifySolverText && m.lParam) o.solverLog.emplace_back(reinterpret_cast<const char*>(m.lParam));
        // The report travels with every progress message, as the dialog's
        // controller hands it to the vector.
        if (m.wParam == kNotifyReportBlock && m.lParam)
            vector.SetReport(*reinterpret_cast<const tag_BaselineReport*>(m.lParam));
        return 0;
    };
    const ptest::RoadSolution r = ptest::SolveThroughRoad(vector, road, onMessage);
    if (r.type == 0) return o;
    o.type = r.type;
    o.ratio = r.ratio;
    o.vector = r.vector;
    const tag_BaselineReport& report = vector.GetReport();
    for (int i = 0; i < report.summaryRows && i < 5; ++i) o.fixedSummary = o.fixedSummary || report.summaryKind[i] == 2;
    o.positionErrors = vector.GetPositionErrors().size();
    return o;
}

// North, east, up of b - a at the base, metres.
XYZ Neu(const Pair& pair, const XYZ& a, const XYZ& b) {
    return XyzToNeu(BLH(pair.basePosition), XYZ(b.X - a.X, b.Y - a.Y, b.Z - a.Z));
}

// The solver's line that says why a vector is reported float; empty
// without one.
std::string DistrustLine(const Outcome& o) {
    for (const std::string& line : o.solverLog)
        if (line.find("基线按浮动解输出") != std::string::npos) return line;
    return {};
}

bool HasDistrustLine(const Outcome& o) { return !DistrustLine(o).empty(); }

class StaticWindows : public ::testing::Test {
protected:
    // The windows are hours of the day in the display time system.
    ptest::GpsDisplayTime gpsTime;

    // Every window of every dual-frequency strategy: fixed within 5 mm
    // horizontally and 1 cm in height of the session's answer, or float.
    // The number of windows fixed.
    int CheckWindows(const Pair& pair, const XYZ& session, int firstSecondOfDay, int spanS, int count) {
        int fixed = 0;
        for (int strategy : {kStrategyFastStatic, kStrategyIonosphereParam})
            for (int w = 0; w < count; ++w) {
                const int start = firstSecondOfDay + w * spanS;
                const Outcome o = Solve(pair, strategy, {true, start, start + spanS - 1});
                const std::string name = "strategy " + std::to_string(strategy) + ", window " + std::to_string(w);
                if (o.type != 5) {
                    EXPECT_EQ(o.type, 3) << name;
                    continue;
                }
                ++fixed;
                const XYZ d = Neu(pair, session, o.vector);
                EXPECT_LE(std::hypot(d.X, d.Y), 0.005) << name << " ratio " << o.ratio;
                EXPECT_LE(std::fabs(d.Z), 0.010) << name << " ratio " << o.ratio;
            }
        return fixed;
    }
};

TEST_F(StaticWindows, TenMinutesOfTheGeonetPairAgreeWithTheHourOrAreFloat) {
    VTEST_REQUIRE_DATA(vtest::TestDataFile(kGeonet.folder) / kGeonet.rover);
    // The hour with the automatic strategy, against RTKLIB's fixed static
    // solution of the pair (rnx2rtkp -p 3 -f 2 -m 15 -sys G): 2.0 mm north
    // and 0.6 mm east of it, with the 58:00 epoch, whose five satellites
    // leave the code solution one redundant observation, among the epochs.
    const Outcome hour = Solve(kGeonet, kStrategyAutomatic);
    ASSERT_EQ(hour.type, 5);
    const XYZ peer(2022.7700, -468.6281, 2610.2897);
    const XYZ toPeer = Neu(kGeonet, peer, hour.vector);
    EXPECT_LE(std::hypot(toPeer.X, toPeer.Y), 0.0025);
    EXPECT_LE(std::fabs(toPeer.Z), 0.002);
    // The hour with both carriers lands on the same answer.
    for (int strategy : {kStrategyFastStatic, kStrategyIonosphereParam}) {
        const Outcome both = Solve(kGeonet, strategy);
        ASSERT_EQ(both.type, 5) << strategy;
        const XYZ d = Neu(kGeonet, hour.vector, both.vector);
        EXPECT_LE(std::hypot(d.X, d.Y), 0.005) << strategy;
        EXPECT_LE(std::fabs(d.Z), 0.005) << strategy;
    }

    EXPECT_GE(CheckWindows(kGeonet, hour.vector, 0, 600, 6), 8) << "the first four windows fix with both";
    // The last window holds the setting satellites: its integers put the
    // rover centimetres off with a ratio of 10, and its fix leaves the
    // float by more than the float allows; the log says why it is float.
    const Outcome last = Solve(kGeonet, kStrategyFastStatic, {true, 3000, 3599});
    EXPECT_EQ(last.type, 3);
    EXPECT_TRUE(HasDistrustLine(last));
    // Reported float, it carries its float solution: no fixed summary in
    // its report and no per-epoch errors of the refused fix.
    EXPECT_FALSE(last.fixedSummary);
    EXPECT_EQ(last.positionErrors, 0u);
    EXPECT_TRUE(hour.fixedSummary);
    EXPECT_GT(hour.positionErrors, 100u);
}

TEST_F(StaticWindows, EveryStrategyThatFixesKeepsEachGeonetWindowAtTheHourOrFloat) {
    VTEST_REQUIRE_DATA(vtest::TestDataFile(kGeonet.folder) / kGeonet.rover);
    const int strategies[] = {kStrategyAutomatic,      kStrategyL1,
                              kStrategyL2,             kStrategyFastStatic,
                              kStrategyMelbourneWuebbena, kStrategyIonosphereFree,
                              kStrategyIonosphereParam};
    // Each strategy's windows against its own fixed hour (the automatic
    // choice's where it does not fix): the second carrier alone sits 4.5 mm
    // north of the first in the hour and in every window, as its antenna
    // phase centre differs, and the ionosphere-free combination carries
    // about three times the carriers' own errors.
    const Outcome automatic = Solve(kGeonet, kStrategyAutomatic);
    ASSERT_EQ(automatic.type, 5);
    std::vector<XYZ> hours;
    for (int strategy : strategies) {
        const Outcome hour = Solve(kGeonet, strategy);
        hours.push_back(hour.type == 5 ? hour.vector : automatic.vector);
    }
    // A few windows of each length, spread over the hour: at 30 s the two
    // shorter ones hold a single epoch, a minute two; the last ones end
    // with the setting satellites. The least epoch count is lowered to one
    // so that no window is turned away before the solver sees it.
    struct Window { int start, span; };
    const Window windows[] = {{0, 10},   {1200, 10}, {3000, 10},  {600, 30},  {1800, 30},   {3300, 30},
                              {0, 60},   {1500, 60}, {3300, 60},  {0, 600},  {1800, 600},  {3000, 600}};
    int fixed = 0;
    for (const Window& w : windows)
        for (size_t k = 0; k < std::size(strategies); ++k) {
            const int strategy = strategies[k];
            const Outcome o = Solve(kGeonet, strategy, {true, w.start, w.start + w.span - 1}, 1);
            const std::string name = "strategy " + std::to_string(strategy) + ", window " +
                                     std::to_string(w.start) + "+" + std::to_string(w.span) + " s";
            const XYZ d = Neu(kGeonet, hours[k], o.vector);
            std::printf("%-34s type %d ratio %5.1f  dN %8.4f dE %8.4f dU %8.4f\n", name.c_str(), o.type, o.ratio, d.X,
                        d.Y, d.Z);
            if (o.type != 5) {
                // Float, or no solution at all where too few epochs or
                // satellites stay; a refused fix leaves nothing of itself.
                EXPECT_TRUE(o.type == 3 || o.type == 0) << name;
                if (HasDistrustLine(o)) {
                    EXPECT_FALSE(o.fixedSummary) << name;
                    EXPECT_EQ(o.positionErrors, 0u) << name;
                }
                continue;
            }
            ++fixed;
            EXPECT_LE(std::hypot(d.X, d.Y), 0.005) << name << " ratio " << o.ratio;
            EXPECT_LE(std::fabs(d.Z), 0.010) << name << " ratio " << o.ratio;
        }
    // The first two ten-minute windows fix with the first carrier, the
    // second, both and the automatic choice.
    EXPECT_GE(fixed, 10);
}

TEST_F(StaticWindows, EachMinuteOfTheOneMetrePairAgreesWithTheSession) {
    VTEST_REQUIRE_DATA(vtest::TestDataFile(kOneMetre.folder) / kOneMetre.rover);
    const Outcome session = Solve(kOneMetre, kStrategyAutomatic);
    ASSERT_EQ(session.type, 5);
    // RTKLIB's static solution of the pair (rnx2rtkp -p 3 -f 2 -m 15), within
    // half a millimetre of the published rover.
    const XYZ peer(-3817681.3802 - -3817681.1213, 3562839.9786 - 3562839.4311, 3650158.3758 - 3650159.1593);
    const XYZ toPeer = Neu(kOneMetre, peer, session.vector);
    EXPECT_LE(std::hypot(toPeer.X, toPeer.Y), 0.005);
    EXPECT_LE(std::fabs(toPeer.Z), 0.005);
    EXPECT_GE(CheckWindows(kOneMetre, session.vector, 8 * 3600 + 20 * 60, 60, 5), 8);
}

// Every strategy on the 1 m pair with the settings' own system mask, and
// with the masks that leave some strategies few satellites, the whole five
// minutes and each minute: float, or fixed where the surveyed ends put the
// rover.
class OneMetreStrategy : public ::testing::TestWithParam<int> {
protected:
    ptest::GpsDisplayTime gpsTime;
};

TEST_P(OneMetreStrategy, IsFloatOrFixedAtTheSurveyedEnds) {
    VTEST_REQUIRE_DATA(vtest::TestDataFile(kOneMetre.folder) / kOneMetre.rover);
    const int strategy = GetParam();
    // The pair's README: rover less base of the published positions.
    const XYZ surveyed(-0.2594, 0.5474, -0.7833);
    // How far a fix with the right integers may lie from the surveyed
    // ends, over the five minutes and in a minute; wrong integers put the
    // rover decimetres to metres off.
    struct Mask {
        uint32_t systems;
        std::vector<int> strategies;   // empty: every strategy
        double wholeM, minuteM;
    };
    const Mask masks[] = {
        {kSystemBitGps | kSystemBitBds | kSystemBitGlonass | kSystemBitGalileo, {}, 0.005, 0.008},
        {kSystemBitGps, {kStrategyIonosphereFree}, 0.005, 0.008},
        {kSystemBitGps | kSystemBitGalileo, {kStrategyIonosphereFree}, 0.005, 0.008},
        {kSystemBitGps | kSystemBitGlonass, {kStrategyIonosphereFree}, 0.005, 0.008},
        // The first carrier of six Galileo satellites: a minute fixed
        // integers that put the rover 0.89 m off at ratio 2.0.
        {kSystemBitGalileo, {kStrategyL1, kStrategyL5, kStrategyTripleFrequency}, 0.005, 0.008},
        // The first carrier of the eight BDS-2 satellites that carry the
        // third: a minute fixed 1.77 m off at ratio 2.1. With their right
        // integers they put the rover 25 mm off, as RTKLIB does with those
        // eight alone (rnx2rtkp -p 3 -f 1: 26 mm over the five minutes,
        // 27 mm in the third).
        {kSystemBitBds, {kStrategyL5, kStrategyTripleFrequency}, 0.030, 0.030},
    };
    // Strategies whose float holds one observable per satellite.
    const bool motionOnly = strategy == kStrategyL1 || strategy == kStrategyL2 || strategy == kStrategyL5 ||
                            strategy == kStrategyIonosphereFree || strategy == kStrategyTripleFrequency;
    const int first = 8 * 3600 + 20 * 60;
    for (const Mask& mask : masks) {
        if (!mask.strategies.empty() &&
            std::find(mask.strategies.begin(), mask.strategies.end(), strategy) == mask.strategies.end())
            continue;
        for (int minute = -1; minute < 5; ++minute) {
            Pair pair = kOneMetre;
            pair.systems = mask.systems;
            const bool whole = minute < 0;
            const int start = first + minute * 60;
            const ProcessingTimeWindow window =
                whole ? ProcessingTimeWindow{} : ProcessingTimeWindow{true, start, start + 59};
            const Outcome o = Solve(pair, strategy, window);
            char name[64];
            std::snprintf(name, sizeof name, "strategy %d, systems %08x, minute %d (-1: all five)", strategy,
                          unsigned(mask.systems), minute);
            if (o.type != 5) {
                // Float, or no solution where a window leaves too few epochs
                // for the strategy.
                EXPECT_TRUE(o.type == 3 || o.type == 0) << name;
                // Integers that only the satellites' motion tells apart are
                // refused as such, or left undecided by the search, before
                // any fixed solution is formed from them.
                const std::string why = DistrustLine(o);
                if (motionOnly && !why.empty()) {
                    EXPECT_TRUE(why.find("成功率") != std::string::npos || why.find("搜索比率") != std::string::npos)
                        << name << ": " << why;
                }
                continue;
            }
            const XYZ d = o.vector - surveyed;
            const double off = std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z);
            EXPECT_LE(off, whole ? mask.wholeM : mask.minuteM) << name << " ratio " << o.ratio;
        }
    }
}

// The strategies by their codes, automatic (0) to B1A+B3A (11).
std::string StrategyName(const ::testing::TestParamInfo<int>& info) {
    static const char* const names[] = {"Automatic",      "L1",              "L2",
                                        "L5",             "FastStatic",      "MelbourneWuebbena",
                                        "IonosphereFree", "TripleFrequency", "IonosphereParameter",
                                        "B1cB2a",         "B1iB3i",          "B1aB3a"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(EveryStrategy, OneMetreStrategy, ::testing::Range(0, int(kStrategyB1aB3a) + 1), StrategyName);

TEST_F(StaticWindows, TheSimulatedRoverMeetsItsTruthWithEveryStrategyThatFixes) {
    VTEST_REQUIRE_DATA(vtest::TestDataFile(kSpirent.folder) / kSpirent.rover);
    // The simulation has no atmosphere, yet the solver always models the
    // troposphere at both ends: over 2 km that model alone moves the rover
    // by 2 mm east and 1.7 mm down. Without it every strategy meets the
    // truth to 0.1 mm.
    const XYZ truth(4156857.1195929 - 4157177.06580187, 673209.028774142 - 671230.476590636, 0.0);
    int fixed = 0;
    for (int strategy : {kStrategyAutomatic, kStrategyL1, kStrategyL2, kStrategyFastStatic,
                         kStrategyMelbourneWuebbena, kStrategyIonosphereFree, kStrategyIonosphereParam}) {
        const Outcome o = Solve(kSpirent, strategy);
        if (o.type != 5) continue;
        ++fixed;
        const XYZ d = Neu(kSpirent, truth, o.vector);
        EXPECT_LE(std::hypot(d.X, d.Y), 0.0025) << strategy;
        EXPECT_LE(std::fabs(d.Z), 0.002) << strategy;
    }
    EXPECT_EQ(fixed, 7);
}

}  // namespace
