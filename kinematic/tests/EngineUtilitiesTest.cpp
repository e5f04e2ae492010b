// Engine A's utilities: line-of-sight geometry (against GeographicLib),
// the baseline length constraint, the elevation mask, hold counters,
// satellite weights and sector mask, the GLONASS bias filter, the
// satellite list operations, epoch events and the residual table.
#include "EngineFixture.h"
#include "engine/EngineGeometry.h"
#include "engine/StepFields.h"

#include <GeographicLib/LocalCartesian.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

using kinra::CRtkEngine;
using kinra::Vec3;
using ktest::EngineFixture;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

TEST(EngineGeometry, AzimuthElevationAgreeWithGeographicLib)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> lat(-80.0, 80.0), lon(-180.0, 180.0), off(-2.0e7, 2.0e7);
    const GeographicLib::Geocentric& earth = GeographicLib::Geocentric::WGS84();
    for (int k = 0; k < 200; ++k) {
        const double b = lat(rng), l = lon(rng);
        double sx, sy, sz;
        earth.Forward(b, l, 50.0, sx, sy, sz);
        const double px = sx + off(rng), py = sy + off(rng), pz = sz + off(rng);
        GeographicLib::LocalCartesian local(b, l, 50.0, earth);
        double e, n, u;
        // ENU of the satellite through GeographicLib's rotation.
        double geoLat, geoLon, geoH;
        earth.Reverse(px, py, pz, geoLat, geoLon, geoH);
        local.Forward(geoLat, geoLon, geoH, e, n, u);
        double expAz = std::atan2(e, n);
        if (expAz < 0.0)
            expAz += 2.0 * kPi;
        const double expEl = std::atan2(u, std::hypot(e, n));

        const double los[3] = {sx - px, sy - py, sz - pz};
        double range, az, el;
        kinra::ComputeAzimuthElevation(kinra::StationTrig::Of(b * kDeg, l * kDeg), los, range, az, el);
        EXPECT_NEAR(range, std::sqrt(e * e + n * n + u * u), 1e-6 * range);
        EXPECT_NEAR(el, expEl, 1e-9);
        EXPECT_NEAR(az, expAz, 1e-9) << "lat " << b << " lon " << l;
    }
}

TEST(EngineGeometry, OverheadAndEastHorizon)
{
    const kinra::StationTrig st = kinra::StationTrig::Of(0.6, 2.1);
    double los[3];
    double range, az, el;
    EngineFixture::LineOfSight(0.0, 90.0, 0.6 / kDeg, 2.1 / kDeg, los);
    kinra::ComputeAzimuthElevation(st, los, range, az, el);
    EXPECT_NEAR(el, kPi / 2.0, 1e-7);
    EngineFixture::LineOfSight(90.0, 0.0, 0.6 / kDeg, 2.1 / kDeg, los);
    kinra::ComputeAzimuthElevation(st, los, range, az, el);
    EXPECT_NEAR(el, 0.0, 1e-12);
    EXPECT_NEAR(az, kPi / 2.0, 1e-12);
}

TEST(EngineGeometry, StoredLengthConstraintHoldsNearTheLength)
{
    struct Case {
        Vec3 v;
        double length;
        bool ok;
    };
    const Case cases[] = {
        {{0.1, 0.0, 0.0}, 0.1, false},   // length not above 0.1 m
        {{10.5, 0.0, 0.0}, 10.0, true},  // 0.5 m off
        {{11.0, 0.0, 0.0}, 10.0, false}, // 1.0 m off
        {{3.0, 4.0, 0.0}, 5.0, true},
    };
    for (const Case& c : cases) {
        Vec3 unit{9, 9, 9};
        double corr = 9.0;
        EXPECT_EQ(CRtkEngine::NormalizeVector(c.v, c.length, unit, corr), c.ok) << c.v.x;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(unit.x, c.v.x / c.length);
            const double sq = c.v.x * c.v.x + c.v.y * c.v.y + c.v.z * c.v.z;
            EXPECT_DOUBLE_EQ(corr, (c.length - sq / c.length) / 2.0);
        } else {
            EXPECT_EQ(unit.x, 0.0);
            EXPECT_EQ(corr, 0.0);
        }
    }
}

TEST(EngineGeometry, DynamicElevationMaskFollowsTheDistance)
{
    struct Case {
        int distanceM, userDeg, mask;
    };
    const Case cases[] = {{0, 5, 8}, {4999, 5, 8}, {5000, 5, 9}, {29999, 5, 13}, {30000, 5, 14},
                          {250000, 5, 14}, {1000, 10, 10}, {1000, 15, 15}};
    for (const Case& c : cases)
        EXPECT_EQ(CRtkEngine::DynamicElevationMask(c.distanceM, c.userDeg), c.mask) << c.distanceM;
}

TEST(EngineCounters, HoldCountersTickOncePerNewTick)
{
    EngineFixture f;
    f.engine->SetHoldCounter(5, 2);
    f.engine->SetHoldCounter(6, 0);
    f.engine->TickSatCounters(1);
    f.engine->TickSatCounters(1);  // same tick: no change
    EXPECT_EQ(f.engine->GetHoldCounter(5), 1);
    EXPECT_EQ(f.engine->GetHoldCounter(6), 0);
    f.engine->TickSatCounters(2);
    f.engine->TickSatCounters(3);
    EXPECT_EQ(f.engine->GetHoldCounter(5), 0);
}

TEST(EngineWeights, SectorMaskAndElevationWeights)
{
    struct Case {
        int window;
        int azimuth;
        bool masked;
    };
    const Case cases[] = {
        {90 * 1000 + 270, 91, true},  {90 * 1000 + 270, 269, true}, {90 * 1000 + 270, 90, false},
        {90 * 1000 + 270, 270, false}, {300 * 1000 + 60, 301, true}, {300 * 1000 + 60, 59, true},
        {300 * 1000 + 60, 300, false}, {300 * 1000 + 60, 180, false}, {0, 180, false},
    };
    for (const Case& c : cases) {
        EngineFixture f;
        tag_StepModel step{};
        step.satCount = 1;
        step.satIndex[0] = 5;
        step.elevationDeg[0] = 45;
        step.azimuthDeg[0] = c.azimuth;
        kinra::step::PutDouble(step, kinra::step::kCode1, 0, 1.0);
        kinra::step::PutDouble(step, kinra::step::kCode1 + kinra::step::kFreqStride, 0, 2.0);
        kinra::step::PutDouble(step, kinra::step::kCode1 + 2 * kinra::step::kFreqStride, 0, 3.0);
        f.engine->SetSatWeights(step, c.window, true);
        EXPECT_EQ(kinra::step::Code(step, 0, 0) == 0.0, c.masked) << c.window << " " << c.azimuth;
        EXPECT_EQ(kinra::step::Code(step, 1, 0) == 0.0, c.masked);
        EXPECT_EQ(kinra::step::Code(step, 2, 0), 3.0);  // the third code stays with keepThird
    }

    EngineFixture f;
    tag_StepModel step{};
    step.satCount = 3;
    step.satIndex[0] = 40;  // GLONASS
    step.elevationDeg[0] = 90;
    step.satIndex[1] = 3;   // GPS
    step.elevationDeg[1] = 0;
    step.satIndex[2] = 4;
    step.elevationDeg[2] = 30;
    kinra::step::PutDouble(step, kinra::step::kCode1 + 2 * kinra::step::kFreqStride, 2, 3.0);
    f.engine->SetSatWeights(step, 0, false);
    EXPECT_NEAR(f.engine->GetSatWeight(40), 0.5, 1e-15);
    EXPECT_NEAR(f.engine->GetSatWeight(3), 0.3, 1e-15);
    EXPECT_NEAR(f.engine->GetSatWeight(4), 0.25 + 0.3 * 0.75, 1e-15);
    EXPECT_EQ(kinra::step::Code(step, 2, 2), 0.0);
}

TEST(EngineGlonassBias, FirstValueIsTheReferenceAndJumpsRestart)
{
    EngineFixture f;
    CRtkEngine& e = *f.engine;
    EXPECT_EQ(e.SmoothGlonassBias(1, 37, 5.0), 0.0);  // GPS index
    EXPECT_EQ(e.SmoothGlonassBias(1, 40, 100.0), 0.0);  // reference of frequency 1
    EXPECT_EQ(e.SmoothGlonassBias(1, 41, 102.0), 2.0);  // empty value: taken as it is
    EXPECT_NEAR(e.SmoothGlonassBias(1, 41, 103.0), 0.99 * 2.0 + 0.01 * 3.0, 1e-15);
    EXPECT_EQ(e.SmoothGlonassBias(1, 41, 120.0), 20.0);  // more than 10 m away: restart
    EXPECT_EQ(e.GetGlonassBias(1, 41), 20.0);
    EXPECT_EQ(e.GetGlonassBias(2, 41), 0.0);
    EXPECT_EQ(e.SmoothGlonassBias(2, 41, -7.0), 0.0);  // frequency 2 has its own reference
    EXPECT_EQ(e.GetGlonassBias(1, 62), 0.0);
}

TEST(EngineSatLists, FiltersNeverEmptyTheList)
{
    EngineFixture f;
    f.Sat(1).quality = 5;
    f.Sat(2).quality = 1;
    f.Sat(3).quality = 7;
    uint8_t list[] = {1, 2, 3};
    EXPECT_EQ(f.engine->FilterByQuality(3, list, 5), 2);
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[1], 3);
    uint8_t all[] = {1, 2, 3};
    EXPECT_EQ(f.engine->FilterByQuality(3, all, 9), 3);
    EXPECT_EQ(all[1], 2);

    f.Sat(1).freqInt[0] = 40;
    f.Sat(2).freqInt[1] = -60;
    uint8_t lim[] = {1, 2, 3};
    EXPECT_EQ(f.engine->FilterByLimit(3, lim, 0.05), 2);
    EXPECT_EQ(lim[1], 3);
    // The second pair of check ints, against a limit as it stands; the
    // first pair does not matter there.
    f.Sat(2).freqInt[2] = 30;
    f.Sat(3).freqInt[3] = -31;
    uint8_t lim2[] = {1, 2, 3};
    EXPECT_EQ(f.engine->FilterByLimit2(3, lim2, 31), 2);
    EXPECT_EQ(lim2[0], 1);
    EXPECT_EQ(lim2[1], 2);
    uint8_t none[] = {2, 3};
    EXPECT_EQ(f.engine->FilterByLimit2(2, none, 5), 2) << "a list that nothing passes stays";
    EXPECT_EQ(none[0], 2);

    f.Sat(1).lockValue = 90;
    f.Sat(2).lockValue = 95;
    f.Sat(3).lockValue = 50;
    uint8_t age[] = {1, 2, 3};
    EXPECT_EQ(f.engine->FilterByAge(3, age, 100, 5), 2);  // 10 and 50 exceed 5
    EXPECT_EQ(age[0], 1);
    EXPECT_EQ(age[1], 3);
}

TEST(EngineSatLists, GroupsRotateWithTheFloatEpochs)
{
    EngineFixture f;
    // GPS 1, 2, 3; GLONASS 40, 41; Galileo 80.
    const uint8_t list[] = {40, 1, 80, 2, 41, 3};
    uint8_t out[6];
    f.engine->SetFloatEpochs(0);
    ASSERT_EQ(f.engine->RotateBySystem(6, list, out), 6);
    const uint8_t plain[] = {1, 2, 3, 80, 40, 41};
    EXPECT_EQ(std::memcmp(out, plain, 6), 0);
    f.engine->SetFloatEpochs(4);
    f.engine->RotateBySystem(6, list, out);
    const uint8_t rotated[] = {2, 3, 1, 80, 40, 41};
    EXPECT_EQ(std::memcmp(out, rotated, 6), 0);
    CRtkEngine::RotateBySystemBy(1.9, 6, list, out);  // by 1: the integer part
    const uint8_t byOne[] = {2, 3, 1, 80, 41, 40};
    EXPECT_EQ(std::memcmp(out, byOne, 6), 0);

    uint8_t sats[] = {1, 40, 2, 80, 3, 41, 81};
    double values[] = {1, 40, 2, 80, 3, 41, 81};
    int kept = 0;
    EXPECT_EQ(CRtkEngine::CountSatsBySystem(7, kept, sats, values, 3), 1);
    ASSERT_EQ(kept, 3);
    EXPECT_EQ(sats[2], 3);
    EXPECT_EQ(values[1], 2.0);
}

TEST(EngineSatLists, SortBySystemDropsZerosAndKeepsRecordOrder)
{
    tag_StepModel step{};
    const uint8_t ids[] = {160, 5, 0, 42, 2, 71, 141, 0, 40};
    step.satCount = 9;
    std::memcpy(step.satIndex, ids, sizeof ids);
    uint8_t out[40];
    ASSERT_EQ(CRtkEngine::SortSatsBySystem(step, out), 7);
    const uint8_t expected[] = {5, 2, 141, 160, 71, 42, 40};
    EXPECT_EQ(std::memcmp(out, expected, 7), 0);
}

TEST(EngineSatLists, GlonassDroppedOnlyInFloatModeWithEnoughOthers)
{
    tag_StepModel step{};
    int n = 0;
    for (int sat = 1; sat <= 16; ++sat) {
        step.satIndex[n] = static_cast<uint8_t>(sat);
        kinra::step::PutDouble(step, kinra::step::kCode1, n, 2.1e7);
        kinra::step::PutDouble(step, kinra::step::kCarrier1, n, 1.1e8);
        ++n;
    }
    step.satIndex[n++] = 40;
    step.satIndex[n++] = 45;
    step.satCount = n;
    tag_StepModel copy = step;
    EXPECT_EQ(CRtkEngine::DropGlonassWhenEnough(copy, 4, 15), 0);
    EXPECT_EQ(CRtkEngine::DropGlonassWhenEnough(copy, 5, 16), 0);  // 16 is not above 16
    EXPECT_EQ(CRtkEngine::DropGlonassWhenEnough(copy, 5, 15), 2);
    EXPECT_EQ(copy.satIndex[16], 0);
    EXPECT_EQ(copy.satIndex[17], 0);
    step.systemStatus[0] = 4;  // GPS entries no longer count
    EXPECT_EQ(CRtkEngine::DropGlonassWhenEnough(step, 5, 15), 0);
}

TEST(EngineSatLists, FrequencyCountsSetTheSingleFrequencyFlag)
{
    EngineFixture f;
    uint8_t list[8];
    for (int i = 0; i < 8; ++i) {
        list[i] = static_cast<uint8_t>(i + 1);
        kinra::RtkSatState& s = f.Sat(i + 1);
        s.hasFreq[0] = 1;
        s.hasFreq[1] = i < 1;
        s.hasFreq[2] = i < 1;
        s.fastFixMarker[1] = 1;
    }
    int c23, c12, c1;
    f.engine->CountFrequencies(8, list, c23, c12, c1);
    EXPECT_EQ(c1, 8);
    EXPECT_EQ(c12, 1);
    EXPECT_EQ(c23, 1);
    EXPECT_TRUE(f.engine->IsSingleFrequency());
    EXPECT_EQ(f.Sat(1).fastFixMarker[1], 0);  // cleared without the fast-fix flag
    f.Sat(2).hasFreq[1] = 1;                   // 2 of 8 is not below 8 / 3

    f.engine->CountFrequencies(8, list, c23, c12, c1);
    EXPECT_FALSE(f.engine->IsSingleFrequency());
}

TEST(EngineEvents, ValuesWrapIntoThirtyMetres)
{
    EngineFixture f;
    f.engine->AddEpochEvent(3, 7, true, 45.5, 'W', -45.5);
    const kinra::EpochEventList& l = f.engine->GetEventList(0);
    const int row = f.engine->GetRowOfSat(7);
    ASSERT_EQ(row, 0);
    EXPECT_EQ(l.kind, 3);
    EXPECT_EQ(l.count, 1);
    EXPECT_EQ(l.code[row], 0x80);
    EXPECT_EQ(l.value1Mm[row], 15500);
    EXPECT_EQ(l.value2Mm[row], -15500);
    EXPECT_EQ(l.code2[row], 'W');
}

TEST(EngineEvents, TheEleventhKindIsDropped)
{
    EngineFixture f;
    for (int kind = 1; kind <= 11; ++kind)
        f.engine->AddEpochEventC(kind, 5, false, 0.001 * kind);
    EXPECT_EQ(f.engine->GetEventListIndex(), 9);
    EXPECT_EQ(f.engine->GetEventList(9).kind, 10);
    EXPECT_EQ(f.engine->GetEventList(9).count, 1);
    // The tenth kind still records after the refused eleventh.
    f.engine->AddEpochEventC(10, 6, false, 0.5);
    EXPECT_EQ(f.engine->GetEventList(9).count, 2);
}

TEST(EngineEvents, FortyRowsAtMost)
{
    EngineFixture f;
    for (int sat = 1; sat <= 41; ++sat)
        f.engine->AddEpochEventC(2, sat, false, 0.1);
    EXPECT_EQ(f.engine->GetEventRowCount(), 40);
    EXPECT_EQ(f.engine->EventSlotOf(41), 255);
    EXPECT_EQ(f.engine->EventSlotOf(0), 255);
    EXPECT_EQ(f.engine->GetEventList(0).count, 40);
}

TEST(EngineEvents, ResidualTableCells)
{
    EngineFixture f;
    f.engine->AddEpochEvent(1, 12, true, 0.0123, 'W', 0.5);
    f.engine->AddEpochEventC(12, 12, false, 3.0);
    f.engine->AddEpochEventC(12, 30, true, -2.25);
    f.engine->AddEpochEventB(9, 30, 1, 0.25, 0x86, -0.125);
    f.engine->PrintResidualTable();
    const std::string expected =
        "   1 # 12; IW*,  0.012,  0.500; R1 ,   0.03;    ,-------,   ,-------; \n"
        "   2 # 30;    ,-------, ------; R1*,  -0.02; L1 ,  0.250,W2*, -0.125; \n";
    EXPECT_EQ(std::string(f.Log()), expected);
}

}  // namespace

namespace {

TEST(EngineCounters, HoldCounterOnLockChangeOrMisfit)
{
    struct Case {
        uint8_t lock1, prevLock1;
        double x;
        int counterBefore;
        int counterAfter;
    };
    const Case cases[] = {
        {3, 2, 10.02, 0, 1},   // first-frequency lock changed
        {2, 2, 10.02, 0, 0},   // rounded pair fits within 5 cm
        {2, 2, 10.40, 0, 1},   // 0.4 cycles of L1 (7.6 cm) off
        {2, 2, 10.40, 2, 2},   // already held
    };
    for (const Case& c : cases) {
        EngineFixture f;
        kinra::RtkSatState& s = f.Sat(5);
        s.hasFreq[0] = s.hasFreq[1] = 1;
        s.ambWL = 2.2;
        s.obs.lock[0] = c.lock1;
        s.obs.prevLock[0] = c.prevLock1;
        f.engine->SetHoldCounter(5, c.counterBefore);
        f.engine->UpdateHoldCounter(0, s, 1.0, 0.19, 0.244, 0.19, c.x, 8.0);
        EXPECT_EQ(f.engine->GetHoldCounter(5), c.counterAfter) << int(c.lock1) << " " << c.x;
    }
    EngineFixture f;
    kinra::RtkSatState& s = f.Sat(5);
    s.hasFreq[0] = s.hasFreq[1] = 1;
    s.wlAmbValid = 1;  // a held wide lane is not tested
    f.engine->UpdateHoldCounter(0, s, 1.0, 0.19, 0.244, 0.19, 10.4, 8.0);
    EXPECT_EQ(f.engine->GetHoldCounter(5), 0);
}

}  // namespace

namespace {

TEST(EngineBuilders, SatellitesWalkInSystemOrder)
{
    EngineFixture f;
    // Galileo 80 first, then GLONASS 40, GPS 3 and 7; 9 is not current.
    for (int sat : {80, 40, 3, 7, 9}) {
        kinra::RtkSatState& s = f.SatAt(sat, 10.0 * sat, 45.0);
        if (sat == 9)
            s.timed.time = 99.0;
        EXPECT_EQ(f.engine->AddSatToBuilder(&s, 100.0), sat != 9) << sat;
    }
    EXPECT_FALSE(f.engine->AddSatToBuilder(nullptr, 100.0));
    ASSERT_EQ(f.engine->CountDDSats(), 4);
    const int order[] = {3, 7, 80, 40};  // GPS, Galileo (code 3), GLONASS (code 4)
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.engine->GetSatByIndex(i)->satId, order[i]) << i;
    EXPECT_EQ(f.engine->GetSatByIndex(4), nullptr);

    kinra::RtkSatState* s = nullptr;
    kinra::RtkSatState* ref = nullptr;
    EXPECT_FALSE(f.engine->GetSatAtIndex(0, s, ref));  // no reference chosen yet
    f.engine->BuilderOfSystem(0)->SetRefIndex(7);
    ASSERT_TRUE(f.engine->GetSatAtIndex(0, s, ref));
    EXPECT_EQ(s->satId, 3);
    EXPECT_EQ(ref->satId, 7);
    EXPECT_FALSE(f.engine->GetSatAtIndex(2, s, ref));  // Galileo has no reference

    // A later epoch: satellites whose geometry is not of it leave the solution.
    f.Sat(3).timed.time = 101.0;
    f.engine->InvalidateStaleStates(101.0);
    EXPECT_EQ(f.Sat(3).inUse, 1);
    EXPECT_EQ(f.engine->FindSatState(7)->inUse, 0);  // listed before it became the reference
    EXPECT_EQ(f.engine->FindSatState(80)->inUse, 1);  // no reference: not walked
}

TEST(EngineBuilders, BuilderFixesClearedByKind)
{
    struct Case {
        int kind;
        uint8_t wl, l1, ew;
    };
    const Case cases[] = {{1, 0, 1, 1}, {6, 0, 1, 1}, {5, 1, 0, 1}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        EngineFixture f;
        kinra::RtkSatState& s = f.SatAt(3, 0.0, 45.0);
        s.wlAmbValid = s.l1AmbValid = s.ewAmbValid = 1;
        f.engine->AddSatToBuilder(&s, 100.0);
        f.engine->ClearBuilderFixes(*f.engine->BuilderOfSystem(0), c.kind);
        EXPECT_EQ(s.wlAmbValid, c.wl) << c.kind;
        EXPECT_EQ(s.l1AmbValid, c.l1) << c.kind;
        EXPECT_EQ(s.ewAmbValid, c.ew) << c.kind;
    }
}

}  // namespace
