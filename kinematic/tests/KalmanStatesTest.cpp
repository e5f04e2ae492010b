// Ionosphere and ambiguity states of the engine's filter: the lists, the
// state vector and the covariance change together; ageing, dropping and
// the per-system reset; the diagnostic texts.
#include "LogSink.h"
#include "engine/RtkKalman.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using kinra::CRtkKalman;
using kinra::CStateList;
using kinra::StateDescriptor;

// Members are built in declaration order, so the buffer exists before the filter receives its raw
// pointer and is freed only after the filter is gone. Swapping the two declarations would hand
// over an unset pointer.
struct Filter {
    Filter() : cov(new double[CRtkKalman::kScratchSide * CRtkKalman::kScratchSide]), kf(cov.get())
    {
        // The tests count on three kinematic states ahead of the others and on a start variance of
        // 10.
        kf.Init(3, 1000, 10.0, 10.0, 1.1, 10.0, 10.0, 10.0, 1.0, 0.001);
    }
    std::unique_ptr<double[]> cov;
    CRtkKalman kf;
};

// Fills the covariance with distinct values so that moved rows show.
void Label(CRtkKalman& kf)
{
    // With i < j the value is 10 * i + j in both triangles, so (3, 5) and (5, 3) hold 35. These
    // values stay distinct up to 12 states; with 13, (0, 12) and (1, 2) would both be 12.
    const int n = kf.GetStateCount();
    for (int i = 0; i < n; ++i) {
        kf.GetStates()[i] = 100.0 + i;
        for (int j = 0; j < n; ++j)
            kf.GetCovariance().At(i, j) = i == j ? 1000.0 + i : 10.0 * std::min(i, j) + std::max(i, j);
    }
}

TEST(StateList, BoundsOfTheList)
{
    CStateList list;
    StateDescriptor d;
    for (int i = 0; i < CStateList::kCapacity; ++i) {
        // Entry i holds satellite i + 1, so the first entry is satellite 1 and a shift by one
        // shows as satellite 2.
        d.sat = static_cast<uint8_t>(i + 1);
        EXPECT_TRUE(list.Add(d));
    }
    d.sat = 200;
    EXPECT_FALSE(list.Add(d));
    EXPECT_EQ(list.GetCount(), CStateList::kCapacity);
    EXPECT_EQ(list.GetAt(CStateList::kCapacity).sat, 1);   // out of range: the first
    EXPECT_EQ(list.GetAt(-1).sat, 1);
    list.RemoveAt(0);
    // Unlike GetAt, an index out of range does not fall back to the first entry here: the call
    // removes nothing, and the count drops by one in total.
    list.RemoveAt(500);
    EXPECT_EQ(list.GetCount(), CStateList::kCapacity - 1);
    EXPECT_EQ(list.GetAt(0).sat, 2);
}

TEST(KalmanStates, AddAndRemoveKeepListVectorAndCovarianceInStep)
{
    Filter f;
    EXPECT_EQ(f.kf.AddIonoState(10.0, 5, 5, 0.0), -1);   // only kind 7
    EXPECT_EQ(f.kf.AddAmbState(5, 5, 10.0, 1.5, 30, 44, 0), 0);
    EXPECT_EQ(f.kf.AddAmbState(9, 6, 10.0, -2.5, 20, 40, 1), 1);
    // The add calls return the place in their own list, not in the state vector. This state
    // becomes number 3 and pushes the ambiguities from 3 and 4 to 4 and 5, values included.
    EXPECT_EQ(f.kf.AddIonoState(10.0, 9, 7, 0.25), 0);   // goes in before the ambiguities
    EXPECT_EQ(f.kf.GetStateCount(), 6);
    EXPECT_EQ(f.kf.FirstAmbIndex(), 4);
    EXPECT_EQ(f.kf.GetStates()[3], 0.25);
    EXPECT_EQ(f.kf.GetStates()[4], 1.5);
    EXPECT_EQ(f.kf.GetStates()[5], -2.5);
    EXPECT_EQ(f.kf.AmbList().GetAt(1).age, 10);
    EXPECT_EQ(f.kf.AmbList().GetAt(1).startMs, 10000);

    Label(f.kf);
    // The states are now three kinematic, the ionosphere (3) and two ambiguities (4, 5). Removing
    // state 4 must move row and column 5 up together: 35 goes from (3, 5) to (3, 4), and 5 from
    // (0, 5) is read back at (4, 0).
    const double p35 = f.kf.GetCovariance().At(3, 5);
    const double p05 = f.kf.GetCovariance().At(0, 5);
    f.kf.RemoveAmbState(0);
    EXPECT_EQ(f.kf.GetStateCount(), 5);
    EXPECT_EQ(f.kf.AmbList().GetAt(0).sat, 9);
    EXPECT_EQ(f.kf.GetStates()[4], 105.0);
    EXPECT_EQ(f.kf.GetCovariance().At(3, 4), p35);
    EXPECT_EQ(f.kf.GetCovariance().At(4, 0), p05);
    EXPECT_EQ(f.kf.GetCovariance().At(4, 4), 1005.0);

    f.kf.SetAmbValue(0, 7.0);
    EXPECT_EQ(f.kf.GetStates()[4], 7.0);
    EXPECT_EQ(f.kf.GetCovariance().At(4, 4), 10.0);        // the start variance
    EXPECT_EQ(f.kf.GetCovariance().At(3, 4), p35);         // covariances stay
    // Reading an estimate also writes: it stamps the entry with the time in milliseconds and
    // stores the flag. An index of -1 yields 0.
    EXPECT_EQ(f.kf.GetAmbEstimate(12.5, 0, 3), 7.0);
    EXPECT_EQ(f.kf.AmbList().GetAt(0).lastMs, 12500);
    EXPECT_EQ(f.kf.AmbList().GetAt(0).flag, 3);
    EXPECT_EQ(f.kf.GetAmbEstimate(12.5, -1, 3), 0.0);
    EXPECT_EQ(f.kf.AmbSigma(-1), 0.0);

    // A negative variance tells the two sigmas apart: AmbSigma gives the root of the magnitude, 2,
    // while StateSigma keeps the sign and gives -2.
    f.kf.GetCovariance().At(4, 4) = -4.0;
    EXPECT_EQ(f.kf.AmbSigma(0), 2.0);
    EXPECT_EQ(f.kf.StateSigma(4), -2.0);
    // The argument is a satellite number here, whereas RemoveAmbState takes a list index. The
    // ambiguity slides down from state 4 to 3 with its value.
    f.kf.RemoveIonoState(9);
    EXPECT_EQ(f.kf.GetStateCount(), 4);
    EXPECT_EQ(f.kf.FirstAmbIndex(), 3);
    EXPECT_EQ(f.kf.GetStates()[3], 7.0);
}

TEST(KalmanStates, AddRefusesAtTheCovarianceLimit)
{
    Filter f;
    int added = 0;
    for (int sat = 1; sat <= 120; ++sat) {
        if (f.kf.AddAmbState(sat, 5, 0.0, 0.0, 0, 0, 0) >= 0)
            ++added;
    }
    EXPECT_EQ(added, CStateList::kCapacity);   // 3 + 80 states, below the limit
    EXPECT_EQ(f.kf.AmbList().GetCount(), 80);
    for (int sat = 1; sat <= 10; ++sat)
        f.kf.AddIonoState(0.0, sat, 7, 0.0);
    // Ten ionosphere states are offered but the covariance limit stops them at six: 3 + 80 + 6 =
    // 89. Refused adds must leave list, vector and matrix at the same size.
    EXPECT_EQ(f.kf.GetStateCount(), CRtkKalman::kMaxStates);
    EXPECT_EQ(f.kf.IonoList().GetCount(), 6);
    EXPECT_EQ(f.kf.GetStates().Count(), CRtkKalman::kMaxStates);
    EXPECT_EQ(f.kf.GetCovariance().Rows(), CRtkKalman::kMaxStates);
}

TEST(KalmanStates, TickRemovesAStateAtTheEleventhIdleEpoch)
{
    Filter f;
    f.kf.AddAmbState(3, 5, 0.0, 0.0, 0, 0, 0);
    f.kf.AddAmbState(4, 5, 0.0, 0.0, 0, 0, 0);
    for (int tick = 1; tick <= 11; ++tick) {
        EXPECT_EQ(f.kf.FindAmbState(3, 5, 25), 0);   // used every epoch; state 4 left alone
        f.kf.TickAmbStates(nullptr, 0);
        const bool idleGone = f.kf.AmbList().GetCount() == 1;
        // Checked at every tick, so a removal that comes too early fails as well as one that comes
        // too late.
        EXPECT_EQ(idleGone, tick == 11) << tick;
    }
    EXPECT_EQ(f.kf.AmbList().GetCount(), 1);
    // The elevation 25 was passed to FindAmbState, which stores it, so it identifies the survivor
    // as satellite 3.
    EXPECT_EQ(f.kf.AmbList().GetAt(0).elev, 25);
}

TEST(KalmanStates, AgeAcrossTheWeekAndUnreadStates)
{
    Filter f;
    f.kf.AddAmbState(3, 5, 604799.0, 0.0, 0, 0, 0);    // GPS
    f.kf.AddAmbState(40, 5, 604799.0, 0.0, 0, 0, 0);   // GLONASS
    f.kf.AddAmbState(150, 6, 604799.0, 0.0, 0, 0, 0);  // BDS-2, never read again
    f.kf.SetSatMark(3, 1);
    // These reads must come before the ageing: they keep entries 0 and 1 alive, while the third,
    // without one, is dropped.
    f.kf.GetAmbEstimate(1.0, 0, 0);
    f.kf.GetAmbEstimate(1.0, 1, 0);
    // No expected result is -1, so an output left unwritten fails its check.
    int sats = -1, systems = -1, marked = -1, glonass = -1;
    const int n = f.kf.AgeAmbStates(1.0, 3, 1000, &sats, &systems, &marked, &glonass);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(f.kf.AmbList().GetCount(), 2);
    // The age runs from the start of the state, not from its last read: 604799 s to 1 s of the
    // next week is 2 s, although the read was at 1 s itself.
    EXPECT_EQ(f.kf.AmbList().GetAt(0).ageMs, 2000);   // over the week roll-over
    EXPECT_EQ(sats, 2);
    EXPECT_EQ(systems, 2);
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(glonass, 1);
}

TEST(KalmanStates, DropStaleStatesAfterSixtySeconds)
{
    Filter f;
    f.kf.AddIonoState(0.0, 3, 7, 0.0);
    f.kf.AddIonoState(0.0, 4, 7, 0.0);
    f.kf.AddAmbState(3, 5, 0.0, 0.0, 0, 0, 0);
    f.kf.GetIonoEstimate(30.0, 1);
    // Exactly 60 s is still kept; one millisecond more drops the states unread since 0 s.
    // Satellite 4 was read at 30 s and stays.
    f.kf.DropStaleStates(60.0);
    EXPECT_EQ(f.kf.GetStateCount(), 6);
    f.kf.DropStaleStates(60.001);
    EXPECT_EQ(f.kf.IonoList().GetCount(), 1);
    EXPECT_EQ(f.kf.IonoList().GetAt(0).sat, 4);
    EXPECT_EQ(f.kf.AmbList().GetCount(), 0);
}

TEST(KalmanStates, SystemResetKeepsTheOtherSystemsWithTheirCovariances)
{
    Filter f;
    f.kf.AddIonoState(0.0, 3, 7, 0.0);     // GPS
    f.kf.AddIonoState(0.0, 150, 7, 0.0);   // BDS-2
    f.kf.AddAmbState(3, 5, 0.0, 0.0, 0, 0, 0);
    f.kf.AddAmbState(150, 5, 0.0, 0.0, 0, 0, 0);
    f.kf.AddAmbState(150, 6, 0.0, 0.0, 0, 0, 0);
    Label(f.kf);
    // Old indices of the survivors. States 3 and 5 belong to GPS satellite 3 and go, so new (3, 5)
    // must equal old (4, 7), which is 47.
    const std::vector<int> kept = {0, 1, 2, 4, 6, 7};
    // A copy is needed because the reset closes the gaps in the filter's own matrix.
    Eigen::MatrixXd before(8, 8);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            before(i, j) = f.kf.GetCovariance().At(i, j);

    f.kf.ResetStates(nullptr, 0, 0);
    ASSERT_EQ(f.kf.GetStateCount(), 6);
    EXPECT_EQ(f.kf.IonoList().GetAt(0).sat, 150);
    EXPECT_EQ(f.kf.AmbList().GetAt(1).kind, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(f.kf.GetStates()[i], 100.0 + kept[i]);
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(f.kf.GetCovariance().At(i, j), before(kept[i], kept[j]));
    }

    f.kf.ResetStates(nullptr, -1, 0);      // everything but the kinematic block, states kept
    EXPECT_EQ(f.kf.GetStateCount(), 3);
    EXPECT_EQ(f.kf.GetStates()[2], 102.0);
    EXPECT_EQ(f.kf.GetCovariance().At(1, 1), 10.0);
    EXPECT_EQ(f.kf.GetCovariance().At(0, 1), 0.0);
    f.kf.TickAmbStates(nullptr, 1);        // full reset zeroes them
    EXPECT_EQ(f.kf.GetStates()[2], 0.0);
}

TEST(KalmanStates, MatrixAndResultTexts)
{
    Filter f;
    std::vector<char> buffer(8192, '\0');
    kinra::CLogSink log;
    log.Init();
    log.Open(buffer.data(), static_cast<int>(buffer.size()));
    f.kf.GetStates()[0] = 1.5;
    f.kf.LogMatrix(log, f.kf.FirstAmbIndex());
    EXPECT_STREQ(buffer.data(), "Kalman Matrix: (X, P)\r\n"
                                "        1.500   3.162;          0.000   3.162;          0.000   3.162;  \r\n");
    f.kf.AddIonoState(0.0, 12, 7, 0.125);
    // Opening again starts the text at the head of the buffer, so each check sees its own output
    // alone.
    log.Open(buffer.data(), static_cast<int>(buffer.size()));
    f.kf.LogMatrix(log, f.kf.FirstAmbIndex());
    EXPECT_NE(std::strstr(buffer.data(), "\r\nI012  0.125  0.000 | \r\n"), nullptr) << buffer.data();

    log.Open(buffer.data(), static_cast<int>(buffer.size()));
    f.kf.LogKalmanResult(kinra::Vec3{-2148744.0, 4426641.0, 4044656.0}, log);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the line open.
    EXPECT_EQ(std::string(buffer.data()).rfind("Kalman Result:  -2148744.000,   4426641.000,   4044656.000;", 0), 0u)
        << buffer.data();
    log.SetMask(0);
    log.Open(buffer.data(), static_cast<int>(buffer.size()));
    f.kf.LogMatrix(log, 3);
    // The buffer held the previous text, so an empty string shows both that opening cleared it and
    // that the zero mask kept the matrix out.
    EXPECT_STREQ(buffer.data(), "");
}

}  // namespace
