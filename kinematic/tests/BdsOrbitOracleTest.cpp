// BDS orbit tables and clocks against an independent evaluation of the same
// broadcast records: RTKLIB's eph2pos (Debian's librtklib), at the instants
// of the shared 1.2 m pair, for GEO, IGSO and MEO satellites, with GPS as
// the control that the two sides read the records alike. Three levels are
// compared: the table's position and clock at a GPS time, and the range and
// line of sight that ComputeSatPosition gives a receiver, which adds the
// signal travel time and the Earth's rotation.
//
// A BDS time (14 s behind GPS time) taken once too often or not at all
// shows here as tens of kilometres along the orbit, or as the clock's drift
// and relativistic term over 14 s.
#include "RtkContext.h"
#include "SolverHandle.h"
#include "support/NavReader.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#if VESTREL_HAVE_RTKLIB
// librtklib-dev installs the library without its header: the two records
// and five functions used here, as RTKLIB 2.4.3 declares them.
namespace rtklib {
extern "C" {
struct gtime_t {
    time_t time;
    double sec;
};
struct eph_t {
    int sat, iode, iodc, sva, svh, week, code, flag;
    gtime_t toe, toc, ttr;
    double A, e, i0, OMG0, omg, M0, deln, OMGd, idot;
    double crc, crs, cuc, cus, cic, cis;
    double toes, fit, f0, f1, f2;
    double tgd[4];
    double Adot, ndot;
};
int satno(int sys, int prn);
gtime_t gpst2time(int week, double sec);
gtime_t bdt2time(int week, double sec);
gtime_t bdt2gpst(gtime_t t);
void eph2pos(gtime_t time, const eph_t* eph, double* rs, double* dts, double* var);
}
}  // namespace rtklib

// The library leaves its progress reports to the program that links it.
extern "C" int showmsg(const char*, ...)
{
    return 0;
}
extern "C" void settspan(rtklib::gtime_t, rtklib::gtime_t) {}
extern "C" void settime(rtklib::gtime_t) {}
#endif

namespace {

constexpr double kC = 299792458.0;
constexpr double kEarthRate = 7.2921151467e-5;
// The pair: 2024-06-24 08:20:00 to 08:25:00 GPS time, GPS week 2320.
constexpr int kGpsWeek = 2320;
constexpr double kFirstEpochS = 116400.0;
constexpr double kLastEpochS = 116700.0;
// The pair's base (the published position).
const kinra::Vec3 kBase{-3817681.1213, 3562839.4311, 3650159.1593};

// A 9-point interpolation over 900 s nodes follows the orbit to
// millimetres and the clock to far less.
constexpr double kPositionToleranceM = 0.02;
constexpr double kClockToleranceM = 0.005;
constexpr double kRangeToleranceM = 0.02;
// Line of sight: 0.02 m across 20 000 km and more.
constexpr double kDirectionTolerance = 1e-9;
enum class Kind { Gps, Geo, Igso, Meo };

struct OracleCase {
    const char* name;
    Kind kind;
    int minSatellites;   // how many of the kind the pair's file describes
};

void PrintTo(const OracleCase& c, std::ostream* os)
{
    *os << c.name;
}

// The orbit kind of a BDS number, as the constellation is flown.
Kind BdsKind(int prn)
{
    if (prn <= 5 || prn >= 59)
        return Kind::Geo;
    if ((prn >= 6 && prn <= 10) || prn == 13 || prn == 16 || (prn >= 38 && prn <= 40))
        return Kind::Igso;
    return Kind::Meo;
}

// The kind of a GPS or BDS satellite index; Galileo and the rest take no
// part (their records are evaluated alike, with GPS as the control).
bool KindOf(int satIndex, Kind& kind)
{
    if (satIndex >= 1 && satIndex <= 37) {
        kind = Kind::Gps;
        return true;
    }
    if (satIndex >= 141 && satIndex <= 203) {
        kind = BdsKind(satIndex - 140);
        return true;
    }
    return false;
}

#if VESTREL_HAVE_RTKLIB
constexpr int kRtkSysGps = 0x01;
constexpr int kRtkSysBds = 0x20;

// RTKLIB's record of a broadcast record: its times are GPS times, a BDS
// record's own times (BDS time) moved by RTKLIB's conversion.
rtklib::eph_t ToRtklib(const kinra::BroadcastEphemeris& e)
{
    const bool bds = e.satIndex >= 141;
    rtklib::eph_t r{};
    r.sat = bds ? rtklib::satno(kRtkSysBds, e.satIndex - 140) : rtklib::satno(kRtkSysGps, e.satIndex);
    r.iode = e.iode;
    r.iodc = e.iodc;
    r.week = e.week;
    r.toes = e.toe;
    r.toe = bds ? rtklib::bdt2gpst(rtklib::bdt2time(e.week, e.toe)) : rtklib::gpst2time(e.week, e.toe);
    r.toc = bds ? rtklib::bdt2gpst(rtklib::bdt2time(e.week, e.toc)) : rtklib::gpst2time(e.week, e.toc);
    r.A = e.sqrtA * e.sqrtA;
    r.e = e.eccentricity;
    r.i0 = e.i0;
    r.OMG0 = e.omega0;
    r.omg = e.omega;
    r.M0 = e.m0;
    r.deln = e.deltaN;
    r.OMGd = e.omegaDot;
    r.idot = e.iDot;
    r.crc = e.crc;
    r.crs = e.crs;
    r.cuc = e.cuc;
    r.cus = e.cus;
    r.cic = e.cic;
    r.cis = e.cis;
    r.f0 = e.af0;
    r.f1 = e.af1;
    r.f2 = e.af2;
    r.tgd[0] = e.tgd;
    r.tgd[1] = e.tgd2;
    return r;
}

struct OracleState {
    kinra::Vec3 position;   // m, Earth-fixed at the GPS time asked for
    double clockS = 0.0;    // satellite clock offset with its relativistic term
};

OracleState Oracle(const rtklib::eph_t& eph, double gpsSow)
{
    double rs[6] = {};
    double dts[2] = {};
    double var = 0.0;
    rtklib::eph2pos(rtklib::gpst2time(kGpsWeek, gpsSow), &eph, rs, dts, &var);
    return OracleState{kinra::Vec3{rs[0], rs[1], rs[2]}, dts[0]};
}

// The range a receiver at `receiver` sees at GPS time t (its clock true):
// the satellite where it sent the signal that arrives at t, in the frame of
// the arrival, less the satellite's clock.
struct OracleRange {
    double range = 0.0;
    kinra::Vec3 direction;   // from the satellite to the receiver
};

OracleRange OracleRangeAt(const rtklib::eph_t& eph, const kinra::Vec3& receiver, double t)
{
    double travel = 0.07;
    kinra::Vec3 sat;
    double clock = 0.0;
    for (int k = 0; k < 10; ++k) {
        const OracleState s = Oracle(eph, t - travel);
        const double a = kEarthRate * travel;
        sat = kinra::Vec3{std::cos(a) * s.position.x + std::sin(a) * s.position.y,
                          -std::sin(a) * s.position.x + std::cos(a) * s.position.y, s.position.z};
        clock = s.clockS;
        travel = sat.Minus(receiver).Norm() / kC;
    }
    const kinra::Vec3 line = receiver.Minus(sat);
    const double geometric = line.Norm();
    return OracleRange{geometric - clock * kC,
                       kinra::Vec3{line.x / geometric, line.y / geometric, line.z / geometric}};
}
#endif

class BdsOrbitOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(BdsOrbitOracle, TablesAndRangesAreRtklibsAtThePairsInstants)
{
#if !VESTREL_HAVE_RTKLIB
    GTEST_SKIP() << "librtklib (Debian librtklib-dev) is not installed: no independent orbit evaluation";
#else
    const OracleCase& c = GetParam();
    const auto navPath = vtest::TestDataFile("static/matrtklib_1m_2024/base.nav");
    VTEST_REQUIRE_DATA(navPath);
    const ktest::NavData nav = ktest::ReadNav(navPath, 18);

    ktest::Solver s = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(s);
    kinra::EphemerisStore& store = ctx.GetEphemerisStore();
    std::set<int> satellites;
    double worstPos = 0.0, worstClock = 0.0, worstRange = 0.0;
    for (kinra::BroadcastEphemeris e : nav.broadcast) {
        // The records of the pair's morning (the file also holds two test
        // satellites' records of another day).
        Kind kind = Kind::Gps;
        if (!KindOf(e.satIndex, kind) || kind != c.kind || e.health != 0 || std::fabs(e.toe - kFirstEpochS) > 7200.0)
            continue;
        const rtklib::eph_t eph = ToRtklib(e);
        if (ctx.AddEphemeris(reinterpret_cast<const uint8_t*>(&e)) != 1)
            continue;
        const kinra::EphemerisSlot* slot = store.FindSlot(e.satIndex);
        ASSERT_NE(slot, nullptr) << int(e.satIndex);
        // The clock as the table holds it: less the group delay of the
        // context's data profile (TGD, BDS's B1/B3 delay).
        const double groupDelayM = e.tgd * kC;
        satellites.insert(e.satIndex);
        for (double t = kFirstEpochS; t <= kLastEpochS; t += 10.0) {
            const OracleState o = Oracle(eph, t);
            // The table is read by the satellite's clock: its time at GPS
            // time t is t plus the clock's offset.
            const kinra::Vec3 p = slot->InterpolatePosition(t + o.clockS);
            const double dPos = p.Minus(o.position).Norm();
            const double dClock = slot->InterpolateClock(t) + groupDelayM - o.clockS * kC;
            EXPECT_LT(dPos, kPositionToleranceM) << "sat " << int(e.satIndex) << " t " << t;
            EXPECT_LT(std::fabs(dClock), kClockToleranceM) << "sat " << int(e.satIndex) << " t " << t;

            kinra::Vec3 direction;
            double range = 0.0;
            ASSERT_TRUE(store.ComputeSatPosition(e.satIndex, kBase, t, 0.0, direction, range))
                << int(e.satIndex);
            const OracleRange r = OracleRangeAt(eph, kBase, t);
            const double dRange = range - groupDelayM - r.range;
            EXPECT_LT(std::fabs(dRange), kRangeToleranceM) << "sat " << int(e.satIndex) << " t " << t;
            EXPECT_LT(direction.Minus(r.direction).Norm(), kDirectionTolerance)
                << "sat " << int(e.satIndex) << " t " << t;
            worstPos = std::max(worstPos, dPos);
            worstClock = std::max(worstClock, std::fabs(dClock));
            worstRange = std::max(worstRange, std::fabs(dRange));
        }
    }
    std::printf("%s: %zu satellites, worst position %.4f m, clock %.4f m, range %.4f m\n", c.name,
                satellites.size(), worstPos, worstClock, worstRange);
    EXPECT_GE(static_cast<int>(satellites.size()), c.minSatellites);
#endif
}

INSTANTIATE_TEST_SUITE_P(PairNavigation, BdsOrbitOracle,
                         ::testing::Values(OracleCase{"GpsControl", Kind::Gps, 8},
                                           OracleCase{"BdsGeo", Kind::Geo, 6},
                                           OracleCase{"BdsIgso", Kind::Igso, 8},
                                           OracleCase{"BdsMeo", Kind::Meo, 8}),
                         [](const ::testing::TestParamInfo<OracleCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
