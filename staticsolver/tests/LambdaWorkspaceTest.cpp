// Dense kernels of the integer ambiguity search, checked against Eigen on
// random symmetric positive-definite and general matrices up to the largest
// search (300 ambiguities), plus the failures that must never come back as
// results.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "LambdaWorkspace.h"

namespace basalt {
namespace {

using Mat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;
using Map = Eigen::Map<Mat>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::unique_ptr<LambdaWorkspace> NewWorkspace() { return std::make_unique<LambdaWorkspace>(); }

Mat RandomMatrix(int rows, int cols, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Mat m(rows, cols);
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i) m(i, j) = u(rng);
    return m;
}

// Symmetric positive definite with a condition number of a few hundred.
Mat RandomSpd(int n, unsigned seed)
{
    const Mat g = RandomMatrix(n, n, seed);
    return g * g.transpose() + 0.1 * n * Mat::Identity(n, n);
}

// A float-ambiguity-like covariance: few strong directions shared by all
// ambiguities make the matrix highly correlated, as double differences over
// a short session are.
Mat CorrelatedCovariance(int n, unsigned seed)
{
    const Mat g = RandomMatrix(n, std::clamp(n - 1, 1, 3), seed);
    return 50.0 * g * g.transpose() + 0.01 * Mat::Identity(n, n);
}

double MaxAbs(const Mat& m) { return m.cwiseAbs().maxCoeff(); }

// Unit diagonal and nothing above it, within tol.
bool IsUnitLower(const Mat& l, double tol)
{
    for (int j = 0; j < l.cols(); ++j)
        for (int i = 0; i <= j; ++i)
            if (std::fabs(l(i, j) - (i == j ? 1.0 : 0.0)) > tol) return false;
    return true;
}

// ---- LtDL factorisation ----------------------------------------------------

class FactorLtDLSizes : public ::testing::TestWithParam<int> {};

TEST_P(FactorLtDLSizes, ReconstructsQAndMatchesCholeskyPivots)
{
    const int n = GetParam();
    auto ws = NewWorkspace();
    const Mat q = RandomSpd(n, 100 + unsigned(n));
    std::vector<double> L(size_t(n) * n, 0.0), D(size_t(n), -1.0);
    ASSERT_EQ(ws->FactorLtDL(n, q.data(), L.data(), D.data()), 0);

    const Map l(L.data(), n, n);
    EXPECT_TRUE(IsUnitLower(l, 0.0)) << "L must be unit lower triangular";
    const Mat d = Eigen::Map<Eigen::VectorXd>(D.data(), n).asDiagonal();
    EXPECT_LE(MaxAbs(l.transpose() * d * l - q), 1e-11 * MaxAbs(q));

    // Q = U U^T with U = L^T D^1/2 upper triangular; reversing rows and
    // columns turns that into Eigen's lower Cholesky factor, so each D is the
    // square of a Cholesky diagonal taken from the other end.
    const Mat reversed = q.reverse();
    const Eigen::LLT<Mat> llt(reversed);
    ASSERT_EQ(llt.info(), Eigen::Success);
    const Mat c = llt.matrixL();
    for (int i = 0; i < n; ++i) {
        const double cd = c(n - 1 - i, n - 1 - i);
        EXPECT_NEAR(D[size_t(i)], cd * cd, 1e-10 * cd * cd) << "i = " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(LambdaWorkspace, FactorLtDLSizes, ::testing::Values(1, 2, 5, 17, 60, 300));

TEST(LambdaWorkspace, FactorLtDLRefusesMatricesWithoutAPositivePivot)
{
    struct Case { const char* what; int n; std::vector<double> q; int failingRow; };
    const Case cases[] = {
        {"last diagonal element zero", 3, {4, 1, 0, 1, 3, 0, 0, 0, 0}, 2},
        {"indefinite", 2, {1, 2, 2, 1}, 0},
        {"negative definite", 2, {-2, 0, 0, -1}, 1},
        {"NaN on the diagonal", 2, {2, 0, 0, kNaN}, 1},
        {"NaN off the diagonal", 2, {2, kNaN, kNaN, 3}, 0},
        {"infinite pivot", 2, {2, 0, 0, kInf}, 1},
    };
    for (const Case& c : cases) {
        auto ws = NewWorkspace();
        std::vector<double> L(size_t(c.n) * c.n, 0.0), D(size_t(c.n), 7.0);
        EXPECT_EQ(ws->FactorLtDL(c.n, c.q.data(), L.data(), D.data()), -1) << c.what;
        // Rows after the failing one (processed from the last) stay as they were.
        for (int i = 0; i < c.failingRow; ++i) {
            EXPECT_EQ(D[size_t(i)], 7.0) << c.what;
            for (int j = 0; j < c.n; ++j) EXPECT_EQ(L[size_t(i + j * c.n)], 0.0) << c.what;
        }
    }
    auto ws = NewWorkspace();
    std::vector<double> big(301 * 301, 0.0), L(301 * 301, 0.0), D(301, 0.0);
    for (int i = 0; i < 301; ++i) big[size_t(i * 302)] = 1.0;
    EXPECT_EQ(ws->FactorLtDL(301, big.data(), L.data(), D.data()), -1);
}

// ---- Decorrelation -----------------------------------------------------------

struct Decorrelated {
    Mat L, Z;
    Eigen::VectorXd D;
};

Decorrelated FactorAndReduce(LambdaWorkspace& ws, const Mat& q)
{
    const int n = int(q.rows());
    Decorrelated r{Mat::Zero(n, n), Mat(n, n), Eigen::VectorXd(n)};
    EXPECT_EQ(ws.FactorLtDL(n, q.data(), r.L.data(), r.D.data()), 0);
    r.Z.setIdentity();
    LambdaWorkspace::Reduce(n, r.L.data(), r.D.data(), r.Z.data());
    return r;
}

double Condition(const Mat& spd)
{
    const Eigen::SelfAdjointEigenSolver<Mat> es(spd);
    return es.eigenvalues().maxCoeff() / es.eigenvalues().minCoeff();
}

class ReduceSizes : public ::testing::TestWithParam<int> {};

TEST_P(ReduceSizes, GivesUnimodularIntegerZAndAReducedFactorOfZtQZ)
{
    const int n = GetParam();
    auto ws = NewWorkspace();
    const Mat q = CorrelatedCovariance(n, 7 + unsigned(n));
    const Decorrelated r = FactorAndReduce(*ws, q);

    // Z is integer and unimodular, so it maps integer vectors one to one.
    EXPECT_EQ(MaxAbs(r.Z - r.Z.array().round().matrix()), 0.0);
    EXPECT_NEAR(std::fabs(r.Z.determinant()), 1.0, 1e-6);
    const Mat zInv = r.Z.inverse();
    EXPECT_LE(MaxAbs(zInv - zInv.array().round().matrix()), 1e-6);

    // The transformed L, D factor the transformed covariance.
    const Mat qz = r.Z.transpose() * q * r.Z;
    EXPECT_LE(MaxAbs(r.L.transpose() * r.D.asDiagonal() * r.L - qz), 1e-8 * MaxAbs(qz));
    EXPECT_TRUE(IsUnitLower(r.L, 1e-12));

    // Size-reduced and ordered: what the search relies on.
    for (int j = 0; j < n; ++j)
        for (int i = j + 1; i < n; ++i) EXPECT_LE(std::fabs(r.L(i, j)), 0.5 + 1e-9) << i << "," << j;
    for (int j = 0; j + 1 < n; ++j) {
        const double del = r.D(j) + r.L(j + 1, j) * r.L(j + 1, j) * r.D(j + 1);
        EXPECT_GE(del + 1e-6, r.D(j + 1)) << "pair " << j;
    }
    // A 2 x 2 lattice need not offer a better basis for a random direction;
    // from three ambiguities on it does for these covariances.
    if (n >= 3) {
        EXPECT_LT(Condition(qz), Condition(q) / 10.0);
    }
}

INSTANTIATE_TEST_SUITE_P(LambdaWorkspace, ReduceSizes, ::testing::Values(2, 3, 8, 20, 40));

TEST(LambdaWorkspace, ReduceOrdersADiagonalCovarianceOnlyByPermutation)
{
    auto ws = NewWorkspace();
    const Eigen::VectorXd descending = (Eigen::VectorXd(4) << 4.0, 3.0, 2.0, 1.0).finished();
    const Decorrelated same = FactorAndReduce(*ws, Mat(descending.asDiagonal()));
    EXPECT_EQ(same.Z, Mat::Identity(4, 4));
    EXPECT_EQ(same.L, Mat::Identity(4, 4));
    EXPECT_EQ(same.D, descending);

    // Conditional variances that differ by less than the margin keep their order.
    const Eigen::VectorXd nearlyEqual = (Eigen::VectorXd(2) << 1.0, 1.0 + 5e-7).finished();
    const Decorrelated kept = FactorAndReduce(*ws, Mat(nearlyEqual.asDiagonal()));
    EXPECT_EQ(kept.Z, Mat::Identity(2, 2));
    EXPECT_EQ(kept.D, nearlyEqual);

    const Eigen::VectorXd ascending = descending.reverse();
    const Decorrelated sorted = FactorAndReduce(*ws, Mat(ascending.asDiagonal()));
    EXPECT_EQ(sorted.Z, Mat::Identity(4, 4).rowwise().reverse().eval());
    EXPECT_EQ(sorted.L, Mat::Identity(4, 4));
    EXPECT_EQ(sorted.D, descending);
}

// The 3 x 3 example of the LAMBDA literature (Teunissen; de Jonge and
// Tiberius 1996): its decorrelated covariance is published.
TEST(LambdaWorkspace, ReduceDecorrelatesThePublishedExample)
{
    auto ws = NewWorkspace();
    Mat q(3, 3);
    q << 6.290, 5.978, 0.544,
         5.978, 6.292, 2.340,
         0.544, 2.340, 6.288;
    const Decorrelated r = FactorAndReduce(*ws, q);
    const Mat qz = r.Z.transpose() * q * r.Z;
    // Published to three decimals.
    Mat published(3, 3);
    published << 4.476, 0.334, 0.230,
                 0.334, 1.146, 0.082,
                 0.230, 0.082, 0.626;
    EXPECT_LE(MaxAbs(qz - published), 5e-4) << qz;
    EXPECT_NEAR(std::fabs(r.Z.determinant()), 1.0, 1e-9);
}

// ---- Products ------------------------------------------------------------------

TEST(LambdaWorkspace, MatMulMatchesEigenForEveryTranspositionCode)
{
    const int n = 3, k = 4, m = 5;
    const Mat a = RandomMatrix(n, m, 1), aT = RandomMatrix(m, n, 2);
    const Mat b = RandomMatrix(m, k, 3), bT = RandomMatrix(k, m, 4);
    const Mat c0 = RandomMatrix(n, k, 5);
    struct Case { const char* code; const Mat* a; const Mat* b; Mat expected; };
    const Case cases[] = {
        {"NN", &a, &b, a * b},
        {"NT", &a, &bT, a * bT.transpose()},
        {"TN", &aT, &b, aT.transpose() * b},
        {"TT", &aT, &bT, aT.transpose() * bT.transpose()},
    };
    for (const Case& c : cases) {
        Mat out = c0;
        LambdaWorkspace::MatMul(c.code, n, k, m, 2.0, c.a->data(), c.b->data(), -0.5, out.data());
        EXPECT_LE(MaxAbs(out - (2.0 * c.expected - 0.5 * c0)), 1e-14) << c.code;

        Mat fresh = Mat::Constant(n, k, kNaN);   // beta 0: the old C is never read
        LambdaWorkspace::MatMul(c.code, n, k, m, 1.0, c.a->data(), c.b->data(), 0.0, fresh.data());
        EXPECT_LE(MaxAbs(fresh - c.expected), 1e-14) << c.code;
    }
}

// ---- LU decomposition, inverse and solve --------------------------------------

Mat RandomGeneral(int n, unsigned seed) { return RandomMatrix(n, n, seed) + 2.0 * Mat::Identity(n, n); }

class InverseSizes : public ::testing::TestWithParam<int> {};

TEST_P(InverseSizes, LuDeterminantAndInverseMatchEigen)
{
    const int n = GetParam();
    auto ws = NewWorkspace();
    const Mat a = RandomGeneral(n, 300 + unsigned(n));

    Mat lu = a;
    std::vector<int32_t> piv(size_t(n), -1);
    double sign = 0.0;
    ASSERT_EQ(LambdaWorkspace::LuDecompose(lu.data(), n, piv.data(), &sign), 0);
    const double logDet = lu.diagonal().cwiseAbs().array().log().sum();
    const double signDet = sign * (lu.diagonal().array() < 0.0).cast<int>().unaryExpr([](int v) {
        return v ? -1.0 : 1.0;
    }).prod();
    const Eigen::PartialPivLU<Mat> ref(a);
    const double refDet = ref.determinant();
    EXPECT_EQ(signDet, refDet < 0.0 ? -1.0 : 1.0);
    EXPECT_NEAR(logDet, std::log(std::fabs(refDet)), 1e-9 * std::max(1.0, std::fabs(logDet)));

    Mat inv = a;
    ASSERT_EQ(ws->Invert(inv.data(), n), 0);
    const Mat refInv = ref.inverse();
    EXPECT_LE(MaxAbs(inv - refInv), 1e-11 * MaxAbs(refInv));
}

INSTANTIATE_TEST_SUITE_P(LambdaWorkspace, InverseSizes, ::testing::Values(1, 2, 4, 50, 300));

TEST(LambdaWorkspace, LuDecomposeTakesTheLaterRowOnAScaledPivotTie)
{
    // Rows scaled by their largest element: 1 / 1 and 2 / 2 tie in column 0.
    Mat a(2, 2);
    a << 1.0, 0.0,
         2.0, 2.0;
    int32_t piv[2] = {-1, -1};
    double sign = 0.0;
    ASSERT_EQ(LambdaWorkspace::LuDecompose(a.data(), 2, piv, &sign), 0);
    EXPECT_EQ(piv[0], 1);
    EXPECT_EQ(piv[1], 1);
    EXPECT_EQ(sign, -1.0);
    Mat expected(2, 2);   // L (unit, below) and U of the exchanged rows
    expected << 2.0, 2.0,
                0.5, -1.0;
    EXPECT_EQ(a, expected);
}

TEST(LambdaWorkspace, SolveGivesInverseOrInverseTransposeTimesY)
{
    for (int n : {1, 7, 300}) {
        auto ws = NewWorkspace();
        const Mat a = RandomGeneral(n, 11 + unsigned(n));
        const Mat y = RandomMatrix(n, 2, 12);
        struct Case { const char* code; Mat expected; };
        const Case cases[] = {
            {"N", a.partialPivLu().solve(y)},
            {"T", a.transpose().partialPivLu().solve(y)},
        };
        for (const Case& c : cases) {
            Mat x = Mat::Constant(n, 2, kNaN);
            ASSERT_EQ(ws->Solve(c.code, a.data(), y.data(), n, 2, x.data()), 0) << c.code;
            EXPECT_LE(MaxAbs(x - c.expected), 1e-10 * MaxAbs(c.expected)) << c.code << " n = " << n;
        }
    }
}

TEST(LambdaWorkspace, SingularOrUnusableMatricesFailWithoutAResult)
{
    struct Case { const char* what; int n; std::vector<double> a; };
    const Case cases[] = {
        {"zero row", 3, {1, 0, 2, 2, 0, 1, 3, 0, 5}},
        {"dependent rows", 2, {1, 2, 2, 4}},
        {"dependent columns", 3, {1, 2, 3, 2, 4, 6, 0, 1, 1}},
        {"all zero", 2, {0, 0, 0, 0}},
        {"NaN element", 2, {1, kNaN, 0, 1}},
        {"infinite element", 2, {1, 0, kInf, 1}},
        {"empty", 0, {}},
    };
    for (const Case& c : cases) {
        auto ws = NewWorkspace();
        std::vector<double> lu = c.a;
        std::vector<int32_t> piv(size_t(std::max(c.n, 1)));
        double sign = 0.0;
        EXPECT_EQ(LambdaWorkspace::LuDecompose(lu.data(), c.n, piv.data(), &sign), -1) << c.what;

        std::vector<double> a = c.a;
        EXPECT_EQ(ws->Invert(a.data(), c.n), -1) << c.what;
        for (size_t k = 0; k < a.size(); ++k)
            EXPECT_TRUE(a[k] == c.a[k] || (std::isnan(a[k]) && std::isnan(c.a[k]))) << c.what << " touched";

        std::vector<double> y(size_t(std::max(c.n, 1)), 1.0), x(y.size(), 0.0);
        EXPECT_EQ(ws->Solve("N", c.a.data(), y.data(), c.n, 1, x.data()), -1) << c.what;
    }
}

TEST(LambdaWorkspace, KernelsRefuseMoreThanTheRegionsHold)
{
    auto ws = NewWorkspace();
    const int n = kMaxAmbiguities + 1;
    std::vector<double> a(size_t(n) * n, 0.0), y(size_t(n), 1.0), x(size_t(n), 0.0);
    for (int i = 0; i < n; ++i) a[size_t(i) * (n + 1)] = 2.0;
    std::vector<int32_t> piv(static_cast<size_t>(n), 0);
    double sign = 0.0;
    EXPECT_EQ(LambdaWorkspace::LuDecompose(a.data(), n, piv.data(), &sign), -1);
    EXPECT_EQ(ws->Invert(a.data(), n), -1);
    EXPECT_EQ(ws->Solve("N", a.data(), y.data(), n, 1, x.data()), -1);
    EXPECT_EQ(a[0], 2.0);
}

}  // namespace
}  // namespace basalt
