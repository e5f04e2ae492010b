// Carrier jitter estimator and the robust carrier step solve. The step
// solve is fed with epoch-to-epoch carrier changes computed from exact
// ranges to the real precise orbits, so the receiver displacement it must
// recover is known independently of its own linear model.
#include "step/StepFilter.h"
#include "support/Sp3Reader.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct JitterStep {
    int sat;
    double x;          // m
    int deviation;     // mm
    int sigma;         // mm
    int mean;          // offset scale
};

TEST(CarrierJitter, WindowMeanSigmaAndRestarts)
{
    const JitterStep steps[] = {
        {5, 1.000, 0, 0, 0},     // restart: the first value is the reference
        {5, 1.002, 1, 2, 101},   // sd sqrt(2) + 1
        {5, 1.004, 2, 3, 102},   // sd 2 + 1
        {5, 1.110, 0, 0, 0},     // a jump of 0.11 m (from the reference 1.0)
        {5, 1.111, 0, 1, 100},   // samples 100, 101 -> mean 100, sd 1.7
        {6, 1.111, 0, 0, 0},     // another satellite restarts the window
    };
    kinra::CarrierJitter j;
    j.Reset();
    for (const JitterStep& s : steps) {
        SCOPED_TRACE(s.x);
        EXPECT_EQ(j.Update(s.sat, s.x), s.deviation);
        EXPECT_EQ(j.GetSigma(), s.sigma);
        EXPECT_EQ(j.mean, s.mean);
        EXPECT_EQ(j.satellite, s.sat);
    }
}

TEST(CarrierJitter, FullWindowClearsRestartAndStartsOver)
{
    kinra::CarrierJitter j;
    j.Reset();
    // Samples 100, 104, 100, 104, ... : mean 102, sd sqrt(40/9) = 2.108.
    for (int i = 0; i < 10; ++i)
        j.Update(3, (i % 2) * 0.004);
    EXPECT_EQ(j.restart, 0);
    EXPECT_EQ(j.count, 0);
    EXPECT_EQ(j.mean, 102);
    EXPECT_EQ(j.GetSigma(), 3);
    // Without the restart flag the estimate stays until the window refills.
    EXPECT_EQ(j.Update(3, 0.030), 28);
    EXPECT_EQ(j.mean, 102);
    EXPECT_EQ(j.count, 1);
}

TEST(CarrierJitter, FilterBankAnswersOnlyForLinkedSatellites)
{
    kinra::CStepFilter f;
    f.Reset(nullptr, nullptr);
    uint8_t dev = 9;
    uint8_t sig = 9;
    f.UpdateJitter(12, 0.5, dev, sig);
    EXPECT_EQ(dev, 0);
    EXPECT_EQ(sig, 0);

    f.SetJitterSlot(12, 39);
    f.UpdateJitter(12, 0.5, dev, sig);
    f.UpdateJitter(12, 0.503, dev, sig);
    // Samples 100 and 103: mean 101, sd sqrt(5) + 1.
    EXPECT_EQ(dev, 2);
    EXPECT_EQ(sig, 3);
    EXPECT_EQ(f.JitterValueOf(12), 2);
    EXPECT_EQ(f.JitterSigmaOf(12), 3);
    EXPECT_EQ(f.JitterValueOf(13), 0);

    for (int bad : {0, -1, 204, 255}) {
        f.SetJitterSlot(bad, 1);
        f.UpdateJitter(bad, 0.5, dev, sig);
        EXPECT_EQ(dev, 0);
        EXPECT_EQ(f.JitterValueOf(bad), 0);
    }
    f.SetJitterSlot(14, 40);   // no such record
    EXPECT_EQ(f.JitterValueOf(14), 0);

    f.InitJitter();
    EXPECT_EQ(f.JitterValueOf(12), 0);
    EXPECT_EQ(f.JitterSigmaOf(12), 0);
}

// One epoch pair of carrier changes for a receiver moving by d with a
// receiver clock change clk, from exact ranges to the SP3 positions.
struct StepEpoch {
    int n = 0;
    std::vector<uint8_t> sats;
    std::vector<double> obs;
    std::vector<double> rows;   // n x 4: -line of sight, 1
};

constexpr int kRow = 4;

StepEpoch MakeStepEpoch(const ktest::Sp3Epoch& e0, const ktest::Sp3Epoch& e1, const double rx[3],
                        const double d[3], double clk)
{
    StepEpoch out;
    const double rn = std::sqrt(rx[0] * rx[0] + rx[1] * rx[1] + rx[2] * rx[2]);
    for (const auto& [sat, p1] : e1.sats) {
        if (e0.sats.count(sat) == 0 || sat > 32)
            continue;
        const double s1[3] = {p1.x, p1.y, p1.z};
        double los[3];
        double range = 0.0;
        for (int k = 0; k < 3; ++k) {
            los[k] = s1[k] - rx[k];
            range += los[k] * los[k];
        }
        range = std::sqrt(range);
        double up = 0.0;
        for (int k = 0; k < 3; ++k)
            up += los[k] / range * rx[k] / rn;
        if (up < std::sin(15.0 * M_PI / 180.0))
            continue;
        double moved = 0.0;
        for (int k = 0; k < 3; ++k)
            moved += (s1[k] - rx[k] - d[k]) * (s1[k] - rx[k] - d[k]);
        out.sats.push_back(static_cast<uint8_t>(sat));
        out.obs.push_back(std::sqrt(moved) - range + clk);
        for (int k = 0; k < 3; ++k)
            out.rows.push_back(-los[k] / range);
        out.rows.push_back(1.0);
        ++out.n;
    }
    return out;
}

class CarrierStepSolve : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto path = vtest::TestDataFile("sp3/igs_2010_182/igs15904.sp3");
        VTEST_REQUIRE_DATA(path);
        sp3_ = ktest::ReadSp3(path);
        ASSERT_GE(sp3_.size(), 2u);
        kinra::Vec3 r;
        r.FromBlh(48.2 * M_PI / 180.0, 16.4 * M_PI / 180.0, 250.0);
        rx_[0] = r.x;
        rx_[1] = r.y;
        rx_[2] = r.z;
        filter_.Reset(nullptr, nullptr);
    }

    // Solves the step with every observation used at unit first weight.
    bool Solve(const StepEpoch& e, const double external[4], double state[4], std::vector<uint8_t> excl = {})
    {
        if (excl.empty())
            excl.assign(e.n, 0);
        weights_.assign(e.n, 1.0);
        residuals_.assign(e.n, 0.0);
        return filter_.SmoothStep(false, 1.0, 1.0, external, e.n, kRow, e.sats.data(), e.obs.data(), excl.data(),
                                  weights_.data(), residuals_.data(), e.rows.data(), state);
    }

    std::vector<ktest::Sp3Epoch> sp3_;
    double rx_[3] = {};
    kinra::CStepFilter filter_;
    std::vector<double> weights_;
    std::vector<double> residuals_;
};

TEST_F(CarrierStepSolve, RecoversAKnownDisplacementToTheMillimetre)
{
    const double d[3] = {0.731, -1.214, 0.402};
    const StepEpoch e = MakeStepEpoch(sp3_[0], sp3_[1], rx_, d, 2.5);
    ASSERT_GE(e.n, 6);
    const double external[4] = {0.70, -1.20, 0.42, 0.0};
    double state[4] = {};
    ASSERT_TRUE(Solve(e, external, state));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(state[k], d[k], 1e-3) << k;
    EXPECT_NEAR(state[3], 2.5, 1e-3);
    for (double r : residuals_)
        EXPECT_LT(std::fabs(r), 1e-3);
    // The kept step is per second (dt 1 s here).
    EXPECT_NEAR(filter_.KeptStepState(0), d[0], 1e-3);
}

TEST_F(CarrierStepSolve, DownWeightsASlippedCarrier)
{
    const double d[3] = {-0.3, 0.25, 1.1};
    // Both carriers of every satellite: enough redundancy to single out
    // one slipped carrier.
    const StepEpoch one = MakeStepEpoch(sp3_[0], sp3_[1], rx_, d, -0.7);
    ASSERT_GE(one.n, 7);
    StepEpoch e = one;
    e.n = 2 * one.n;
    e.sats.insert(e.sats.end(), one.sats.begin(), one.sats.end());
    e.obs.insert(e.obs.end(), one.obs.begin(), one.obs.end());
    e.rows.insert(e.rows.end(), one.rows.begin(), one.rows.end());
    e.obs[2] += 0.19;   // one cycle of L1
    const double external[4] = {-0.3, 0.25, 1.1, 0.0};
    double state[4] = {};
    ASSERT_TRUE(Solve(e, external, state));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(state[k], d[k], 2e-3) << k;
    EXPECT_NEAR(residuals_[2], 0.19, 2e-3);
}

TEST_F(CarrierStepSolve, NeedsMoreObservationsThanStates)
{
    const double d[3] = {0.1, 0.2, 0.3};
    const StepEpoch e = MakeStepEpoch(sp3_[0], sp3_[1], rx_, d, 0.0);
    ASSERT_GE(e.n, 6);
    const double external[4] = {0.1, 0.2, 0.3, 0.0};
    double state[4] = {};
    std::vector<uint8_t> excl(e.n, 1);
    for (int i = 0; i < 4; ++i)
        excl[i] = 0;
    EXPECT_FALSE(Solve(e, external, state, excl));
    excl[4] = 0;
    filter_.Reset(nullptr, nullptr);
    EXPECT_TRUE(Solve(e, external, state, excl));
    EXPECT_NEAR(state[2], 0.3, 1e-3);
}

TEST_F(CarrierStepSolve, RefusesEmptyTinyAndNonFiniteSteps)
{
    const double d[3] = {0.1, 0.2, 0.3};
    StepEpoch e = MakeStepEpoch(sp3_[0], sp3_[1], rx_, d, 0.0);
    const double external[4] = {0.1, 0.2, 0.3, 0.0};
    std::vector<uint8_t> excl(e.n, 0);
    std::vector<double> w(e.n, 1.0);
    std::vector<double> res(e.n, 0.0);
    double state[4] = {};
    EXPECT_FALSE(filter_.SmoothStep(false, 1.0, 1.0, external, 0, kRow, e.sats.data(), e.obs.data(), excl.data(),
                                    w.data(), res.data(), e.rows.data(), state));
    EXPECT_FALSE(filter_.SmoothStep(false, 1.0, 0.0009, external, e.n, kRow, e.sats.data(), e.obs.data(),
                                    excl.data(), w.data(), res.data(), e.rows.data(), state));
    e.obs[0] = std::nan("");
    EXPECT_FALSE(filter_.SmoothStep(false, 1.0, 1.0, external, e.n, kRow, e.sats.data(), e.obs.data(), excl.data(),
                                    w.data(), res.data(), e.rows.data(), state));
}

TEST_F(CarrierStepSolve, GateReplacesTheKeptStepByTheExternalOne)
{
    const double d[3] = {0.5, 0.0, 0.0};
    const StepEpoch e = MakeStepEpoch(sp3_[0], sp3_[1], rx_, d, 0.0);
    const double first[4] = {0.5, 0.0, 0.0, 0.0};
    double state[4] = {};
    ASSERT_TRUE(Solve(e, first, state));
    filter_.SetStepCounter(1);
    // The kept 0.5 m/s predicts 0.5 m; an external step 3 m away fails the
    // gate (0.4 m plus the smoothed acceleration term).
    const double jump[4] = {3.5, 0.0, 0.0, 1.0};
    EXPECT_FALSE(Solve(e, jump, state));
    EXPECT_DOUBLE_EQ(filter_.KeptStepState(0), 3.5);
    EXPECT_DOUBLE_EQ(filter_.KeptStepState(3), 1.0);
}

TEST(CarrierStepHelpers, RobustWeights)
{
    const double cases[][2] = {{0.0, 1.0}, {0.99, 1.0}, {1.0, 1.0}, {2.0, 0.6}, {3.49, 0.004}, {3.5, 1e-5}, {50.0, 1e-5}};
    for (const auto& c : cases)
        EXPECT_NEAR(kinra::CStepFilter::RobustWeight(c[0]), c[1], 1e-12) << c[0];
}

TEST(CarrierStepHelpers, MedianOfOddAndEvenCounts)
{
    const double odd[] = {3.0, 1.0, 2.0};
    const double even[] = {4.0, 1.0, 3.0, 2.0};
    EXPECT_DOUBLE_EQ(kinra::CStepFilter::MedianOf(odd, 3), 2.0);
    EXPECT_DOUBLE_EQ(kinra::CStepFilter::MedianOf(even, 4), 2.5);
    EXPECT_DOUBLE_EQ(kinra::CStepFilter::MedianOf(odd, 0), 0.0);
}

}  // namespace
