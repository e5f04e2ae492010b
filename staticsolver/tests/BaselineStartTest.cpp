// The start of a baseline: weather and leap seconds in force, station
// positions and antenna points, the automatic processing mode, the report
// head; then real epoch pairs through the exported calls.
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <cmath>
#include <cstring>
#include <memory>

#include "XVectorSolve.h"
#include "platform/testing/TestData.h"
#include "support/NavReader.h"
#include "support/ObsReader.h"

namespace basalt {
namespace {

constexpr double kBase[3] = {-3976219.0 - 2022.958, 3382840.234, 3649900.853};   // GEONET 3040
constexpr double kRover[3] = {-3976219.1454, 3382371.6073, 3652511.1964};        // GEONET 0759

std::unique_ptr<tagSOLVEINFO> Settings()
{
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->systemMask = 0x80808080u;
    info->maxEpochs = 400;
    info->minEpochs = 5;
    info->leapSeconds = 18;
    info->bdsTimeOffsetS = 14.0;
    info->elevationCutoffRad = 15.0 * 0.017453292519943295;
    info->base.frequencyClass = 2;
    info->rover.frequencyClass = 2;
    std::memcpy(info->base.markerXyzM, kBase, sizeof kBase);
    std::memcpy(info->rover.markerXyzM, kRover, sizeof kRover);
    return info;
}

struct Started {
    std::unique_ptr<XVectorSolve> solver;
    int result = 0;
};

Started Start(const tagSOLVEINFO& info)
{
    Started s;
    s.solver.reset(XVectorSolve::Create(info, nullptr));
    s.result = s.solver->StartBaseline(s.solver->settings.base, s.solver->settings.rover);
    return s;
}

TEST(BaselineStart, AutomaticModeByLengthAndFrequencyKinds)
{
    struct Case { int mode; int baseKind; int roverKind; double length; int chosen; };
    const Case cases[] = {
        {0, 2, 2, 9999.0, 4},    {9, 2, 2, 10000.0, 6}, {10, 1, 2, 99999.0, 6}, {11, 2, 1, 100000.0, 5},
        {0, 3, 2, 500.0, 1},     {0, 2, 0, 500.0, 1},   {7, 2, 2, 500.0, 7},    {4, 1, 1, 200000.0, 4},
    };
    for (const Case& c : cases) {
        auto info = Settings();
        info->processingMode = c.mode;
        info->base.frequencyClass = c.baseKind;
        info->rover.frequencyClass = c.roverKind;
        // Marks on whole metres, so that the length is exact at the limits.
        const double base[3] = {6378137.0, 0.0, 0.0}, rover[3] = {6378137.0, c.length, 0.0};
        std::memcpy(info->base.markerXyzM, base, sizeof base);
        std::memcpy(info->rover.markerXyzM, rover, sizeof rover);
        Started s = Start(*info);
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.solver->baselineLength, c.length);
        EXPECT_EQ(s.solver->settings.processingMode, c.chosen) << c.mode << " " << c.length;
        EXPECT_EQ(s.solver->report.procMode, c.chosen);
        EXPECT_EQ(s.solver->settings.kinematicStrategy, c.mode);
    }
}

TEST(BaselineStart, WeatherAndLeapSecondsOutsideTheirRangesTakeDefaults)
{
    struct Case { double t, p, h; int leap; double expT, expP, expH, expLeap; };
    const Case cases[] = {
        {100.0, 500.0, 0.0, 16, 18.0, 1013.25, 50.0, 18.0},
        {-50.0, 2000.0, 100.0, 0, 18.0, 1013.25, 50.0, 18.0},
        {25.5, 950.0, 70.0, 17, 25.5, 950.0, 70.0, 17.0},
        {-49.9, 1999.9, 99.9, 37, -49.9, 1999.9, 99.9, 37.0},
    };
    for (const Case& c : cases) {
        auto info = Settings();
        info->temperatureC = c.t;
        info->pressureHpa = c.p;
        info->humidityPct = c.h;
        info->leapSeconds = c.leap;
        Started s = Start(*info);
        const TeshWeather& w = s.solver->orbit;
        EXPECT_EQ(w.temperatureC, c.expT);
        EXPECT_EQ(w.pressureHpa, c.expP);
        EXPECT_EQ(w.humidityPct, c.expH);
        EXPECT_EQ(s.solver->leapSeconds, c.expLeap);
    }
}

TEST(BaselineStart, AntennaPointsReportHeadAndTable)
{
    auto info = Settings();
    info->base.antennaHeightM = 1.5;
    info->rover.antennaHeightM = 0.25;
    info->firstTime = 604000;
    info->lastTime = 1000;
    info->ionoOption = 1;
    info->tropoOption = 2;
    std::strcpy(info->base.markerName, "3040");
    std::memset(info->rover.antennaType, 'A', 100);   // longer than the report's 32 bytes
    Started s = Start(*info);
    ASSERT_EQ(s.result, 0);
    XVectorSolve& v = *s.solver;
    // The antenna reference points lie the antenna heights above the marks,
    // along the ellipsoid normal (GeographicLib as the oracle).
    const GeographicLib::Geocentric& wgs = GeographicLib::Geocentric::WGS84();
    double lat, lon, h, x, y, z;
    wgs.Reverse(kBase[0], kBase[1], kBase[2], lat, lon, h);
    wgs.Forward(lat, lon, h + 1.5, x, y, z);
    EXPECT_NEAR(v.basePosition[0], x, 1e-6);
    EXPECT_NEAR(v.basePosition[1], y, 1e-6);
    EXPECT_NEAR(v.basePosition[2], z, 1e-6);
    EXPECT_EQ(std::memcmp(v.settings.baseAntennaXyzM, v.basePosition, sizeof v.basePosition), 0);
    EXPECT_NEAR(v.report.baseMarkBlh[0], lat * M_PI / 180.0, 1e-10);
    EXPECT_NEAR(v.report.baseMarkBlh[2], h, 1e-4);
    wgs.Reverse(kRover[0], kRover[1], kRover[2], lat, lon, h);
    wgs.Forward(lat, lon, h + 0.25, x, y, z);
    EXPECT_NEAR(v.roverPosition[2], z, 1e-6);
    EXPECT_EQ(v.roverStartPosition[0], kRover[0]);
    EXPECT_EQ(v.report.reportKind, 4);
    EXPECT_EQ(v.report.timeSpan, 1000 + 604800 - 604000);
    EXPECT_EQ(v.report.ionoSetting, 1);
    EXPECT_EQ(v.report.tropoSetting, 2);
    EXPECT_EQ(v.tropoOption, 2);
    EXPECT_STREQ(v.report.baseText[0], "3040");
    EXPECT_EQ(v.report.roverText[2][31], 'A');
    EXPECT_EQ(v.report.baseAntennaHeightM, 1.5);
    EXPECT_EQ(v.EpochCapacity(), 400);
}

TEST(BaselineStart, StationPositionChecks)
{
    {   // A base mark within 5,000 km of the geocentre: refused before the mode is chosen.
        auto info = Settings();
        info->base.markerXyzM[0] = 4999999.0;
        info->base.markerXyzM[1] = info->base.markerXyzM[2] = 0.0;
        Started s = Start(*info);
        EXPECT_EQ(s.result, -1);
        EXPECT_EQ(s.solver->report.procMode, 0);
    }
    {   // A rover mark at the geocentre starts at the base.
        auto info = Settings();
        std::memset(info->rover.markerXyzM, 0, sizeof info->rover.markerXyzM);
        Started s = Start(*info);
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.solver->baselineLength, 0.0);
        EXPECT_NEAR(s.solver->roverPosition[0], s.solver->basePosition[0], 1e-6);
    }
    {   // A rover 7,100 km out: -7002, in the report too; the start still holds.
        auto info = Settings();
        info->rover.markerXyzM[0] = 7100000.0;
        info->rover.markerXyzM[1] = info->rover.markerXyzM[2] = 0.0;
        Started s = Start(*info);
        EXPECT_EQ(s.result, -7002);
        EXPECT_EQ(s.solver->report.errorCode, -7002);
        EXPECT_EQ(s.solver->EpochCapacity(), 400);
        EXPECT_EQ(s.solver->settings.processingMode, 5);
    }
    {   // A mark that is not a number is refused.
        auto info = Settings();
        info->base.markerXyzM[0] = std::nan("");
        EXPECT_EQ(Start(*info).result, -1);
    }
}

TEST(BaselineStart, ZeroBdsOffsetInTheSettingsKeepsFourteenSeconds)
{
    auto info = Settings();
    info->bdsTimeOffsetS = 0.0;
    std::unique_ptr<XVectorSolve> s(XVectorSolve::Create(*info, nullptr));
    EXPECT_EQ(s->bdsTimeOffset, 14.0);
    EXPECT_EQ(s->orbit.preciseBdsOffset, 14.0);
}

TEST(BaselineStart, GlonassSlotsAndChannelsReachTheReport)
{
    auto info = Settings();
    Started s = Start(*info);
    XVectorSolve& v = *s.solver;
    v.ListGlonassSlots();   // no GLONASS arcs: nothing written
    EXPECT_EQ(v.report.gloSlots[0], 0);
    for (int sat = 38; sat <= 61; ++sat) v.carriers.SetGlonassChannel(sat, (sat % 14));
    for (int sat : {40, 38, 40}) {
        CDimension* arc = v.FindOrCreateArc(sat, sat == 40 && v.groups[kSysGlonass].Size() == 2 ? 300 : 0, 400);
        ASSERT_TRUE(arc);
    }
    v.ListGlonassSlots();
    EXPECT_EQ(v.report.gloSlots[0], 3);
    EXPECT_EQ(v.report.gloChannels[0], 40 % 14 - 7);
    EXPECT_EQ(v.report.gloSlots[1], 1);
    EXPECT_EQ(v.report.gloChannels[1], 38 % 14 - 7);
    EXPECT_EQ(v.report.gloSlots[2], 0);   // 40's second arc is the same satellite
}

TEST(BaselineStart, RealEpochPairsThroughTheExports)
{
    VTEST_REQUIRE_DATA(vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05o"));
    const auto dir = vtest::TestDataFile("static/geonet_0759_3040_2005");
    auto info = Settings();
    CBasaltdll dll;
    ASSERT_TRUE(dll.CreateBaseline(nullptr, info.get(), nullptr));
    ASSERT_EQ(dll.SolveBaseline(1, nullptr), 0);
    int count = 0;
    for (const auto& e : vtest::ReadNav(dir / "30400920.05n", 13).broadcast) count = dll.AddEphemeris(&e);
    ASSERT_GT(count, 10);
    auto base = vtest::ReadObs(dir / "30400920.05o");
    auto rover = vtest::ReadObs(dir / "07590920.05o");
    int stored = 0;
    for (size_t k = 0; k < base.epochs.size(); ++k) {
        const int n = dll.AddEpoch(11, base.epochs[k].get(), rover.epochs[k].get());
        ASSERT_GE(n, stored) << k;
        stored = n;
    }
    EXPECT_GE(stored, 110);
}

}  // namespace
}  // namespace basalt
