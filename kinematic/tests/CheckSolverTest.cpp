// The check solver: weighted least squares against Eigen, outlier removal
// and readmission, the iteration budget and the result accessors.
#include "engine/CheckSolver.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using kinra::CCheckSolver;
using Eigen::MatrixXd;
using Eigen::VectorXd;

// A GPS-like epoch: unit lines of sight and one clock column.
struct Epoch {
    MatrixXd A;
    VectorXd b;
    VectorXd w;
};

Epoch MakeEpoch(int m, unsigned seed, double noise)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::normal_distribution<double> e(0.0, noise);
    const VectorXd truth = (VectorXd(4) << 0.8, -1.2, 0.4, 3.0).finished();
    Epoch ep{MatrixXd(m, 4), VectorXd(m), VectorXd(m)};
    for (int i = 0; i < m; ++i) {
        Eigen::Vector3d los(u(rng), u(rng), std::fabs(u(rng)) + 0.2);
        los.normalize();
        ep.A.row(i) << los(0), los(1), los(2), 1.0;
        ep.b(i) = ep.A.row(i).dot(truth) + e(rng);
        ep.w(i) = 0.5 + 0.5 * std::fabs(u(rng));
    }
    return ep;
}

void Load(CCheckSolver& s, const Epoch& ep, uint8_t kind = 0)
{
    for (int i = 0; i < ep.A.rows(); ++i) {
        double row[4];
        for (int c = 0; c < 4; ++c)
            row[c] = ep.A(i, c);
        s.AddObs(1 + i, ep.b(i), 0.0, ep.w(i), kind, 0, 4, row);
    }
}

VectorXd Lsq(const Epoch& ep, const std::vector<int>& drop = {})
{
    VectorXd w = ep.w;
    for (int i : drop)
        w(i) = 0.0;
    const MatrixXd N = ep.A.transpose() * w.asDiagonal() * ep.A;
    return N.ldlt().solve(ep.A.transpose() * w.asDiagonal() * ep.b);
}

VectorXd SolutionOf(const CCheckSolver& s)
{
    VectorXd x(4);
    for (int i = 0; i < 4; ++i)
        x(i) = s.GetSolution(i);
    return x;
}

TEST(CheckSolver, CleanEpochMatchesWeightedLeastSquares)
{
    const Epoch ep = MakeEpoch(9, 7, 0.002);
    auto s = std::make_unique<CCheckSolver>();
    s->Reset(4, 1, 100.0, 0.1, 0.01, 0.05, 0.05);
    Load(*s, ep);
    EXPECT_EQ(s->Solve(4), 0);
    const VectorXd x = Lsq(ep);
    EXPECT_LT((SolutionOf(*s) - x).cwiseAbs().maxCoeff(), 1e-9);
    const VectorXd v = ep.b - ep.A * x;
    const double sigma0 = std::sqrt(v.dot(ep.w.asDiagonal() * v) / (9 - 4));
    EXPECT_NEAR(s->GetVariance(), sigma0, 1e-9);

    const MatrixXd Q = (ep.A.transpose() * ep.w.asDiagonal() * ep.A).inverse();
    EXPECT_NEAR(s->GetSigma(), std::sqrt(Q.block(0, 0, 3, 3).trace()), 1e-9);
    double cov[9];
    s->GetCovariance(cov);
    EXPECT_NEAR(cov[1], sigma0 * sigma0 * Q(0, 1), 1e-12);
    double clocks[5];
    EXPECT_EQ(s->GetSystemClocks(clocks), 1);   // GPS clock at x[3]
    EXPECT_NEAR(clocks[0], x(3), 1e-9);
    EXPECT_EQ(clocks[4], 0.0);
}

// After a solve, the same observations weighed otherwise: the ones in
// use at their weights times the factors, the ones switched off left out;
// a solve no observation carries gives nothing.
TEST(CheckSolver, AScaledSolveWeighsTheObservationsInUseAnew)
{
    Epoch ep = MakeEpoch(10, 11, 0.003);
    ep.b(4) += 0.8;
    auto s = std::make_unique<CCheckSolver>();
    s->Reset(4, 1, 100.0, 0.1, 0.01, 0.05, 0.05);
    Load(*s, ep);
    ASSERT_EQ(s->Solve(4), 1);
    std::vector<double> factors(10);
    for (int i = 0; i < 10; ++i)
        factors[i] = 0.05 + 0.1 * i;
    double x[4] = {};
    ASSERT_TRUE(s->SolveScaled(4, factors.data(), x));
    Epoch scaled = ep;
    for (int i = 0; i < 10; ++i)
        scaled.w(i) *= factors[i];
    const VectorXd expected = Lsq(scaled, {4});
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(x[c], expected(c), 1e-9) << c;

    const std::vector<double> nothing(10, 0.0);
    EXPECT_FALSE(s->SolveScaled(4, nothing.data(), x));
}

// Four observations of four unknowns leave no redundancy: no solution is
// made up from them.
TEST(CheckSolver, TooFewObservationsGiveNoSolution)
{
    const Epoch ep = MakeEpoch(4, 3, 0.0);
    auto s = std::make_unique<CCheckSolver>();
    s->Reset(4, 1, 333333.99, 0.03, 0.002, 0.005, 0.03);
    Load(*s, ep);
    s->Solve(4);
    EXPECT_DOUBLE_EQ(s->GetSolution(0), 0.0);
    EXPECT_GT(s->GetVariance(), 99.0);
}

TEST(CheckSolver, InjectedOutlierIsRemovedAndNeverReadmitted)
{
    const Epoch clean = MakeEpoch(10, 11, 0.003);
    for (int bad : {0, 4, 9}) {
        Epoch ep = clean;
        ep.b(bad) += 0.8;
        auto s = std::make_unique<CCheckSolver>();
        s->Reset(4, 1, 100.0, 0.1, 0.01, 0.05, 0.05);
        Load(*s, ep);
        EXPECT_EQ(s->Solve(4), 1) << bad;
        EXPECT_LT((SolutionOf(*s) - Lsq(ep, {bad})).cwiseAbs().maxCoeff(), 1e-6) << bad;
        int sat = 0, kind = -1, clock = -2;
        double residual = 0.0;
        s->GetObsInfo(bad, &sat, &kind, &clock, &residual);
        EXPECT_EQ(sat, bad + 1);
        EXPECT_EQ(kind, 1);
        EXPECT_EQ(clock, 0);
        EXPECT_NEAR(residual, 0.8, 0.02) << bad;
        uint8_t rejected[10] = {};
        s->ListRejected(10, rejected);
        EXPECT_EQ(rejected[0], bad + 1);
    }
}

TEST(CheckSolver, SwitchedOffAtEntryComesBackWhenItFits)
{
    const Epoch ep = MakeEpoch(8, 3, 0.001);
    auto s = std::make_unique<CCheckSolver>();
    s->Reset(4, 1, 100.0, 0.1, 0.01, 0.05, 0.05);
    Load(*s, ep);
    // Observation 2 enters switched off but fits; observation 5 enters
    // excluded and lies far beyond 1000 x the residual limit.
    auto t = std::make_unique<CCheckSolver>();
    t->Reset(4, 1, 100.0, 0.1, 0.01, 0.05, 0.05);
    for (int i = 0; i < 8; ++i) {
        double r[4];
        s->GetRow(i, 4, r);
        const uint8_t kind = i == 2 ? 1 : (i == 5 ? 2 : 0);
        t->AddObs(1 + i, ep.b(i) + (i == 5 ? 80.0 : 0.0), 0.0, ep.w(i), kind, 0, 4, r);
    }
    t->Solve(4);
    int kind = -1;
    t->GetObsInfo(2, nullptr, &kind, nullptr, nullptr);
    EXPECT_EQ(kind, 0);
    t->GetObsInfo(5, nullptr, &kind, nullptr, nullptr);
    EXPECT_EQ(kind, 1);
    EXPECT_LT((SolutionOf(*t) - Lsq(ep, {5})).cwiseAbs().maxCoeff(), 1e-6);
}

TEST(CheckSolver, IterationBudget)
{
    // Four unknowns and one extra: three observations allow no iteration,
    // four one (too few to solve), five two.
    struct Case {
        int count;
        double variance;
    };
    for (const Case& c : {Case{3, 99.999}, Case{4, 99.9}}) {
        const Epoch ep = MakeEpoch(c.count, 5, 0.001);
        auto s = std::make_unique<CCheckSolver>();
        s->Reset(4, 1, 100.0, 0.1, 0.01, 0.05, 0.05);
        Load(*s, ep);
        s->Solve(4);
        EXPECT_EQ(s->GetVariance(), c.variance) << c.count;
    }
    const Epoch ep = MakeEpoch(5, 5, 0.001);
    auto s = std::make_unique<CCheckSolver>();
    s->Reset(4, 1, 100.0, 0.1, 0.01, 0.05, 0.05);
    Load(*s, ep);
    s->Solve(4);
    EXPECT_LT((SolutionOf(*s) - Lsq(ep)).cwiseAbs().maxCoeff(), 1e-9);

    // A 51st observation is dropped.
    auto full = std::make_unique<CCheckSolver>();
    const double row[1] = {1.0};
    for (int i = 0; i < 51; ++i)
        full->AddObs(1, 1.0, 0.0, 1.0, 0, 0, 1, row);
    EXPECT_EQ(full->GetObsCount(), CCheckSolver::kMaxObs);
}

TEST(CheckSolver, SequenceEstimatesTheCommonValue)
{
    auto s = std::make_unique<CCheckSolver>();
    s->Reset(1, 0, 5.0, 0.05, 0.001, 0.02, 0.05);
    const double values[7] = {1.001, 0.998, 1.002, 1.000, 0.999, 1.250, 1.001};
    const double weights[7] = {1.0, 2.0, 1.0, 1.5, 1.0, 1.0, 0.5};
    for (int i = 0; i < 7; ++i)
        s->AddObs(1 + i, values[i], 0.0, weights[i], 0, 0, 0, nullptr);
    EXPECT_EQ(s->SolveSequence(), 1);
    double sw = 0.0, swv = 0.0;
    for (int i = 0; i < 7; ++i) {
        if (i == 5)
            continue;
        sw += weights[i];
        swv += weights[i] * values[i];
    }
    EXPECT_NEAR(s->GetSolution(0), swv / sw, 1e-9);
    int kind = -1;
    s->GetObsInfo(5, nullptr, &kind, nullptr, nullptr);
    EXPECT_EQ(kind, 1);

    auto two = std::make_unique<CCheckSolver>();
    two->Reset(1, 0, 0.01, 3.0, 0.001, 0.02, 0.05);
    two->AddObs(1, 1.0, 0.0, 1.0, 0, 0, 0, nullptr);
    two->AddObs(2, 2.0, 0.0, 1.0, 0, 0, 0, nullptr);
    EXPECT_EQ(two->SolveSequence(), -1);
}

TEST(CheckSolver, WeightedSolveReadmitsAnObservationLessItsJump)
{
    const Epoch clean = MakeEpoch(10, 21, 0.002);
    Epoch ep = clean;
    const double jump = 0.19;   // one L1 cycle
    ep.b(6) += jump;
    auto s = std::make_unique<CCheckSolver>();
    s->Reset(4, 1, 100.0, 0.1, 0.01, 0.03, 0.05);
    Load(*s, ep);
    std::vector<double> jumps(10, 0.0);
    jumps[6] = jump;
    int listCount = -1;
    int list[10] = {};
    EXPECT_EQ(s->SolveWeighted(4, jumps.data(), &listCount, list), 0);
    ASSERT_EQ(listCount, 1);
    EXPECT_EQ(list[0], 6);
    EXPECT_LT((SolutionOf(*s) - Lsq(clean)).cwiseAbs().maxCoeff(), 1e-6);
}

TEST(CheckSolver, RobustSolveDropsTheGrossObservation)
{
    Epoch ep = MakeEpoch(12, 31, 0.002);
    ep.b(3) += 2.0;
    auto s = std::make_unique<CCheckSolver>();
    s->Reset(4, 1, 100.0, 0.1, 0.0001, 0.05, 0.05);
    Load(*s, ep);
    EXPECT_GE(s->SolveRobust(4), 1);   // small residuals may go with it
    int kind = -1;
    s->GetObsInfo(3, nullptr, &kind, nullptr, nullptr);
    EXPECT_EQ(kind, 1);
    EXPECT_LT((SolutionOf(*s) - Lsq(ep, {3})).cwiseAbs().maxCoeff(), 0.01);
}

TEST(CheckSolver, ResultAccessorsAtTheirLimits)
{
    // Unit rows (z twice) whose weights put the position trace just above
    // 10000 (4096 + 4096 + 2048) and well below it (half of that).
    const double rows[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}};
    for (const double weight : {1.0 / 4096.0, 1.0 / 2048.0}) {
        auto s = std::make_unique<CCheckSolver>();
        s->Reset(3, 0, 1e6, 1e9, 0.01, 1e6, 1e6);
        for (int i = 0; i < 4; ++i)
            s->AddObs(1 + i, 1.0, 0.0, weight, 0, -1, 3, rows[i]);
        s->Solve(3);
        const double expected = weight < 1.0 / 3000.0 ? 99.99 : std::sqrt(5120.0);
        EXPECT_NEAR(s->GetSigma(), expected, 1e-9) << weight;
    }

    // Residuals of -400 and +400 m leave as -30000 and 30000 hundredths.
    auto s = std::make_unique<CCheckSolver>();
    s->Reset(1, 0, 1e6, 1e9, 0.01, 1e6, 1e6);
    const double one[1] = {1.0};
    s->AddObs(3, -400.0, 0.0, 1.0, 0, -1, 1, one);
    s->AddObs(4, 400.0, 0.0, 1.0, 0, -1, 1, one);
    s->Solve(1);
    uint8_t sats[2], kinds[2];
    int16_t values[2];
    s->ExportResiduals(sats, kinds, values);
    EXPECT_EQ(sats[0], 3);
    EXPECT_EQ(kinds[1], 0);
    EXPECT_EQ(values[0], -30000);
    EXPECT_EQ(values[1], 30000);
    int sat = 77;
    s->GetObsInfo(2, &sat, nullptr, nullptr, nullptr);   // beyond the count: nothing
    EXPECT_EQ(sat, 77);
}

TEST(CheckSolver, SingularNormalsEndTheSolveAsTooFewObservations)
{
    auto s = std::make_unique<CCheckSolver>();
    s->Reset(2, 0, 100.0, 0.1, 0.01, 0.05, 0.05);
    const double row[2] = {1.0, 2.0};   // every row the same: x0 and x1 cannot be told apart
    for (int i = 0; i < 5; ++i)
        s->AddObs(1 + i, 3.0, 0.0, 1.0, 0, 0, 2, row);
    s->Solve(2);
    EXPECT_EQ(s->GetVariance(), 99.9);
    EXPECT_EQ(s->GetSolution(0), 0.0);
}

// The code check of the GEONET pair's 00:43:00 epoch at a 20 degree mask
// (rover 0759, base 3040): five GPS satellites, each line of sight, code
// less modelled range (m) and weight as the engine hands them over, solved
// for position and one clock with the check's limits. One observation more
// than the unknowns leaves every normalised residual the same, and the
// test value of each differs (0.9 to 3.3 m against the limit of 2 m): which
// satellite the test named, and so whether the check failed, hung on the
// last bits of the residuals. Two runs of the engine whose ranges differed
// by 15 nm dropped G11 in one (the epoch lost its code check and its fix)
// and kept every satellite in the other.
struct CodeCheckObs {
    int sat;
    double los[3];
    double codeLessRange;
    double weight;
};
constexpr CodeCheckObs kFiveSatellites[5] = {
    {7, {-0.359448516282, -0.583173000881, -0.728495720774}, -13.013587540, 0.475},
    {11, {0.590182758181, 0.052032219981, -0.805591062531}, -13.269579899, 0.746473075},
    {20, {0.883104591416, -0.399743760549, -0.245624116331}, -12.929715071, 0.865481516},
    {24, {0.058863044811, -0.912944182494, -0.403816866421}, -13.611592472, 0.686584962},
    {28, {0.162099430502, -0.814056175786, -0.557706300211}, -13.188697812, 0.803429901},
};

void LoadCodeCheck(CCheckSolver& s, int first, double shift, int bad = -1, double error = 0.0)
{
    // The engine's code check: 4 unknowns, one clock, its gross limit,
    // outlier threshold and rms limit (2 m), sigma floor and residual limit.
    s.Reset(4, 1, 333333.0, 2.0, 0.4, 2.0, 3.0);
    for (int k = 0; k < 5; ++k) {
        const CodeCheckObs& o = kFiveSatellites[(first + k) % 5];
        const double row[4] = {o.los[0], o.los[1], o.los[2], 1.0};
        const double value = o.codeLessRange + shift + (o.sat == bad ? error : 0.0);
        s.AddObs(o.sat, value, 0.0, o.weight, CCheckSolver::kUsed, 0, 4, row);
    }
}

TEST(CheckSolver, OneRedundantObservationNamesNoOutlier)
{
    // Every order of the satellites and ranges moved together by a clock's
    // worth, from nanometres to a millimetre: nothing is switched off and
    // the solve is the same.
    auto reference = std::make_unique<CCheckSolver>();
    LoadCodeCheck(*reference, 0, 0.0);
    ASSERT_EQ(reference->Solve(4), 0);
    EXPECT_NEAR(reference->GetVariance(), 0.384, 0.0005);
    for (int first = 0; first < 5; ++first) {
        for (const double shift : {0.0, 1.5e-8, -1.5e-8, 1e-3}) {
            auto s = std::make_unique<CCheckSolver>();
            LoadCodeCheck(*s, first, shift);
            EXPECT_EQ(s->Solve(4), 0) << "first G" << kFiveSatellites[first].sat << ", shift " << shift;
            EXPECT_NEAR(s->GetVariance(), reference->GetVariance(), 1e-9);
            EXPECT_LT((s->GetPosition().Minus(reference->GetPosition())).Norm(), 1e-9);
        }
    }
    // A satellite 20 m off is no more to be told from the others: the
    // misfit shows in the variance factor, which the caller holds to its
    // limit, and no satellite is named for it.
    for (const CodeCheckObs& o : kFiveSatellites) {
        auto s = std::make_unique<CCheckSolver>();
        LoadCodeCheck(*s, 0, 0.0, o.sat, 20.0);
        EXPECT_EQ(s->Solve(4), 0) << "G" << o.sat;
        EXPECT_GT(s->GetVariance(), 2.0) << "G" << o.sat;
    }
}

TEST(CheckSolver, TwoRedundantObservationsStillNameTheOutlier)
{
    const Epoch clean = MakeEpoch(6, 13, 0.003);
    for (int bad = 0; bad < 6; ++bad) {
        Epoch ep = clean;
        ep.b(bad) += 0.8;
        auto s = std::make_unique<CCheckSolver>();
        s->Reset(4, 0, 100.0, 0.1, 0.01, 0.05, 0.05);
        Load(*s, ep);
        EXPECT_EQ(s->Solve(4), 1) << bad;
        int kind = -1;
        s->GetObsInfo(bad, nullptr, &kind, nullptr, nullptr);
        EXPECT_EQ(kind, 1) << bad;
    }
}

}  // namespace
