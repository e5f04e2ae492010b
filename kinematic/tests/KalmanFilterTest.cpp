// The engine's Kalman filter: time update and sequential scalar updates
// against a dense Eigen reference, the restart and gap rules, and the
// observation variances.
#include "engine/RtkKalman.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

using kinra::CDVector;
using kinra::CRtkKalman;
using kinra::Vec3;
using Eigen::MatrixXd;
using Eigen::VectorXd;

// A filter with its own covariance block, as the context gives one.
struct Filter {
    Filter() : cov(new double[CRtkKalman::kScratchSide * CRtkKalman::kScratchSide]), kf(cov.get()) {}
    std::unique_ptr<double[]> cov;
    CRtkKalman kf;
};

MatrixXd CovOf(const CRtkKalman& kf)
{
    const int n = kf.GetStateCount();
    MatrixXd P(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            P(i, j) = kf.GetCovariance().At(i, j);
    return P;
}

VectorXd StatesOf(const CRtkKalman& kf)
{
    const int n = kf.GetStateCount();
    VectorXd x(n);
    for (int i = 0; i < n; ++i)
        x(i) = kf.GetStates()[i];
    return x;
}

// Writes a random symmetric positive definite covariance into the filter.
void RandomizeCov(CRtkKalman& kf, unsigned seed)
{
    const int n = kf.GetStateCount();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    MatrixXd A(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            A(i, j) = u(rng);
    const MatrixXd P = A * A.transpose() / n + MatrixXd::Identity(n, n) * 0.5;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            kf.GetCovariance().At(i, j) = P(i, j);
}

// Init of the engine's filter start: 9 or 6 kinematic states, 1 s epochs.
void Start(CRtkKalman& kf, int kin, int intervalMs = 1000)
{
    kf.Init(kin, intervalMs, 10.0, 10.0, 1.1, 10.0, 10.0, 10.0, 1.0, 0.001);
}

TEST(KalmanFilter, ConstantVelocityPredictionMatchesDenseReference)
{
    Filter f;
    Start(f.kf, 6);
    f.kf.SetStartState(Vec3{100.0, -50.0, 20.0}, Vec3{1.0, 2.0, -0.5});
    ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 6, 6, 1000.0, 5, 0));
    // The restart over a long gap zeroed the velocity; give it one again.
    for (int i = 3; i < 6; ++i)
        f.kf.GetStates()[i] = 0.5 * i;
    f.kf.AddIonoState(1000.0, 5, 7, 0.1);
    f.kf.AddAmbState(5, 5, 1000.0, 3.0, 30, 40, 0);
    f.kf.AddAmbState(7, 5, 1000.0, -2.0, 30, 40, 0);
    RandomizeCov(f.kf, 1);
    const MatrixXd P0 = CovOf(f.kf);
    const VectorXd x0 = StatesOf(f.kf);
    const int n = f.kf.GetStateCount();
    const int firstAmb = f.kf.FirstAmbIndex();
    ASSERT_EQ(n, 9);
    ASSERT_EQ(firstAmb, 7);

    const double dt = 1.5;
    ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, firstAmb, n, 1000.0 + dt, 5, 0));

    MatrixXd F = MatrixXd::Identity(n, n);
    F.block(0, 3, 3, 3) = dt * Eigen::Matrix3d::Identity();
    MatrixXd Q = MatrixXd::Zero(n, n);
    const double qP = 100.0, qV = 100.0;
    for (int i = 0; i < 3; ++i) {
        Q(i, i) = qP * dt + qV * dt * dt * dt / 3.0;
        Q(i + 3, i + 3) = qV * dt;
        Q(i, i + 3) = Q(i + 3, i) = qV * dt * dt / 2.0;
    }
    Q(6, 6) = 1e-6 * dt;                         // ionosphere density at every prediction
    Q(7, 7) = Q(8, 8) = 1e-6 * dt;               // ambiguity density (0.001 squared)
    const MatrixXd expected = F * P0 * F.transpose() + Q;
    EXPECT_LT((CovOf(f.kf) - expected).cwiseAbs().maxCoeff(), 1e-9);
    const VectorXd xe = F * x0;
    EXPECT_LT((StatesOf(f.kf) - xe).cwiseAbs().maxCoeff(), 1e-12);
}

// The noise a white jerk of the given density puts on position, velocity
// and acceleration of one axis over a step: the integral of f(s) f(s)' over
// the step, f(s) = (s^2/2, s, 1), taken by three-point Gauss-Legendre,
// which is exact for the quartic terms.
Eigen::Matrix3d WhiteJerkNoise(double dt, double density)
{
    const double nodes[3] = {-std::sqrt(0.6), 0.0, std::sqrt(0.6)};
    const double weights[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
    Eigen::Matrix3d Q = Eigen::Matrix3d::Zero();
    for (int k = 0; k < 3; ++k) {
        const double s = 0.5 * dt * (nodes[k] + 1.0);
        const Eigen::Vector3d f(0.5 * s * s, s, 1.0);
        Q += 0.5 * dt * weights[k] * density * f * f.transpose();
    }
    return Q;
}

// The acceleration model's noise is that of a white jerk whose density is
// the filter's acceleration noise per step.
TEST(KalmanFilter, ConstantAccelerationPredictionAddsTheWhiteJerkNoiseOfTheStep)
{
    for (const double dt : {0.2, 1.0, 2.0, 30.0}) {
        Filter f;
        Start(f.kf, 9);
        f.kf.SetSampleInterval(30.0);
        f.kf.SetStartState(Vec3{1.0, 2.0, 3.0}, Vec3{0.5, -0.5, 0.25});
        ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 9, 9, 50.0, 5, 0));
        for (int i = 3; i < 9; ++i)
            f.kf.GetStates()[i] = 0.1 * (i - 2);
        RandomizeCov(f.kf, 2);
        const MatrixXd P0 = CovOf(f.kf);
        const VectorXd x0 = StatesOf(f.kf);
        ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 9, 9, 50.0 + dt, 5, 0)) << dt;

        MatrixXd F = MatrixXd::Identity(9, 9);
        F.block(0, 3, 3, 3) = dt * Eigen::Matrix3d::Identity();
        F.block(0, 6, 3, 3) = dt * dt / 2.0 * Eigen::Matrix3d::Identity();
        F.block(3, 6, 3, 3) = dt * Eigen::Matrix3d::Identity();
        const Eigen::Matrix3d axis = WhiteJerkNoise(dt, 1.0 / dt);   // 1.0 squared per step
        MatrixXd Q = MatrixXd::Zero(9, 9);
        for (int i = 0; i < 3; ++i)
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    Q(i + 3 * r, i + 3 * c) = axis(r, c);
        EXPECT_LT((CovOf(f.kf) - (F * P0 * F.transpose() + Q)).cwiseAbs().maxCoeff(), 1e-9 * (1.0 + Q.norm()))
            << dt;
        EXPECT_LT((StatesOf(f.kf) - F * x0).cwiseAbs().maxCoeff(), 1e-12) << dt;
    }
}

// Whatever the step, the noise added is a covariance: symmetric, with no
// direction of negative variance. The filter start's acceleration noise
// of both accelerating dynamics, over steps from 20 Hz data to a gap of a
// minute; the old position-acceleration term (dt^3/6) left a negative
// direction at every step outside 0.96 to 1.29 s.
TEST(KalmanFilter, TheStepNoiseIsACovarianceAtEveryStep)
{
    for (const double sigAcc : {0.1, 1.0}) {
        for (const double dt : {0.05, 0.1, 0.5, 0.9, 1.0, 1.3, 2.0, 5.0, 15.0, 30.0, 60.0}) {
            Filter f;
            f.kf.Init(9, 3, 10.0, 10.0, 1.1, 10.0, 1.1, 1.1, sigAcc, 1.0);
            f.kf.SetSampleInterval(60.0);
            ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 9, 9, 100.0, 5, 0));
            for (int i = 0; i < 9; ++i)
                for (int j = 0; j < 9; ++j)
                    f.kf.GetCovariance().At(i, j) = 0.0;
            ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 9, 9, 100.0 + dt, 5, 0)) << dt;
            const MatrixXd Q = CovOf(f.kf);
            EXPECT_LT((Q - Q.transpose()).cwiseAbs().maxCoeff(), 1e-15 * Q.norm()) << dt;
            const double smallest = Eigen::SelfAdjointEigenSolver<MatrixXd>(Q).eigenvalues()(0);
            EXPECT_GE(smallest, -1e-12 * Q.norm()) << "acceleration sigma " << sigAcc << ", step " << dt << " s";
        }
    }
}

// A receiver standing still, its position observed every epoch (a carrier
// solution's millimetres or a code solution's decimetres), carried over
// steps of 0.1 s to 30 s from the filter start of the engine's own
// dynamics: its covariance stays symmetric and positive semi-definite and
// its velocity within five of its own standard deviations of zero. With
// the old noise terms a 30 s step left variances below zero and the
// velocity of a reference station's rover ran to kilometres per second.
TEST(KalmanFilter, AStandingReceiverKeepsACovarianceAndItsVelocityAtEveryStep)
{
    struct Case {
        double dt;
        double sigma;   // m, of each observed coordinate
    };
    std::vector<Case> cases;
    for (const double dt : {0.1, 1.0, 5.0, 30.0})
        for (const double sigma : {0.003, 0.6})
            cases.push_back({dt, sigma});
    const Vec3 station{2022.77, -468.62, 2610.28};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "step " << c.dt << " s, sigma " << c.sigma << " m");
        Filter f;
        f.kf.Init(9, 3, 10.0, 10.0, 1.1, 10.0, 1.1, 1.1, 0.1, 1.0);
        f.kf.SetSampleInterval(c.dt);
        f.kf.SetStartState(Vec3{station.x + 1.0, station.y - 2.0, station.z + 0.5}, Vec3{});
        std::mt19937 rng(17);
        std::normal_distribution<double> noise(0.0, c.sigma);
        const double truth[3] = {station.x, station.y, station.z};
        for (int k = 0; k < 120; ++k) {
            bool updated = f.kf.Predict(nullptr, nullptr, -1, 9, 9, 1000.0 + k * c.dt, 5, 0);
            double xRefBuf[CRtkKalman::kStateBuffer];
            CDVector xRef(xRefBuf, f.kf.GetStates());
            for (int axis = 0; axis < 3 && updated; ++axis) {
                double h[3] = {0.0, 0.0, 0.0};
                h[axis] = 1.0;
                const double z = truth[axis] + noise(rng) - xRef[axis];
                updated = f.kf.UpdatePosition(17, h, z, xRef, 1.0 / (c.sigma * c.sigma), nullptr);
            }
            const MatrixXd P = CovOf(f.kf);
            const Eigen::VectorXd eig = Eigen::SelfAdjointEigenSolver<MatrixXd>(P).eigenvalues();
            double velocityRatio = 0.0;
            for (int axis = 3; axis < 6; ++axis) {
                const double variance = P(axis, axis);
                velocityRatio = std::max(velocityRatio, variance > 0.0 ? std::fabs(f.kf.GetStates()[axis]) /
                                                                             std::sqrt(variance)
                                                                       : std::numeric_limits<double>::infinity());
            }
            const bool sound = updated && (P - P.transpose()).cwiseAbs().maxCoeff() <= 1e-12 * P.norm() &&
                               eig(0) >= -1e-9 * eig(8) && velocityRatio < 5.0;
            EXPECT_TRUE(sound) << "epoch " << k << ": updated " << updated << ", eigenvalues " << eig(0) << " to "
                               << eig(8) << ", velocity " << velocityRatio << " of its sigmas";
            if (!sound)
                break;
        }
    }
}

TEST(KalmanFilter, SequentialUpdatesEqualTheBatchUpdate)
{
    Filter f;
    Start(f.kf, 6);
    ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 6, 6, 10.0, 5, 0));
    f.kf.AddAmbState(3, 5, 10.0, 1.0, 0, 0, 0);
    RandomizeCov(f.kf, 3);
    const int n = f.kf.GetStateCount();
    const MatrixXd P0 = CovOf(f.kf);
    const VectorXd x0 = StatesOf(f.kf);
    double xRefBuf[CRtkKalman::kStateBuffer];
    CDVector xRef(xRefBuf, f.kf.GetStates());

    // Three position rows of kinds 17, 18, 23 and one state row of kind 22.
    const double h[3][3] = {{0.3, -0.4, 0.866}, {1.0, 0.0, 0.0}, {0.0, 0.6, 0.8}};
    const double z[4] = {0.12, -0.3, 0.05, 0.7};
    const double w[4] = {2.0, 0.5, 1.0, 4.0};
    const uint8_t types[3] = {17, 18, 23};
    double sumR = 0.0;
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(f.kf.UpdatePosition(types[k], h[k], z[k], xRef, w[k], &sumR));
    ASSERT_TRUE(f.kf.UpdateState(22, 4, z[3], xRef, w[3], &sumR));

    MatrixXd H = MatrixXd::Zero(4, n);
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            H(k, c) = h[k][c];
    H(3, 4) = 1.0;
    VectorXd R(4), Z(4);
    for (int k = 0; k < 4; ++k) {
        R(k) = 1.0 / w[k];   // kinds 17, 18, 22, 23: sigma 1.0
        Z(k) = z[k];
    }
    const MatrixXd S = H * P0 * H.transpose() + MatrixXd(R.asDiagonal());
    const MatrixXd K = P0 * H.transpose() * S.inverse();
    const VectorXd xe = x0 + K * Z;
    const MatrixXd Pe = (MatrixXd::Identity(n, n) - K * H) * P0;
    EXPECT_LT((StatesOf(f.kf) - xe).cwiseAbs().maxCoeff(), 1e-10);
    EXPECT_LT((CovOf(f.kf) - Pe).cwiseAbs().maxCoeff(), 1e-10);
    EXPECT_NEAR(sumR, R.sum(), 1e-12);
}

TEST(KalmanFilter, RestartRulesAndTheGap)
{
    // Unseeded first prediction: no interval, no noise, no velocity.
    {
        Filter f;
        Start(f.kf, 6);
        const MatrixXd P0 = CovOf(f.kf);
        ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 6, 6, 200.0, 5, 0));
        EXPECT_EQ(f.kf.GetLastDt(), 0.0);
        EXPECT_LT((CovOf(f.kf) - P0).cwiseAbs().maxCoeff(), 1e-15);
        EXPECT_EQ(f.kf.GetStartMs(), 200000);
    }
    // Seeded restart: 2.5 s after the last epoch keeps the velocity and
    // predicts over 2.5 s; 3.0 s zeroes it and predicts over nothing.
    struct Case {
        double gapS;
        double expectDt;
        double expectVx;
    };
    for (const Case& c : {Case{2.5, 2.5, 1.0}, Case{3.0, 0.0, 0.0}, Case{-0.005, -0.005, 1.0}}) {
        Filter f;
        Start(f.kf, 6);
        f.kf.SetLastTime(100.0);
        f.kf.SetStartState(Vec3{}, Vec3{1.0, 0.0, 0.0});
        ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 6, 6, 100.0 + c.gapS, 5, 0)) << c.gapS;
        EXPECT_NEAR(f.kf.GetLastDt(), c.expectDt, 1e-9) << c.gapS;
        EXPECT_EQ(f.kf.GetStates()[3], c.expectVx) << c.gapS;
        EXPECT_NEAR(f.kf.GetStates()[0], c.expectVx * c.expectDt, 1e-9) << c.gapS;
    }
    // Week roll-over: the true positive interval.
    {
        Filter f;
        Start(f.kf, 6);
        ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 6, 6, 604799.0, 5, 0));
        ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 6, 6, 1.0, 5, 0));
        EXPECT_NEAR(f.kf.GetLastDt(), 2.0, 1e-9);
    }
    // Ten minutes are carried; ten minutes and a second are refused, the
    // covariance untouched, the restart raised.
    {
        Filter f;
        Start(f.kf, 6);
        ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 6, 6, 10.0, 5, 0));
        ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 6, 6, 610.0, 5, 0));
        const MatrixXd P0 = CovOf(f.kf);
        EXPECT_FALSE(f.kf.Predict(nullptr, nullptr, -1, 6, 6, 1211.0, 5, 0));
        EXPECT_TRUE(f.kf.IsRestartPending());
        EXPECT_LT((CovOf(f.kf) - P0).cwiseAbs().maxCoeff(), 1e-15);
    }
    // The 3-state model adds no position noise between epochs.
    {
        Filter f;
        Start(f.kf, 3);
        ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 3, 3, 10.0, 5, 0));
        const MatrixXd P0 = CovOf(f.kf);
        ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 3, 3, 11.0, 5, 0));
        EXPECT_LT((CovOf(f.kf) - P0).cwiseAbs().maxCoeff(), 1e-15);
    }
}

TEST(KalmanFilter, CollapsedAmbiguityBlockIsReinflated)
{
    for (int count : {4, 5}) {
        Filter f;
        Start(f.kf, 3);
        ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 3, 3, 10.0, 5, 0));
        for (int k = 0; k < count; ++k)
            f.kf.AddAmbState(k + 1, 5, 10.0, 0.0, 0, 0, 0);
        const int first = f.kf.FirstAmbIndex();
        const int n = f.kf.GetStateCount();
        for (int j = first; j < n; ++j)
            f.kf.GetCovariance().At(j, j) = 1e-9;
        ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, first, n, 11.0, 5, 0));
        const double expected = count >= 5 ? 1e-9 + 10.0 : 1e-9 + 1e-6;
        EXPECT_NEAR(f.kf.GetCovariance().At(first, first), expected, 1e-15) << count;
    }
}

TEST(KalmanFilter, CovarianceGuardAndDivergence)
{
    Filter f;
    Start(f.kf, 6);
    ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 6, 6, 10.0, 5, 0));
    f.kf.GetCovariance().At(0, 0) = 2e6;
    f.kf.GetStates()[0] = 5.0;
    ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 6, 6, 10.0, 5, 0));
    const MatrixXd P = CovOf(f.kf);
    EXPECT_LT((P - 0.001 * MatrixXd::Identity(6, 6)).cwiseAbs().maxCoeff(), 1e-15);
    EXPECT_EQ(f.kf.GetStates()[0], 5.0);

    // A position pulled beyond 1e8 m fails the update and raises a restart.
    f.kf.GetCovariance().At(0, 0) = 1e20;
    double xRefBuf[CRtkKalman::kStateBuffer];
    CDVector xRef(xRefBuf, f.kf.GetStates());
    const double h[3] = {1.0, 0.0, 0.0};
    EXPECT_FALSE(f.kf.UpdatePosition(17, h, 5e8, xRef, 1.0, nullptr));
    EXPECT_TRUE(f.kf.IsRestartPending());
}

TEST(KalmanFilter, ZeroWeightObservationChangesNothing)
{
    Filter f;
    Start(f.kf, 6);
    ASSERT_TRUE(f.kf.Predict(nullptr, nullptr, -1, 6, 6, 10.0, 5, 0));
    const MatrixXd P0 = CovOf(f.kf);
    double xRefBuf[CRtkKalman::kStateBuffer];
    CDVector xRef(xRefBuf, f.kf.GetStates());
    const double h[3] = {0.6, 0.0, 0.8};
    double sumR = 0.0;
    for (const double w : {0.0, -1.0, std::nan("")})
        EXPECT_TRUE(f.kf.UpdatePosition(23, h, 2.0, xRef, w, &sumR));
    EXPECT_EQ(sumR, 0.0);
    EXPECT_EQ(f.kf.GetStates()[0], 0.0);
    EXPECT_LT((CovOf(f.kf) - P0).cwiseAbs().maxCoeff(), 1e-15);
}

TEST(KalmanFilter, ObservationVariancesAndInitSettings)
{
    Filter f;
    Start(f.kf, 6, 1000);
    const double s0 = 0.003, s3 = 0.6, s5 = 0.003;
    struct Case {
        int type;
        double w;
        double variance;
    };
    for (const Case& c : {Case{2, 2.0, s3 * s3 / 2.0}, Case{5, 0.5, s0 * s0 * 2.0}, Case{8, 1.0, s0 * s0 * 0.1},
                          Case{12, 1.0, s5 * s5 * 0.001}, Case{20, 0.01, s5 * s5 * 1000.0},
                          Case{20, 100.0, s5 * s5 * 1000.0}, Case{21, 3.0, s5 * s5 * 10.0},
                          Case{25, 1.0, s0 * s0 * 0.001}, Case{23, 0.25, 4.0}, Case{7, 0.5, 2.0},
                          Case{99, 1.0, 1.0}})
        EXPECT_NEAR(f.kf.ObsVariance(c.type, 1.0 / c.w), c.variance, 1e-15) << c.type;

    EXPECT_EQ(f.kf.GetSigma(5), 0.003);
    Start(f.kf, 6, 1001);
    EXPECT_EQ(f.kf.GetSigma(5), 1.0);
    EXPECT_EQ(f.kf.GetSigma(1), 0.011);
}

TEST(KalmanFilter, IonosphereCoefficientsByType)
{
    const double a = 1.6469, b = 1.7933, c = 1.7186;
    struct Case {
        int type;
        double coefficient;
    };
    for (const Case& k : {Case{2, 1.0}, Case{26, 1.0}, Case{3, a}, Case{4, b}, Case{5, -1.0}, Case{8, -1.0},
                          Case{6, -a}, Case{11, -a}, Case{13, c}, Case{16, -b}, Case{25, 0.0}, Case{7, 0.0}})
        EXPECT_EQ(CRtkKalman::IonoCoefficient(k.type, a, b, c), k.coefficient) << k.type;
}

}  // namespace

// The filter carries a break in the data of up to ten minutes, whatever
// the data's interval: a run of missing epochs leaves its states and held
// integers to the next epoch's checks. Data sparser than five minutes
// widens the gap to two of its intervals (up to an hour), so that it is not
// taken for a break.
TEST(KalmanFilter, TheMaximumGapCarriesTenMinutesOrTwoSamplingIntervals)
{
    CRtkKalman kf;
    kf.SetMaxGap(20);
    EXPECT_EQ(kf.GetMaxGap(), 600);
    for (const double interval : {1.0, 30.0, 300.0}) {
        kf.SetSampleInterval(interval);
        EXPECT_EQ(kf.GetMaxGap(), 600) << interval;
    }
    // As receivers date epochs: milliseconds off the whole second.
    EXPECT_TRUE(kf.SpansGap(600.001));
    EXPECT_FALSE(kf.SpansGap(600.03));
    kf.SetSampleInterval(600.5);
    EXPECT_EQ(kf.GetMaxGap(), 1201);
    kf.SetSampleInterval(7200.0);
    EXPECT_EQ(kf.GetMaxGap(), 600) << "no interval of more than half an hour";
    kf.SetSampleInterval(30.0);
    EXPECT_EQ(kf.GetSampledGap(), 60) << "the gap without a break";
}

// An ambiguity state's noise counts at most one second between two of the
// data's regular epochs, and the whole span over a break or before the
// data's interval is known.
TEST(KalmanFilter, TheAmbiguityNoiseCountsEpochsNotSecondsBetweenRegularEpochs)
{
    struct Case {
        double interval;
        double dt;
        double span;
    };
    const Case cases[] = {
        {30.0, 30.0, 1.0},  {30.0, 30.004, 1.0}, {30.0, 60.0, 60.0}, {1.0, 1.0, 1.0},
        {0.2, 0.2, 0.2},    {5.0, 2.0, 1.0},     {0.0, 30.0, 30.0},
    };
    for (const Case& c : cases) {
        CRtkKalman kf;
        kf.SetSampleInterval(c.interval);
        EXPECT_DOUBLE_EQ(kf.AmbNoiseSpan(c.dt), c.span) << c.interval << " " << c.dt;
    }
}
