// Code filter on code observations built from exact ranges to the real
// precise orbits: a receiver offset from the reference is recovered, new
// systems open clock states, gaps restart the filter and weights follow
// the previous residuals.
#include "SatIndex.h"
#include "step/CodeFilter.h"
#include "support/Sp3Reader.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

int FirstIndexOfSystem(int code)
{
    for (int i = 1; i <= kinra::kMaxSatIndex; ++i)
        if (kinra::SatSystemOf(i) == code)
            return i;
    return 0;
}

class CodeFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto path = vtest::TestDataFile("sp3/igs_2010_182/igs15904.sp3");
        VTEST_REQUIRE_DATA(path);
        sp3_ = ktest::ReadSp3(path);
        ASSERT_FALSE(sp3_.empty());
        kinra::Vec3 r;
        r.FromBlh(-33.9 * M_PI / 180.0, 18.5 * M_PI / 180.0, 40.0);
        ref_[0] = r.x;
        ref_[1] = r.y;
        ref_[2] = r.z;
        for (int k = 0; k < 3; ++k)
            truth_[k] = ref_[k] + offset_[k];
    }

    // Observed minus computed code of every GPS satellite above 10 degrees;
    // satellites from the first galileoFrom on are numbered as Galileo and
    // carry the Galileo clock.
    void Fill(kinra::CodeFilterInput& in, double t, int galileoFrom = 99)
    {
        in.t = t;
        for (int k = 0; k < 3; ++k)
            in.reference[k] = ref_[k];
        in.rate = 1.0;
        in.residualScale = 1.0;
        for (int s = 0; s < kinra::kSystemCount; ++s)
            in.clockAvailable[s] = -1;
        in.clockAvailable[0] = 0;
        in.m = 0;
        const double rn = std::sqrt(ref_[0] * ref_[0] + ref_[1] * ref_[1] + ref_[2] * ref_[2]);
        for (const auto& [sat, p] : sp3_[0].sats) {
            if (sat > 32)
                continue;
            const double s[3] = {p.x, p.y, p.z};
            double e[3];
            double rho0 = 0.0;
            double rho = 0.0;
            for (int k = 0; k < 3; ++k) {
                e[k] = s[k] - ref_[k];
                rho0 += e[k] * e[k];
                rho += (s[k] - truth_[k]) * (s[k] - truth_[k]);
            }
            rho0 = std::sqrt(rho0);
            rho = std::sqrt(rho);
            double up = 0.0;
            for (int k = 0; k < 3; ++k)
                up += e[k] / rho0 * ref_[k] / rn;
            if (up < std::sin(10.0 * M_PI / 180.0))
                continue;
            const int i = in.m++;
            const bool gal = i >= galileoFrom;
            in.sat[i] = static_cast<uint8_t>(gal ? FirstIndexOfSystem(3) + i : sat);
            in.kind[i] = 0;
            // The filter's clock state enters with a minus sign.
            in.obs[i] = rho - rho0 - (gal ? kGalClock : kGpsClock);
            for (int k = 0; k < 3; ++k)
                in.los[i][k] = -e[k] / rho0;
        }
        if (galileoFrom < in.m)
            in.clockAvailable[3] = 0;
    }

    static constexpr double kGpsClock = 123.456;
    static constexpr double kGalClock = -45.5;
    std::vector<ktest::Sp3Epoch> sp3_;
    double ref_[3] = {};
    const double offset_[3] = {12.0, -7.5, 20.25};
    double truth_[3] = {};
};

TEST_F(CodeFilterTest, RecoversTheReceiverAndItsClock)
{
    kinra::CCodeFilter f;
    kinra::CodeFilterInput in;
    Fill(in, 1000.0);
    ASSERT_GE(in.m, 6);
    EXPECT_TRUE(f.Update(in));
    EXPECT_EQ(f.Counter(), 1);
    EXPECT_EQ(f.StateCount(), 4);
    EXPECT_EQ(f.ClockColumn(0), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(f.State(k), truth_[k], 0.01) << k;
    EXPECT_NEAR(f.State(3), kGpsClock, 0.01);
    EXPECT_LT(f.Sigma(), 0.01);
    for (int i = 0; i < in.m; ++i)
        EXPECT_LT(std::fabs(in.residual[i]), 0.01) << i;

    Fill(in, 1000.5);
    EXPECT_TRUE(f.Update(in));
    EXPECT_EQ(f.Counter(), 2);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(f.State(k), truth_[k], 0.005) << k;
}

TEST_F(CodeFilterTest, ANewSystemOpensItsClockState)
{
    kinra::CCodeFilter f;
    kinra::CodeFilterInput in;
    Fill(in, 2000.0);
    ASSERT_TRUE(f.Update(in));
    Fill(in, 2001.0, 4);
    ASSERT_GE(in.m, 8);
    ASSERT_TRUE(f.Update(in));
    EXPECT_EQ(f.Counter(), 2);
    EXPECT_EQ(f.StateCount(), 5);
    EXPECT_EQ(f.ClockColumn(3), 4);
    EXPECT_NEAR(f.State(4), kGalClock, 0.02);
    EXPECT_NEAR(f.State(3), kGpsClock, 0.02);

    // The enlarged prediction: the new clock opens at 99.9, q lands on the
    // position variances only.
    double cov[64] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    int n = 3;
    int32_t columns[5] = {};
    const int32_t avail[5] = {0, -1, -1, 2, -1};
    EXPECT_DOUBLE_EQ(kinra::CCodeFilter::PredictCov(cov, n, columns, avail, 0.5), 4.5);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(columns[0], 3);
    EXPECT_EQ(columns[3], 4);
    EXPECT_DOUBLE_EQ(cov[4 * 5 + 4], 99.9);
    EXPECT_DOUBLE_EQ(cov[1 * 5 + 1], 1.5);
    EXPECT_DOUBLE_EQ(cov[3 * 5 + 4], 0.0);
}

TEST_F(CodeFilterTest, GapsRestartAndTooFewObservationsFail)
{
    kinra::CCodeFilter f;
    kinra::CodeFilterInput in;
    Fill(in, 604799.5);
    ASSERT_TRUE(f.Update(in));
    // Over the week boundary: 1 s later, no restart.
    Fill(in, 0.5);
    ASSERT_TRUE(f.Update(in));
    EXPECT_EQ(f.Counter(), 2);
    // 1.5 s later: a restart, so the counter starts again.
    Fill(in, 2.0);
    ASSERT_TRUE(f.Update(in));
    EXPECT_EQ(f.Counter(), 1);

    // Four observations for three positions and a clock: no solution and
    // the filter keeps its state.
    const double x0 = f.State(0);
    Fill(in, 2.5);
    in.m = 4;
    EXPECT_FALSE(f.Update(in));
    EXPECT_EQ(f.Counter(), 0);
    EXPECT_DOUBLE_EQ(f.State(0), x0);
    EXPECT_EQ(f.StateCount(), 4);

    in.m = 0;
    EXPECT_FALSE(f.Update(in));
    in.m = kinra::CodeFilterInput::kMaxObs + 1;
    EXPECT_FALSE(f.Update(in));
}

TEST_F(CodeFilterTest, WeightsFollowThePreviousResiduals)
{
    struct Case {
        double previous;
        double weight;
    };
    const Case cases[] = {{0.0015, 1.0}, {-0.5, 0.5}, {0.25, 0.75}, {0.999, 0.01}, {3.0, 0.01}};
    kinra::CCodeFilter f;
    kinra::CodeFilterInput in;
    Fill(in, 3000.0);
    ASSERT_GE(in.m, 6);
    for (int i = 0; i < in.m; ++i)
        in.residual[i] = 0.0;
    int i = 0;
    for (const Case& c : cases)
        in.residual[i++] = c.previous;
    f.Update(in);
    i = 0;
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(in.weight[i++], c.weight) << c.previous;
}

}  // namespace
