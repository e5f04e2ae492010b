// Orbit tables of broadcast ephemerides from real navigation files, checked
// against the precise (SP3) orbits and clocks of the same day, and the
// signal-travel-time solution against a light-time solved on the SP3 orbit.
#include "RtkContext.h"
#include "SolverHandle.h"
#include "support/NavReader.h"
#include "support/Sp3Reader.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr double kC = 299792458.0;
constexpr double kOmegaE = 7.292115e-5;

struct Tally {
    int compared = 0;
    double worstPos = 0.0;
    double worstClock = 0.0;
};

double Distance(const kinra::Vec3& a, const ktest::Sp3Position& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Relativistic clock term -2 r.v / c (m) of the table's own orbit, the part
// of a broadcast clock that SP3 clocks leave out.
double RelativisticTermM(const kinra::EphemerisSlot& slot, double t)
{
    const kinra::Vec3 r = slot.InterpolatePosition(t);
    const kinra::Vec3 a = slot.InterpolatePosition(t - 1.0);
    const kinra::Vec3 b = slot.InterpolatePosition(t + 1.0);
    const kinra::Vec3 v{(b.x - a.x) / 2.0, (b.y - a.y) / 2.0, (b.z - a.z) / 2.0};
    // The inertial velocity adds w x r to the Earth-fixed one.
    const kinra::Vec3 vi{v.x - kOmegaE * r.y, v.y + kOmegaE * r.x, v.z};
    return -2.0 * (r.x * vi.x + r.y * vi.y + r.z * vi.z) / kC;
}

// Tables are indexed by the satellite's own clock (the time a signal
// carries): a table read at GPS time t + clock offset gives the position at
// GPS time t. clockS gives that offset of a GPS time.
// Broadcast orbits are fitted for a span around their reference time:
// GPS for 4 hours, Galileo (updated every 10 minutes) and GLONASS (every
// 30 minutes, integrated) for less; each is compared where it is meant to
// be used.
double FitHalfSpanS(int sat)
{
    if (sat >= 38 && sat <= 61)
        return 900.0;
    if (sat >= 71 && sat <= 106)
        return 3600.0;
    return 7200.0;
}

// Broadcast and precise orbits differ by the broadcast error and the
// antenna offset (the SP3 orbits follow the centre of mass).
constexpr double kOrbitToleranceM = 10.0;
constexpr double kClockToleranceM = 6.0;

template <typename ClockOffset>
void CompareWithSp3(kinra::EphemerisStore& store, int sat, double refTime, const std::vector<ktest::Sp3Epoch>& sp3,
                    double tgdM, bool withClock, ClockOffset clockS, Tally& tally)
{
    const kinra::EphemerisSlot* slot = store.FindSlot(sat);
    ASSERT_NE(slot, nullptr) << sat;
    for (const ktest::Sp3Epoch& e : sp3) {
        if (std::fabs(e.sow - refTime) > FitHalfSpanS(sat))
            continue;
        const auto it = e.sats.find(sat);
        if (it == e.sats.end())
            continue;
        const double d = Distance(slot->InterpolatePosition(e.sow + clockS(e.sow)), it->second);
        tally.worstPos = std::max(tally.worstPos, d);
        EXPECT_LT(d, kOrbitToleranceM) << "sat " << sat << " t " << e.sow;
        if (withClock && it->second.clockUs < 999999.0) {
            // Broadcast clocks refer to the dual-frequency combination like
            // the SP3 clocks; the table holds them less the group delay.
            const double broadcast = slot->InterpolateClock(e.sow) + tgdM;
            const double precise = it->second.clockUs * 1e-6 * kC + RelativisticTermM(*slot, e.sow);
            tally.worstClock = std::max(tally.worstClock, std::fabs(broadcast - precise));
            EXPECT_NEAR(broadcast, precise, kClockToleranceM) << "sat " << sat << " t " << e.sow;
        }
        ++tally.compared;
    }
}

struct DayCase {
    const char* nav;
    const char* sp3;
    char systems[4];          // systems whose tables are compared
    int minCompared;
    int skippedSat;           // a satellite the two files do not describe alike
};

// Names the case by its file (the default printer would read padding).
void PrintTo(const DayCase& c, std::ostream* os)
{
    *os << c.nav;
}

class BroadcastOrbitDay : public ::testing::TestWithParam<DayCase> {};

TEST_P(BroadcastOrbitDay, TablesFollowThePreciseOrbits)
{
    const DayCase& c = GetParam();
    const auto navPath = vtest::TestDataFile(c.nav);
    const auto sp3Path = vtest::TestDataFile(c.sp3);
    VTEST_REQUIRE_DATA(navPath);
    VTEST_REQUIRE_DATA(sp3Path);
    const ktest::NavData nav = ktest::ReadNav(navPath, 18);
    const std::vector<ktest::Sp3Epoch> sp3 = ktest::ReadSp3(sp3Path);
    ASSERT_FALSE(sp3.empty());
    const double dayStart = std::floor(sp3.front().sow / 86400.0) * 86400.0;

    ktest::Solver s = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(s);
    kinra::EphemerisStore& store = ctx.GetEphemerisStore();
    Tally tally;
    std::map<char, int> perSystem;
    auto wanted = [&](char system) { return std::string(c.systems, 4).find(system) != std::string::npos; };

    for (kinra::BroadcastEphemeris e : nav.broadcast) {
        const int sat = e.satIndex;
        const char system = sat <= 37 ? 'G' : (sat <= 106 ? 'E' : 'C');
        if (!wanted(system) || sat == c.skippedSat || e.health != 0 || e.toe < dayStart + 7200.0 ||
            e.toe > dayStart + 79200.0)
            continue;
        const int r = ctx.AddEphemeris(reinterpret_cast<const uint8_t*>(&e));
        ASSERT_TRUE(r == 1 || r == -303) << "sat " << sat << " toe " << e.toe << " result " << r;
        if (r != 1)
            continue;
        // Galileo broadcast clocks refer to E1/E5a or E1/E5b, not the SP3
        // clock datum; only GPS clocks are compared.
        auto clockS = [&e](double t) {
            const double tc = t - e.toc;
            return e.af0 + e.af1 * tc + e.af2 * tc * tc;
        };
        CompareWithSp3(store, sat, e.toe, sp3, e.tgd * kC, system == 'G', clockS, tally);
        ++perSystem[system];
    }
    for (__M723DATA g : nav.glonass) {
        if (!wanted('R') || g.health != 0)
            continue;
        const double ephTime = g.ephTime / 1000.0;
        if (ephTime < dayStart + 7200.0 || ephTime > dayStart + 79200.0)
            continue;
        const int r = ctx.AddGloEphemeris(&g);
        ASSERT_TRUE(r == 1 || r == -303) << "sat " << g.satNumber << " result " << r;
        if (r != 1)
            continue;
        EXPECT_EQ(ctx.Settings().GetLeapSeconds(), nav.leapSeconds > 0 ? nav.leapSeconds : 18);
        // GLONASS tables take GPS time as it is.
        CompareWithSp3(store, g.satNumber, ephTime, sp3, 0.0, false, [](double) { return 0.0; }, tally);
        ++perSystem['R'];
    }
    for (char system : c.systems) {
        if (system != ' ') {
            EXPECT_GT(perSystem[system], 0) << system;
        }
    }
    EXPECT_GE(tally.compared, c.minCompared);
    RecordProperty("worst_position_m", std::to_string(tally.worstPos));
    RecordProperty("worst_clock_m", std::to_string(tally.worstClock));
}

INSTANTIATE_TEST_SUITE_P(RealDays, BroadcastOrbitDay,
                         ::testing::Values(DayCase{"sp3/igs_2010_182/brdc1820.10n", "sp3/igs_2010_182/igs15904.sp3",
                                                   {'G', ' ', ' ', ' '}, 2000,
                                                   // PRN 01 of that day: the SP3 follows the unhealthy SVN 49,
                                                   // one healthy broadcast record another vehicle.
                                                   1},
                                           DayCase{"sp3/mgex_2020_177/ESBC00DNK_R_20201770000_01D_MN.rnx.gz",
                                                   "sp3/mgex_2020_177/GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz",
                                                   {'G', 'E', 'R', ' '}, 2000, 0}));

}  // namespace
