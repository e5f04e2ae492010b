// The per-system double-difference builder: its satellite list, its row
// tables turned into Kalman design rows (checked against a dense Eigen
// update), the epoch statistics and the text columns.
#include "CarrierMath.h"
#include "engine/RtkEngine.h"
#include "engine/RtkKalman.h"
#include "engine/RtkSatState.h"
#include "engine/SystemDDBuilder.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using kinra::CDVector;
using kinra::CRtkEngine;
using kinra::CRtkKalman;
using kinra::CSystemDDBuilder;
using kinra::RtkSatState;
using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr int kCap = 16;
constexpr int32_t kF1 = 1575420000;
constexpr int32_t kF2 = 1227600000;

// An engine whose satellite slots are this fixture's states, and one GPS
// builder over this fixture's buffers.
struct Rig {
    Rig() : engine(std::make_unique<CRtkEngine>()), cov(new double[90 * 90]), kf(cov.get())
    {
        for (int32_t& m : map)
            m = -1;
        engine->SetSatIndexMap(map);
        builder.Setup(0, engine.get(), kCap, list, satBytes, typeBytes, values);
        kf.Init(3, 1000, 10.0, 10.0, 1.1, 10.0, 10.0, 10.0, 1.0, 0.001);
    }
    RtkSatState& Sat(int slot, int index, const double los[3], double weight)
    {
        map[index] = slot;
        RtkSatState& s = states[slot];
        s.satId = index;
        for (int i = 0; i < 3; ++i)
            s.timed.losPartial[i] = los[i];
        s.snrWeight = weight;
        engine->SetSlotPointer(slot, &s);
        engine->SetCarriers(index, kF1, kF2, 0);
        return s;
    }
    void Row(int table, double z, uint8_t type, int sat)
    {
        builder.StoreRow(table, builder.GetRowCount(table), z, type, sat);
        builder.IncrementRowCount(table);
    }

    std::unique_ptr<CRtkEngine> engine;
    int32_t map[kinra::kSatTableSize];
    RtkSatState states[8];
    int32_t list[kCap];
    uint8_t satBytes[CSystemDDBuilder::kSatArrays * kCap] = {};
    uint8_t typeBytes[CSystemDDBuilder::kTypeArrays * kCap] = {};
    double values[CSystemDDBuilder::kValueArrays * kCap] = {};
    CSystemDDBuilder builder;
    std::unique_ptr<double[]> cov;
    CRtkKalman kf;
};

TEST(SystemDDBuilder, SatelliteListBounds)
{
    Rig r;
    for (int sat = 1; sat <= 17; ++sat)
        r.builder.AddSat(sat);
    r.builder.AddSat(3);
    EXPECT_EQ(r.builder.GetSatCount(), kCap);
    EXPECT_EQ(r.builder.GetSatAt(kCap), -1);
    EXPECT_EQ(r.builder.IndexOfSat(16, kCap), 15);
    EXPECT_EQ(r.builder.IndexOfSat(16, 15), -1);
    EXPECT_EQ(r.builder.IndexOfSat(0, kCap), -1);
    r.builder.RemoveSatAt(0);
    r.builder.RemoveSatAt(kCap);
    EXPECT_EQ(r.builder.GetSatCount(), kCap - 1);
    EXPECT_EQ(r.builder.GetSatAt(0), 2);
    const uint8_t sats[3] = {4, 9, 30};
    EXPECT_EQ(CSystemDDBuilder::FindInList(9, 3, sats), 9);
    EXPECT_EQ(CSystemDDBuilder::FindInList(30, 2, sats), -1);
    EXPECT_EQ(CSystemDDBuilder::FindInList(9, 0, sats), -1);

    // A row beyond the table's capacity is dropped, not written into the
    // next table.
    r.builder.StoreRow(2, kCap, 5.0, 5, 7);
    EXPECT_EQ(r.satBytes[4 * kCap], 0);
}

// Code, carrier and ionosphere rows of three satellites against a
// reference: the builder's sequential updates equal the batch update.
TEST(SystemDDBuilder, RowsUpdateTheFilterLikeTheBatchSolution)
{
    Rig r;
    const double losRef[3] = {0.2, -0.5, 0.84};
    const double los7[3] = {-0.6, 0.3, 0.74};
    const double los9[3] = {0.7, 0.6, 0.39};
    const double los12[3] = {-0.1, -0.9, 0.42};
    RtkSatState& ref = r.Sat(0, 5, losRef, 1.0);
    RtkSatState* linked[3] = {&r.Sat(1, 7, los7, 0.8), &r.Sat(2, 9, los9, 0.5), &r.Sat(3, 12, los12, 0.9)};
    for (RtkSatState* s : linked)
        s->prevState = &ref;
    r.Sat(4, 20, los12, 1.0);   // a row whose state has no reference link adds nothing

    ASSERT_TRUE(r.kf.Predict(nullptr, nullptr, -1, 3, 3, 100.0, 5, 0));
    r.kf.AddIonoState(100.0, 9, 7, 0.02);
    r.kf.AddAmbState(7, 5, 100.0, 3.0, 0, 0, 0);
    r.kf.AddAmbState(9, 5, 100.0, -4.0, 0, 0, 0);
    r.kf.AddAmbState(12, 5, 100.0, 1.0, 0, 0, 0);
    r.kf.AddAmbState(12, 6, 100.0, 2.0, 0, 0, 0);
    const int n = r.kf.GetStateCount();
    MatrixXd P0(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            P0(i, j) = r.kf.GetCovariance().At(i, j) + (i == j ? 0.0 : 0.01);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            r.kf.GetCovariance().At(i, j) = P0(i, j);
    VectorXd x0(n);
    for (int i = 0; i < n; ++i)
        x0(i) = r.kf.GetStates()[i];

    r.builder.BeginEpoch(0, 1, 3);
    r.Row(0, 1.2, 0, 7);
    r.Row(0, -0.8, 0, 9);
    r.Row(2, 0.03, 5, 7);
    r.Row(2, -0.02, 5, 9);
    r.Row(3, 0.05, 6, 12);
    r.Row(6, 0.01, 12, 9);
    r.Row(2, 0.5, 5, 20);

    const double l1 = kinra::kSpeedOfLight / kF1;
    const double l2 = kinra::kSpeedOfLight / kF2;
    struct Expected {
        int sat;
        const double* los;
        int type;
        double z;
        double w;
        double ionoCoef;                // on the ionosphere state of satellite 9
        int amb5, amb6;                 // ambiguity state columns, -1 none
        double c5, c6;
    };
    const int amb = r.kf.FirstAmbIndex();
    const Expected rows[] = {
        {7, los7, 2, 1.2, 0.8, 0.0, -1, -1, 0, 0},
        {9, los9, 2, -0.8, 0.5, 1.0, -1, -1, 0, 0},
        {7, los7, 5, 0.03, 0.8, 0.0, amb, -1, l1, 0},
        {9, los9, 5, -0.02, 0.5, -1.0, amb + 1, -1, l1, 0},
        {12, los12, 6, 0.05, 0.9, 0.0, amb + 2, amb + 3, l2, -l2},
        {9, nullptr, 12, 0.01, 0.5, 1.0, -1, -1, 0, 0},
    };
    const int m = 6;
    MatrixXd H = MatrixXd::Zero(m, n);
    VectorXd z(m), R(m);
    double carrierR = 0.0;
    for (int k = 0; k < m; ++k) {
        const Expected& e = rows[k];
        if (e.los != nullptr)
            for (int c = 0; c < 3; ++c)
                H(k, c) = e.los[c] - losRef[c];
        H(k, 3) = e.ionoCoef;
        if (e.amb5 >= 0)
            H(k, e.amb5) = e.c5;
        if (e.amb6 >= 0)
            H(k, e.amb6) = e.c6;
        z(k) = e.z;
        R(k) = r.kf.ObsVariance(e.type, 1.0 / e.w);
        if (e.type == 5 || e.type == 6)
            carrierR += R(k);
    }

    double xRefBuf[CRtkKalman::kStateBuffer];
    CDVector xRef(xRefBuf, r.kf.GetStates());
    double sumR = 0.0;
    int rowCount = 0;
    ASSERT_TRUE(r.builder.UpdateKalman(r.engine.get(), &r.kf, -1, amb, n, xRef, &sumR, &rowCount));

    const MatrixXd S = H * P0 * H.transpose() + MatrixXd(R.asDiagonal());
    const MatrixXd K = P0 * H.transpose() * S.inverse();
    VectorXd x(n);
    MatrixXd P(n, n);
    for (int i = 0; i < n; ++i) {
        x(i) = r.kf.GetStates()[i];
        for (int j = 0; j < n; ++j)
            P(i, j) = r.kf.GetCovariance().At(i, j);
    }
    EXPECT_LT((x - (x0 + K * z)).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_LT((P - (MatrixXd::Identity(n, n) - K * H) * P0).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_NEAR(sumR, carrierR, 1e-15);   // the unlinked row adds nothing
    EXPECT_EQ(rowCount, 4);               // rows of tables 2, 3 and 8
}

TEST(SystemDDBuilder, EpochStatisticsAndShortage)
{
    Rig r;
    const double los[3] = {0, 0, 1};
    // Code and carrier on both frequencies for 1 satellite, first only for 3,
    // code only for 2; one satellite not present.
    for (int k = 0; k < 7; ++k) {
        RtkSatState& s = r.Sat(k, 1 + k, los, 1.0);
        s.inUse = k < 6;
        s.code[0] = 2.0e7;
        if (k < 4)
            s.carrier[0] = 1.0e8;
        if (k == 0) {
            s.code[1] = 2.0e7;
            s.carrier[1] = 8.0e7;
            s.carrier[2] = 7.0e7;
            s.wlAmbValid = 1;
        }
        if (k == 1) {
            s.wlAmbValid = 1;   // no second frequency: the wide-lane fix goes
            s.l1AmbValid = 1;
        }
    }
    EXPECT_EQ(r.builder.CollectSatStats(r.engine.get(), 100.0, 0), 6);
    const int expected[6] = {6, 1, 0, 4, 1, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.builder.GetEpochCount(i), expected[i]) << i;
    EXPECT_EQ(r.states[1].wlAmbValid, 0);
    EXPECT_EQ(r.states[1].l1AmbValid, 1);
    EXPECT_EQ(r.builder.GetValue188(), 1);   // 1 dual satellite < 3
    EXPECT_EQ(r.builder.CollectSatStats(r.engine.get(), 100.0, 3), 0);

    EXPECT_EQ(r.builder.PruneAndCountFixed(0, 5), 0);
    r.builder.AddSat(1);
    r.builder.AddSat(2);
    r.builder.AddSat(7);   // not present: leaves the list
    EXPECT_EQ(r.builder.PruneAndCountFixed(0, 5), 2);
    EXPECT_EQ(r.builder.PruneAndCountFixed(0, 3), 1);
    EXPECT_EQ(r.builder.GetSatCount(), 2);
}

TEST(SystemDDBuilder, TextColumns)
{
    Rig r;
    ASSERT_TRUE(r.kf.Predict(nullptr, nullptr, -1, 3, 3, 1.0, 5, 0));
    r.kf.AddAmbState(7, 5, 1.0, 0.0, 0, 0, 0);
    char text[CSystemDDBuilder::kTextCapacity] = "";
    CSystemDDBuilder::AppendObsText(text, 0, -1, &r.kf, 0, 1.234, -5.5);
    EXPECT_STREQ(text, "F1,!  1.23,  -5.50; ");
    text[0] = '\0';
    CSystemDDBuilder::AppendObsText(text, 9, 0, &r.kf, 2, 0.5, 12.0);
    EXPECT_STREQ(text, "LW,*  0.50,  12.00, 3.16; ");
    CSystemDDBuilder::AppendObsText(text, 10, 0, &r.kf, 2, 0.5, 12.0);
    CSystemDDBuilder::AppendMark(text, "L1 !", 0.25);
    EXPECT_STREQ(text, "LW,*  0.50,  12.00, 3.16;  <L1 !, T:     0.250> ");
    CSystemDDBuilder::AppendMark(nullptr, "L1 !", 0.25);

    // A full line is cut at its capacity, never written past it.
    std::memset(text, 'x', sizeof text - 1);
    text[sizeof text - 1] = '\0';
    CSystemDDBuilder::AppendObsText(text, 1, -1, &r.kf, 1, 1.0, 1.0);
    EXPECT_EQ(std::strlen(text), sizeof text - 1);
}

}  // namespace
