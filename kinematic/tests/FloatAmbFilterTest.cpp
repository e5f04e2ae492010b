// The bridge's float ambiguity filter: scalar updates against the dense
// Kalman formulas (Eigen), the satellite map and its ageing, restarts, the
// design-row store, state rating and the seeding operations.
#include "SatIndex.h"
#include "ambiguity/FloatAmbFilter.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using kinra::CFloatAmbFilter;
using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
constexpr int kN = CFloatAmbFilter::kStates;

std::unique_ptr<CFloatAmbFilter> NewFilter()
{
    auto f = std::make_unique<CFloatAmbFilter>();
    f->Restart(0, kN);
    return f;
}

Eigen::MatrixXd Covariance(const CFloatAmbFilter& f)
{
    Eigen::MatrixXd P(kN, kN);
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            P(i, j) = f.GetCov(i, j);
    return P;
}

}  // namespace

TEST(FloatAmbFilter, SequentialUpdatesMatchTheDenseKalmanUpdate)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    auto f = NewFilter();
    const Eigen::MatrixXd A = Eigen::MatrixXd::NullaryExpr(kN, kN, [&] { return uni(rng); });
    Eigen::MatrixXd P = A * A.transpose() + Eigen::MatrixXd::Identity(kN, kN);
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            f->SetCovariance(i, j, P(i, j));
    Eigen::VectorXd dx = Eigen::VectorXd::Zero(kN);

    struct Obs {
        std::vector<int> index;
        std::vector<double> h;
        double z, r;
    };
    const std::vector<Obs> obs = {
        {{0, 1, 2, 5, 7}, {0.3, -0.5, 0.8, 0.19, -0.19}, 0.12, 0.0008},
        {{0, 1, 2}, {0.6, 0.1, -0.79}, -2.5, 16.0},
        {{4}, {1.0}, 0.0, 0.25},
        {{1, 40, 41}, {1.0, 0.2, -0.2}, 0.7, 0.09},
    };
    for (const Obs& o : obs) {
        f->Update(static_cast<int>(o.index.size()), o.index.data(), o.h.data(), o.z, o.r);
        Eigen::RowVectorXd H = Eigen::RowVectorXd::Zero(kN);
        for (size_t e = 0; e < o.index.size(); ++e)
            H(o.index[e]) = o.h[e];
        const double s = (H * P * H.transpose())(0, 0) + o.r;
        const Eigen::VectorXd K = P * H.transpose() / s;
        dx += K * (o.z - (H * dx)(0, 0));
        P = P - K * H * P;
    }
    for (int i = 0; i < kN; ++i)
        EXPECT_NEAR(f->GetDelta(i), dx(i), 1e-9) << i;
    EXPECT_TRUE(Covariance(*f).isApprox(P, 1e-9));
    EXPECT_EQ(f->GetState(0), 0.0);  // the states move only with ApplyDelta
    EXPECT_EQ(f->ApplyDelta(), kN);
    EXPECT_NEAR(f->GetState(5), dx(5), 1e-12);
}

TEST(FloatAmbFilter, ThirtySatellitesAtMostAndAgeingFreesAfter600Epochs)
{
    auto f = NewFilter();
    for (int sat = 1; sat <= 30; ++sat)
        EXPECT_EQ(f->AddSatellite(sat), 0) << sat;
    EXPECT_NE(f->AddSatellite(31), 0);
    EXPECT_EQ(f->SlotOf(31), 0);
    EXPECT_NE(f->AddSatellite(0), 0);
    EXPECT_NE(f->AddSatellite(204), 0);
    EXPECT_EQ(f->SlotOf(12), 12);

    f->SetValue(12 + 2, 3.0);
    f->SetValue(12 + 32, -2.0);
    f->SetCovariance(14, 14, 1.0);
    for (int epoch = 0; epoch < 601; ++epoch) {
        f->AgeSatellites();
        if (epoch % 100 == 0)
            f->AddSatellite(1);  // seen again: its age restarts
    }
    EXPECT_EQ(f->SlotOf(12), 12);
    f->AgeSatellites();  // the 602nd epoch unseen
    EXPECT_EQ(f->SlotOf(12), 0);
    EXPECT_EQ(f->GetState(14), 0.0);
    EXPECT_EQ(f->GetState(44), 0.0);
    EXPECT_EQ(f->GetCov(14, 14), 0.0);
    EXPECT_EQ(f->SlotOf(1), 1);
    EXPECT_EQ(f->SlotOf(2), 0);         // every satellite but 1 went unseen
    EXPECT_EQ(f->AddSatellite(31), 0);  // the first free slot
    EXPECT_EQ(f->SlotOf(31), 2);
}

TEST(FloatAmbFilter, RestartAndStepTimes)
{
    auto f = std::make_unique<CFloatAmbFilter>();
    EXPECT_EQ(f->GetSize(), kN);
    f->Step(1000.0);
    EXPECT_EQ(f->GetTimeFactor(), 0.0);  // last time -1 after a reset
    f->CheckRestart(1, 990000, 1000.5);
    EXPECT_EQ(f->GetLastTime(), 0.0);
    f->Step(1000.5);
    EXPECT_EQ(f->GetTimeFactor(), 1000.5);  // the full time of week after a restart
    f->Step(1001.5);
    EXPECT_EQ(f->GetTimeFactor(), 1.0);

    f->SetValue(3, 2.0);
    f->CheckRestart(1, 990000, 1003.4);  // same slot, 1.9 s: kept
    EXPECT_EQ(f->GetState(3), 2.0);
    f->CheckRestart(1, 990000, 1003.5);  // 2 s: restarted
    EXPECT_EQ(f->GetState(3), 0.0);
    f->Step(1003.5);
    f->SetValue(3, 2.0);
    f->CheckRestart(2, 990000, 1003.6);  // another slot
    EXPECT_EQ(f->GetState(3), 0.0);
    EXPECT_EQ(f->GetSlotId(), 2);

    // Steps across the week boundary fold.
    f->Step(604799.0);
    f->Step(1.0);
    EXPECT_EQ(f->GetTimeFactor(), 2.0);
}

TEST(FloatAmbFilter, RowStoreKeepsAtMost120RowsWiderThanThree)
{
    auto f = NewFilter();
    std::vector<double> store(CFloatAmbFilter::kMaxRows * 10, -1.0);
    const int index[2] = {0, 4};
    const double h[2] = {0.5, 1.0};
    f->StoreRow(0, 10, 2, index, h, 1.0, 2.0);  // nothing attached yet
    EXPECT_EQ(f->GetRowCount(), 0);
    f->AttachRowStore(store.data());
    f->ClearRows(CFloatAmbFilter::kMaxRows, 10);
    f->StoreRow(119, 10, 2, index, h, 1.5, 0.0004);
    EXPECT_EQ(f->GetRowCount(), 120);
    EXPECT_EQ(store[1190], 0.5);
    EXPECT_EQ(store[1194], 1.0);
    EXPECT_EQ(f->GetRowValue(119, 0), 1.5);
    f->StoreRow(120, 10, 2, index, h, 1.0, 2.0);
    f->StoreRow(3, 3, 2, index, h, 1.0, 2.0);
    EXPECT_EQ(f->GetRowCount(), 120);
    EXPECT_EQ(store[30], 0.0);
}

TEST(FloatAmbFilter, RateStatesRisesByOneAndDropsAtOnce)
{
    auto f = NewFilter();
    const int one[1] = {5};
    f->SetValue(5, 0.1);
    f->RateStates(1, one);  // a = b = 0.1: target 100
    EXPECT_EQ(f->GetCount(5), 1);
    for (int i = 0; i < 150; ++i)
        f->RateStates(1, one);
    EXPECT_EQ(f->GetCount(5), 100);
    EXPECT_DOUBLE_EQ(f->CountWeight(5), 0.01);

    const int three[3] = {5, 6, 7};
    f->SetValue(6, 0.01);
    f->SetValue(7, 0.3);
    f->RateStates(3, three);
    // 0.1 between a = 0.01 and b = 0.3: (0.325 - 0.1) / (0.325 - 0.01).
    EXPECT_EQ(f->GetCount(5), static_cast<int>((0.325 - 0.1) / (0.325 - 0.01) * 100.0));
    EXPECT_EQ(f->GetCount(6), 1);
    EXPECT_EQ(f->GetCount(7), 1);
}

TEST(FloatAmbFilter, CountWeightTable)
{
    auto f = NewFilter();
    const int idx[1] = {8};
    f->SetValue(8, 0.01);
    for (int i = 0; i < 4; ++i)
        f->RateStates(1, idx);
    EXPECT_DOUBLE_EQ(f->CountWeight(8), 0.25);
    EXPECT_DOUBLE_EQ(f->CountWeight(9), 0.01);   // count 0
    EXPECT_DOUBLE_EQ(f->CountWeight(-1), 0.01);  // outside 0..n-1
    EXPECT_DOUBLE_EQ(f->CountWeight(kN), 0.01);
    f->Restart(1, 13);
    EXPECT_DOUBLE_EQ(f->CountWeight(20), 0.01);
}

TEST(FloatAmbFilter, SeedingInflatingAndShifting)
{
    auto f = NewFilter();
    f->Step(100.0);
    f->Step(104.0);  // time factor 4
    f->SetCovariance(10, 3, 0.7);
    f->SetCovariance(3, 10, 0.7);
    const int states[2] = {10, 11};
    const double values[2] = {5.0, 6.0};
    f->SetValue(11, 2.0);
    f->SetCovariance(11, 11, 0.5);
    f->AddAmbs(2, states, values);
    EXPECT_EQ(f->GetState(10), 5.0);  // exactly 0 counts as empty
    EXPECT_EQ(f->GetCov(10, 10), 1.0);
    EXPECT_EQ(f->GetCov(3, 10), 0.0);
    EXPECT_EQ(f->GetState(11), 2.0);
    EXPECT_DOUBLE_EQ(f->GetCov(11, 11), 0.5 + 4e-6);

    // Filter slot 1 = a GPS satellite, slot 2 = a Galileo satellite.
    ASSERT_EQ(f->AddSatellite(5), 0);
    ASSERT_EQ(f->AddSatellite(80), 0);
    ASSERT_EQ(kinra::SatSystemOf(80), 3);
    f->SetValue(1 + 2, 1.5);   // GPS L1
    f->SetValue(1 + 32, 0.0);  // GPS wide lane, empty
    f->SetValue(2 + 2, 7.0);   // Galileo L1
    const uint8_t flagsA[5] = {1, 0, 0, 0, 0};
    const double offsetsA[5] = {2.0, 0, 0, 9.0, 0};
    const uint8_t flagsB[5] = {1, 0, 0, 0, 0};
    const double offsetsB[5] = {3.0, 0, 0, 0, 0};
    const int added[2] = {2 + 32, 1 + 2};
    const double addedValues[2] = {4.0, 99.0};
    f->SetCovariance(3, 3, 2.0);
    EXPECT_EQ(f->ShiftAndAddAmbs(2, flagsA, offsetsA, flagsB, offsetsB, added, addedValues), 2);
    EXPECT_EQ(f->GetState(3), 3.5);   // shifted, then held (inflated)
    EXPECT_EQ(f->GetCov(3, 3), 2.0 + 0.25 * 4.0);
    EXPECT_EQ(f->GetState(33), 0.0);  // empty: not shifted
    EXPECT_EQ(f->GetState(4), 7.0);   // Galileo flag off
    EXPECT_EQ(f->GetState(34), 4.0);
    EXPECT_EQ(f->GetCov(34, 34), 100.0);

    f->SetPosition(kinra::Vec3{1.0, 2.0, 3.0}, 9.0);
    EXPECT_EQ(f->GetState(2), 3.0);
    EXPECT_EQ(f->GetCov(1, 1), 9.0);
    EXPECT_EQ(f->GetCov(0, 1), 0.0);
}

TEST(FloatAmbFilter, DifferencedCovarianceIsDPDt)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    auto f = NewFilter();
    const Eigen::MatrixXd A = Eigen::MatrixXd::NullaryExpr(kN, kN, [&] { return uni(rng); });
    const Eigen::MatrixXd P = A * A.transpose();
    for (int i = 0; i < kN; ++i) {
        f->SetValue(i, uni(rng));
        for (int j = 0; j < kN; ++j)
            f->SetCovariance(i, j, P(i, j));
    }
    const int i1[3] = {4, 6, 40};
    const int i2[3] = {3, 3, 33};
    const int m = 6;
    Eigen::MatrixXd D = Eigen::MatrixXd::Zero(m, kN);
    for (int r = 0; r < 3; ++r)
        D(r, r) = 1.0;
    for (int j = 0; j < 3; ++j) {
        D(3 + j, i1[j]) += 1.0;
        D(3 + j, i2[j]) -= 1.0;
    }
    const Eigen::MatrixXd expected = D * P * D.transpose();
    f->DifferencedCovariance(3, i1, i2);
    RowMatrix Q(m, m);
    f->CopyBlock(0, 0, m, m, m, Q.data());
    EXPECT_TRUE(Q.isApprox(expected, 1e-12));
    RowMatrix block(2, 3);
    f->CopyBlock(3, 1, 2, 3, m, block.data());
    EXPECT_TRUE(block.isApprox(expected.block(3, 1, 2, 3), 1e-12));

    double values[m];
    f->DifferencedValues(3, i1, i2, values);
    EXPECT_EQ(values[1], f->GetState(1));
    EXPECT_EQ(values[5], f->GetState(40) - f->GetState(33));
}

TEST(FloatAmbFilter, RowOrderProductsAndInverse)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    auto rnd = [&](int r, int c) { return RowMatrix(RowMatrix::NullaryExpr(r, c, [&] { return uni(rng); })); };
    const RowMatrix A = rnd(3, 4), At = A.transpose(), B = rnd(4, 2), Bt = B.transpose();
    const RowMatrix C0 = rnd(3, 2);
    struct Case {
        const char* tr;
        const RowMatrix* a;
        const RowMatrix* b;
    };
    for (const Case& c : {Case{"NN", &A, &B}, Case{"NT", &A, &Bt}, Case{"TN", &At, &B}, Case{"TT", &At, &Bt}}) {
        RowMatrix C = C0;
        CFloatAmbFilter::MatMul(c.tr, 3, 2, 4, -1.0, c.a->data(), c.b->data(), 1.0, C.data());
        EXPECT_TRUE(C.isApprox(C0 - A * B, 1e-12)) << c.tr;
    }

    auto f = NewFilter();
    RowMatrix M = rnd(7, 7);
    const RowMatrix original = M;
    ASSERT_EQ(f->InvertInPlace(M.data(), 7), 0);
    EXPECT_TRUE((original * M).isApprox(RowMatrix::Identity(7, 7), 1e-10));
    // A pivot below 1e-12 counts as singular.
    RowMatrix nearSingular(2, 2);
    nearSingular << 1.0, 1.0, 1.0, 1.0 + 1e-13;
    EXPECT_EQ(f->InvertInPlace(nearSingular.data(), 2), -1);
    std::vector<double> big(64 * 64, 0.0);
    EXPECT_EQ(f->InvertInPlace(big.data(), 64), -1);
}

TEST(FloatAmbFilter, AccumulatorCountsOnlyOnceStarted)
{
    auto f = NewFilter();
    f->Accumulate(1.0, 1.0, 1.0);
    EXPECT_EQ(f->GetAccumulatorCount(), 0);
    f->StartAccumulator(kinra::Vec3{1.0, 2.0, 3.0});
    f->Accumulate(1.0, 1.0, 1.0);
    EXPECT_EQ(f->GetAccumulatorCount(), 2);
    f->ClearAccumulator();
    EXPECT_EQ(f->GetAccumulatorCount(), 0);
}
