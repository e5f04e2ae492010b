// The integer ambiguity search against the textbook example and against an
// exhaustive search (Eigen for the metric), and the scratch pool's block
// accounting.
#include "ambiguity/Lambda.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using kinra::AmbSearchResult;
using kinra::CLambda;

// (a - z)' Q^-1 (a - z): the metric the search minimises.
double SquaredNorm(const Eigen::MatrixXd& Qinv, const Eigen::VectorXd& a, const Eigen::VectorXd& z)
{
    const Eigen::VectorXd d = a - z;
    return d.dot(Qinv * d);
}

struct Candidate {
    double norm;
    Eigen::VectorXd z;
};

// Every integer vector with norm <= chi2 lies within a_i +- sqrt(chi2 Q_ii).
std::vector<Candidate> BoxSearch(const Eigen::MatrixXd& Q, const Eigen::VectorXd& a, double chi2)
{
    const Eigen::MatrixXd Qinv = Q.inverse();
    const int n = static_cast<int>(a.size());
    Eigen::VectorXi lo(n), hi(n), cur(n);
    for (int i = 0; i < n; ++i) {
        const double w = std::sqrt(chi2 * Q(i, i));
        lo(i) = static_cast<int>(std::ceil(a(i) - w));
        hi(i) = static_cast<int>(std::floor(a(i) + w));
        if (lo(i) > hi(i))
            return {};
    }
    std::vector<Candidate> found;
    cur = lo;
    for (;;) {
        const Eigen::VectorXd z = cur.cast<double>();
        const double s = SquaredNorm(Qinv, a, z);
        if (s <= chi2)
            found.push_back({s, z});
        int i = 0;
        while (i < n && ++cur(i) > hi(i)) {
            cur(i) = lo(i);
            ++i;
        }
        if (i == n)
            break;
    }
    std::sort(found.begin(), found.end(), [](const Candidate& x, const Candidate& y) { return x.norm < y.norm; });
    return found;
}

struct SearchOutcome {
    int rc;
    std::vector<double> best;
    std::vector<double> second;
    AmbSearchResult result;
};

SearchOutcome RunSearch(CLambda& lambda, const Eigen::MatrixXd& Q, const Eigen::VectorXd& a)
{
    const int n = static_cast<int>(a.size());
    std::vector<double> F(2 * n, 0.0);
    SearchOutcome out;
    out.rc = lambda.Search(n, 2, a.data(), Q.data(), F.data(), out.result);
    out.best.assign(F.begin(), F.begin() + n);
    out.second.assign(F.begin() + n, F.end());
    return out;
}

Eigen::VectorXd Vec(const std::vector<double>& v) { return Eigen::Map<const Eigen::VectorXd>(v.data(), v.size()); }

}  // namespace

// de Jonge and Tiberius (1996), the three-ambiguity example: a = (5.45,
// 3.10, 2.97) with a strongly correlated covariance fixes to (5, 3, 4),
// not to the rounded (5, 3, 3).
TEST(LambdaSearch, TextbookThreeAmbiguityExample)
{
    Eigen::MatrixXd Q(3, 3);
    Q << 6.290, 5.978, 0.544, 5.978, 6.292, 2.340, 0.544, 2.340, 6.288;
    Eigen::VectorXd a(3);
    a << 5.45, 3.10, 2.97;

    auto lambda = std::make_unique<CLambda>();
    const SearchOutcome out = RunSearch(*lambda, Q, a);
    ASSERT_EQ(out.rc, 0);
    EXPECT_EQ(out.best, (std::vector<double>{5.0, 3.0, 4.0}));

    const std::vector<Candidate> box = BoxSearch(Q, a, out.result.second + 1e-9);
    ASSERT_GE(box.size(), 2u);
    EXPECT_EQ(Vec(out.best), box[0].z);
    EXPECT_EQ(Vec(out.second), box[1].z);
    EXPECT_NEAR(out.result.first, box[0].norm, 1e-9);
    EXPECT_NEAR(out.result.second, box[1].norm, 1e-9);
    EXPECT_NEAR(out.result.ratio, box[1].norm / box[0].norm, 1e-9);
    // ADOP = det(Q)^(1/2n), unchanged by the unimodular decorrelation.
    EXPECT_NEAR(out.result.adop, std::pow(Q.determinant(), 1.0 / 6.0), 1e-9);
    EXPECT_GT(out.result.searchCount, 0);
    EXPECT_GT(out.result.successPercent, 0.0);
    EXPECT_LT(out.result.successPercent, 100.0);
    EXPECT_EQ(lambda->FreeBlockCount(), CLambda::kBlocks);
}

TEST(LambdaSearch, MatchesExhaustiveSearchOnRandomCovariances)
{
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    auto lambda = std::make_unique<CLambda>();
    int compared = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const int n = 1 + trial % 6;
        // Correlated but well conditioned: eigenvalues roughly 0.02 .. 0.5.
        const Eigen::MatrixXd A = Eigen::MatrixXd::NullaryExpr(n, n, [&] { return 0.3 * uni(rng); });
        const Eigen::MatrixXd Q = A * A.transpose() + 0.02 * Eigen::MatrixXd::Identity(n, n);
        const Eigen::VectorXd a = Eigen::VectorXd::NullaryExpr(n, [&] { return 20.0 * uni(rng); });

        const SearchOutcome out = RunSearch(*lambda, Q, a);
        ASSERT_EQ(out.rc, 0) << "trial " << trial;
        const std::vector<Candidate> box = BoxSearch(Q, a, out.result.second * (1.0 + 1e-9) + 1e-12);
        ASSERT_GE(box.size(), 2u) << "trial " << trial;
        EXPECT_NEAR(out.result.first, box[0].norm, 1e-8 * (1.0 + box[0].norm)) << "trial " << trial;
        EXPECT_NEAR(out.result.second, box[1].norm, 1e-8 * (1.0 + box[1].norm)) << "trial " << trial;
        if (box[1].norm - box[0].norm > 1e-9) {
            EXPECT_EQ(Vec(out.best), box[0].z) << "trial " << trial;
        }
        EXPECT_EQ(lambda->FreeBlockCount(), CLambda::kBlocks);
        ++compared;
    }
    EXPECT_EQ(compared, 60);
}

TEST(LambdaSearch, OneAmbiguityGivesNearestThenSecondNearest)
{
    struct Case {
        double a, best, second;
    };
    for (const Case& c : {Case{2.3, 2.0, 3.0}, Case{2.7, 3.0, 2.0}, Case{-1.2, -1.0, -2.0}, Case{-0.6, -1.0, 0.0}}) {
        Eigen::MatrixXd Q(1, 1);
        Q << 0.25;
        Eigen::VectorXd a(1);
        a << c.a;
        CLambda lambda;
        const SearchOutcome out = RunSearch(lambda, Q, a);
        ASSERT_EQ(out.rc, 0) << c.a;
        EXPECT_EQ(out.best[0], c.best) << c.a;
        EXPECT_EQ(out.second[0], c.second) << c.a;
        EXPECT_NEAR(out.result.first, (c.a - c.best) * (c.a - c.best) / 0.25, 1e-12);
        EXPECT_NEAR(out.result.second, (c.a - c.second) * (c.a - c.second) / 0.25, 1e-12);
    }
}

TEST(LambdaSearch, RatioOfHundredOrMoreIsReportedAs99_9)
{
    Eigen::MatrixXd Q(1, 1);
    Q << 0.01;
    Eigen::VectorXd a(1);
    a << 4.05;  // (0.95 / 0.05)^2 = 361
    CLambda lambda;
    const SearchOutcome out = RunSearch(lambda, Q, a);
    ASSERT_EQ(out.rc, 0);
    EXPECT_DOUBLE_EQ(out.result.ratio, 99.9);
}

TEST(LambdaSearch, SearchBest2SubtractsCandidatesFromTheFloats)
{
    Eigen::MatrixXd Q(2, 2);
    Q << 0.09, 0.03, 0.03, 0.04;
    std::vector<double> floats = {10.2, -3.9, 0.0, 0.0};
    std::vector<double> cand(4, 0.0);
    CLambda lambda;
    AmbSearchResult result;
    result.ratio = 5.0;
    ASSERT_EQ(lambda.SearchBest2(cand.data(), 2, floats.data(), Q.data(), result), 2);
    EXPECT_EQ(result.ambCount, 2);
    EXPECT_EQ(cand[0], 10.0);
    EXPECT_EQ(cand[1], -4.0);
    EXPECT_NEAR(floats[0], 0.2, 1e-12);
    EXPECT_NEAR(floats[1], 0.1, 1e-12);
    EXPECT_EQ(floats[2], -cand[2]);
    EXPECT_EQ(floats[3], -cand[3]);
}

TEST(LambdaSearch, FloatsOnIntegersFailWithRatioZero)
{
    Eigen::MatrixXd Q(2, 2);
    Q << 0.09, 0.03, 0.03, 0.04;
    std::vector<double> floats = {3.0, 7.0, 0.0, 0.0};
    std::vector<double> cand(4, 0.0);
    CLambda lambda;
    AmbSearchResult result;
    EXPECT_EQ(lambda.SearchBest2(cand.data(), 2, floats.data(), Q.data(), result), 0);
    EXPECT_EQ(result.ratio, 0.0);
    EXPECT_GT(result.searchCount, 0);
    EXPECT_EQ(floats[0], 3.0);
    EXPECT_EQ(lambda.FreeBlockCount(), CLambda::kBlocks);
}

TEST(LambdaSearch, NegligiblePivotFailsAndLeavesResultUntouched)
{
    // Rank one: after the last pivot the second is exactly zero.
    Eigen::MatrixXd Q(2, 2);
    Q << 1.0, 1.0, 1.0, 1.0;
    Eigen::VectorXd a(2);
    a << 0.3, 0.4;
    CLambda lambda;
    std::vector<double> F(4, -7.0);
    AmbSearchResult result;
    result.ratio = 3.5;
    result.searchCount = 17;
    result.first = 1.25;
    EXPECT_EQ(lambda.Search(2, 2, a.data(), Q.data(), F.data(), result), -1);
    EXPECT_EQ(result.ratio, 3.5);
    EXPECT_EQ(result.searchCount, 17);
    EXPECT_EQ(result.first, 1.25);
    EXPECT_EQ(lambda.FreeBlockCount(), CLambda::kBlocks);
}

TEST(LambdaSearch, BadSizesFail)
{
    CLambda lambda;
    AmbSearchResult result;
    double a[1] = {0.3};
    double Q[1] = {1.0};
    double F[2] = {};
    EXPECT_EQ(lambda.Search(0, 2, a, Q, F, result), -1);
    EXPECT_EQ(lambda.Search(1, 0, a, Q, F, result), -1);
    EXPECT_EQ(lambda.Search(CLambda::kMaxAmbs + 1, 2, a, Q, F, result), -1);
}

TEST(LambdaSearch, SeventyOneAmbiguitiesFitThePoolSeventyTwoDoNot)
{
    auto lambda = std::make_unique<CLambda>();
    for (int n : {71, 72}) {
        Eigen::MatrixXd Q = 0.01 * Eigen::MatrixXd::Identity(n, n);
        // Floats 0.1 cycle off their integers keep the search short.
        Eigen::VectorXd a = Eigen::VectorXd::LinSpaced(n, 0.0, n - 1.0).array() + 0.1;
        const SearchOutcome out = RunSearch(*lambda, Q, a);
        EXPECT_EQ(out.rc, n == 71 ? 0 : -1) << n;
        EXPECT_EQ(lambda->FreeBlockCount(), CLambda::kBlocks) << n;
    }
    EXPECT_EQ(lambda->PeakBlockCount(), 31);
}

TEST(LambdaFactor, LtDLReproducesTheCovariance)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    const int n = 6;
    const Eigen::MatrixXd A = Eigen::MatrixXd::NullaryExpr(n, n, [&] { return uni(rng); });
    const Eigen::MatrixXd Q = A * A.transpose() + 0.5 * Eigen::MatrixXd::Identity(n, n);
    Eigen::MatrixXd L = Eigen::MatrixXd::Zero(n, n);
    Eigen::VectorXd D(n);
    ASSERT_EQ(CLambda::FactorLtDL(n, Q.data(), L.data(), D.data()), 0);
    EXPECT_TRUE(L.isLowerTriangular());
    EXPECT_TRUE(L.diagonal().isOnes());
    EXPECT_TRUE((L.transpose() * D.asDiagonal() * L).isApprox(Q, 1e-12));

    // The decorrelation keeps Z' Q Z = L' D L and Z unimodular.
    Eigen::MatrixXd Z = Eigen::MatrixXd::Identity(n, n);
    CLambda::Reduce(n, L.data(), D.data(), Z.data());
    EXPECT_TRUE((Z.transpose() * Q * Z).isApprox(L.transpose() * D.asDiagonal() * L, 1e-10));
    EXPECT_NEAR(std::fabs(Z.determinant()), 1.0, 1e-9);
    EXPECT_TRUE(Z.array().round().isApprox(Z.array()));
}

TEST(LambdaFactor, NegativeDiagonalIsLeftOutOfSuccessRateAndAdop)
{
    const double D[3] = {0.04, -1.0, 0.09};
    double det = 0.0;
    const double p = CLambda::SuccessRate(3, D, det);
    EXPECT_NEAR(det, 0.0036, 1e-15);
    const double expected = (2.0 * CLambda::NormalCdf(2.5) - 1.0) * (2.0 * CLambda::NormalCdf(0.5 / 0.3) - 1.0);
    EXPECT_DOUBLE_EQ(p, expected);
}

TEST(LambdaFactor, NormalCdfAgreesWithErfc)
{
    for (double x : {-9.0, -7.5, -3.0, -0.7, 0.0, 0.4, 2.2, 6.9, 8.0}) {
        const double exact = 0.5 * std::erfc(-x / std::sqrt(2.0));
        // 26.2.17 is good to 7.5e-8; the tail formula to a few per cent
        // of a value below 1e-11.
        EXPECT_NEAR(CLambda::NormalCdf(x), exact, 1e-7) << x;
    }
    EXPECT_EQ(CLambda::NormalPdf(40.0), 0.0);
}

TEST(LambdaMatrix, MatMulTranspositionCodesAndInverse)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> uni(-2.0, 2.0);
    auto rnd = [&](int r, int c) { return Eigen::MatrixXd(Eigen::MatrixXd::NullaryExpr(r, c, [&] { return uni(rng); })); };
    const int n = 4, k = 3, m = 5;
    const Eigen::MatrixXd A = rnd(n, m), At = A.transpose(), B = rnd(m, k), Bt = B.transpose();
    const Eigen::MatrixXd C0 = rnd(n, k);
    struct Case {
        const char* tr;
        const Eigen::MatrixXd* a;
        const Eigen::MatrixXd* b;
    };
    for (const Case& c : {Case{"NN", &A, &B}, Case{"NT", &A, &Bt}, Case{"TN", &At, &B}, Case{"TT", &At, &Bt}}) {
        Eigen::MatrixXd C = C0;
        CLambda::MatMul(c.tr, n, k, m, 1, c.a->data(), c.b->data(), 0, C.data());
        EXPECT_TRUE(C.isApprox(A * B, 1e-12)) << c.tr;
        C = C0;
        CLambda::MatMul(c.tr, n, k, m, 2, c.a->data(), c.b->data(), 1, C.data());
        EXPECT_TRUE(C.isApprox(2.0 * A * B + C0, 1e-12)) << c.tr;
    }

    Eigen::MatrixXd M = rnd(6, 6);
    const Eigen::MatrixXd original = M;
    std::vector<double> scratch(36);
    ASSERT_EQ(CLambda::Invert(M.data(), scratch.data(), 6), 0);
    EXPECT_TRUE((M * original).isApprox(Eigen::MatrixXd::Identity(6, 6), 1e-10));

    Eigen::MatrixXd singular = Eigen::MatrixXd::Ones(3, 3);
    EXPECT_EQ(CLambda::Invert(singular.data(), scratch.data(), 3), -1);
    Eigen::MatrixXd zeroRow = rnd(3, 3);
    zeroRow.row(1).setZero();
    EXPECT_EQ(CLambda::Invert(zeroRow.data(), scratch.data(), 3), -1);
}

TEST(LambdaPool, BlockCountsOfRequests)
{
    struct Case {
        int count, blocks;
    };
    for (const Case& c : {Case{0, 1}, Case{511, 1}, Case{512, 2}, Case{1023, 2}, Case{1024, 3}, Case{16383, 32}}) {
        CLambda pool;
        double* p = pool.AllocBlock(c.count);
        ASSERT_NE(p, nullptr) << c.count;
        EXPECT_EQ(pool.FreeBlockCount(), CLambda::kBlocks - c.blocks) << c.count;
        EXPECT_EQ(pool.PeakBlockCount(), c.blocks) << c.count;
        pool.FreeBlock(p);
        EXPECT_EQ(pool.FreeBlockCount(), CLambda::kBlocks) << c.count;
    }
    CLambda pool;
    EXPECT_EQ(pool.AllocBlock(16384), nullptr);
    EXPECT_EQ(pool.AllocBlock(-1), nullptr);
    EXPECT_EQ(pool.FreeBlockCount(), CLambda::kBlocks);
}

TEST(LambdaPool, FirstFitReusesAHoleAndPeakOnlyGrows)
{
    CLambda pool;
    double* a = pool.AllocBlock(600);   // blocks 0-1
    double* b = pool.AllocBlock(1100);  // blocks 2-4
    double* c = pool.AllocBlock(10);    // block 5
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(b, a + 2 * CLambda::kBlockDoubles);
    EXPECT_EQ(pool.PeakBlockCount(), 6);
    pool.FreeBlock(b);
    EXPECT_EQ(pool.FreeBlockCount(), 29);
    double* d = pool.AllocBlock(700);  // two blocks fit in the hole 2-4
    EXPECT_EQ(d, b);
    double* e = pool.AllocBlock(700);  // the hole's last block is too small
    EXPECT_EQ(e, c + CLambda::kBlockDoubles);
    EXPECT_EQ(pool.PeakBlockCount(), 7);
    pool.FreeBlock(d);
    pool.FreeBlock(e);
    EXPECT_EQ(pool.PeakBlockCount(), 7);
    EXPECT_EQ(pool.FreeBlockCount(), 29);

    // The whole pool, then nothing more.
    CLambda full;
    double* all = full.AllocBlock(31 * 512 + 100);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(full.AllocBlock(0), nullptr);
    full.FreeBlock(all);
    EXPECT_NE(full.AllocBlock(0), nullptr);
}

TEST(LambdaPool, FreeingAnythingButALiveStartChangesNothing)
{
    CLambda pool;
    double* a = pool.AllocBlock(1500);  // blocks 0-2
    ASSERT_NE(a, nullptr);
    const int freeBefore = pool.FreeBlockCount();
    pool.FreeBlock(nullptr);
    pool.FreeBlock(a + 1);
    pool.FreeBlock(a + CLambda::kBlockDoubles);      // inside the allocation
    pool.FreeBlock(a + 5 * CLambda::kBlockDoubles);  // a free block
    EXPECT_EQ(pool.FreeBlockCount(), freeBefore);
    pool.FreeBlock(a);
    pool.FreeBlock(a);  // a second free finds no live allocation
    EXPECT_EQ(pool.FreeBlockCount(), CLambda::kBlocks);
    double* b = pool.AllocBlock(10);
    double* c = pool.AllocBlock(10);
    pool.FreeBlock(a);  // stale pointer now names b's block: b is returned
    EXPECT_EQ(b, a);
    EXPECT_EQ(pool.FreeBlockCount(), CLambda::kBlocks - 1);
    pool.FreeBlock(c);
    pool.ResetPool();
    EXPECT_EQ(pool.FreeBlockCount(), CLambda::kBlocks);
    EXPECT_EQ(pool.PeakBlockCount(), 0);
}

// Double differences of one epoch are strongly correlated: the reduction then
// builds a Z with large entries, and the candidates come back through its
// numerical inverse. They must still be whole numbers, as callers compare
// them as integers.
TEST(LambdaSearch, CandidatesOfStronglyCorrelatedAmbiguitiesAreWholeNumbers)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    auto lambda = std::make_unique<CLambda>();
    for (int trial = 0; trial < 40; ++trial) {
        const int n = 4 + trial % 9;
        // Geometry-dominated: a rank-3 part of size 100 plus a small carrier part.
        const Eigen::MatrixXd G = Eigen::MatrixXd::NullaryExpr(n, 3, [&] { return uni(rng); });
        const Eigen::MatrixXd Q = 100.0 * G * G.transpose() + 1e-4 * Eigen::MatrixXd::Identity(n, n);
        const Eigen::VectorXd a = Eigen::VectorXd::NullaryExpr(n, [&] { return 1000.0 * uni(rng); });
        const SearchOutcome out = RunSearch(*lambda, Q, a);
        if (out.rc != 0)
            continue;
        for (const std::vector<double>* v : {&out.best, &out.second})
            for (double x : *v) EXPECT_EQ(x, std::round(x)) << "trial " << trial;
    }
}
