// The check solver's least squares against Eigen, its gross-error and
// outlier switching, and the values the step and code checks read.
#include "SatIndex.h"
#include "engine/CheckSolver.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using kinra::CCheckSolver;

constexpr int kObs = 9;
constexpr int kUnknowns = 4;

// Unit lines of sight spread over the sky, with a clock column.
Eigen::Matrix<double, kObs, kUnknowns> Geometry()
{
    Eigen::Matrix<double, kObs, kUnknowns> a;
    for (int i = 0; i < kObs; ++i) {
        const double az = 0.7 * i;
        const double el = 0.2 + 0.13 * i;
        a(i, 0) = std::cos(el) * std::sin(az);
        a(i, 1) = std::cos(el) * std::cos(az);
        a(i, 2) = std::sin(el);
        a(i, 3) = 1.0;
    }
    return a;
}

struct Problem {
    Eigen::Matrix<double, kObs, kUnknowns> a = Geometry();
    Eigen::Matrix<double, kObs, 1> y;
    Eigen::Matrix<double, kObs, 1> w;
    Eigen::Vector4d truth{0.12, -0.07, 0.03, 0.5};

    explicit Problem(unsigned seed)
    {
        std::mt19937 rng(seed);
        std::normal_distribution<double> noise(0.0, 0.002);
        for (int i = 0; i < kObs; ++i) {
            w(i) = 0.5 + 0.05 * i;
            y(i) = a.row(i).dot(truth) + noise(rng);
        }
    }

    void Load(CCheckSolver& s) const
    {
        s.Reset(kUnknowns, 1, 333333.99, 0.03, 0.002, 0.005, 0.03);
        for (int i = 0; i < kObs; ++i) {
            const double row[kUnknowns] = {a(i, 0), a(i, 1), a(i, 2), a(i, 3)};
            // Satellite indexes 1..9 are GPS: clock index 0.
            s.AddObs(static_cast<uint8_t>(i + 1), y(i) + 100.0, 100.0, w(i), 0, 0, kUnknowns, row);
        }
    }
};

TEST(CheckSolver, CleanDataGiveTheWeightedLeastSquaresSolution)
{
    const Problem p(7);
    CCheckSolver s;
    p.Load(s);
    EXPECT_EQ(s.Solve(kUnknowns), 0);

    const Eigen::MatrixXd n = p.a.transpose() * p.w.asDiagonal() * p.a;
    const Eigen::Vector4d x = n.ldlt().solve(p.a.transpose() * p.w.asDiagonal() * p.y);
    for (int k = 0; k < kUnknowns; ++k)
        EXPECT_NEAR(s.GetSolution(k), x(k), 1e-9) << k;
    const Eigen::MatrixXd q = n.inverse();
    EXPECT_NEAR(s.GetSigma(), std::sqrt(q(0, 0) + q(1, 1) + q(2, 2)), 1e-9);
    const Eigen::VectorXd v = p.y - p.a * x;
    const double variance = std::sqrt(v.dot(p.w.asDiagonal() * v) / (kObs - kUnknowns));
    EXPECT_NEAR(s.GetVariance(), variance, 1e-9);
    double cov[9];
    s.GetCovariance(cov);
    EXPECT_NEAR(cov[0], variance * variance * q(0, 0), 1e-12);
    EXPECT_NEAR(cov[5], variance * variance * q(1, 2), 1e-12);
    double clocks[5];
    EXPECT_EQ(s.GetSystemClocks(clocks), 1);
    EXPECT_NEAR(clocks[0], x(3), 1e-9);
    EXPECT_NEAR(s.Dot(2), p.a.row(2).dot(x), 1e-9);
}

TEST(CheckSolver, OneBlunderIsSwitchedOffAndTheRestSolve)
{
    Problem p(11);
    p.y(4) += 0.8;
    CCheckSolver s;
    p.Load(s);
    EXPECT_EQ(s.Solve(kUnknowns), 1);
    uint8_t sat = 0, kind = 0;
    int clock = -1;
    double residual = 0.0;
    s.GetObsInfo(4, sat, kind, clock, residual);
    EXPECT_EQ(sat, 5);
    EXPECT_EQ(kind, 1);
    EXPECT_NEAR(residual, 0.8, 0.02);
    for (int k = 0; k < kUnknowns; ++k)
        EXPECT_NEAR(s.GetSolution(k), p.truth(k), 0.01) << k;
    EXPECT_LT(s.GetVariance(), 0.005);
}

TEST(CheckSolver, TooFewObservationsGiveNoSolution)
{
    const Problem p(3);
    CCheckSolver s;
    s.Reset(kUnknowns, 1, 333333.99, 0.03, 0.002, 0.005, 0.03);
    for (int i = 0; i < kUnknowns; ++i) {
        const double row[kUnknowns] = {p.a(i, 0), p.a(i, 1), p.a(i, 2), 1.0};
        s.AddObs(static_cast<uint8_t>(i + 1), p.y(i), 0.0, 1.0, 0, 0, kUnknowns, row);
    }
    s.Solve(kUnknowns);
    EXPECT_DOUBLE_EQ(s.GetSolution(0), 0.0);
    EXPECT_GT(s.GetVariance(), 99.0);
}

TEST(CheckSolver, ListHoldsFiftyObservations)
{
    CCheckSolver s;
    s.Reset(3, 1, 1.0, 0.03, 0.002, 0.005, 0.03);
    const double row[3] = {1.0, 0.0, 0.0};
    for (int i = 0; i < 60; ++i)
        s.AddObs(1, 0.0, 0.0, 1.0, 0, 0, 3, row);
    EXPECT_EQ(s.GetObsCount(), CCheckSolver::kMaxObs);
}

}  // namespace
