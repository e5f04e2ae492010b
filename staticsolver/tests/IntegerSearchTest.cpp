// Integer least-squares search: the two best integer vectors and their
// ratio checked against an exhaustive search over a box that provably holds
// them (distances in the metric of the inverse covariance, computed with
// Eigen), the textbook three-dimensional example, the GLONASS bias trials,
// and the failures that must never come back as a fix.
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

using Mat = Eigen::MatrixXd;
using Vec = Eigen::VectorXd;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::unique_ptr<LambdaWorkspace> NewWorkspace() { return std::make_unique<LambdaWorkspace>(); }

std::vector<double> Flat(const Mat& m) { return std::vector<double>(m.data(), m.data() + m.size()); }

struct Oracle {
    Vec best, second;
    double bestDistance = 0.0, secondDistance = 0.0;
};

double Distance(const Mat& Qinv, const Vec& a, const Vec& z) { return (z - a).dot(Qinv * (z - a)); }

// Every integer vector inside the box around the float vector, the box wide
// enough that any vector closer than the second of two easy candidates lies
// in it: |z_i - a_i| <= sqrt(d * Q_ii) for every z with distance d.
Oracle Exhaustive(const Mat& Q, const Vec& a)
{
    const Mat Qinv = Q.inverse();
    const int n = int(a.size());
    Vec z0 = a.array().round().matrix();
    Vec z1 = z0;
    z1(0) += a(0) >= z0(0) ? 1.0 : -1.0;
    const double bound = std::max(Distance(Qinv, a, z0), Distance(Qinv, a, z1));
    std::vector<int> lo(n), hi(n);
    for (int i = 0; i < n; ++i) {
        const double r = std::sqrt(bound * Q(i, i)) + 1e-9;
        lo[i] = int(std::ceil(a(i) - r));
        hi[i] = int(std::floor(a(i) + r));
    }
    Oracle o;
    o.bestDistance = o.secondDistance = std::numeric_limits<double>::infinity();
    Vec z(n);
    for (int i = 0; i < n; ++i) z(i) = lo[i];
    for (;;) {
        const double d = Distance(Qinv, a, z);
        if (d < o.bestDistance) {
            o.second = o.best;
            o.secondDistance = o.bestDistance;
            o.best = z;
            o.bestDistance = d;
        } else if (d < o.secondDistance) {
            o.second = z;
            o.secondDistance = d;
        }
        int i = 0;
        while (i < n && z(i) == hi[i]) {
            z(i) = lo[i];
            ++i;
        }
        if (i == n) break;
        z(i) += 1.0;
    }
    return o;
}

// Symmetric positive definite with correlations and a spread of variances;
// the ridge bounds its condition number.
Mat RandomCovariance(int n, std::mt19937& rng, double scale, double ridge = 0.05)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Mat A(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) A(i, j) = u(rng);
    Mat Q = A * A.transpose() + ridge * Mat::Identity(n, n);
    return scale * Q;
}

struct LambdaRun {
    int code = 0;
    std::vector<double> F;
    AmbiguitySearchResult result;
};

LambdaRun RunLambda(LambdaWorkspace& w, const Mat& Q, const Vec& a, bool trials = false, const int* factors = nullptr)
{
    const int n = int(a.size());
    LambdaRun r;
    r.F.assign(size_t(2 * n), 0.0);
    const std::vector<double> q = Flat(Q);
    r.code = w.Lambda(trials, n, 2, a.data(), factors, q.data(), r.F.data(), &r.result);
    return r;
}

Vec Candidate(const LambdaRun& r, int which, int n)
{
    return Eigen::Map<const Vec>(r.F.data() + which * n, n);
}

TEST(IntegerSearchTest, TextbookThreeDimensionalExample)
{
    // Float solution and covariance of the classic LAMBDA illustration: the
    // best integer vector is (5, 3, 4) at squared norm 0.2183, the second
    // (6, 4, 4) at 0.3073.
    Mat Q(3, 3);
    Q << 6.290, 5.978, 0.544, 5.978, 6.292, 2.340, 0.544, 2.340, 6.288;
    Vec a(3);
    a << 5.45, 3.10, 2.97;
    auto w = NewWorkspace();
    const LambdaRun r = RunLambda(*w, Q, a);
    ASSERT_EQ(r.code, 0);
    const Oracle o = Exhaustive(Q, a);
    Vec best(3), second(3);
    best << 5, 3, 4;
    second << 6, 4, 4;
    EXPECT_EQ(o.best, best);
    EXPECT_EQ(o.second, second);
    EXPECT_NEAR(o.bestDistance, 0.2183, 5e-5);
    EXPECT_NEAR(o.secondDistance, 0.3073, 5e-5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(r.F[size_t(i)], best(i), 1e-9);
        EXPECT_NEAR(r.F[size_t(3 + i)], second(i), 1e-9);
    }
    EXPECT_NEAR(r.result.ratio, o.secondDistance / o.bestDistance, 1e-9);
    EXPECT_DOUBLE_EQ(r.result.biasValue, 0.0);
}

TEST(IntegerSearchTest, TwoBestAgreeWithExhaustiveSearch)
{
    struct Case {
        int n;
        double scale;   // covariance size: larger means more ambiguous candidates
    };
    const Case cases[] = {{1, 0.3}, {2, 0.05}, {2, 1.0}, {3, 0.2}, {3, 2.0}, {4, 0.1}, {4, 0.6}};
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> offset(-20.0, 20.0);
    auto w = NewWorkspace();
    for (const Case& c : cases) {
        for (int trial = 0; trial < 15; ++trial) {
            const Mat Q = RandomCovariance(c.n, rng, c.scale);
            Vec a(c.n);
            for (int i = 0; i < c.n; ++i) a(i) = offset(rng);
            const LambdaRun r = RunLambda(*w, Q, a);
            ASSERT_EQ(r.code, 0) << "n " << c.n << " trial " << trial;
            const Oracle o = Exhaustive(Q, a);
            const Mat Qinv = Q.inverse();
            const Vec b = Candidate(r, 0, c.n), s = Candidate(r, 1, c.n);
            // Distances rather than vectors: two candidates may tie.
            EXPECT_NEAR(Distance(Qinv, a, b), o.bestDistance, 1e-8 * (1 + o.bestDistance));
            EXPECT_NEAR(Distance(Qinv, a, s), o.secondDistance, 1e-8 * (1 + o.secondDistance));
            EXPECT_NE(b, s);
            for (int i = 0; i < c.n; ++i) {
                EXPECT_NEAR(b(i), std::round(b(i)), 1e-9);
                EXPECT_NEAR(s(i), std::round(s(i)), 1e-9);
            }
            const double ratio = o.secondDistance / o.bestDistance;
            EXPECT_NEAR(r.result.ratio, ratio >= 100.0 ? 99.9 : ratio, 1e-7 * ratio);
        }
    }
}

TEST(IntegerSearchTest, NoisyFloatsNearIntegersGiveTheTrueIntegers)
{
    std::mt19937 rng(7);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_int_distribution<int> whole(-5000000, 5000000);
    auto w = NewWorkspace();
    for (int n : {5, 12, 40, 120}) {
        // Float ambiguities of a strong solution: a well-conditioned
        // covariance and errors drawn from it, a few hundredths of a cycle.
        const Mat Q = RandomCovariance(n, rng, 2e-3 / n, n / 3.0);
        const Mat chol = Q.llt().matrixL();
        Vec noise(n);
        for (int i = 0; i < n; ++i) noise(i) = gauss(rng);
        Vec truth(n);
        for (int i = 0; i < n; ++i) truth(i) = whole(rng);
        const Vec a = truth + chol * noise;
        const std::vector<double> q = Flat(Q);
        std::vector<double> candidates(size_t(2 * n), kNaN);
        AmbiguitySearchResult result;
        ASSERT_EQ(w->SearchBlock(false, candidates.data(), 0, n, a.data(), q.data(), nullptr, &result), n) << n;
        // Back-transformed through an inverse: whole numbers to rounding.
        for (int i = 0; i < n; ++i) EXPECT_NEAR(candidates[size_t(i)], truth(i), 1e-6) << n;
        EXPECT_GT(result.ratio, 2.0) << n;
    }
}

TEST(IntegerSearchTest, RatioRulesOfOneAmbiguity)
{
    // One ambiguity of unit variance at fraction x: best distance x^2,
    // second (1 - x)^2.
    struct Case {
        double a;
        double ratio;      // expected report
        int blockResult;   // SearchBlock: 1 counts, 0 does not
    };
    const double r150 = 1.0 / (1.0 + std::sqrt(150.0));
    const double r99_95 = 1.0 / (1.0 + std::sqrt(99.95));
    const Case cases[] = {
        {0.5, 1.0, 0},           // equal distances: not above the minimum ratio
        {3.0, 0.0, 0},           // already whole: best distance 0
        {-7.0, 0.0, 0},
        {r150, 99.9, 1},         // capped
        {r99_95, 99.95, 1},      // kept
        {0.25, 9.0, 1},
        {-0.25, 9.0, 1},
    };
    Mat Q(1, 1);
    Q << 1.0;
    auto w = NewWorkspace();
    for (const Case& c : cases) {
        double candidates[2] = {kNaN, kNaN};
        AmbiguitySearchResult result;
        const int got = w->SearchBlock(false, candidates, 0, 1, &c.a, Q.data(), nullptr, &result);
        EXPECT_EQ(got, c.blockResult) << c.a;
        EXPECT_NEAR(result.ratio, c.ratio, 1e-9) << c.a;
        if (got == 1) {
            EXPECT_EQ(candidates[0], std::round(c.a));
            EXPECT_EQ(std::fabs(candidates[1] - candidates[0]), 1.0);
        } else {
            EXPECT_TRUE(std::isnan(candidates[0])) << "candidates written for a search that does not count";
        }
    }
}

TEST(IntegerSearchTest, BiasTrialsRecoverTheInterChannelRate)
{
    // Floats carry an inter-channel bias of rate r times each ambiguity's
    // factor; the trial at r removes it exactly.
    const int n = 6;
    const int factors[n] = {0, 4, -3, 7, -6, 2};
    std::mt19937 rng(11);
    const Mat Q = RandomCovariance(n, rng, 2e-5);
    Vec truth(n);
    truth << 12, -3, 40, 7, -25, 1;
    auto w = NewWorkspace();
    for (int i : {0, 37, 62, 99}) {
        const double rate = -1.0 / 18.0 + i / 900.0;
        Vec a = truth;
        for (int k = 0; k < n; ++k) a(k) += factors[k] * rate + 0.001 * (k % 3 - 1);
        const LambdaRun r = RunLambda(*w, Q, a, true, factors);
        ASSERT_EQ(r.code, 0) << i;
        EXPECT_EQ(Candidate(r, 0, n), truth) << i;
        EXPECT_NEAR(r.result.biasValue, 9.0 * rate, 1e-12) << i;
        // The winning trial searched the float vector without its bias. The
        // first trial searches the whole ellipsoid and finds that vector's
        // true second-best; later ones search only inside the bound the
        // trials before them left, so their second can only be nearer.
        Vec corrected = a;
        for (int k = 0; k < n; ++k) corrected(k) -= factors[k] * rate;
        const Oracle o = Exhaustive(Q, corrected);
        EXPECT_EQ(o.best, truth);
        const double ratio = std::min(o.secondDistance / o.bestDistance, 99.9);
        if (i == 0)
            EXPECT_NEAR(r.result.ratio, ratio, 1e-6 * ratio);
        else
            EXPECT_LE(r.result.ratio, ratio * (1 + 1e-9)) << i;
        EXPECT_GT(r.result.ratio, 1.0) << i;
    }
}

TEST(IntegerSearchTest, BadCovariancesAndFloatsFailCleanly)
{
    struct Case {
        const char* what;
        std::vector<double> Q;   // 2 x 2, column by column
        std::vector<double> a;
    };
    const Case cases[] = {
        {"singular", {1.0, 1.0, 1.0, 1.0}, {0.3, 0.2}},
        {"zero", {0.0, 0.0, 0.0, 0.0}, {0.3, 0.2}},
        {"negative variance", {-1.0, 0.0, 0.0, 1.0}, {0.3, 0.2}},
        {"indefinite", {1.0, 2.0, 2.0, 1.0}, {0.3, 0.2}},
        {"NaN covariance", {1.0, kNaN, kNaN, 1.0}, {0.3, 0.2}},
        {"infinite covariance", {1.0, 0.0, 0.0, std::numeric_limits<double>::infinity()}, {0.3, 0.2}},
        {"vanishing covariance", {1e-300, 0.0, 0.0, 1e-300}, {0.3, 0.2}},   // no candidate within reach
        {"NaN float", {1.0, 0.0, 0.0, 1.0}, {kNaN, 0.2}},
        {"infinite float", {1.0, 0.0, 0.0, 1.0}, {0.3, -std::numeric_limits<double>::infinity()}},
    };
    auto w = NewWorkspace();
    for (const Case& c : cases) {
        for (bool trials : {false, true}) {
            const int factors[2] = {1, -2};
            double F[4];
            AmbiguitySearchResult result;
            EXPECT_EQ(w->Lambda(trials, 2, 2, c.a.data(), factors, c.Q.data(), F, &result), -1) << c.what;
            EXPECT_EQ(result.ratio, 0.0) << c.what;
            double candidates[4] = {kNaN, kNaN, kNaN, kNaN};
            EXPECT_EQ(w->SearchBlock(trials, candidates, 0, 2, c.a.data(), c.Q.data(), factors, &result), 0)
                << c.what;
            EXPECT_TRUE(std::isnan(candidates[0])) << c.what;
        }
    }
}

TEST(IntegerSearchTest, SizesOutsideTheWorkspaceAreRefused)
{
    auto w = NewWorkspace();
    std::vector<double> Q(301 * 301, 0.0);
    for (int i = 0; i < 301; ++i) Q[size_t(i) * 302] = 1.0;
    std::vector<double> a(301, 0.3);
    std::vector<double> candidates(602, kNaN);
    AmbiguitySearchResult result;
    EXPECT_EQ(w->SearchBlock(false, candidates.data(), 0, 301, a.data(), Q.data(), nullptr, &result), -1);
    EXPECT_TRUE(std::all_of(candidates.begin(), candidates.end(), [](double v) { return std::isnan(v); }));
    EXPECT_EQ(w->SearchBlock(false, candidates.data(), 0, 0, a.data(), Q.data(), nullptr, &result), 0);
    double F[2];
    EXPECT_EQ(w->Lambda(false, 0, 2, a.data(), nullptr, Q.data(), F, &result), -1);
    EXPECT_EQ(w->Lambda(false, 1, 0, a.data(), nullptr, Q.data(), F, &result), -1);
    EXPECT_EQ(w->Lambda(false, 301, 2, a.data(), nullptr, Q.data(), F, &result), -1);

    // The largest search the workspace holds still works.
    std::vector<double> Q300(300 * 300, 0.0);
    for (int i = 0; i < 300; ++i) Q300[size_t(i) * 301] = 0.01;
    std::vector<double> a300(300);
    for (int i = 0; i < 300; ++i) a300[size_t(i)] = i - 150 + (i == 77 ? 0.3 : 0.01);
    EXPECT_EQ(w->SearchBlock(false, candidates.data(), 0, 300, a300.data(), Q300.data(), nullptr, &result), 300);
    for (int i = 0; i < 300; ++i) EXPECT_NEAR(candidates[size_t(i)], i - 150, 1e-9);
    EXPECT_NEAR(candidates[300 + 77], -72.0, 1e-9);   // the second flips the one ambiguous value
    EXPECT_NEAR(result.ratio, (300 * 0.01 * 0.01 - 0.01 * 0.01 + 0.49) / (299 * 0.01 * 0.01 + 0.09), 1e-9);
}

TEST(IntegerSearchTest, SearchGivesUpAfterItsStepLimit)
{
    // Three hundred unit-variance ambiguities all at one half and room for
    // three hundred candidates: the ellipsoid holds far more vectors than
    // the search may visit.
    const int n = 300;
    auto w = NewWorkspace();
    std::vector<double> L(n * n, 0.0), D(n, 1.0), z(n, 0.5), candidates(size_t(n) * n), distances(n);
    for (int i = 0; i < n; ++i) L[size_t(i) * (n + 1)] = 1.0;
    double bound = 1e99;
    EXPECT_EQ(w->Search(&bound, n, n, L.data(), D.data(), z.data(), candidates.data(), distances.data()), -1);

    // A small search ends well inside the limit and keeps its sorted distances.
    bound = 1e99;
    EXPECT_EQ(w->Search(&bound, 3, 2, L.data(), D.data(), z.data(), candidates.data(), distances.data()), 0);
    EXPECT_LE(distances[0], distances[1]);
    EXPECT_DOUBLE_EQ(bound, distances[1]);
}

}  // namespace
}  // namespace basalt
