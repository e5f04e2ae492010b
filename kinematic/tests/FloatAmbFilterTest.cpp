// The bridge's float ambiguity filter: scalar updates against the dense
// Kalman formulas (Eigen), the satellite map and its ageing, restarts, the
// design-row store, state rating and the seeding operations.
#include "SatIndex.h"
#include "ambiguity/FloatAmbFilter.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

using kinra::CFloatAmbFilter;
using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
// States 0 to 2 are the position. Filter slot s, from 1 to 30, keeps its first ambiguity at s + 2
// and its second at s + 32, so slot 30 ends at state 62 and the size is 63. The bare index sums in
// the tests below rest on this layout.
constexpr int kN = CFloatAmbFilter::kStates;

// Restarted under slot id 0 with all states in use. The restart test builds its filter directly
// instead, because it checks the times a new filter has before its first restart.
std::unique_ptr<CFloatAmbFilter> NewFilter()
{
    auto f = std::make_unique<CFloatAmbFilter>();
    f->Restart(0, kN);
    return f;
}

// Reads both triangles element by element, so a filter that updated only one of them would fail
// the comparison.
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
    // Held as a matrix and not as auto, which would keep the expression and draw new random
    // numbers at each use.
    const Eigen::MatrixXd A = Eigen::MatrixXd::NullaryExpr(kN, kN, [&] { return uni(rng); });
    // A times its transpose has no negative eigenvalue, and the added identity lifts them all to
    // at least 1, so the innovation variance s below stays positive for every row.
    Eigen::MatrixXd P = A * A.transpose() + Eigen::MatrixXd::Identity(kN, kN);
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            f->SetCovariance(i, j, P(i, j));
    Eigen::VectorXd dx = Eigen::VectorXd::Zero(kN);

    // One scalar observation in sparse form: h[e] is the coefficient of state index[e], z the
    // observed value and r its variance. States not named have coefficient zero.
    struct Obs {
        std::vector<int> index;
        std::vector<double> h;
        double z, r;
    };
    // The rows have five, three, one and three entries, and they overlap in the position states,
    // so each update after the first works on covariances that the earlier ones have changed.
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
        // The innovation is taken against the correction gathered so far, H * dx, and not against
        // the states, which stay where they are until ApplyDelta. K comes from P as it was before
        // this row, so P is updated last.
        dx += K * (o.z - (H * dx)(0, 0));
        P = P - K * H * P;
    }
    for (int i = 0; i < kN; ++i)
        EXPECT_NEAR(f->GetDelta(i), dx(i), 1e-9) << i;
    EXPECT_TRUE(Covariance(*f).isApprox(P, 1e-9));
    EXPECT_EQ(f->GetState(0), 0.0);  // the states move only with ApplyDelta
    EXPECT_EQ(f->ApplyDelta(), kN);
    // The states began at zero, so after ApplyDelta a state equals its accumulated correction.
    EXPECT_NEAR(f->GetState(5), dx(5), 1e-12);
}

// The multipath check's use of the filter: the position and the two states
// of a few satellites in use, most of the 63 empty, one satellite's states
// held but tied to nothing yet. Each update leaves the covariance and the
// update vector exactly where the scalar update over the whole matrix
// leaves them, every element to the bit, and a whole-row reader (the
// differenced covariance) sees the same matrix.
TEST(FloatAmbFilter, ASparseFilterUpdatesToTheBitAsTheWholeMatrixDoes)
{
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    auto f = NewFilter();
    f->Restart(1, kN);
    f->SetPosition(kinra::Vec3{-3.9e6, 3.4e6, 3.7e6}, 0.25);
    // Slots 1 and 30 are the two ends of the range, reaching states 3 and 62; the gaps between the
    // others leave empty states among those in use.
    const int slots[] = {1, 2, 3, 5, 8, 9, 10, 17, 30};
    std::vector<int> states;
    std::vector<double> values;
    for (int s : slots) {
        states.push_back(s + 2);
        values.push_back(0.01 * s);
        if (s != 5) {  // slot 5 has no wide-lane state
            states.push_back(s + 32);
            values.push_back(-0.02 * s);
        }
    }
    // Every value is nonzero and every state empty, so each one is taken with variance 1 and
    // without covariances.
    f->AddAmbs(static_cast<int>(states.size()), states.data(), values.data());
    const int lonely[1] = {25 + 2};  // held, never observed
    const double lonelyValue[1] = {0.3};
    f->AddAmbs(1, lonely, lonelyValue);

    // The reference starts from the filter's own covariance and update vector, so that only Update
    // is compared and not the seeding before it.
    std::vector<double> P(kN * kN), dx(kN);
    for (int i = 0; i < kN; ++i) {
        dx[i] = f->GetDelta(i);
        for (int j = 0; j < kN; ++j)
            P[i * kN + j] = f->GetCov(i, j);
    }
    // The order of the floating-point operations is part of the test: products are summed in index
    // order, r goes into s first, and the gain is one division. Regrouping any of these can change
    // the last bit and fail the comparison, though the result would be just as correct
    // mathematically.
    const auto wholeMatrixUpdate = [&](int k, const int* index, const double* h, double z, double r) {
        double pht[kN], gain[kN];
        for (int i = 0; i < kN; ++i) {
            double sum = 0.0;
            for (int e = 0; e < k; ++e)
                sum += h[e] * P[i * kN + index[e]];
            pht[i] = sum;
        }
        double s = r, predicted = 0.0;
        for (int e = 0; e < k; ++e) {
            s += h[e] * pht[index[e]];
            predicted += h[e] * dx[index[e]];
        }
        for (int i = 0; i < kN; ++i) {
            gain[i] = pht[i] / s;
            dx[i] += (z - predicted) * gain[i];
        }
        for (int i = 0; i < kN; ++i)
            for (int j = i; j < kN; ++j) {
                // Only the upper triangle is computed and then mirrored. gain[i] * pht[j] and
                // gain[j] * pht[i] may round differently, so computing both would lose exact
                // symmetry. The whole of pht was taken beforehand, so changing P in place does not
                // disturb it.
                P[i * kN + j] -= gain[i] * pht[j];
                P[j * kN + i] = P[i * kN + j];
            }
    };
    // Comparing bit patterns also tells 0.0 from -0.0, which == does not.
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };

    for (int round = 0; round < 40; ++round) {
        const int a = slots[round % 9];
        // Stepping by 5 through nine slots visits all of them. It meets a only in rounds 6, 15, 24
        // and 33, at slot 10.
        const int b = slots[(round * 5 + 3) % 9];
        // Slot 5 has no second ambiguity, so a pair with it stays on the first ones; other pairs
        // alternate by round. Round 0 pairs slots 1 and 5 and uses states 3 and 7; round 1 pairs
        // slots 2 and 30 and uses states 34 and 62.
        const int wide = a == 5 || b == 5 ? 2 : (round % 2 == 0 ? 2 : 32);
        const int carrier[5] = {0, 1, 2, a + wide, b + wide};
        const double h5[5] = {uni(rng), uni(rng), uni(rng), 0.19, -0.19};
        const int pull[1] = {a + 2};
        const double h1[1] = {1.0};
        const int code[3] = {0, 1, 2};
        const double h3[3] = {uni(rng), uni(rng), uni(rng)};
        struct Row {
            int k;
            const int* index;
            const double* h;
            double z, r;
        };
        // The variances vary by round but stay positive: 1e-4 to 5e-4 for the carrier row and
        // about 0.008 to 0.05 for the pull. Braced initialisers are evaluated left to right, so
        // the random draws keep a fixed order.
        const Row rows[3] = {{5, carrier, h5, 0.05 * uni(rng), 2e-4 * (1.5 + uni(rng))},
                             {1, pull, h1, -0.01 * uni(rng), 0.01 / (0.2 + std::fabs(uni(rng)))},
                             {3, code, h3, uni(rng), 0.09}};
        for (const Row& row : rows) {
            // With a equal to b the row would name one state twice, with coefficients 0.19 and
            // -0.19 that cancel.
            if (a == b && row.k == 5)
                continue;
            f->Update(row.k, row.index, row.h, row.z, row.r);
            wholeMatrixUpdate(row.k, row.index, row.h, row.z, row.r);
            for (int i = 0; i < kN; ++i) {
                // Checked after each row and with ASSERT, so a failure names the first update that
                // differs and stops there.
                ASSERT_EQ(bits(f->GetDelta(i)), bits(dx[i])) << "round " << round << " state " << i;
                for (int j = 0; j < kN; ++j)
                    ASSERT_EQ(bits(f->GetCov(i, j)), bits(P[i * kN + j]))
                        << "round " << round << " element " << i << ", " << j;
            }
        }
    }
    // The lonely state kept its variance and no covariance.
    EXPECT_EQ(f->GetCov(27, 27), 1.0);
    EXPECT_EQ(f->GetCov(27, 0), 0.0);

    // The result is 5 by 5: the three position states, then state 3 minus 4 and state 40 minus 33.
    const int i1[2] = {3, 40};
    const int i2[2] = {4, 33};
    f->DifferencedCovariance(2, i1, i2);
    double Q[25];
    f->CopyBlock(0, 0, 5, 5, 5, Q);
    // The row difference is formed first and the column difference second, again to match the
    // rounding. Element (3, 4) is (P[3][40] - P[4][40]) - (P[3][33] - P[4][33]).
    const auto combined = [&](int r, int c) {
        const auto row = [&](int rr, int col) {
            return rr < 3 ? P[rr * kN + col] : P[i1[rr - 3] * kN + col] - P[i2[rr - 3] * kN + col];
        };
        return c < 3 ? row(r, c) : row(r, i1[c - 3]) - row(r, i2[c - 3]);
    };
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(bits(Q[r * 5 + c]), bits(combined(r, c))) << r << ", " << c;
}

// AddSatellite returns 0 on success and takes the first free slot, so satellites 1 to 30 added in
// order get slots equal to their numbers. SlotOf returns 0 for a satellite without a slot.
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

    // Marks both states of slot 12 and one variance, to show later that freeing the slot clears
    // them.
    f->SetValue(12 + 2, 3.0);
    f->SetValue(12 + 32, -2.0);
    f->SetCovariance(14, 14, 1.0);
    for (int epoch = 0; epoch < 601; ++epoch) {
        f->AgeSatellites();
        if (epoch % 100 == 0)
            f->AddSatellite(1);  // seen again: its age restarts
    }
    EXPECT_EQ(f->SlotOf(12), 12);
    // Satellite 1 was last seen at epoch 600, after that epoch's ageing, so it survives this call,
    // which frees the others.
    f->AgeSatellites();  // the 602nd epoch unseen
    EXPECT_EQ(f->SlotOf(12), 0);
    EXPECT_EQ(f->GetState(14), 0.0);
    EXPECT_EQ(f->GetState(44), 0.0);
    EXPECT_EQ(f->GetCov(14, 14), 0.0);
    EXPECT_EQ(f->SlotOf(1), 1);
    EXPECT_EQ(f->SlotOf(2), 0);         // every satellite but 1 went unseen
    EXPECT_EQ(f->AddSatellite(31), 0);  // the first free slot
    // Slot 1 is still taken by satellite 1, so the first free one is 2.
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

    // A nonzero state serves as the marker: it survives while the filter is kept and reads 0 after
    // a restart.
    f->SetValue(3, 2.0);
    f->CheckRestart(1, 990000, 1003.4);  // same slot, 1.9 s: kept
    EXPECT_EQ(f->GetState(3), 2.0);
    // The gap is measured from the last Step at 1001.5; the check at 1003.4 did not move that
    // time.
    f->CheckRestart(1, 990000, 1003.5);  // 2 s: restarted
    EXPECT_EQ(f->GetState(3), 0.0);
    // Brings the last time to 1003.5, so the next gap is only 0.1 s and the restart can come only
    // from the changed slot id.
    f->Step(1003.5);
    f->SetValue(3, 2.0);
    f->CheckRestart(2, 990000, 1003.6);  // another slot
    EXPECT_EQ(f->GetState(3), 0.0);
    EXPECT_EQ(f->GetSlotId(), 2);

    // Steps across the week boundary fold.
    f->Step(604799.0);
    // 1 - 604799 is -604798; adding the 604800 seconds of a week gives 2.
    f->Step(1.0);
    EXPECT_EQ(f->GetTimeFactor(), 2.0);
}

TEST(FloatAmbFilter, RowStoreKeepsAtMost120RowsWiderThanThree)
{
    auto f = NewFilter();
    // Filled with -1.0 so that a zero found later must have been written by the filter.
    std::vector<double> store(CFloatAmbFilter::kMaxRows * 10, -1.0);
    const int index[2] = {0, 4};
    const double h[2] = {0.5, 1.0};
    f->StoreRow(0, 10, 2, index, h, 1.0, 2.0);  // nothing attached yet
    EXPECT_EQ(f->GetRowCount(), 0);
    f->AttachRowStore(store.data());
    f->ClearRows(CFloatAmbFilter::kMaxRows, 10);
    // Row 119 of width 10 begins at element 1190, so states 0 and 4 land in 1190 and 1194. The row
    // count is the highest row stored plus one, not the number of rows stored.
    f->StoreRow(119, 10, 2, index, h, 1.5, 0.0004);
    EXPECT_EQ(f->GetRowCount(), 120);
    EXPECT_EQ(store[1190], 0.5);
    EXPECT_EQ(store[1194], 1.0);
    EXPECT_EQ(f->GetRowValue(119, 0), 1.5);
    // Refused: the rows run from 0 to 119. The next call is refused for its width of 3. Neither
    // changes the count.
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
    // With the call above this makes 151 ratings, but the count stops at its target of 100; the
    // weight is then 1 / 100.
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
    // Four ratings give count 4 and weight 1 / 4. A state without a count gets 0.01, the same
    // weight as one at 100.
    EXPECT_DOUBLE_EQ(f->CountWeight(8), 0.25);
    EXPECT_DOUBLE_EQ(f->CountWeight(9), 0.01);   // count 0
    EXPECT_DOUBLE_EQ(f->CountWeight(-1), 0.01);  // outside 0..n-1
    EXPECT_DOUBLE_EQ(f->CountWeight(kN), 0.01);
    // With 13 states in use, index 20 lies outside the range.
    f->Restart(1, 13);
    EXPECT_DOUBLE_EQ(f->CountWeight(20), 0.01);
}

TEST(FloatAmbFilter, SeedingInflatingAndShifting)
{
    auto f = NewFilter();
    f->Step(100.0);
    f->Step(104.0);  // time factor 4
    // Planted so that seeding state 10 can be seen to remove the old covariances.
    f->SetCovariance(10, 3, 0.7);
    f->SetCovariance(3, 10, 0.7);
    const int states[2] = {10, 11};
    const double values[2] = {5.0, 6.0};
    f->SetValue(11, 2.0);
    f->SetCovariance(11, 11, 0.5);
    // State 10 is empty and takes 5.0 with variance 1. State 11 is held, so the offered 6.0 is
    // ignored and its variance grows by 1e-6 per second over the 4 s.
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
    // Flags and offsets are indexed by satellite system: set A shifts the first ambiguities, set B
    // the second. Offset 9.0 at index 3 has its flag off, so it must not reach the Galileo state.
    const uint8_t flagsA[5] = {1, 0, 0, 0, 0};
    const double offsetsA[5] = {2.0, 0, 0, 9.0, 0};
    const uint8_t flagsB[5] = {1, 0, 0, 0, 0};
    const double offsetsB[5] = {3.0, 0, 0, 0, 0};
    const int added[2] = {2 + 32, 1 + 2};
    const double addedValues[2] = {4.0, 99.0};
    f->SetCovariance(3, 3, 2.0);
    // Unlike AddAmbs, this seeds an empty state with variance 100 and inflates a held one by 0.25
    // per second: state 3 goes from 2.0 to 3.0 over 4 s, and the offered 99.0 is ignored.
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
    // The first two differences share state 3, so its variance enters the covariance between them,
    // as with a common reference satellite.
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
    // The result stays in the filter, where CopyBlock reads it, so this call must come first.
    f->DifferencedCovariance(3, i1, i2);
    RowMatrix Q(m, m);
    f->CopyBlock(0, 0, m, m, m, Q.data());
    EXPECT_TRUE(Q.isApprox(expected, 1e-12));
    RowMatrix block(2, 3);
    // Rows 3 and 4, columns 1 to 3: a block off the origin that takes in position and difference
    // columns. The fifth argument is the size of the full matrix, not of the block.
    f->CopyBlock(3, 1, 2, 3, m, block.data());
    EXPECT_TRUE(block.isApprox(expected.block(3, 1, 2, 3), 1e-12));

    double values[m];
    f->DifferencedValues(3, i1, i2, values);
    EXPECT_EQ(values[1], f->GetState(1));
    // Entry 5 is the third difference, after the three position values.
    EXPECT_EQ(values[5], f->GetState(40) - f->GetState(33));
}

TEST(FloatAmbFilter, RowOrderProductsAndInverse)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    // Building a RowMatrix here draws the numbers once; returning the bare expression would draw
    // them again at each evaluation. Row order matters because the functions under test take raw
    // data pointers.
    auto rnd = [&](int r, int c) { return RowMatrix(RowMatrix::NullaryExpr(r, c, [&] { return uni(rng); })); };
    const RowMatrix A = rnd(3, 4), At = A.transpose(), B = rnd(4, 2), Bt = B.transpose();
    const RowMatrix C0 = rnd(3, 2);
    // The two letters of tr refer to a and b in turn; T means that the factor is passed already
    // transposed, so all four cases must give the same product.
    struct Case {
        const char* tr;
        const RowMatrix* a;
        const RowMatrix* b;
    };
    for (const Case& c : {Case{"NN", &A, &B}, Case{"NT", &A, &Bt}, Case{"TN", &At, &B}, Case{"TT", &At, &Bt}}) {
        RowMatrix C = C0;
        // C becomes -1.0 * A * B + 1.0 * C, with 3 rows, 2 columns and an inner size of 4. C is
        // reset from C0 for each case because it is both input and output.
        CFloatAmbFilter::MatMul(c.tr, 3, 2, 4, -1.0, c.a->data(), c.b->data(), 1.0, C.data());
        EXPECT_TRUE(C.isApprox(C0 - A * B, 1e-12)) << c.tr;
    }

    auto f = NewFilter();
    RowMatrix M = rnd(7, 7);
    // The inverse overwrites M, so the product check needs a copy.
    const RowMatrix original = M;
    ASSERT_EQ(f->InvertInPlace(M.data(), 7), 0);
    EXPECT_TRUE((original * M).isApprox(RowMatrix::Identity(7, 7), 1e-10));
    // A pivot below 1e-12 counts as singular.
    RowMatrix nearSingular(2, 2);
    nearSingular << 1.0, 1.0, 1.0, 1.0 + 1e-13;
    // Eliminating the first column leaves a second pivot of about 1e-13.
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
    // The start position counts as the first sample, so one Accumulate makes two.
    EXPECT_EQ(f->GetAccumulatorCount(), 2);
    f->ClearAccumulator();
    EXPECT_EQ(f->GetAccumulatorCount(), 0);
}
