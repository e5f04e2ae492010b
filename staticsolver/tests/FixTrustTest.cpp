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
    struct Case { double sigma; double intervalS; double expectedXX; };
    const Case cases[] = {
        {0.01, 120.0, 4e-2 * 1e-4 + 25e-6},        // sigma squared times the matrix, plus 5 mm on each axis
        {0.01, 30.0, 4e-2 * 1e-4 * 4 + 25e-6},     // epochs 30 s apart: four to an independent one
        {0.01, 1.0, 4e-2 * 1e-4 * 120 + 25e-6},
        {0.0001, 30.0, 4e-2 * 9e-6 * 4 + 25e-6},   // never below a carrier phase's 3 mm
        {0.01, 0.0, 4e-2 * 1e-4 + 25e-6},          // no interval known: as it stands
    };
    for (const Case& c : cases) {
        const FloatFix f = KeepFloat(rover, Inverse3(q), c.sigma, c.intervalS);
        ASSERT_TRUE(f.usable);
        EXPECT_NEAR(f.covariance[0][0], c.expectedXX, 1e-12) << c.sigma << " " << c.intervalS;
        EXPECT_NEAR(f.covariance[0][1], 0.0, 1e-15);
        EXPECT_EQ(f.rover[2], 3.0);
    }
    EXPECT_FALSE(KeepFloat(rover, MATRIX(2, 2), 0.01, 30.0).usable);
    EXPECT_FALSE(KeepFloat(rover, Inverse3(q), std::nan(""), 30.0).usable);
}

}  // namespace
}  // namespace basalt
