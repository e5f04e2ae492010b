// The fixed-against-float test: the chi-square statistic of the fixed
// minus the float rover against the float's covariance, and how that
// covariance is made from the float solution.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>

#include "FixTrust.h"

namespace basalt {
namespace {

MATRIX Inverse3(const double q[3][3])
{
    MATRIX m(4, 4);   // a troposphere column after the position block is ignored
    m.Fill(0.0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = q[r][c];
    m[3][3] = 1.0;
    return m;
}

TEST(FixTrust, DepartureIsTheChiSquareAgainstTheFloatCovariance)
{
    // Eigen solves the same quadratic form as the oracle.
    struct Case { double q[3][3]; double d[3]; };
    const Case cases[] = {
        {{{1e-4, 0, 0}, {0, 1e-4, 0}, {0, 0, 1e-4}}, {0.01, 0.0, 0.0}},
        {{{4e-4, 1e-4, -5e-5}, {1e-4, 2e-4, 3e-5}, {-5e-5, 3e-5, 1e-4}}, {0.02, -0.03, 0.01}},
        {{{9e-4, 8.9e-4, 0}, {8.9e-4, 9e-4, 0}, {0, 0, 1e-6}}, {0.05, -0.05, 0.0}},   // nearly singular
    };
    for (const Case& c : cases) {
        const double rover[3] = {-3976219.0, 3382371.0, 3652511.0};
        FloatFix f;
        for (int r = 0; r < 3; ++r) {
            f.rover[r] = rover[r];
            for (int k = 0; k < 3; ++k) f.covariance[r][k] = c.q[r][k];
        }
        f.usable = true;
        const double fixed[3] = {rover[0] + c.d[0], rover[1] + c.d[1], rover[2] + c.d[2]};
        Eigen::Matrix3d C;
        Eigen::Vector3d d(c.d[0], c.d[1], c.d[2]);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) C(r, k) = c.q[r][k];
        const double expected = d.dot(C.ldlt().solve(d));
        EXPECT_NEAR(FixDeparture(f, fixed), expected, 1e-6 * expected);
    }
    FloatFix singular;
    singular.usable = true;
    const double zero[3] = {0.0, 0.0, 0.0};
    EXPECT_LT(FixDeparture(singular, zero), 0.0) << "a covariance of zeros judges nothing";
    EXPECT_LT(FixDeparture(FloatFix{}, zero), 0.0) << "nor does a float without one";
}

TEST(FixTrust, TheFloatCovarianceIsWidenedForWhatItCannotSee)
{
    const double q[3][3] = {{4e-2, 0, 0}, {0, 1e-2, 0}, {0, 0, 1e-2}};
    const double rover[3] = {1.0, 2.0, 3.0};
    struct Case { double sigma; double intervalS; int carriers; double expectedXX; };
    const Case cases[] = {
        {0.01, 120.0, 1, 4e-2 * 1e-4 + 25e-6},        // sigma squared times the matrix, plus 5 mm on each axis
        {0.01, 30.0, 1, 4e-2 * 1e-4 * 4 + 25e-6},     // epochs 30 s apart: four to an independent one
        {0.01, 1.0, 1, 4e-2 * 1e-4 * 120 + 25e-6},
        {0.0001, 30.0, 1, 4e-2 * 9e-6 * 4 + 25e-6},   // never below a carrier phase's 3 mm
        {0.01, 0.0, 1, 4e-2 * 1e-4 + 25e-6},          // no interval known: as it stands
        {0.01, 30.0, 2, 4e-2 * 1e-4 * 8 + 25e-6},     // two carriers see one motion
    };
    for (const Case& c : cases) {
        const FloatFix f = KeepFloat(rover, Inverse3(q), c.sigma, c.intervalS, c.carriers);
        ASSERT_TRUE(f.usable);
        EXPECT_NEAR(f.covariance[0][0], c.expectedXX, 1e-12) << c.sigma << " " << c.intervalS << " " << c.carriers;
        EXPECT_NEAR(f.covariance[0][1], 0.0, 1e-15);
        EXPECT_EQ(f.rover[2], 3.0);
    }
    EXPECT_FALSE(KeepFloat(rover, MATRIX(2, 2), 0.01, 30.0, 1).usable);
    EXPECT_FALSE(KeepFloat(rover, Inverse3(q), std::nan(""), 30.0, 1).usable);
}

}  // namespace
}  // namespace basalt

namespace basalt {
namespace {

// An inverted normal matrix with `leading` position parameters (zeros)
// before the ambiguity block q (n x n, row by row).
MATRIX WithAmbiguities(int leading, int n, const double* q)
{
    MATRIX m(leading + n, leading + n);
    m.Fill(0.0);
    for (int r = 0; r < leading; ++r) m[r][r] = 1.0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) m[leading + r][leading + c] = q[r * n + c];
    return m;
}

TEST(FixTrust, SuccessRateOfIndependentAmbiguitiesIsTheNormalTablesProduct)
{
    LambdaWorkspace lambda;
    // 2 Phi(1 / (2 sigma)) - 1 from the normal table: sigma 0.1 cycle is
    // 5 sigmas to the half cycle, 0.25 cycle 2 sigmas.
    const double q[4] = {0.01, 0.0, 0.0, 0.0625};
    const MATRIX m = WithAmbiguities(3, 2, q);
    const int none[2] = {0, 0};
    EXPECT_NEAR(BootstrapSuccessRate(lambda, m, 3, 2, none, 1.0), 0.99999943 * 0.95449974, 1e-7);
    // The inverse is scaled to cycles squared by the variance factor.
    EXPECT_NEAR(BootstrapSuccessRate(lambda, m, 3, 2, none, 4.0), 0.98758067 * 0.68268949, 1e-7);
    // An ambiguity left out of the fix does not count.
    const int secondOut[2] = {0, 1};
    EXPECT_NEAR(BootstrapSuccessRate(lambda, m, 3, 2, secondOut, 1.0), 0.99999943, 1e-7);
    const int allOut[2] = {1, 1};
    EXPECT_EQ(BootstrapSuccessRate(lambda, m, 3, 2, allOut, 1.0), 1.0);
    EXPECT_NEAR(RoundingSuccessRate(0.5), 0.68268949, 1e-7);
}

TEST(FixTrust, SuccessRateIsTakenAfterTheDecorrelation)
{
    // Two ambiguities that an integer transformation z = Z^T a makes
    // independent with 0.1 cycle each: the float values, strongly
    // correlated with sigmas of several cycles, are as good as those.
    Eigen::Matrix2d Z;
    Z << 1, -7, 0, 1;
    const Eigen::Matrix2d Qz = Eigen::Vector2d(0.01, 0.01).asDiagonal();
    const Eigen::Matrix2d Zi = Z.inverse();
    const Eigen::Matrix2d Qa = Zi.transpose() * Qz * Zi;
    ASSERT_GT(Qa(1, 1), 0.4);   // alone, the second would be rounded at random
    const double q[4] = {Qa(0, 0), Qa(0, 1), Qa(1, 0), Qa(1, 1)};
    const MATRIX m = WithAmbiguities(0, 2, q);
    const int none[2] = {0, 0};
    LambdaWorkspace lambda;
    EXPECT_NEAR(BootstrapSuccessRate(lambda, m, 0, 2, none, 1.0), 0.99999943 * 0.99999943, 1e-6);
}

TEST(FixTrust, AFloatThatCannotBeFactorisedCarriesNoIntegers)
{
    LambdaWorkspace lambda;
    const double singular[4] = {0.01, 0.02, 0.02, 0.01};   // not positive definite
    const double notFinite[4] = {std::nan(""), 0.0, 0.0, 0.01};
    const int none[3] = {0, 0, 0};
    EXPECT_EQ(BootstrapSuccessRate(lambda, WithAmbiguities(3, 2, singular), 3, 2, none, 1.0), 0.0);
    EXPECT_EQ(BootstrapSuccessRate(lambda, WithAmbiguities(3, 2, notFinite), 3, 2, none, 1.0), 0.0);
    EXPECT_EQ(BootstrapSuccessRate(lambda, WithAmbiguities(3, 2, singular), 3, 2, none, 0.0), 0.0);
    // A block that does not fit the matrix.
    EXPECT_EQ(BootstrapSuccessRate(lambda, WithAmbiguities(3, 2, singular), 3, 3, none, 1.0), 0.0);
}

}  // namespace
}  // namespace basalt
