// Double-difference rows on real GPS geometry (IGS final orbits of
// 2010-07-01, a base near Vienna and a rover 75 m away): the differences
// against the reference, the code rows with injected outliers, the carrier
// rows' float states through slips and missed epochs, fixing, and the
// ionosphere and extra-wide-lane rows.
#include "CarrierMath.h"
#include "engine/RtkEngine.h"
#include "engine/RtkKalman.h"
#include "engine/RtkSatState.h"
#include "engine/SystemDDBuilder.h"
#include "SolverHandle.h"
#include "support/Sp3Reader.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The engine with the fast-fix counts that the fix checks would set.
struct TestEngine : kinra::CRtkEngine {
    void SetFastFixCounts(int wl, int l1)
    {
        m_fastFixCounts[0] = wl;
        m_fastFixCounts[1] = l1;
    }
};

using kinra::CRtkKalman;
using kinra::CSystemDDBuilder;
using kinra::RtkSatState;

constexpr int kCap = 16;
constexpr double kF[3] = {1575420000.0, 1227600000.0, 1176450000.0};
double Lambda(int f) { return kinra::kSpeedOfLight / kF[f]; }

class DDRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto path = vtest::TestDataFile("sp3/igs_2010_182/igs15904.sp3");
        VTEST_REQUIRE_DATA(path);
        const std::vector<ktest::Sp3Epoch> sp3 = ktest::ReadSp3(path);
        ASSERT_FALSE(sp3.empty());
        kinra::Vec3 base;
        base.FromBlh(48.2 * M_PI / 180.0, 16.4 * M_PI / 180.0, 250.0);
        const kinra::Vec3 rover{base.x + 60.0, base.y - 40.0, base.z + 25.0};
        const double up[3] = {base.x / base.Norm(), base.y / base.Norm(), base.z / base.Norm()};
        // GPS satellites above 15 degrees; the highest becomes the reference.
        double bestSin = 0.0;
        for (const auto& [index, p] : sp3.front().sats) {
            if (index < 1 || index > 32)
                continue;
            const double d[3] = {p.x - base.x, p.y - base.y, p.z - base.z};
            const double range = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            const double sinElev = (d[0] * up[0] + d[1] * up[1] + d[2] * up[2]) / range;
            if (sinElev < std::sin(15.0 * M_PI / 180.0))
                continue;
            const double dr[3] = {p.x - rover.x, p.y - rover.y, p.z - rover.z};
            sd_[index] = std::sqrt(dr[0] * dr[0] + dr[1] * dr[1] + dr[2] * dr[2]) - range;
            elev_[index] = static_cast<uint8_t>(std::asin(sinElev) * 180.0 / M_PI);
            if (sinElev > bestSin) {
                bestSin = sinElev;
                ref_ = index;
            }
        }
        ASSERT_GE(sd_.size(), 6u);

        engine_ = std::make_unique<TestEngine>();
        for (int32_t& m : map_)
            m = -1;
        engine_->SetSatIndexMap(map_);
        int slot = 0;
        for (const auto& [index, sd] : sd_) {
            map_[index] = slot;
            RtkSatState& s = states_[slot];
            s = RtkSatState{};
            s.satId = index;
            s.elevationDeg = elev_[index];
            s.inUse = 1;
            for (int f = 0; f < 3; ++f) {
                // Between-receiver differences: carriers with whole-cycle
                // offsets, codes with the range difference.
                s.carrier[f] = sd / Lambda(f) + Offset(index, f);
                s.code[f] = sd;
                s.snr[f] = 45;
            }
            engine_->SetSlotPointer(slot, &s);
            ++slot;
        }
        RtkSatState* ref = State(ref_);
        for (int f = 0; f < 3; ++f)
            ref->hasFreq[f] = 1;
        builder_.Setup(0, engine_.get(), kCap, list_, satBytes_, typeBytes_, values_);
        builder_.SetRefIndex(ref_);
        builder_.BeginEpoch(0, 1, 3);
        kf_.Init(3, 1000, 10.0, 10.0, 1.1, 10.0, 10.0, 10.0, 1.0, 0.001);
        kf_.SetLastTime(kT - 1.0);
    }

    static int Offset(int index, int f) { return (1000 + 37 * index) * (f + 1); }
    RtkSatState* State(int index) { return &states_[map_[index]]; }
    // The first satellite that is not the reference.
    int Other(int skip = 0) const
    {
        for (const auto& [index, sd] : sd_) {
            if (index != ref_ && skip-- == 0)
                return index;
        }
        return -1;
    }
    double Rho(int index) const { return sd_.at(index) - sd_.at(ref_); }
    int DDOffset(int index, int f) const { return Offset(index, f) - Offset(ref_, f); }
    // Value of the last first-frequency carrier row stored.
    double L1Value() const { return values_[3 * kCap + builder_.GetRowCount(2) - 1]; }

    static constexpr double kT = 345600.0;
    std::map<int, double> sd_;
    std::map<int, uint8_t> elev_;
    int ref_ = 0;
    std::unique_ptr<TestEngine> engine_;
    int32_t map_[kinra::kSatTableSize];
    RtkSatState states_[kinra::kMaxEpochSats];
    int32_t list_[kCap];
    uint8_t satBytes_[CSystemDDBuilder::kSatArrays * kCap] = {};
    uint8_t typeBytes_[CSystemDDBuilder::kTypeArrays * kCap] = {};
    double values_[CSystemDDBuilder::kValueArrays * kCap] = {};
    CSystemDDBuilder builder_;
    std::unique_ptr<double[]> cov_{new double[90 * 90]};
    CRtkKalman kf_{cov_.get()};
    char text_[CSystemDDBuilder::kTextCapacity] = "";
};

TEST_F(DDRows, DifferencesAgainstTheReference)
{
    double dP[3], dL[3];
    for (const auto& [index, sd] : sd_) {
        if (index == ref_)
            continue;
        ASSERT_EQ(builder_.DiffWithRef3(0, engine_.get(), State(index), &dP[0], &dP[1], &dP[2], &dL[0], &dL[1],
                                        &dL[2]),
                  1)
            << index;
        for (int f = 0; f < 3; ++f) {
            EXPECT_NEAR(dP[f], Rho(index), 1e-6);
            EXPECT_NEAR(dL[f], Rho(index) / Lambda(f) + DDOffset(index, f), 1e-6);
            EXPECT_EQ(State(index)->hasFreq[f], 1);
        }
    }
    const int a = Other(0), b = Other(1), c = Other(2);
    State(a)->obs.lock[0] = 7;   // lock marker changed
    EXPECT_EQ(builder_.DiffWithRef3(0, engine_.get(), State(a), &dP[0], &dP[1], &dP[2], &dL[0], &dL[1], &dL[2]), 2);

    State(b)->carrier[1] = 0.0;  // single frequency: its wide-lane fix goes
    State(b)->wlAmbValid = 1;
    State(b)->l1AmbValid = 1;
    EXPECT_EQ(builder_.DiffWithRef3(0, engine_.get(), State(b), &dP[0], &dP[1], &dP[2], &dL[0], &dL[1], &dL[2]), 3);
    EXPECT_EQ(dL[1], 0.0);
    EXPECT_EQ(State(b)->wlAmbValid, 0);
    EXPECT_EQ(State(b)->l1AmbValid, 1);

    State(ref_)->hasFreq[2] = 0;  // the reference's third carrier is not usable
    for (double& l : State(c)->carrier)
        l = 0.0;
    State(c)->carrier[2] = 1.0;
    State(c)->l1AmbValid = 1;
    EXPECT_EQ(builder_.DiffWithRef3(0, engine_.get(), State(c), &dP[0], &dP[1], &dP[2], &dL[0], &dL[1], &dL[2]), 0);
    EXPECT_EQ(dL[2], 0.0);
    EXPECT_EQ(State(c)->hasFreq[2], 0);
    EXPECT_EQ(State(c)->l1AmbValid, 0);

    builder_.SetRefIndex(200);   // no state
    EXPECT_EQ(builder_.DiffWithRef3(0, engine_.get(), State(a), &dP[0], &dP[1], &dP[2], &dL[0], &dL[1], &dL[2]), -1);
}

TEST_F(DDRows, CodeRowsRefuseOutliersAndBadWords)
{
    struct Case {
        int word;
        double injectedM;
        int result;
        uint8_t usableAfter;
        int rows;
    };
    const Case cases[] = {
        {60, 0.0, 1, 1, 1}, {61, 0.0, 0, 1, 0}, {120, 0.0, 0, 1, 0},
        {121, 0.0, 0, 0, 0}, {0, 31.0, 0, 0, 0}, {0, -29.0, 1, 1, 1},
    };
    const int sat = Other();
    for (const Case& c : cases) {
        builder_.BeginEpoch(0, 1, 3);
        RtkSatState* s = State(sat);
        s->hasFreq[0] = 1;
        s->codeResDeci[0] = -c.word;
        double resid = 0.0;
        text_[0] = '\0';
        EXPECT_EQ(builder_.CodeRowL1(text_, &kf_, s, kT, Rho(sat) + c.injectedM, Rho(sat), 0.0, 0.0, 30.0, &resid),
                  c.result)
            << c.word << " " << c.injectedM;
        EXPECT_NEAR(resid, c.injectedM, 1e-9);
        EXPECT_EQ(s->hasFreq[0], c.usableAfter) << c.word << " " << c.injectedM;
        EXPECT_EQ(builder_.GetRowCount(0), c.rows);
        EXPECT_EQ(text_[3], c.result == 1 ? ' ' : '!') << text_;
    }
    // The second frequency's outlier leaves a mark instead of a column.
    text_[0] = '\0';
    double resid = 0.0;
    State(sat)->hasFreq[1] = 1;
    EXPECT_EQ(builder_.CodeRowL2(text_, &kf_, State(sat), kT, Rho(sat) + 45.0, Rho(sat), 0.0, 0.0, 30.0, &resid), 0);
    EXPECT_EQ(State(sat)->hasFreq[1], 0);
    EXPECT_STREQ(text_, " <R2 !, T:    45.000> ");
}

TEST_F(DDRows, FirstCarrierFloatStateThroughSlipsAndGaps)
{
    const int sat = Other();
    RtkSatState* s = State(sat);
    double dP[3], dL[3];
    auto row = [&](double t, int mark, double slipCycles, double limit) {
        builder_.BeginEpoch(0, 1, 3);
        builder_.DiffWithRef3(0, engine_.get(), s, &dP[0], &dP[1], &dP[2], &dL[0], &dL[1], &dL[2]);
        text_[0] = '\0';
        return builder_.CarrierRowL1(text_, 0, &kf_, s, limit, t, 0.0, dL[0] + slipCycles, Lambda(0), Rho(sat), 0.0,
                                     -1, 0.0, mark);
    };
    const double n1 = DDOffset(sat, 0);
    ASSERT_EQ(row(kT, 1, 0.0, 0.8), 1);
    int j = kf_.FindAmbState(sat, 5, 0);
    ASSERT_EQ(j, 0);
    EXPECT_NEAR(kf_.GetStates()[kf_.FirstAmbIndex() + j], n1, 1e-6);
    EXPECT_NEAR(L1Value(), 0.0, 1e-6);
    EXPECT_EQ(s->obsFlags[0] & 0x01, 0x01);
    EXPECT_EQ(std::string(text_).rfind("F1, ", 0), 0u) << text_;

    // Next epoch, same lock: the state continues (its variance is untouched).
    kf_.GetCovariance().At(kf_.FirstAmbIndex(), kf_.FirstAmbIndex()) = 0.25;
    kf_.SetLastTime(kT);
    ASSERT_EQ(row(kT + 1.0, 1, 0.0, 0.8), 1);
    EXPECT_EQ(kf_.GetCovariance().At(kf_.FirstAmbIndex(), kf_.FirstAmbIndex()), 0.25);

    // A slip of 3 cycles within the row limit stays in the row value.
    kf_.SetLastTime(kT + 1.0);
    ASSERT_EQ(row(kT + 2.0, 1, 3.0, 0.8), 1);
    EXPECT_NEAR(L1Value(), 3.0 * Lambda(0), 1e-6);
    EXPECT_NEAR(kf_.GetStates()[kf_.FirstAmbIndex()], n1, 1e-6);

    // Beyond 10 x the limit the state is reset to fit.
    kf_.SetLastTime(kT + 2.0);
    ASSERT_EQ(row(kT + 3.0, 1, 3.0, 0.02), 1);
    EXPECT_EQ(L1Value(), 0.0);
    EXPECT_NEAR(kf_.GetStates()[kf_.FirstAmbIndex()], n1 + 3.0, 1e-6);
    EXPECT_EQ(kf_.GetCovariance().At(kf_.FirstAmbIndex(), kf_.FirstAmbIndex()), 10.0);

    // A lock change re-creates the state at the current float value.
    kf_.AddAmbState(sat, 6, kT, 2.0, 0, 0, 0);
    kf_.SetLastTime(kT + 3.0);
    ASSERT_EQ(row(kT + 4.0, 2, -5.0, 0.8), 1);
    EXPECT_NEAR(kf_.GetStates()[kf_.FirstAmbIndex() + kf_.FindAmbState(sat, 5, 0)], n1 - 5.0, 1e-6);
    EXPECT_LT(kf_.FindAmbState(sat, 6, 0), 0);   // the wide-lane state goes with it

    // Absent at the previous epoch: last row 1000 ms before the filter's
    // last epoch re-initialises too.
    kf_.SetLastTime(kT + 5.0);
    ASSERT_EQ(row(kT + 6.0, 1, 2.0, 0.8), 1);
    EXPECT_NEAR(kf_.GetStates()[kf_.FirstAmbIndex() + kf_.FindAmbState(sat, 5, 0)], n1 + 2.0, 1e-6);
}

TEST_F(DDRows, FirstCarrierFixAndItsLoss)
{
    const int sat = Other();
    RtkSatState* s = State(sat);
    double dP[3], dL[3];
    builder_.DiffWithRef3(0, engine_.get(), s, &dP[0], &dP[1], &dP[2], &dL[0], &dL[1], &dL[2]);
    kf_.AddAmbState(sat, 5, kT, 0.0, 0, 0, 0);
    // 0.05 cycles from the integer: fixed, stored as type 8, float state gone.
    ASSERT_EQ(builder_.CarrierRowL1(text_, 1, &kf_, s, 0.2, kT, 0.0, dL[0] + 0.05, Lambda(0), Rho(sat), 0.0, -1, 0.0,
                                    1),
              1);
    EXPECT_EQ(s->l1AmbValid, 1);
    EXPECT_EQ(s->ambL1, DDOffset(sat, 0));
    EXPECT_EQ(typeBytes_[0], 8);
    EXPECT_LT(kf_.FindAmbState(sat, 5, 0), 0);
    EXPECT_EQ(text_[0], '*') << text_;
    EXPECT_EQ(builder_.GetFixedRowCount(1), 1);

    // A jump of 2 cycles breaks both fixes; the row goes on as a float row.
    s->wlAmbValid = 1;
    text_[0] = '\0';
    ASSERT_EQ(builder_.CarrierRowL1(text_, 0, &kf_, s, 0.2, kT, 0.0, dL[0] + 2.0, Lambda(0), Rho(sat), 0.0, -1, 0.0,
                                    1),
              1);
    EXPECT_EQ(s->l1AmbValid, 0);
    EXPECT_EQ(s->wlAmbValid, 0);
    EXPECT_EQ(typeBytes_[1], 5);
    EXPECT_GE(kf_.FindAmbState(sat, 5, 0), 0);
}

TEST_F(DDRows, SecondCarrierOnAFixedFirstFrequency)
{
    const int sat = Other();
    RtkSatState* s = State(sat);
    double dP[3], dL[3];
    builder_.DiffWithRef3(0, engine_.get(), s, &dP[0], &dP[1], &dP[2], &dL[0], &dL[1], &dL[2]);
    s->l1AmbValid = 1;
    s->ambL1 = DDOffset(sat, 0);
    s->wlAmbValid = 1;
    s->ambWL = DDOffset(sat, 0) - DDOffset(sat, 1);
    // E = 0.25 m with limit 0.1: the wide lane stays fixed, nothing stored.
    const double e = 0.25 / Lambda(1);
    ASSERT_EQ(builder_.CarrierRowL2(text_, 0, &kf_, s, 0.1, kT, 0.0, dL[1] + e, Lambda(1), Rho(sat), 0.0, -1, 0.0,
                                    1),
              1);
    EXPECT_EQ(s->wlAmbValid, 1);
    EXPECT_EQ(builder_.GetRowCount(3), 0);
    // On the integer: a type-9 row with the fixed marker.
    ASSERT_EQ(builder_.CarrierRowL2(text_, 0, &kf_, s, 0.1, kT, 0.0, dL[1], Lambda(1), Rho(sat), 0.0, -1, 0.0, 1),
              1);
    EXPECT_EQ(builder_.GetRowCount(3), 1);
    EXPECT_EQ(typeBytes_[kCap], 9);
    EXPECT_EQ(s->obsFlags[1] & 0x80, 0x80);
    EXPECT_EQ(builder_.GetFixedRowCount(0), 1);
    EXPECT_EQ(builder_.GetFixedRowCount(2), 1);
}

TEST_F(DDRows, IonosphereRowTypesAndJumps)
{
    const int sat = Other();
    RtkSatState* s = State(sat);
    double est = 0.0, sigma = -1.0;
    EXPECT_EQ(builder_.IonoRow(0, &kf_, 0, s, kT, 0.3, &est, &sigma), -1);
    EXPECT_EQ(est, 0.3);
    EXPECT_EQ(builder_.GetRowCount(6), 0);

    struct Case {
        uint8_t constrained;
        uint8_t l1Fixed;
        uint8_t wlFixed;
        uint8_t type;
    };
    for (const Case& c : {Case{1, 1, 1, 26}, Case{0, 1, 1, 20}, Case{0, 0, 1, 21}, Case{0, 0, 0, 12}}) {
        builder_.BeginEpoch(0, 1, 3);
        s->l1AmbValid = c.l1Fixed;
        s->wlAmbValid = c.wlFixed;
        EXPECT_EQ(builder_.IonoRow(c.constrained, &kf_, 1, s, kT, 0.3, &est, &sigma), 0);
        EXPECT_EQ(typeBytes_[3 * kCap], c.type);
    }
    // The state holds 0.3; a value 1.2 m away is not stored.
    builder_.BeginEpoch(0, 1, 3);
    EXPECT_EQ(builder_.IonoRow(0, &kf_, 1, s, kT, 1.5, &est, &sigma), 0);
    EXPECT_EQ(builder_.GetRowCount(6), 0);
    EXPECT_NEAR(est, 0.3, 1e-12);
    // A fix-suspect first frequency takes the value over.
    engine_->RowStateOf(sat).fixSuspect[0] = 1;
    EXPECT_EQ(builder_.IonoRow(0, &kf_, 1, s, kT, 1.5, &est, &sigma), 0);
    EXPECT_EQ(est, 1.5);
    EXPECT_EQ(kf_.GetIonoEstimate(kT, 0), 1.5);
    EXPECT_EQ(builder_.GetRowCount(6), 1);
}

TEST_F(DDRows, ExtraWideLaneRow)
{
    const int sat = Other();
    RtkSatState* s = State(sat);
    double dP[3], dL[3];
    builder_.DiffWithRef3(0, engine_.get(), s, &dP[0], &dP[1], &dP[2], &dL[0], &dL[1], &dL[2]);
    const double lambdaE = kinra::kSpeedOfLight / (kF[1] - kF[2]);
    const double dLE = dL[1] - dL[2];
    const int ne = DDOffset(sat, 1) - DDOffset(sat, 2);
    // Float solution: never fixes, but the stored value within half a
    // wavelength of e0 passes.
    s->ambEWL = ne;
    EXPECT_EQ(builder_.ExtraWideRow(text_, 5, &kf_, s, 0.0, lambdaE, dLE, Rho(sat), 0.0, 0.0), 1);
    EXPECT_EQ(s->ewAmbValid, 0);
    EXPECT_EQ(builder_.GetRowCount(7), 1);
    s->ambEWL = 0;
    EXPECT_EQ(builder_.ExtraWideRow(text_, 5, &kf_, s, 0.0, lambdaE, dLE, Rho(sat), 0.0, 0.0), 0);
    // Wide-Fix: the integer is found and fixed.
    EXPECT_EQ(builder_.ExtraWideRow(text_, 3, &kf_, s, 0.0, lambdaE, dLE, Rho(sat), 0.0, 0.0), 1);
    EXPECT_EQ(s->ewAmbValid, 1);
    EXPECT_EQ(s->ambEWL, ne);
    s->ewCheckDue = 1;   // a slip on the third frequency
    EXPECT_EQ(builder_.ExtraWideRow(text_, 3, &kf_, s, 0.0, lambdaE, dLE, Rho(sat), 0.0, 0.0), 0);
}

TEST_F(DDRows, GlonassAndWideLaneCarrierVariants)
{
    const int sat = Other();
    RtkSatState* s = State(sat);
    double dP[3], dL[3];
    builder_.DiffWithRef3(0, engine_.get(), s, &dP[0], &dP[1], &dP[2], &dL[0], &dL[1], &dL[2]);
    const double n1 = DDOffset(sat, 0);
    // A continuation reset of the GLONASS row moves the row to 0, the
    // other systems' row to e0.
    for (const bool glonass : {true, false}) {
        kf_.ResetStates(nullptr, -1, 1);
        const double e0 = 0.05;
        auto row = [&](double t, double slip) {
            return glonass ? builder_.CarrierRowL1Glo(text_, 0, &kf_, s, 0.001, t, 0.0, dL[0] + slip, Lambda(0),
                                                      Rho(sat), e0, -1, 0.0, 1)
                           : builder_.CarrierRowL1(text_, 0, &kf_, s, 0.001, t, 0.0, dL[0] + slip, Lambda(0),
                                                   Rho(sat), e0, -1, 0.0, 1);
        };
        kf_.SetLastTime(kT - 1.0);
        ASSERT_EQ(row(kT, 0.0), 1);
        kf_.SetLastTime(kT);
        ASSERT_EQ(row(kT + 1.0, 1.0), 1);
        const double expected = glonass ? n1 + 1.0 : n1 + 1.0 - e0 / Lambda(0);
        EXPECT_NEAR(kf_.GetStates()[kf_.FirstAmbIndex()], expected, 1e-6) << glonass;
    }

    // The ionosphere-free row on a fixed wide lane carries N1 on the
    // narrow-lane wavelength; a lock change only removes the states.
    kf_.ResetStates(nullptr, -1, 1);
    s->wlAmbValid = 1;
    s->ambWL = DDOffset(sat, 0) - DDOffset(sat, 1);
    kf_.SetLastTime(kT - 1.0);
    ASSERT_EQ(builder_.CarrierRowL1WL(text_, &kf_, s, 0.3, kT, 0.0, dL[0], dL[1], static_cast<int>(kF[0]),
                                      static_cast<int>(kF[1]), Rho(sat), 0.0, 1),
              1);
    EXPECT_NEAR(kf_.GetStates()[kf_.FirstAmbIndex()], n1, 1e-6);
    const int rows = builder_.GetRowCount(2);
    EXPECT_EQ(typeBytes_[rows - 1], 25);
    kf_.AddAmbState(sat, 6, kT, 1.0, 0, 0, 0);
    ASSERT_EQ(builder_.CarrierRowL1WL(text_, &kf_, s, 0.3, kT, 0.0, dL[0], dL[1], static_cast<int>(kF[0]),
                                      static_cast<int>(kF[1]), Rho(sat), 0.0, 2),
              1);
    EXPECT_EQ(builder_.GetRowCount(2), rows);
    EXPECT_EQ(kf_.AmbList().GetCount(), 0);
}

TEST_F(DDRows, RoundedRowsOfProcessingModeFour)
{
    const int sat = Other();
    RtkSatState* s = State(sat);
    double dP[3], dL[3];
    builder_.DiffWithRef3(0, engine_.get(), s, &dP[0], &dP[1], &dP[2], &dL[0], &dL[1], &dL[2]);
    // 0.3 cycles on L1 only: the rounded ionosphere shows, the rows keep
    // the fractional parts.
    ASSERT_EQ(builder_.RoundedRows(0, text_, &kf_, s, 0.0, dP[0], dL[0] + 0.3, static_cast<int>(kF[0]), dP[1], dL[1],
                                   static_cast<int>(kF[1]), Rho(sat), 1),
              1);
    EXPECT_EQ(text_[0], '*') << text_;
    EXPECT_NE(std::strstr(text_, "LW,"), nullptr) << text_;
    EXPECT_EQ(builder_.GetRowCount(2), 1);
    EXPECT_EQ(builder_.GetRowCount(3), 1);
    EXPECT_NEAR(values_[3 * kCap], 0.3 * Lambda(0), 1e-6);
    EXPECT_NEAR(values_[4 * kCap], 0.0, 1e-6);
    EXPECT_EQ(typeBytes_[kCap], 6);
}

TEST_F(DDRows, UndifferencedPairsAndTheSingleCodeRow)
{
    RtkSatState* s = State(Other());
    double p[3], l[3];
    EXPECT_EQ(builder_.TakeUndifferenced(0, 0, s, &p[0], &p[1], &p[2], &l[0], &l[1], &l[2]), 0);
    EXPECT_EQ(p[1], s->code[1]);
    s->code[1] += 80.0;
    EXPECT_EQ(builder_.TakeUndifferenced(0, 0, s, &p[0], &p[1], &p[2], &l[0], &l[1], &l[2]), -2);
    EXPECT_EQ(p[0] + p[1] + l[0] + l[1], 0.0);
    EXPECT_EQ(s->hasFreq[0] + s->hasFreq[1], 0);
    EXPECT_EQ(s->hasFreq[2], 1);

    double resid = 0.0;
    s->hasFreq[0] = 1;
    EXPECT_EQ(builder_.CodeRowL1Single(text_, &kf_, s, 0, 0, 12.0, 2.0, 0, 0, 30.0, &resid), 1);
    EXPECT_EQ(resid, 10.0);
    EXPECT_EQ(builder_.GetRowCount(0), 1);   // table 9 shares the first code table
    EXPECT_EQ(builder_.CodeRowL1Single(text_, &kf_, s, 0, 0, 42.0, 2.0, 0, 0, 30.0, &resid), 0);
    EXPECT_EQ(s->hasFreq[0], 0);
}

// The reference and its satellites in the builder's list, as the
// reference choice finds them.
class DDReference : public DDRows {
protected:
    void SetUp() override
    {
        DDRows::SetUp();
        if (IsSkipped())
            return;
        listed_.clear();
        for (const auto& [index, sd] : sd_) {
            if (index != ref_)
                builder_.AddSat(index);
            listed_.push_back(static_cast<uint8_t>(index));
            for (int f = 0; f < 2; ++f)
                State(index)->hasFreq[f] = 1;
        }
        State(ref_)->elevationDeg = 60;
    }
    int Check(int type = 5) { return builder_.CheckReference(engine_.get(), type, 0, Listed(), listed_.data(), 0.1); }
    int Listed() const { return static_cast<int>(listed_.size()); }
    std::vector<uint8_t> listed_;
};

TEST_F(DDReference, CheckOfTheReference)
{
    EXPECT_EQ(Check(), 0);
    RtkSatState* ref = State(ref_);
    struct Case {
        const char* what;
        std::function<void()> spoil;
        int type;
        int result;
    };
    const std::vector<Case> cases = {
        {"ionosphere variation 51 mm", [&] { engine_->RowStateOf(ref_).ionoVariationMm = 51; }, 5, 10},
        {"ionosphere variation 50 mm", [&] { engine_->RowStateOf(ref_).ionoVariationMm = 50; }, 5, 0},
        {"elevation 17", [&] { ref->elevationDeg = 17; }, 5, 10},
        {"fix without L1 fixed", [&] { ref->wlAmbValid = 1; }, 4, 10},
        {"fix with both fixed", [&] { ref->wlAmbValid = ref->l1AmbValid = 1; }, 4, 0},
        {"wide fix without wide lane", [] {}, 3, 10},
        {"not listed", [&] { listed_.erase(std::find(listed_.begin(), listed_.end(), ref_)); }, 5, 1},
        {"lock changed", [&] { ref->obs.lock[1] = 3; }, 5, 3},
        {"second carrier lost", [&] { ref->hasFreq[1] = 0; }, 5, 5},
        {"no carrier", [&] { ref->hasFreq[0] = ref->hasFreq[1] = 0; }, 5, 3},
        {"last carrier residual 101 mm", [&] { ref->residualMilli[0] = -101; }, 5, 10},
        {"reference codes disagree",
         [&] {
             ref->code[1] += 20.0;   // every satellite's geometry-free difference is now 20 m
         },
         5, 10},
    };
    for (const Case& c : cases) {
        SetUp();
        ref = State(ref_);
        c.spoil();
        EXPECT_EQ(Check(c.type), c.result) << c.what;
    }
    builder_.SetRefIndex(0);
    EXPECT_EQ(Check(), 1);
    builder_.SetRefIndex(ref_);
    EXPECT_EQ(builder_.CheckReference(engine_.get(), 5, 3, Listed(), listed_.data(), 0.1), 1);   // preferred given
    EXPECT_EQ(builder_.GetRefIndex(), 0);

    // With one satellite left the reference only has to be present.
    SetUp();
    while (builder_.GetSatCount() > 1)
        builder_.RemoveSatAt(0);
    EXPECT_EQ(Check(), 0);
    State(ref_)->inUse = 0;
    EXPECT_EQ(Check(), 1);
    EXPECT_EQ(builder_.GetRefIndex(), 0);
    builder_.SetRefIndex(200);
    EXPECT_EQ(Check(), -1);
}

TEST_F(DDReference, SingleFrequencyCheck)
{
    auto check = [&](int l1Only, int type) {
        return builder_.CheckReferenceL1(engine_.get(), l1Only, type, 0, Listed(), listed_.data());
    };
    EXPECT_EQ(check(0, 5), 0);
    EXPECT_EQ(check(0, 4), 10);   // L1 not fixed in Fix
    State(ref_)->code[0] = 0.0;
    EXPECT_EQ(check(0, 5), 7);
    EXPECT_EQ(check(1, 5), 0);
    State(ref_)->obs.lock[0] = 9;
    EXPECT_EQ(check(1, 5), 3);
}

TEST_F(DDReference, CandidatesNarrowToTheFixedOnes)
{
    uint8_t out[kCap];
    const int all = builder_.GetSatCount();
    EXPECT_EQ(builder_.ListCandidates(1, engine_.get(), 5, kCap, out), all);
    const int a = builder_.GetSatAt(0), b = builder_.GetSatAt(1), c = builder_.GetSatAt(2);
    for (int sat : {a, b}) {
        State(sat)->l1AmbValid = 1;
        State(sat)->wlAmbValid = 1;
    }
    engine_->RowStateOf(a).fixSuspect[1] = 1;
    State(c)->l1AmbValid = 1;
    State(c)->obs.lock[0] = 4;   // its L1 lock changed
    ASSERT_EQ(builder_.ListCandidates(1, engine_.get(), 4, kCap, out), 1);
    EXPECT_EQ(out[0], b);
    // Both-fixed ones all suspect: the L1-fixed ones with an unchanged lock.
    engine_->RowStateOf(b).fixSuspect[0] = 1;
    ASSERT_EQ(builder_.ListCandidates(0, engine_.get(), 4, kCap, out), 2);
    EXPECT_EQ(out[0], a);
    EXPECT_EQ(out[1], b);
    // Float: the L1 fast-fix markers, when the engine made fast fixes.
    State(c)->fastFixMarker[2] = 1;
    EXPECT_EQ(builder_.ListCandidates(1, engine_.get(), 5, kCap, out), all);
    engine_->SetFastFixCounts(0, 1);
    ASSERT_EQ(builder_.ListCandidates(1, engine_.get(), 5, kCap, out), 1);
    EXPECT_EQ(out[0], c);
    EXPECT_EQ(builder_.ListCandidates(1, engine_.get(), 5, 0, out), 0);
}

TEST_F(DDReference, GlonassReferenceByChannel)
{
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    ctx.Settings().SetChannelWord(40, -7);
    ctx.Settings().SetChannelWord(41, 1);
    ctx.Settings().SetChannelWord(42, -1);
    const uint8_t list[3] = {40, 41, 42};
    EXPECT_EQ(CSystemDDBuilder::PickGloRef(&ctx, 1, 3, list), 41);
    EXPECT_EQ(CSystemDDBuilder::PickGloRef(&ctx, 0, 3, list), 40);
    EXPECT_EQ(CSystemDDBuilder::PickGloRef(&ctx, 1, 0, list), -1);
}

TEST_F(DDReference, ChangeOfReferenceRebasesTheIntegers)
{
    const int a = builder_.GetSatAt(0), b = builder_.GetSatAt(1);
    // The new reference a is fixed on the first frequency only.
    State(a)->l1AmbValid = 1;
    State(a)->ambL1 = 5.0;
    State(b)->l1AmbValid = State(b)->wlAmbValid = State(b)->ewAmbValid = 1;
    State(b)->ambL1 = 12.0;
    State(b)->ambWL = 3.0;
    builder_.RemoveSatAt(0);
    builder_.AddSat(ref_);
    builder_.SetRefIndex(a);
    builder_.OnRefChanged(engine_.get());
    EXPECT_EQ(State(b)->ambL1, 7.0);
    EXPECT_EQ(State(b)->wlAmbValid, 0);
    EXPECT_EQ(State(b)->ewAmbValid, 0);
    EXPECT_EQ(State(a)->ambL1, 0.0);

    // Both fixed: every integer moves onto the new reference and its lock
    // markers are saved.
    SetUp();
    State(a)->l1AmbValid = State(a)->wlAmbValid = State(a)->ewAmbValid = 1;
    State(a)->ambL1 = 5.0;
    State(a)->ambWL = -2.0;
    State(a)->ambEWL = 4;
    State(a)->obs.lock[0] = 6;
    State(b)->l1AmbValid = State(b)->wlAmbValid = State(b)->ewAmbValid = 1;
    State(b)->ambL1 = 12.0;
    State(b)->ambWL = 3.0;
    State(b)->ambEWL = 10;
    builder_.RemoveSatAt(0);
    builder_.SetRefIndex(a);
    builder_.OnRefChanged(engine_.get());
    EXPECT_EQ(State(b)->ambL1, 7.0);
    EXPECT_EQ(State(b)->ambWL, 5.0);
    EXPECT_EQ(State(b)->ambEWL, 6);
    EXPECT_EQ(State(a)->obs.prevLock[0], 6);
    EXPECT_EQ(State(a)->ambEWL, 0);

    // Neither: all fixes go; the wide-lane integers stay.
    SetUp();
    State(b)->l1AmbValid = State(b)->wlAmbValid = 1;
    State(b)->ambL1 = 12.0;
    State(b)->ambWL = 3.0;
    builder_.RemoveSatAt(0);
    builder_.SetRefIndex(a);
    builder_.OnRefChanged(engine_.get());
    EXPECT_EQ(State(b)->l1AmbValid + State(b)->wlAmbValid, 0);
    EXPECT_EQ(State(b)->ambL1, 0.0);
    EXPECT_EQ(State(b)->ambWL, 3.0);
}

TEST_F(DDReference, FastFixValuesBecomeDoubleDifferenceIntegers)
{
    RtkSatState* ref = State(ref_);
    RtkSatState* s = State(builder_.GetSatAt(0));
    for (int k = 0; k < 3; ++k) {
        ref->fastFixMarker[k] = s->fastFixMarker[k] = 1;
        ref->carrierOffset[k] = 10 * (k + 1);
        s->carrierOffset[k] = 25 * (k + 1);
    }
    // Without fast-fix counts only the extra wide lane is taken.
    CSystemDDBuilder::TakeFastFixValues(engine_.get(), ref, s);
    EXPECT_EQ(s->ambEWL, 15);
    EXPECT_EQ(s->ewAmbValid, 1);
    EXPECT_EQ(s->wlAmbValid, 0);
    engine_->SetFastFixCounts(1, 1);
    CSystemDDBuilder::TakeFastFixValues(engine_.get(), ref, s);
    EXPECT_EQ(s->ambWL, 30.0);
    EXPECT_EQ(s->ambL1, 45.0);
    EXPECT_EQ(s->wlAmbValid + s->l1AmbValid, 2);
    // A held L1 integer that disagrees loses its fix; the wide lane stays.
    s->ambL1 = 44.0;
    CSystemDDBuilder::TakeFastFixValues(engine_.get(), ref, s);
    EXPECT_EQ(s->l1AmbValid, 0);
    EXPECT_EQ(s->wlAmbValid, 1);
    // A disagreeing wide lane clears both; the L1 value is then taken
    // afresh from the fast fix.
    s->ambWL = 31.0;
    s->l1AmbValid = 1;
    s->ambL1 = 40.0;
    CSystemDDBuilder::TakeFastFixValues(engine_.get(), ref, s);
    EXPECT_EQ(s->wlAmbValid, 0);
    EXPECT_EQ(s->l1AmbValid, 1);
    EXPECT_EQ(s->ambL1, 45.0);
}

}  // namespace
