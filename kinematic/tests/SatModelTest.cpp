// Engine A's satellite model: base reference and model base, the base
// offset, the long-baseline decision, the single-layer ionosphere pieces,
// the per-slot history, the satellite position cache and the system ages.
#include "EphemerisFixtures.h"
#include "SatIndex.h"
#include "SolverHandle.h"
#include "engine/SatModel.h"
#include "engine/StepFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using kinra::CSatModel;
using kinra::Vec3;

constexpr double kPi = 3.14159265358979323846;
constexpr double kMinScale = 1.6237244751199469;
const Vec3 kBase{-3749943.5172, 3683398.2394, 3600629.5295};

std::unique_ptr<CSatModel> NewModel()
{
    auto m = std::make_unique<CSatModel>();
    m->FullReset(nullptr);
    return m;
}

TEST(SatModelBase, ReferenceFollowsOnlyRealMoves)
{
    auto m = NewModel();
    EXPECT_TRUE(m->SetBaseReference(kBase.x, kBase.y, kBase.z));
    EXPECT_FALSE(m->SetBaseReference(kBase.x + 0.0004, kBase.y + 0.0004, kBase.z));  // 0.8 mm in sum
    EXPECT_TRUE(m->SetBaseReference(kBase.x + 0.0011, kBase.y, kBase.z));
    const kinra::Blh b = m->CopyBasePosition();
    Vec3 back;
    back.FromBlh(b.latRad, b.lonRad, b.heightM);
    EXPECT_NEAR(back.x, kBase.x + 0.0011, 1e-6);
}

TEST(SatModelBase, ModelBaseMovesBeyondFifteenMetres)
{
    auto m = NewModel();
    m->SetBasePosition(10.0, kBase.x, kBase.y, kBase.z);
    const double coefficients[6] = {3, 1, 1, 1, 1, 1};
    const Vec3 up = [] {
        kinra::Blh b;
        b.FromXyz(kBase.x, kBase.y, kBase.z);
        Vec3 v;
        v.FromBlh(b.latRad, b.lonRad, b.heightM + 1.0);
        return Vec3{v.x - kBase.x, v.y - kBase.y, v.z - kBase.z};
    }();
    m->SetCoefficients(coefficients);
    m->SetBasePosition(20.0, kBase.x + 15.0 * up.x, kBase.y + 15.0 * up.y, kBase.z + 15.0 * up.z);
    EXPECT_DOUBLE_EQ(m->GetIonoScale(), 3.0);  // kept
    m->SetBasePosition(30.0, kBase.x + 15.01 * up.x, kBase.y + 15.01 * up.y, kBase.z + 15.01 * up.z);
    EXPECT_DOUBLE_EQ(m->GetIonoScale(), kMinScale);  // coefficients cleared
    EXPECT_NEAR(m->GetModelBase().heightM, 15.01 + [] {
        kinra::Blh b;
        b.FromXyz(kBase.x, kBase.y, kBase.z);
        return b.heightM;
    }(), 1e-6);
}

TEST(SatModelBase, BaseOffsetLivesOneEpoch)
{
    auto m = NewModel();
    EXPECT_TRUE(m->BaseMoved());  // a fresh model has no base yet
    m->ClearBaseOffset();
    EXPECT_FALSE(m->BaseMoved());
    m->SetFixedAge(2);
    EXPECT_EQ(m->SetBaseOffset(false, Vec3{1, 2, 3}, Vec3{}), 2);
    EXPECT_FALSE(m->BaseMoved());
    m->SetBaseOffset(true, Vec3{1, 2, 3}, Vec3{0.5, 0, 0});
    EXPECT_TRUE(m->BaseMoved());
    EXPECT_DOUBLE_EQ(m->GetBaseOffset().x, 0.5);
    m->ClearBaseOffset();
    EXPECT_FALSE(m->BaseMoved());
    EXPECT_DOUBLE_EQ(m->GetBaseOffset().z, 0.0);
}

TEST(SatModelIono, LongBaselineDecision)
{
    struct Case {
        int baseMode, mode, distanceM;
        double scaleA;
        bool longBaseline;
    };
    const Case cases[] = {
        {0, 0, 10001, 0.0, true},   {0, 0, 10000, 0.0, false},  // 10000 * 1.62 = 16237 < 100000
        {0, 0, 10000, 11.0, true},  // 110000 > 100000
        {0, 0, 5000, 20.0, false},  // exactly 100000 is not above
        {0, 1, 90000, 0.0, false},  {0, 2, 10, 0.0, true},  {0, 3, 90000, 0.0, false},
        {1, 2, 90000, 0.0, false},  {2, 2, 10, 0.0, true},
    };
    for (const Case& c : cases) {
        auto m = NewModel();
        m->SetFixedAge(c.baseMode);
        const double coefficients[6] = {c.scaleA, 0, 0, 0, 0, 0};
        m->SetCoefficients(coefficients);
        EXPECT_EQ(m->IsLongBaseline(c.distanceM, c.mode), c.longBaseline)
            << c.baseMode << " " << c.mode << " " << c.distanceM << " " << c.scaleA;
    }
    auto m = NewModel();
    EXPECT_DOUBLE_EQ(m->GetIonoScale(), 1.6237244751199469);
    EXPECT_TRUE(m->ReachesThreshold(10000));
    EXPECT_FALSE(m->ReachesThreshold(9999));
}

TEST(SatModelIono, PiercePointOfAZenithLineIsTheStation)
{
    auto m = NewModel();
    m->SetBasePosition(0.0, kBase.x, kBase.y, kBase.z);
    const kinra::Blh b = m->GetModelBase();
    const double z = CSatModel::PierceZenith(kPi / 2.0, b.heightM);
    EXPECT_NEAR(z, 0.0, 1e-12);
    double dB, dL;
    m->PierceOffsets(0.0, b.latRad, b.lonRad, 1.0, kPi / 2.0, z, dB, dL);
    EXPECT_NEAR(dB, 0.0, 1e-9);
    EXPECT_NEAR(dL, 0.0, 1e-9);
    // Low to the north: the pierce point lies north, a few degrees away
    // (shell at 350 km, 10 degrees elevation: about 11 degrees of arc).
    const double zLow = CSatModel::PierceZenith(10.0 * kPi / 180.0, b.heightM);
    m->PierceOffsets(0.0, b.latRad, b.lonRad, 0.0, 10.0 * kPi / 180.0, zLow, dB, dL);
    EXPECT_GT(dB, 10.0);
    EXPECT_LT(dB, 12.5);
    EXPECT_NEAR(dL, 0.0, 1e-9);
}

TEST(SatModelIono, RoverAtTheBaseSeesNoDifferentialDelay)
{
    auto m = NewModel();
    m->SetBasePosition(0.0, kBase.x, kBase.y, kBase.z);
    m->SetRoverPosition(kBase.x, kBase.y, kBase.z);
    const double coefficients[6] = {5.0, 0.3, -0.2, 0.01, 0.02, 0.0};
    m->SetCoefficients(coefficients);
    EXPECT_NEAR(m->IonoAtSat(0.0, 0.5, 1.0, 0.5, 1.0), 0.0, 1e-12);
    EXPECT_NE(m->IonoAtSat(0.0, 0.5, 1.0, 0.6, 1.0), 0.0);
}

TEST(SatModelIono, DayTimeDelayPeaksAtTwoInTheAfternoon)
{
    auto m = NewModel();
    const double night = 1e17 * 40.3 / 2.4819481764e18;
    // Model base at longitude 0: the local hour is the UTC hour.
    EXPECT_NEAR(m->TecToDelay(3 * 3600.0), night, 1e-12);
    EXPECT_NEAR(m->TecToDelay(8 * 3600.0 + 3599.0), night, 1e-12);  // hour 8 is not above 8
    EXPECT_NEAR(m->TecToDelay(14 * 3600.0), 4.0 * night, 1e-12);
    EXPECT_NEAR(m->TecToDelay(86400.0 * 3 + 14 * 3600.0 + 59.0), 4.0 * night, 1e-12);
}

TEST(SatModelIono, FitRowsAcceptUsableObservablesOnly)
{
    auto m = NewModel();
    m->SetBasePosition(0.0, kBase.x, kBase.y, kBase.z);
    auto log = std::make_unique<char[]>(8192);
    kinra::CLogSink sink;
    sink.Init();
    sink.Open(log.get(), 8192);
    double design[6 * 41] = {};
    EXPECT_TRUE(m->BuildModelRow(5, 0, 0, 0.5, 0.7, 3.25, design, 1.0, &sink));
    EXPECT_EQ(m->GetFitRowSat(0), 5);
    const double z = CSatModel::PierceZenith(0.7, m->GetModelBase().heightM);
    EXPECT_DOUBLE_EQ(design[0], 1.0 / std::cos(z));
    EXPECT_DOUBLE_EQ(m->GetFitRowResidual(0), 3.25);  // zero model
    EXPECT_FALSE(m->BuildModelRow(6, 0, 1, 0.5, 0.7, 50.0, design, 1.0, &sink));
    EXPECT_EQ(m->GetFitRowSat(1), 0);
    EXPECT_FALSE(m->BuildModelRow(7, 0, 40, 0.5, 0.7, 1.0, design, 1.0, &sink));
    const std::string text(log.get());
    EXPECT_EQ(text.find("ID:  5, A:  29, E:40,"), 0u) << text;
    EXPECT_NE(text.find("ID:  6,"), std::string::npos);  // logged though not used
    EXPECT_EQ(text.find("ID:  7,"), std::string::npos);
    EXPECT_NE(text.find("TEC:   4.2, M:  0.00,"), std::string::npos);
}

TEST(SatModelIono, ModelLines)
{
    auto m = NewModel();
    auto log = std::make_unique<char[]>(4096);
    kinra::CLogSink sink;
    sink.Init();
    sink.Open(log.get(), 4096);
    const double mins[5] = {1.5, 99999.0, 2.25, 99999.0, 3.0};
    m->PrintModel(-7010, mins, &sink);
    const double coefficients[6] = {4.0, 0.5, -0.25, 0.0, 0.0, 0.125};
    m->SetCoefficients(coefficients);
    m->PrintModel(6, mins, &sink);
    EXPECT_EQ(std::string(log.get()),
              "VTEC E7010\n"
              "VTEC, rms:  0.0, A:  4.00, B:  0.50, C: -0.25,  D:  0.00, E:  0.00, F:  0.12, "
              "G:   1.50,B:   2.25,R:   3.00,\n");
}

TEST(SatModelHistory, SmoothingRules)
{
    kinra::SlotHistory h;
    h.Update(3, 12, 200000, 2.0, 10.0);  // first value: restart
    EXPECT_EQ(h.sat[3], 12);
    EXPECT_DOUBLE_EQ(h.smoothed[3], 2.0);
    h.Update(3, 12, 200999, 5.0, 10.0);  // within 1 s: ignored
    EXPECT_EQ(h.timeMs[3], 200000);
    h.Update(3, 12, 201000, 3.0, 10.01);  // d = e = 1000: w = 1
    EXPECT_DOUBLE_EQ(h.smoothed[3], 3.0);
    h.Update(3, 12, 202000, 4.0, 10.02);  // d 1000, e 2000: w = 0.5
    EXPECT_NEAR(h.smoothed[3], 0.5 * 4.0 + 0.5 * (0.01 + 3.0), 1e-12);
    const double before = h.smoothed[3];
    h.Update(3, 12, 203000, 4.0, 10.06);  // reference jumped 4 cm: not smoothed
    EXPECT_DOUBLE_EQ(h.smoothed[3], before);
    EXPECT_DOUBLE_EQ(h.reference[3], 10.06);
    h.Update(3, 13, 204000, 7.0, 10.06);  // another satellite: restart
    EXPECT_DOUBLE_EQ(h.smoothed[3], 7.0);
    EXPECT_EQ(h.startMs[3], 204000);
    h.Update(3, 13, 304001, 8.0, 10.06);  // gap above 100 s: restart
    EXPECT_EQ(h.startMs[3], 304001);
    h.Update(40, 13, 400000, 8.0, 10.0);  // no such slot
}

struct CacheContext {
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    static constexpr double kToe = 388800.0;

    CacheContext()
    {
        for (int sat : {5, 9}) {
            const kinra::BroadcastEphemeris e = ktest::KeplerRecord(sat, kToe);
            EXPECT_EQ(ctx.AddEphemeris(reinterpret_cast<const uint8_t*>(&e)), 1);
        }
    }
    CSatModel& Model() { return *ctx.EngineA().GetSatModel(); }
};

TEST(SatModelCache, EntriesAnswerWithinOneMillisecond)
{
    CacheContext c;
    CSatModel& m = c.Model();
    const double t = CacheContext::kToe + 60.0;
    ASSERT_TRUE(m.Store(5, t, kBase, 0.0));
    Vec3 dir;
    EXPECT_TRUE(m.Lookup(t + 0.001, 5, dir));
    EXPECT_FALSE(m.Lookup(t + 0.0011, 5, dir));
    EXPECT_FALSE(m.Lookup(t, 9, dir));   // no entry computed yet
    EXPECT_FALSE(m.Lookup(t, 7, dir));   // no ephemeris slot
    EXPECT_NEAR(std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z), 1.0, 1e-12);

    // The stored value answers for a nearby receiver along the line of sight.
    const double value = m.GetEntryValue(t, 5);
    EXPECT_GT(value, 1.9e7);
    EXPECT_LT(value, 2.7e7);
    double moved = 0.0;
    ASSERT_TRUE(m.LookupMoved(5, t, Vec3{kBase.x + 10.0, kBase.y, kBase.z}, moved, dir));
    EXPECT_NEAR(moved, value + 10.0 * dir.x, 1e-9);
    // Computed afresh at the moved receiver, the range agrees to well below
    // a millimetre (the satellite is 20 000 km away).
    ASSERT_TRUE(m.Store(5, t + 1.0, Vec3{kBase.x + 10.0, kBase.y, kBase.z}, 0.0));
    ASSERT_TRUE(m.Store(5, t, Vec3{kBase.x + 10.0, kBase.y, kBase.z}, 0.0));
    EXPECT_NEAR(m.GetEntryValue(t, 5), moved, 1e-4);
    EXPECT_EQ(m.GetEntryValue(t + 0.01, 5), 0.0);
}

TEST(SatModelCache, SmallestAgeOverTheStepSystems)
{
    CacheContext c;
    CSatModel& m = c.Model();
    tag_StepModel step{};
    step.epochTimeS = 1000.0;
    step.satCount = 3;
    step.satIndex[0] = 5;
    step.satIndex[1] = 9;
    step.satIndex[2] = 40;  // no ephemeris slot: not counted
    EXPECT_EQ(m.SmallestSystemAge(step), 1000000);  // GPS data time 0
    m.SetSystemTime(0, 999500);
    EXPECT_EQ(m.SmallestSystemAge(step), 500);
    EXPECT_EQ(kinra::step::Get<int32_t>(step, 20), 500);
    step.epochTimeS = 10.0;  // the week rolled over since the base data
    m.SetSystemTime(0, 604790000);
    EXPECT_EQ(m.SmallestSystemAge(step), 20000);
    step.satCount = 1;
    step.satIndex[0] = 40;
    EXPECT_EQ(m.SmallestSystemAge(step), 3600000);
}

TEST(SatModelCache, SystemTimeClearsThatSystemsBaseFlags)
{
    CacheContext c;
    CSatModel& m = c.Model();
    const uint8_t flags[3] = {1, 1, 1};
    const double values[3] = {1, 2, 3};
    const int32_t counts[3] = {4, 5, 6};
    m.SetEntry(5, 11, flags, values, counts);
    EXPECT_EQ(m.GetQuality(5), 11);
    EXPECT_EQ(m.GetQuality(7), 0);
    uint8_t f[3];
    int32_t n[3];
    m.GetSatFlags(5, f, n);
    EXPECT_EQ(f[1], 1);
    EXPECT_EQ(n[2], 6);
    m.SetSystemTime(3, 5000);  // Galileo: GPS flags stay
    m.GetSatFlags(5, f, n);
    EXPECT_EQ(f[0], 1);
    m.SetSystemTime(0, 5000);
    m.GetSatFlags(5, f, n);
    EXPECT_EQ(f[0] + f[1] + f[2], 0);
    EXPECT_EQ(n[0], 4);
}

}  // namespace

namespace {

TEST(SatModelCache, ClearingASystemDropsItsFixedLanes)
{
    CacheContext c;
    kinra::CRtkEngine& e = c.ctx.EngineA();
    for (int sat : {5, 9}) {
        kinra::RtkSatState* s = e.GetOrCreateSatState(sat);
        ASSERT_NE(s, nullptr);
        s->wlAmbValid = s->l1AmbValid = s->ewAmbValid = 1;
    }
    c.Model().SetSystemTime(0, 5000);
    e.ClearSystemAmbs(3);
    EXPECT_EQ(e.FindSatState(5)->l1AmbValid, 1);
    e.ClearSystemAmbs(0);
    EXPECT_EQ(c.Model().GetSystemTime(0), 0);
    for (int sat : {5, 9}) {
        const kinra::RtkSatState* s = e.FindSatState(sat);
        EXPECT_EQ(s->wlAmbValid + s->l1AmbValid, 0);
        EXPECT_EQ(s->ewAmbValid, 1);
    }
}

}  // namespace

namespace {

TEST(SatModelIono, PierceStatsOverCurrentSlots)
{
    auto m = NewModel();
    m->SetBasePosition(0.0, kBase.x, kBase.y, kBase.z);
    m->SetRoverPosition(kBase.x, kBase.y, kBase.z);
    const int now = 500000;
    const double d = kPi / 180.0;
    struct Slot {
        int slot, geometryMs, dataMs;
        double baseElDeg, roverElDeg;
    };
    // Three kept slots of one geometry (delay a) and one of another (b):
    // the three lie within a third of the range from the mean, b not.
    const Slot slots[] = {
        {0, now, now - 1000, 40, 41},
        {1, now, now - 2000, 40, 41},
        {2, now, now - 99999, 40, 41},
        {3, now, now - 1000, 60, 58},
        {4, now, now - 1000, 20, 25},        // at 20 degrees: counted, not kept
        {5, now, now - 100000, 45, 46},      // base data too old: not evaluated
        {6, now - 200, now - 1000, 45, 46},  // geometry of another epoch
        {7, now, now, 45, 46},               // no age: not evaluated
    };
    for (const Slot& s : slots) {
        m->StoreGeometry(s.slot, s.geometryMs, s.roverElDeg * d, 1.0, s.baseElDeg * d, 1.0);
        m->History().Update(s.slot, 10 + s.slot, s.dataMs, 2.0, 0.0);
    }
    EXPECT_EQ(m->PierceStats(now), 5);
    const double a = m->IonoAtSat(now / 1000.0, 40 * d, 1.0, 41 * d, 1.0);
    const double b = m->IonoAtSat(now / 1000.0, 60 * d, 1.0, 58 * d, 1.0);
    ASSERT_NE(a, b);
    EXPECT_DOUBLE_EQ(m->GetSlotModelDelay(2), a);
    EXPECT_DOUBLE_EQ(m->GetSlotModelDelay(3), b);
    EXPECT_NE(m->GetSlotModelDelay(4), 0.0);
    for (int slot : {5, 6, 7})
        EXPECT_EQ(m->GetSlotModelDelay(slot), 0.0) << slot;
    const double mean = (3.0 * a + b) / 4.0;
    EXPECT_NEAR(m->GetIonoC(), mean, 1e-15);
    EXPECT_NEAR(m->GetIonoB(), std::sqrt(3.0 * (a - mean) * (a - mean) / 2.0), 1e-15);
}

}  // namespace

namespace {

// Fit rows whose observables follow known coefficients exactly.
struct FitRows {
    std::unique_ptr<CSatModel> m = NewModel();
    double design[6 * 40] = {};
    int rows = 0;
    int glonass = 0;

    FitRows() { m->SetBasePosition(0.0, kBase.x, kBase.y, kBase.z); }
    void Add(int sat, double azDeg, double elDeg, const double truth[6])
    {
        const double d = kPi / 180.0;
        ASSERT_TRUE(m->BuildModelRow(sat, 0, rows, azDeg * d, elDeg * d, 0.0, design, 0.0, nullptr));
        double v = 0.0;
        for (int c = 0; c < 6; ++c)
            v += truth[c] * design[6 * rows + c];
        ASSERT_TRUE(m->BuildModelRow(sat, 0, rows, azDeg * d, elDeg * d, v, design, 0.0, nullptr));
        if (kinra::SatSystemOf(sat) == 4)
            ++glonass;
        ++rows;
    }
};

TEST(SatModelFit, RecoversTheCoefficientsOfExactObservables)
{
    const double truth3[6] = {4.5, 0.25, -0.4, 0, 0, 0};
    FitRows three;
    for (int k = 0; k < 8; ++k)
        three.Add(k + 1, 45.0 * k, 25.0 + 7.0 * (k % 4), truth3);
    EXPECT_EQ(three.m->FitIonoModel(100000, three.rows, 0, three.design), 8);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(three.m->GetCoefficients()[c], truth3[c], 1e-9) << c;
    EXPECT_EQ(three.m->GetValue2952(), 1);
    EXPECT_EQ(three.m->GetBadFitCount(), 0);

    const double truth6[6] = {4.5, 0.25, -0.4, 0.02, -0.03, 0.01};
    FitRows six;
    for (int k = 0; k < 13; ++k)
        six.Add(k + 1, 27.0 * k, 22.0 + 5.0 * (k % 7), truth6);
    EXPECT_EQ(six.m->FitIonoModel(100000, six.rows, 0, six.design), 13);
    for (int c = 0; c < 6; ++c)
        EXPECT_NEAR(six.m->GetCoefficients()[c], truth6[c], 1e-6) << c;
}

TEST(SatModelFit, TooFewRowsAndFitsWithinASecond)
{
    const double truth[6] = {3.0, 0.1, 0.1, 0, 0, 0};
    FitRows f;
    for (int k = 0; k < 3; ++k)
        f.Add(k + 1, 90.0 * k, 40.0, truth);
    f.Add(40, 300.0, 40.0, truth);  // GLONASS rows stay out of the fit
    EXPECT_EQ(f.m->FitIonoModel(100000, f.rows, f.glonass, f.design), -7010);
    f.Add(5, 200.0, 30.0, truth);
    EXPECT_EQ(f.m->FitIonoModel(100000, f.rows, f.glonass, f.design), 5);
    const double a = f.m->GetCoefficients()[0];
    EXPECT_EQ(f.m->FitIonoModel(100999, f.rows, f.glonass, f.design), 0);
    EXPECT_EQ(f.m->GetCoefficients()[0], a);
    EXPECT_EQ(f.m->GetValue2952(), 1);
}

// A request waits at least a second after the last update, and stays
// until the base values make a fit: the first base epoch's values (or a
// base of coarser rate's) are fitted as soon as enough of them run long
// enough, not only with the next base epoch's request.
TEST(SatModelFit, UpdateRunsOncePerSecondUntilTheRequestFits)
{
    auto m = NewModel();
    m->SetBasePosition(0.0, kBase.x, kBase.y, kBase.z);
    const double d = kPi / 180.0;
    // Five current GPS slots, three of them high enough for the fit.
    const double elevations[5] = {45, 50, 60, 15, 10};
    for (int slot = 0; slot < 5; ++slot) {
        m->StoreGeometry(slot, 0, elevations[slot] * d, 1.0, elevations[slot] * d, 0.5 * slot);
        m->History().Update(slot, slot + 1, 200000, 3.0 + slot, 0.0);
    }
    m->RequestUpdate();
    EXPECT_EQ(m->UpdateIonoModel(210.0, nullptr), 3);  // three rows: not fitted
    EXPECT_TRUE(m->IsUpdateRequested());
    EXPECT_EQ(m->UpdateIonoModel(210.999, nullptr), 0);  // within a second
    EXPECT_TRUE(m->IsUpdateRequested());
    EXPECT_EQ(m->UpdateIonoModel(211.0, nullptr), 3);
    EXPECT_EQ(m->GetValue2952(), 0);
    // A fourth satellite rises above 20 degrees: the request is fitted.
    m->StoreGeometry(3, 0, 40.0 * d, 1.0, 40.0 * d, 1.5);
    EXPECT_EQ(m->UpdateIonoModel(212.0, nullptr), 4);
    EXPECT_FALSE(m->IsUpdateRequested());
    EXPECT_EQ(m->GetValue2952(), 1);
    EXPECT_EQ(m->UpdateIonoModel(213.0, nullptr), 0);  // no request
}

}  // namespace
