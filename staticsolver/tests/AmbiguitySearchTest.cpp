// The search over a fixing pass's ambiguities: the block taken from the
// inverse normal matrix, partial fixing that leaves out the ambiguous values
// one by one, the system exclusions when searches fail, the GLONASS bias
// trials and the limits of the work areas.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "ArcTestSupport.h"
#include "Matrix.h"
#include "XVectorSolve.h"

namespace basalt {
namespace {

constexpr int kLeading = 4;   // position and troposphere parameters before the ambiguities

struct Outputs {
    int h = 0;
    double ratio = -5.0, bias = -5.0;
    std::vector<int> excluded;
    std::vector<double> best, second;
};

class AmbiguitySearchTest : public ::testing::Test {
protected:
    void MakeSolver(int mode, const std::vector<int>& sats)
    {
        solver = arctest::MakeSolver(5, 400, mode);
        ASSERT_TRUE(solver);
        for (int sat : sats) ASSERT_NE(solver->FindOrCreateArc(sat, 0, 4), nullptr) << sat;
    }

    // The inverse normal matrix: leading parameters with values of their own
    // and correlations to the ambiguities, then the ambiguity block Q.
    static MATRIX Inverse(const Eigen::MatrixXd& Q)
    {
        const int e = int(Q.rows());
        MATRIX m(kLeading + e, kLeading + e);
        for (int r = 0; r < kLeading + e; ++r)
            for (int c = 0; c < kLeading + e; ++c) m[r][c] = (r == c ? 50.0 : 3.0);
        for (int r = 0; r < e; ++r)
            for (int c = 0; c < e; ++c) m[kLeading + r][kLeading + c] = Q(r, c);
        return m;
    }

    Outputs Search(bool partial, const std::vector<double>& floats, const std::vector<int>& factors,
                   const MATRIX& inverse, int n)
    {
        const size_t e = floats.size();
        Outputs o;
        o.excluded.assign(e, 7);
        o.best.assign(e, -1.0);
        o.second.assign(e, -1.0);
        o.h = solver->SearchAmbiguities(partial, factors.data(), floats.data(), inverse, &o.ratio, &o.bias,
                                        o.excluded.data(), o.best.data(), o.second.data(), kLeading, n);
        return o;
    }

    std::unique_ptr<XVectorSolve> solver;
};

std::vector<int> Range(int first, int count)
{
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(first + i);
    return v;
}

std::vector<int> Concat(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

Eigen::MatrixXd WellConditioned(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Eigen::MatrixXd A(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) A(i, j) = u(rng);
    return 1e-3 / n * (A * A.transpose() + n / 3.0 * Eigen::MatrixXd::Identity(n, n));
}

TEST_F(AmbiguitySearchTest, FixesTheBlockAfterTheLeadingParameters)
{
    struct Case {
        int mode;
        int arcs;
    };
    // Mode 4 carries two ambiguities per arc.
    for (const Case c : {Case{3, 8}, Case{4, 5}}) {
        MakeSolver(c.mode, Range(1, c.arcs));
        const int e = c.mode == 4 ? 2 * c.arcs : c.arcs;
        const Eigen::MatrixXd Q = WellConditioned(e, 3);
        std::vector<double> floats(static_cast<size_t>(e));
        std::vector<double> truth(static_cast<size_t>(e));
        for (int k = 0; k < e; ++k) {
            truth[size_t(k)] = 1000.0 * k - 4321.0;
            floats[size_t(k)] = truth[size_t(k)] + 0.03 * std::sin(3.0 * k);
        }
        const Outputs o = Search(false, floats, std::vector<int>(size_t(e), 0), Inverse(Q), c.arcs);
        EXPECT_EQ(o.h, e) << c.mode;
        EXPECT_GE(o.ratio, 2.0);
        EXPECT_EQ(o.bias, 0.0);
        EXPECT_EQ(o.excluded, std::vector<int>(size_t(e), 0));
        bool differs = false;
        for (int k = 0; k < e; ++k) {
            EXPECT_NEAR(o.best[size_t(k)], truth[size_t(k)], 1e-6) << k;
            differs = differs || std::fabs(o.second[size_t(k)] - o.best[size_t(k)]) > 0.5;
        }
        EXPECT_TRUE(differs);
    }
}

TEST_F(AmbiguitySearchTest, PartialFixingLeavesOutTheAmbiguousValues)
{
    // Independent ambiguities of variance 0.01: near-whole values except a
    // few close to one half; the second-best vector always flips the most
    // ambiguous of those still included.
    struct Case {
        bool partial;
        int count;
        std::vector<std::pair<int, double>> halves;   // index, fraction
        int h;
        std::vector<int> excluded;
        bool lastSearchWithoutThem;   // excluded before the last search, or only marked after it
    };
    const std::vector<std::pair<int, double>> three = {{3, 0.45}, {9, 0.47}, {15, 0.46}};
    const Case cases[] = {
        {true, 20, three, 17, {3, 9, 15}, true},   // one per attempt until the ratio convinces
        {false, 20, three, 20, {9}, false},        // one attempt, still marks the worst
        {true, 5, {{2, 0.48}}, 5, {}, false},      // five or fewer: no exclusion
        {true, 7, {{2, 0.48}}, 7, {2}, false},     // six would remain: marked, then stop
    };
    for (const Case& c : cases) {
        MakeSolver(3, Range(1, c.count));
        std::vector<double> floats(static_cast<size_t>(c.count));
        for (int k = 0; k < c.count; ++k) floats[size_t(k)] = 10.0 * k + 0.02;
        for (const auto& [k, f] : c.halves) floats[size_t(k)] = 10.0 * k + f;
        const Eigen::MatrixXd Q = 0.01 * Eigen::MatrixXd::Identity(c.count, c.count);
        const Outputs o = Search(c.partial, floats, std::vector<int>(size_t(c.count), 0), Inverse(Q), c.count);
        EXPECT_EQ(o.h, c.h) << c.count << c.partial;

        std::vector<int> expected(size_t(c.count), 0);
        for (int k : c.excluded) expected[size_t(k)] = 1;
        EXPECT_EQ(o.excluded, expected) << c.count << c.partial;

        // Ratio of the last search: squared fractions of the included
        // values, and the cheapest flip for the second.
        double d1 = 0.0, flip = 1e9;
        for (int k = 0; k < c.count; ++k) {
            if (c.lastSearchWithoutThem && expected[size_t(k)]) continue;
            const double f = floats[size_t(k)] - 10.0 * k;
            d1 += f * f / 0.01;
            flip = std::min(flip, ((1 - f) * (1 - f) - f * f) / 0.01);
        }
        const double ratio = (d1 + flip) / d1;
        EXPECT_NEAR(o.ratio, ratio >= 100.0 ? 99.9 : ratio, 1e-9) << c.count << c.partial;
        for (int k = 0; k < c.count; ++k) {
            if (c.lastSearchWithoutThem && expected[size_t(k)]) {
                EXPECT_EQ(o.best[size_t(k)], floats[size_t(k)]);
                EXPECT_EQ(o.second[size_t(k)], floats[size_t(k)]);
            } else {
                EXPECT_NEAR(o.best[size_t(k)], std::round(floats[size_t(k)]), 1e-9) << k;
            }
        }
    }
}

TEST_F(AmbiguitySearchTest, FailedSearchesLeaveOutGlonassWithFewChannelFactors)
{
    // A singular ambiguity block fails every search. Six GPS, three GLONASS,
    // two Galileo ambiguities; the count of GLONASS ambiguities with a
    // channel factor decides whether GLONASS is left out.
    const std::vector<int> sats = Concat({Range(1, 6), Range(40, 3), Range(71, 2)});
    struct Case {
        int withFactor;
        bool glonassOut;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{3, false}}) {
        MakeSolver(3, sats);
        const int e = int(sats.size());
        std::vector<int> factors(size_t(e), 0);
        for (int k = 0; k < c.withFactor; ++k) factors[size_t(6 + k)] = 2 * k - 3;
        std::vector<double> floats(static_cast<size_t>(e));
        for (int k = 0; k < e; ++k) floats[size_t(k)] = k + 0.25;
        const Outputs o = Search(false, floats, factors, Inverse(Eigen::MatrixXd::Zero(e, e)), e);
        EXPECT_EQ(o.h, 0);
        EXPECT_EQ(o.ratio, 0.0);
        EXPECT_EQ(o.bias, 0.0);
        EXPECT_EQ(o.best, floats);
        EXPECT_EQ(o.second, floats);
        for (int k = 0; k < e; ++k) EXPECT_EQ(o.excluded[size_t(k)], c.glonassOut && k >= 6 && k < 9 ? 1 : 0) << k;
    }
}

TEST_F(AmbiguitySearchTest, RepeatedFailuresLeaveOutWholeSystemsInTurn)
{
    // Attempt 7 leaves out GLONASS and restarts; attempt 8 then leaves out
    // Galileo and, on a later round, BDS, each time taking the other systems
    // back in. The attempt limit (0.6 of the count) decides how far it gets.
    struct Case {
        int gps;
        std::vector<int> out;   // systems left out at the end, by first satellite
    };
    for (const Case& c : {Case{4, {40}}, Case{5, {40, 71, 141}}}) {
        const std::vector<int> sats = Concat({Range(1, c.gps), Range(141, 4), Range(40, 3), Range(71, 3)});
        MakeSolver(3, sats);
        const int e = int(sats.size());
        std::vector<double> floats(size_t(e), 0.3);
        const Outputs o = Search(true, floats, std::vector<int>(size_t(e), 0),
                                 Inverse(Eigen::MatrixXd::Zero(e, e)), e);
        EXPECT_EQ(o.h, 0);
        for (int k = 0; k < e; ++k) {
            const int sat = sats[size_t(k)];
            const int first = sat >= 141 ? 141 : sat >= 71 ? 71 : sat >= 40 ? 40 : 1;
            const bool out = std::find(c.out.begin(), c.out.end(), first) != c.out.end();
            EXPECT_EQ(o.excluded[size_t(k)], out ? 1 : 0) << "gps " << c.gps << " sat " << sat;
        }
    }
}

TEST_F(AmbiguitySearchTest, BiasTrialsRunUnlessBothFileKindsAreTheSame)
{
    // GLONASS floats shifted by their channel factors times a trial rate:
    // the trials find the rate, 9 times of which is reported.
    const std::vector<int> sats = Concat({Range(1, 5), Range(40, 4)});
    const int e = int(sats.size());
    const std::vector<int> factors = {0, 0, 0, 0, 0, 3, -4, 6, -2};
    const double rate = -1.0 / 18.0 + 20 / 900.0;
    std::vector<double> floats(static_cast<size_t>(e));
    for (int k = 0; k < e; ++k) floats[size_t(k)] = 7.0 * k - 30.0 + factors[size_t(k)] * rate + 0.0005 * std::sin(k);
    const MATRIX inverse = Inverse(WellConditioned(e, 5) * 0.02);
    struct Case {
        int baseKind, roverKind;
        bool trials;
    };
    for (const Case c : {Case{0, 0, true}, Case{1, 2, true}, Case{3, 0, true}, Case{2, 2, false}}) {
        MakeSolver(3, sats);
        solver->baseFileKind = c.baseKind;
        solver->roverFileKind = c.roverKind;
        const Outputs o = Search(false, floats, factors, inverse, e);
        if (c.trials) {
            ASSERT_EQ(o.h, e) << c.baseKind << c.roverKind;
            EXPECT_NEAR(o.bias, 9.0 * rate, 1e-12);
            for (int k = 0; k < e; ++k) EXPECT_NEAR(o.best[size_t(k)], 7.0 * k - 30.0, 1e-6) << k;
        } else {
            EXPECT_EQ(o.bias, 0.0);
        }
    }
}

TEST_F(AmbiguitySearchTest, MoreThanTheWorkAreasHoldFailsWithoutASearch)
{
    struct Case {
        int mode, n;
    };
    for (const Case c : {Case{3, 301}, Case{4, 151}}) {
        MakeSolver(c.mode, Range(1, 5));
        const int e = c.mode == 4 ? 2 * c.n : c.n;
        std::vector<double> floats(static_cast<size_t>(e));
        for (int k = 0; k < e; ++k) floats[size_t(k)] = k + 0.01;
        const Outputs o = Search(false, floats, std::vector<int>(size_t(e), 0),
                                 Inverse(0.01 * Eigen::MatrixXd::Identity(e, e)), c.n);
        EXPECT_EQ(o.h, -1);
        EXPECT_EQ(o.ratio, 0.0);
        EXPECT_EQ(o.best, floats);
        EXPECT_EQ(o.second, floats);
        EXPECT_EQ(o.excluded, std::vector<int>(size_t(e), 0));
    }
}

TEST_F(AmbiguitySearchTest, AnInverseWithoutTheWholeBlockIsASizeError)
{
    MakeSolver(4, Range(1, 5));
    std::vector<double> floats(10, 0.2);
    // Five arcs in mode 4 need ten ambiguity rows after the leading ones.
    const MATRIX inverse = Inverse(0.01 * Eigen::MatrixXd::Identity(9, 9));
    try {
        Search(false, floats, std::vector<int>(10, 0), inverse, 5);
        ADD_FAILURE() << "no error";
    } catch (int code) {
        EXPECT_EQ(code, kMatrixSizeError);
    }
}

}  // namespace
}  // namespace basalt
