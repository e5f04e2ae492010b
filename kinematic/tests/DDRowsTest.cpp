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
#include "support/Sp3Reader.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kinra::CRtkKalman;
using kinra::CSystemDDBuilder;
using kinra::RtkSatState;

// Builds one epoch of noise-free differences from satellite orbits and drives the row builder and
// its Kalman filter with them. SetUp() fills a state per satellite, registers it with the engine
// and gives the builder its output arrays; the tests then bend single inputs and read back return
// codes, stored rows, fix flags and filter states. Since the geometry is exact and the ambiguities
// are known integers, the expected values follow from Rho() and DDOffset(). The carrier tests call
// DiffWithRef3() before the row methods, which take its differences as arguments.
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
        // The direction from the Earth's centre serves as the vertical, which is close enough for
        // an elevation mask and for choosing the highest satellite.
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
            // Rover range less base range, the sign that every later difference keeps.
            sd_[index] = std::sqrt(dr[0] * dr[0] + dr[1] * dr[1] + dr[2] * dr[2]) - range;
            elev_[index] = static_cast<uint8_t>(std::asin(sinElev) * 180.0 / M_PI);
            if (sinElev > bestSin) {
                bestSin = sinElev;
                ref_ = index;
            }
        }
        // One reference and at least five others, which covers the three distinct satellites that
        // Other(0) to Other(2) have to deliver.
        ASSERT_GE(sd_.size(), 6u);

        engine_ = std::make_unique<kinra::CRtkEngine>();
        // -1 marks an index without a slot; the satellites found above get theirs in the loop
        // below.
        for (int32_t& m : map_)
            m = -1;
        engine_->SetSatIndexMap(map_);
        int slot = 0;
        for (const auto& [index, sd] : sd_) {
            map_[index] = slot;
            RtkSatState& s = states_[slot];
            s.satId = index;
            s.elevationDeg = elev_[index];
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
        // The reference needs its frequencies marked usable by hand. DiffWithRef3() sets the flags
        // of the other satellites, and one test clears a flag here to see the effect.
        RtkSatState* ref = State(ref_);
        for (int f = 0; f < 3; ++f)
            ref->hasFreq[f] = 1;
        builder_.Setup(0, engine_.get(), kCap, list_, satBytes_, typeBytes_, values_);
        builder_.SetRefIndex(ref_);
        builder_.BeginEpoch(0, 1, 3);
        kf_.Init(3, 1000, 10.0, 10.0, 1.1, 10.0, 10.0, 10.0, 1.0, 0.001);
        // The filter's last epoch lies one second before kT, the time of the first rows.
        kf_.SetLastTime(kT - 1.0);
    }

    // Whole cycles that differ by satellite and frequency. Satellite 5 against reference 2 gives
    // 1185 - 1074 = 111 on the first frequency, 222 on the second and 333 on the third, so a
    // mix-up of frequencies shows.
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
    std::unique_ptr<kinra::CRtkEngine> engine_;
    int32_t map_[kinra::kSatTableSize];
    RtkSatState states_[kinra::kMaxEpochSats];
    int32_t list_[kCap];
    uint8_t satBytes_[CSystemDDBuilder::kSatArrays * kCap] = {};
    uint8_t typeBytes_[CSystemDDBuilder::kTypeArrays * kCap] = {};
    double values_[CSystemDDBuilder::kValueArrays * kCap] = {};
    CSystemDDBuilder builder_;
    // Declared before kf_, which takes the pointer in its initialiser and works on this storage.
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
    // Three different satellites, so the state changed for one case does not reach into the next.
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
    // The only carrier left is the one the reference cannot match, so no difference remains and
    // the first-frequency fix is dropped as well.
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
    // The word is judged by size: up to 60 the row is stored, from 61 to 120 it is refused but the
    // frequency stays usable, and at 121 the frequency is lost too. The measured residual has its
    // own limit of 30 m, passed in the call: 31 fails, -29 passes.
    const Case cases[] = {
        {60, 0.0, 1, 1, 1}, {61, 0.0, 0, 1, 0}, {120, 0.0, 0, 1, 0},
        {121, 0.0, 0, 0, 0}, {0, 31.0, 0, 0, 0}, {0, -29.0, 1, 1, 1},
    };
    const int sat = Other();
    for (const Case& c : cases) {
        builder_.BeginEpoch(0, 1, 3);
        RtkSatState* s = State(sat);
        // An earlier case may have cleared the flag, so each one starts with a usable frequency.
        s->hasFreq[0] = 1;
        s->codeResDeci[0] = -c.word;
        double resid = 0.0;
        text_[0] = '\0';
        EXPECT_EQ(builder_.CodeRowL1(text_, &kf_, s, kT, Rho(sat) + c.injectedM, Rho(sat), 0.0, 0.0, 30.0, &resid),
                  c.result)
            << c.word << " " << c.injectedM;
        // The residual is reported for refused rows as well.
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
    // Runs one epoch for the satellite: the row counts restart, the differences are formed anew,
    // and slipCycles is added to the carrier while the range stays put. A slip therefore shows up
    // either in the row value or in the float state.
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
    // A new state takes the carrier less the range in cycles, so its own first row has nothing
    // left over.
    EXPECT_NEAR(L1Value(), 0.0, 1e-6);
    EXPECT_EQ(s->obsFlags[0] & 0x01, 0x01);
    EXPECT_EQ(std::string(text_).rfind("F1, ", 0), 0u) << text_;

    // Next epoch, same lock: the state continues (its variance is untouched).
    kf_.GetCovariance().At(kf_.FirstAmbIndex(), kf_.FirstAmbIndex()) = 0.25;
    // The filter time has to follow the previous row before each new one; otherwise the satellite
    // would not count as present at the last epoch.
    kf_.SetLastTime(kT);
    ASSERT_EQ(row(kT + 1.0, 1, 0.0, 0.8), 1);
    EXPECT_EQ(kf_.GetCovariance().At(kf_.FirstAmbIndex(), kf_.FirstAmbIndex()), 0.25);

    // A slip of 3 cycles within the row limit stays in the row value.
    kf_.SetLastTime(kT + 1.0);
    ASSERT_EQ(row(kT + 2.0, 1, 3.0, 0.8), 1);
    // 3 cycles are 0.57 m, inside the limit of 0.8 m. No filter update runs here, so the state
    // itself stays at n1.
    EXPECT_NEAR(L1Value(), 3.0 * Lambda(0), 1e-6);
    EXPECT_NEAR(kf_.GetStates()[kf_.FirstAmbIndex()], n1, 1e-6);

    // Beyond 10 x the limit the state is reset to fit.
    kf_.SetLastTime(kT + 2.0);
    // The same 0.57 m now stands against 10 x 0.02 = 0.2 m.
    ASSERT_EQ(row(kT + 3.0, 1, 3.0, 0.02), 1);
    EXPECT_EQ(L1Value(), 0.0);
    EXPECT_NEAR(kf_.GetStates()[kf_.FirstAmbIndex()], n1 + 3.0, 1e-6);
    EXPECT_EQ(kf_.GetCovariance().At(kf_.FirstAmbIndex(), kf_.FirstAmbIndex()), 10.0);

    // A lock change re-creates the state at the current float value.
    kf_.AddAmbState(sat, 6, kT, 2.0, 0, 0, 0);
    kf_.SetLastTime(kT + 3.0);
    // The state stood at n1 + 3, so the carrier is 8 cycles or 1.52 m away. That is less than 10 x
    // 0.8 = 8 m, so the changed mark and not the size causes the restart.
    ASSERT_EQ(row(kT + 4.0, 2, -5.0, 0.8), 1);
    EXPECT_NEAR(kf_.GetStates()[kf_.FirstAmbIndex() + kf_.FindAmbState(sat, 5, 0)], n1 - 5.0, 1e-6);
    EXPECT_LT(kf_.FindAmbState(sat, 6, 0), 0);   // the wide-lane state goes with it

    // Absent at the previous epoch: last row 1000 ms before the filter's
    // last epoch re-initialises too.
    kf_.SetLastTime(kT + 5.0);
    // The last row dates from kT + 4 and the filter's last epoch is kT + 5. The 7 cycles from the
    // old state are 1.33 m, again too little for a reset by size.
    ASSERT_EQ(row(kT + 6.0, 1, 2.0, 0.8), 1);
    EXPECT_NEAR(kf_.GetStates()[kf_.FirstAmbIndex() + kf_.FindAmbState(sat, 5, 0)], n1 + 2.0, 1e-6);
}

TEST_F(DDRows, FirstCarrierFixAndItsLoss)
{
    const int sat = Other();
    RtkSatState* s = State(sat);
    double dP[3], dL[3];
    builder_.DiffWithRef3(0, engine_.get(), s, &dP[0], &dP[1], &dP[2], &dL[0], &dL[1], &dL[2]);
    // A float state is put in first so that its removal by the fix can be seen.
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
    // No new epoch was begun, so this is the second row and its type sits at index 1.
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
    // The second-frequency integer follows as ambL1 - ambWL. With the 111 and 222 of satellite 5
    // against reference 2 the wide lane is -111, and 111 + 111 gives back 222.
    s->ambWL = DDOffset(sat, 0) - DDOffset(sat, 1);
    // E = 0.25 m with limit 0.1: the wide lane stays fixed, nothing stored.
    const double e = 0.25 / Lambda(1);
    ASSERT_EQ(builder_.CarrierRowL2(text_, 0, &kf_, s, 0.1, kT, 0.0, dL[1] + e, Lambda(1), Rho(sat), 0.0, -1, 0.0,
                                    1),
              1);
    EXPECT_EQ(s->wlAmbValid, 1);
    // The call returns 1 even though no row was stored, so the return value alone does not tell
    // whether one was.
    EXPECT_EQ(builder_.GetRowCount(3), 0);
    // On the integer: a type-9 row with the fixed marker.
    ASSERT_EQ(builder_.CarrierRowL2(text_, 0, &kf_, s, 0.1, kT, 0.0, dL[1], Lambda(1), Rho(sat), 0.0, -1, 0.0, 1),
              1);
    EXPECT_EQ(builder_.GetRowCount(3), 1);
    // Each row kind has its own block of kCap entries; the second carrier's types begin at kCap.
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
    // With the third argument 0 the call returns -1, hands the given value back as the estimate
    // and stores nothing.
    EXPECT_EQ(builder_.IonoRow(0, &kf_, 0, s, kT, 0.3, &est, &sigma), -1);
    EXPECT_EQ(est, 0.3);
    EXPECT_EQ(builder_.GetRowCount(6), 0);

    struct Case {
        uint8_t constrained;
        uint8_t l1Fixed;
        uint8_t wlFixed;
        uint8_t type;
    };
    // The constraint decides first, giving 26 even with both fixes present. Without it the type
    // depends on the fixes: 20 with both, 21 with the wide lane only, 12 with none.
    for (const Case& c : {Case{1, 1, 1, 26}, Case{0, 1, 1, 20}, Case{0, 0, 1, 21}, Case{0, 0, 0, 12}}) {
        builder_.BeginEpoch(0, 1, 3);
        s->l1AmbValid = c.l1Fixed;
        s->wlAmbValid = c.wlFixed;
        EXPECT_EQ(builder_.IonoRow(c.constrained, &kf_, 1, s, kT, 0.3, &est, &sigma), 0);
        EXPECT_EQ(typeBytes_[3 * kCap], c.type);
    }
    // The state holds 0.3; a value 1.2 m away is not stored.
    builder_.BeginEpoch(0, 1, 3);
    // The return value is still 0; the refusal shows in the row count and in the estimate, which
    // stays at the state's 0.3 instead of the 1.5 offered.
    EXPECT_EQ(builder_.IonoRow(0, &kf_, 1, s, kT, 1.5, &est, &sigma), 0);
    EXPECT_EQ(builder_.GetRowCount(6), 0);
    EXPECT_NEAR(est, 0.3, 1e-12);
    // A fix-suspect first frequency takes the value over.
    engine_->RowStateOf(sat).fixSuspect[0] = 1;
    EXPECT_EQ(builder_.IonoRow(0, &kf_, 1, s, kT, 1.5, &est, &sigma), 0);
    EXPECT_EQ(est, 1.5);
    EXPECT_EQ(kf_.GetIonoEstimate(kT, 0), 1.5);
    // The count was 0 after the refused call in the same epoch, so this row comes from the second
    // call.
    EXPECT_EQ(builder_.GetRowCount(6), 1);
}

TEST_F(DDRows, ExtraWideLaneRow)
{
    const int sat = Other();
    RtkSatState* s = State(sat);
    double dP[3], dL[3];
    builder_.DiffWithRef3(0, engine_.get(), s, &dP[0], &dP[1], &dP[2], &dL[0], &dL[1], &dL[2]);
    // About 5.86 m. Subtracting the two carriers in cycles leaves the range divided by this
    // wavelength plus the integer ne.
    const double lambdaE = kinra::kSpeedOfLight / (kF[1] - kF[2]);
    const double dLE = dL[1] - dL[2];
    const int ne = DDOffset(sat, 1) - DDOffset(sat, 2);
    // Float solution: never fixes, but the stored value within half a
    // wavelength of e0 passes.
    s->ambEWL = ne;
    EXPECT_EQ(builder_.ExtraWideRow(text_, 5, &kf_, s, 0.0, lambdaE, dLE, Rho(sat), 0.0, 0.0), 1);
    EXPECT_EQ(s->ewAmbValid, 0);
    EXPECT_EQ(builder_.GetRowCount(7), 1);
    // The true integer is a multiple of 37 and not zero, so 0 is at least 37 cycles off, far
    // beyond half a wavelength.
    s->ambEWL = 0;
    EXPECT_EQ(builder_.ExtraWideRow(text_, 5, &kf_, s, 0.0, lambdaE, dLE, Rho(sat), 0.0, 0.0), 0);
    // Wide-Fix: the integer is found and fixed.
    EXPECT_EQ(builder_.ExtraWideRow(text_, 3, &kf_, s, 0.0, lambdaE, dLE, Rho(sat), 0.0, 0.0), 1);
    EXPECT_EQ(s->ewAmbValid, 1);
    EXPECT_EQ(s->ambEWL, ne);
    // The pending check blocks the row although the integer is fixed and still fits the unchanged
    // carriers.
    s->ewCheckDue = 1;   // a slip on the third frequency
    EXPECT_EQ(builder_.ExtraWideRow(text_, 3, &kf_, s, 0.0, lambdaE, dLE, Rho(sat), 0.0, 0.0), 0);
}

}  // namespace
