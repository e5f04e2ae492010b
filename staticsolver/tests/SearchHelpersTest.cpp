// Rounding, identity and the integer Gauss step of the decorrelation. The
// Gauss step is checked against its matrix form: L Z_k and Z Z_k with
// Z_k = I - mu e_i e_j^T, computed with Eigen.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>

#include "SearchHelpers.h"

namespace basalt {
namespace {

TEST(SearchHelpers, RoundToWholeHalvesAwayFromZero)
{
    struct Case { double x, expected; };
    const Case cases[] = {
        {2.5, 3.0}, {-2.5, -3.0}, {2.4999, 2.0}, {-2.4999, -2.0}, {0.5, 1.0}, {-0.5, -1.0},
        {0.49, 0.0}, {0.0, 0.0}, {-0.0, 0.0}, {1e6 + 0.5, 1e6 + 1.0},
        {1e12, 2147483647.0}, {-1e12, -2147483648.0},
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
    };
    for (const Case& c : cases) {
        const double r = RoundToWhole(c.x);
        EXPECT_EQ(r, c.expected) << c.x;
        if (c.expected == 0.0) {
            EXPECT_FALSE(std::signbit(r)) << c.x;
        }
    }
}

TEST(SearchHelpers, SetIdentityOverwritesEveryElement)
{
    double m[16];
    for (double& v : m) v = 7.0;
    SetIdentity(m, 4);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_EQ(m[c * 4 + r], r == c ? 1.0 : 0.0);
}

using Mat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;

TEST(SearchHelpers, IntegerGaussStepMatchesItsMatrixForm)
{
    struct Case { double lij; int mu; };
    // floor(x + 0.5): 0.49 -> 0, 0.5 -> 1, -0.5 -> 0, -0.51 -> -1, 2.7 -> 3, -3.5 -> -3.
    const Case cases[] = {{0.49, 0}, {0.5, 1}, {-0.5, 0}, {-0.51, -1}, {2.7, 3}, {-3.5, -3}};
    const int n = 4, i = 2, j = 0;
    for (const Case& c : cases) {
        // Unit lower-triangular L as the decorrelation holds it.
        Mat L(n, n);
        L << 1.0, 0, 0, 0,
             0.3, 1.0, 0, 0,
             c.lij, -0.7, 1.0, 0,
             1.25, 0.4, -0.8, 1.0;
        Mat Z(n, n);
        Z << 1, 2, 0, -1,
             0, 1, 3, 0,
             -2, 0, 1, 1,
             0, 1, 0, 1;
        Mat Zk = Mat::Identity(n, n);
        Zk(i, j) = -c.mu;
        const Mat Lexpected = L * Zk;
        const Mat Zexpected = Z * Zk;

        Mat Lwork = L, Zwork = Z;
        IntegerGaussStep(n, Lwork.data(), Zwork.data(), i, j);
        EXPECT_TRUE(Lwork.isApprox(Lexpected, 1e-15) || (Lwork - Lexpected).norm() < 1e-15) << c.lij;
        EXPECT_EQ(Zwork, Zexpected) << c.lij;
        EXPECT_NEAR(Lwork(i, j), c.lij - c.mu, 1e-15);
        if (c.mu == 0) {
            EXPECT_EQ(Lwork, L);
            EXPECT_EQ(Zwork, Z);
        }
    }
}

}  // namespace
}  // namespace basalt
