#include "BroadcastOrbit.h"

#include <cmath>

#include "SatelliteNumbering.h"

namespace basalt {

namespace {

constexpr double kGmGps = 3.986005e14;          // m^3/s^2, IS-GPS-200
constexpr double kGmGalBds = 3.986004418e14;    // m^3/s^2, Galileo OS SIS ICD, BDS ICD
constexpr double kGeoTilt = -0.08726646259971647;   // -5 degrees
constexpr double kRelativityF = -4.442807663e-10;   // s/m^0.5
constexpr int kKeplerIterations = 12;

double EccentricAnomaly(double m, double e)
{
    double ea = m;
    for (int k = 0; k < kKeplerIterations; ++k) ea = m + e * std::sin(ea);
    return ea;
}

bool UsesSystemOffset(int index) { return IsBdsSatellite(index) || IsGalileoSatellite(index); }

// Kepler evaluation in the system's own time scale.
Xyz Kepler(const tag_ServerEphemeris& e, int index, double tSystem, double meanMotionBase)
{
    const double tk = FoldWeek(tSystem - e.toe);
    const double a = e.sqrtA * e.sqrtA;
    const double n = meanMotionBase + e.deltaN;
    const double ea = EccentricAnomaly(e.m0 + n * tk, e.eccentricity);
    const double nu = 2.0 * std::atan(std::sqrt((1.0 + e.eccentricity) / (1.0 - e.eccentricity)) * std::tan(ea / 2.0));
    const double phi = nu + e.omega;
    const double c2 = std::cos(2.0 * phi), s2 = std::sin(2.0 * phi);
    const double u = phi + e.cuc * c2 + e.cus * s2;
    const double r = a * (1.0 - e.eccentricity * std::cos(ea)) + e.crc * c2 + e.crs * s2;
    const double inc = e.i0 + e.iDot * tk + e.cic * c2 + e.cis * s2;
    const double xp = r * std::cos(u), yp = r * std::sin(u);
    const double we = EarthRotationRate(index);

    if (IsBdsGeostationary(index)) {
        const double om = e.omega0 + e.omegaDot * tk - we * e.toe;
        const double xg = xp * std::cos(om) - yp * std::cos(inc) * std::sin(om);
        const double yg = xp * std::sin(om) + yp * std::cos(inc) * std::cos(om);
        const double zg = yp * std::sin(inc);
        const double cf = std::cos(kGeoTilt), sf = std::sin(kGeoTilt);
        const double y1 = cf * yg + sf * zg;
        const double z1 = -sf * yg + cf * zg;
        const double th = we * tk;
        const double ct = std::cos(th), st = std::sin(th);
        return {ct * xg + st * y1, -st * xg + ct * y1, z1};
    }
    const double om = e.omega0 + (e.omegaDot - we) * tk - we * e.toe;
    return {xp * std::cos(om) - yp * std::cos(inc) * std::sin(om),
            xp * std::sin(om) + yp * std::cos(inc) * std::cos(om), yp * std::sin(inc)};
}

double MeanMotion(double sqrtGm, double sqrtA) { return sqrtGm / (sqrtA * sqrtA * sqrtA); }

}  // namespace

bool IsBdsSatellite(int index) { return index >= 141 && index <= 203; }
bool IsBdsGeostationary(int index) { return (index >= 141 && index <= 145) || (index >= 199 && index <= 203); }
bool IsGalileoSatellite(int index) { return index >= 71 && index <= 106; }
bool IsGlonassSatellite(int index) { return index >= 38 && index <= 61; }
double EarthRotationRate(int index) { return IsBdsSatellite(index) ? kOmegaEarthBds : kOmegaEarth; }

double FoldWeek(double dt)
{
    if (dt > kWeekSeconds / 2.0) return dt - kWeekSeconds;
    if (dt < -kWeekSeconds / 2.0) return dt + kWeekSeconds;
    return dt;
}

double Lagrange9(const double* y, double x)
{
    static constexpr double kW[9] = {40320.0, -5040.0, 1440.0, -720.0, 576.0, -720.0, 1440.0, -5040.0, 40320.0};
    double p = 1.0, sum = 0.0;
    for (int k = 0; k < 9; ++k) {
        p *= (x - k);
        sum += y[k] / ((x - k) * kW[k]);
    }
    return p * sum;
}

Xyz SatPosBroadcast(const tag_OrbitEntry& entry, double t)
{
    const int index = entry.eph.satIndex;
    const double gm = (IsGalileoSatellite(index) || IsBdsSatellite(index)) ? kGmGalBds : kGmGps;
    const double ts = UsesSystemOffset(index) ? t - entry.timeOffset : t;
    return Kepler(entry.eph, index, ts, std::sqrt(gm / std::pow(entry.eph.sqrtA, 6.0)));
}

Xyz OrbitPositionAt(const tag_OrbitEntry& entry, double t, double sqrtGm)
{
    if (entry.eph.valid == 0) return {};
    return Kepler(entry.eph, entry.eph.satIndex, t, MeanMotion(sqrtGm, entry.eph.sqrtA));
}

void BuildOrbitTable(tag_OrbitEntry& entry, double sqrtGm)
{
    entry.roundedToe = std::round(entry.eph.toe / kNodeSpacing) * kNodeSpacing;   // half away from zero
    if (entry.eph.week < 1024) entry.eph.week = uint16_t(entry.eph.week + 1024);
    int c = int(entry.roundedToe) - 14400;
    if (c < 0) c += int(kWeekSeconds);
    for (int n = 0; n < kTableNodes; ++n) {
        const Xyz p = OrbitPositionAt(entry, c, sqrtGm);
        entry.nodeTime[n] = c;
        entry.nodeX[n] = p.x;
        entry.nodeY[n] = p.y;
        entry.nodeZ[n] = p.z;
        c = (c + 900 < int(kWeekSeconds)) ? c + 900 : c - 603900;
    }
}

Xyz SatPosTable(const tag_OrbitEntry& entry, double t)
{
    const double tr = UsesSystemOffset(entry.eph.satIndex) ? t - entry.timeOffset : t;
    const double c = std::round(FoldWeek(tr - entry.roundedToe));
    const int node = int(c / kNodeSpacing);
    if (node < -15 || node > 16) return {};
    double h = tr - entry.nodeTime[0];
    if (h < 0.0) h += kWeekSeconds;
    if (h >= kWeekSeconds) h -= kWeekSeconds;
    const double f = h / kNodeSpacing;
    const double g = std::round(f);
    if (std::fabs(f - g) <= 2e-10 && g >= 0.0 && g < kTableNodes) {
        const int k = int(g);
        return {entry.nodeX[k], entry.nodeY[k], entry.nodeZ[k]};
    }
    int s = node + 12;
    if (s < 0) s = 0;
    if (s > kTableNodes - 9) s = kTableNodes - 9;
    const double x = f - s;
    return {Lagrange9(entry.nodeX + s, x), Lagrange9(entry.nodeY + s, x), Lagrange9(entry.nodeZ + s, x)};
}

double SatClockBroadcast(const tag_OrbitEntry& entry, double t, bool withTgd, double sqrtGm)
{
    const tag_ServerEphemeris& e = entry.eph;
    const double ts = UsesSystemOffset(e.satIndex) ? t - entry.timeOffset : t;
    const double tk = FoldWeek(ts - e.toe);
    const double ea = EccentricAnomaly(e.m0 + (MeanMotion(sqrtGm, e.sqrtA) + e.deltaN) * tk, e.eccentricity);
    const double dt = FoldWeek(ts - e.toc);
    double clock = e.af0 + e.af1 * dt + e.af2 * dt * dt + kRelativityF * e.eccentricity * e.sqrtA * std::sin(ea);
    if (withTgd) clock -= e.tgd;
    return clock * kSpeedOfLight;
}

}  // namespace basalt
