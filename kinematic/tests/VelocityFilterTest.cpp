// Step velocity filter against a textbook Kalman filter written with full
// 6 x 6 Eigen matrices (F, H, Q), on straight and turning trajectories,
// plus its gates: tiny intervals, useless steps, long gaps, week rollover
// and a singular innovation covariance.
#include "step/VelocityFilter.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using Mat6 = Eigen::Matrix<double, 6, 6>;
using Vec6 = Eigen::Matrix<double, 6, 1>;
using Mat36 = Eigen::Matrix<double, 3, 6>;

// The same model with dense matrices: innovation from the state before the
// update, P = F P F' + Q, K = P H' S^-1, then the state carried by F.
struct DenseFilter {
    Vec6 x = Vec6::Zero();
    Mat6 p = Mat6::Identity();
    double last = 0.0;
    Eigen::Vector3d residual = Eigen::Vector3d::Zero();

    void Update(double q, double t, double dt, const Eigen::Vector3d& z, const Eigen::Matrix3d& r)
    {
        double gap = t - last;
        if (gap < 0)
            gap += 604800.0;
        if (gap > 60.0) {
            x.setZero();
            p.setIdentity();
        }
        last = t;
        Mat36 h;
        h << dt * Eigen::Matrix3d::Identity(), dt * dt / 2 * Eigen::Matrix3d::Identity();
        Mat6 f = Mat6::Identity();
        f.block<3, 3>(0, 3) = dt * Eigen::Matrix3d::Identity();
        Vec6 qd;
        qd << gap * q, gap * q, gap * q, q, q, q;
        const Eigen::Vector3d v = z - h * x;
        p = f * p * f.transpose() + Mat6(qd.asDiagonal());
        const Eigen::Matrix3d s = h * p * h.transpose() + r;
        const Eigen::Matrix<double, 6, 3> k = p * h.transpose() * s.inverse();
        x = f * (x + k * v);
        p = (Mat6::Identity() - k * h) * p;
        residual = z - h * x;
    }
};

struct Trajectory {
    const char* name;
    double dt;
    // Velocity (m/s) at time s.
    Eigen::Vector3d (*velocity)(double s);
};

void PrintTo(const Trajectory& t, std::ostream* os)
{
    *os << t.name;
}

Eigen::Vector3d Straight(double) { return {1.0, -2.0, 0.5}; }
// A level turn of radius 50 m at 5 m/s.
Eigen::Vector3d Turn(double s)
{
    const double w = 5.0 / 50.0;
    return {-5.0 * std::sin(w * s), 5.0 * std::cos(w * s), 0.0};
}

class VelocityTrack : public ::testing::TestWithParam<Trajectory> {};

TEST_P(VelocityTrack, MatchesTheDenseFilterAndFollowsTheMotion)
{
    const Trajectory& tr = GetParam();
    kinra::CStepVelocityFilter f;
    DenseFilter ref;
    const Eigen::Matrix3d r = 1e-6 * Eigen::Matrix3d::Identity();
    const double q = 0.01;
    double t = 100000.0;
    for (int k = 0; k < 200; ++k) {
        t += tr.dt;
        // The exact displacement over the interval (Simpson on velocity).
        const double s0 = t - tr.dt;
        const Eigen::Vector3d d =
            tr.dt / 6.0 * (tr.velocity(s0) + 4.0 * tr.velocity(s0 + tr.dt / 2) + tr.velocity(t));
        f.Update(q, t, tr.dt, d.x(), d.y(), d.z(), r.data());
        ref.Update(q, t, tr.dt, d, r);
        for (int i = 0; i < 6; ++i) {
            ASSERT_NEAR(f.State(i), ref.x(i), 1e-9 * (1.0 + std::fabs(ref.x(i)))) << k << " " << i;
            for (int j = 0; j < 6; ++j)
                ASSERT_NEAR(f.Covariance(i, j), ref.p(i, j), 1e-9 * (1.0 + std::fabs(ref.p(i, j))));
        }
    }
    // The kept velocity is carried to the end of the last interval.
    double v[3];
    double cov[9];
    const double acc = f.GetVelocity(v, cov);
    const Eigen::Vector3d truth = tr.velocity(t);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(v[i], truth(i), 0.05) << i;
    EXPECT_NEAR(acc, (tr.velocity(t + 1e-3) - tr.velocity(t - 1e-3)).norm() / 2e-3, 0.05);
    EXPECT_DOUBLE_EQ(cov[4], f.Covariance(1, 1));
    // The post-fit residual is taken after the carry over the interval, so
    // it holds dt^2 times the acceleration: small, and as the dense filter.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(f.Residual(i), ref.residual(i), 1e-9);
        EXPECT_LT(std::fabs(f.Residual(i)), 0.01 + tr.dt * tr.dt * acc);
    }
}

INSTANTIATE_TEST_SUITE_P(Trajectories, VelocityTrack,
                         ::testing::Values(Trajectory{"Straight", 1.0, Straight}, Trajectory{"Turn", 0.2, Turn}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VelocityFilter, IntervalAndStepGates)
{
    const double r[9] = {1e-6, 0, 0, 0, 1e-6, 0, 0, 0, 1e-6};
    kinra::CStepVelocityFilter f;
    f.Update(0.01, 10.0, 0.004, 1.0, 1.0, 1.0, r);
    EXPECT_EQ(f.RawVelocity(0), 0.0);
    EXPECT_EQ(f.LastTime(), 0.0);
    f.Update(0.01, 10.0, 0.005, 0.005, 0.0, 0.0, r);
    EXPECT_DOUBLE_EQ(f.RawVelocity(0), 1.0);
    EXPECT_EQ(f.LastTime(), 10.0);

    // A useless step covariance only refreshes the raw velocity.
    const double huge[9] = {1e11, 0, 0, 0, 1e11, 0, 0, 0, 1e11};
    const double x0 = f.State(0);
    f.Update(0.01, 11.0, 1.0, 3.0, 0.0, 0.0, huge);
    EXPECT_DOUBLE_EQ(f.RawVelocity(0), 3.0);
    EXPECT_EQ(f.State(0), x0);
    EXPECT_EQ(f.LastTime(), 10.0);
}

TEST(VelocityFilter, GapsSetTheVelocityNoise)
{
    const double r[9] = {1e-6, 0, 0, 0, 1e-6, 0, 0, 0, 1e-6};
    kinra::CStepVelocityFilter f;
    f.Update(0.01, 604799.5, 1.0, 1.0, 0.0, 0.0, r);
    // Over the week boundary the gap is 1 s.
    f.Update(0.02, 0.5, 1.0, 1.0, 0.0, 0.0, r);
    EXPECT_DOUBLE_EQ(f.ProcessValue(0), 0.02);
    EXPECT_DOUBLE_EQ(f.ProcessValue(5), 0.02);

    // 61 s of silence: the filter starts again from the identity and zero
    // state, its velocity noise scaled by the whole gap.
    kinra::CStepVelocityFilter fresh;
    fresh.Update(0.02, 61.5, 1.0, 1.0, 0.0, 0.0, r);
    f.Update(0.02, 61.5, 1.0, 1.0, 0.0, 0.0, r);
    EXPECT_DOUBLE_EQ(f.ProcessValue(1), 61.0 * 0.02);
    EXPECT_DOUBLE_EQ(f.ProcessValue(4), 0.02);
    // fresh measured its gap from 0: same start, noise 61.5 q instead of 61 q.
    EXPECT_NEAR(f.State(0), fresh.State(0), 1e-3);
}

TEST(VelocityFilter, SingularInnovationResets)
{
    const double r[9] = {1e-6, 0, 0, 0, 1e-6, 0, 0, 0, 1e-6};
    kinra::CStepVelocityFilter f;
    f.Update(0.01, 1.0, 1.0, 1.0, 0.0, 0.0, r);
    ASSERT_NE(f.State(0), 0.0);
    // A step covariance that cancels the predicted one.
    const double bad[9] = {-1e3, 0, 0, 0, -1e3, 0, 0, 0, -1e3};
    f.Update(0.01, 2.0, 1.0, 1.0, 0.0, 0.0, bad);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(f.State(i), 0.0);
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(f.Covariance(i, j), i == j ? 1.0 : 0.0);
    }
    EXPECT_EQ(f.LastTime(), 0.0);
}

}  // namespace
