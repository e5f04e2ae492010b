// Quantile tables checked against the distributions (Eigen's incomplete gamma
// and beta functions), and the numeric functions against the standard library.
#include <gtest/gtest.h>
#include <unsupported/Eigen/SpecialFunctions>

#include <cmath>

#include "core/Statistics.h"
#include "core/MathErrors.h"

namespace {

double ChiSquareCdf(int k, double x) { return Eigen::numext::igamma(k / 2.0, x / 2.0); }

double StudentTCdf(int n, double t) {
    return 1 - 0.5 * Eigen::numext::betainc(n / 2.0, 0.5, n / (n + t * t));
}

// v is the p-quantile correctly rounded to `decimals` when the quantile lies
// within half a unit of v.
template <class Cdf>
void ExpectRoundedQuantile(Cdf cdf, double v, double p, int decimals, int df) {
    const double half = 0.5 * std::pow(10.0, -decimals);
    EXPECT_LT(cdf(std::fmax(v - half, 0.0)), p) << "df " << df << " value " << v;
    EXPECT_GT(cdf(v + half), p) << "df " << df << " value " << v;
}

TEST(StatisticsTables, ChiSquareBoundsAreTheRoundedQuantiles) {
    for (int k = 1; k <= 45; ++k) {
        double lower = -1, upper = -1;
        ChiSquareBounds(k, lower, upper);
        const auto cdf = [k](double x) { return ChiSquareCdf(k, x); };
        ExpectRoundedQuantile(cdf, lower, 0.025, 3, k);
        if (k == 27) {
            EXPECT_EQ(upper, 43.194);       // the table's own value, 0.001 below rounding
            ExpectRoundedQuantile(cdf, upper + 0.001, 0.975, 3, k);
        } else {
            ExpectRoundedQuantile(cdf, upper, 0.975, 3, k);
        }
    }
}

TEST(StatisticsTables, ChiSquareBoundsEdges) {
    double lower = 0, upper = 0;
    ChiSquareBounds(1, lower, upper);
    EXPECT_EQ(lower, 0.001);
    EXPECT_EQ(upper, 5.024);
    ChiSquareBounds(45, lower, upper);
    EXPECT_EQ(lower, 28.366);
    EXPECT_EQ(upper, 65.41);
    ChiSquareBounds(46, lower, upper);
    EXPECT_NEAR(lower, 28.7236, 1e-4);
    EXPECT_NEAR(upper, 66.1180, 1e-4);
    lower = upper = 7.5;
    ChiSquareBounds(0, lower, upper);
    ChiSquareBounds(-3, lower, upper);
    EXPECT_EQ(lower, 7.5);
    EXPECT_EQ(upper, 7.5);
}

TEST(StatisticsTables, StudentTIsTheRoundedQuantile) {
    for (int n = 1; n <= 45; ++n)
        ExpectRoundedQuantile([n](double t) { return StudentTCdf(n, t); }, StudentT975(n), 0.975,
                              4, n);
    EXPECT_EQ(StudentT975(1), 12.7062);
    EXPECT_EQ(StudentT975(24), 2.0639);
    EXPECT_EQ(StudentT975(45), 2.0141);
    EXPECT_EQ(StudentT975(46), 1.96);
    EXPECT_EQ(StudentT975(0), 0.0);
    EXPECT_EQ(StudentT975(-5), 0.0);
}

TEST(StatisticsTables, ChiSquareLower5IsTheRoundedQuantile) {
    for (int i = 0; i < 45; ++i)
        ExpectRoundedQuantile([i](double x) { return ChiSquareCdf(i + 1, x); }, ChiSquareLower5(i),
                              0.05, 3, i + 1);
    EXPECT_EQ(ChiSquareLower5(0), 0.004);
    EXPECT_EQ(ChiSquareLower5(44), 30.612);
    EXPECT_EQ(ChiSquareLower5(45), 45.0);
    EXPECT_EQ(ChiSquareLower5(-1), -1.0);       // outside the table, not read before it
    EXPECT_EQ(ChiSquareLower5(-1000000), -1000000.0);
}

TEST(StatisticsTables, FQuantileInterpolation) {
    struct Case { int a, b; double f; };
    const Case cases[] = {{6, 6, 11.1},  {24, 120, 2.1}, {10, 9, 6.45}, {30, 200, 2.1},
                          {12, 18, 3.9}, {8, 12, 5.3},   {24, 60, 2.7 + (2.1 - 2.7) * 30 / 90}};
    for (const Case& c : cases) EXPECT_NEAR(FQuantile995(c.a, c.b), c.f, 1e-12) << c.a << " " << c.b;
}

TEST(StatisticsFunctions, ObservationCountFactor) {
    EXPECT_EQ(ObservationCountFactor(-3), 9.0);
    EXPECT_EQ(ObservationCountFactor(4), 9.0);
    EXPECT_EQ(ObservationCountFactor(31), 3.8);
    EXPECT_NEAR(ObservationCountFactor(5), 6.30158, 1e-5);
    EXPECT_NEAR(ObservationCountFactor(18), 3.85263, 1e-5);
    EXPECT_NEAR(ObservationCountFactor(30), 3.96855, 1e-5);
}

TEST(StatisticsFunctions, GammaMatchesTheStandardLibrary) {
    for (double x = 0.05; x < 25; x += 0.37)
        EXPECT_NEAR(GammaFunction(x) / std::tgamma(x), 1.0, 2e-5) << x;
    EXPECT_NEAR(GammaFunction(5), 24.00024, 1e-4);
    EXPECT_NEAR(GammaFunction(0.5), 1.77245, 1e-4);
    EXPECT_EQ(GammaFunction(0), -1.0);
    EXPECT_EQ(GammaFunction(-2.5), -1.0);
}

TEST(StatisticsFunctions, StudentDensityMatchesTheClosedForm) {
    for (int n : {1, 2, 3, 7, 19, 20, 21, 60, 150}) {
        for (double t : {0.0, 0.5, -1.3, 2.0, 4.5}) {
            const double exact = std::exp(std::lgamma((n + 1) / 2.0) - std::lgamma(n / 2.0)) /
                                 std::sqrt(n * 3.141592653589793) *
                                 std::pow(1 + t * t / n, -(n + 1) / 2.0);
            EXPECT_NEAR(StudentTDensity(n, t) / exact, 1.0, 5e-5) << n << " " << t;
        }
    }
}

TEST(StatisticsFunctions, GeodeticCheckFlagArmsTheMathErrorHandler) {
    EXPECT_FALSE(GeodeticCheckFlag());
    SetGeodeticCheckFlag(true);
    EXPECT_TRUE(GeodeticCheckFlag());
    EXPECT_THROW(HandleMathError(MathErrorKind::Domain), int);
    SetGeodeticCheckFlag(false);
    EXPECT_FALSE(GeodeticCheckFlag());
}

}  // namespace
