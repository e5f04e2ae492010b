// Broadcast Kepler orbits and clocks of GPS, Galileo, QZSS and BDS, and the
// orbit tables built from them.
#include "intake/EphemerisRecords.h"
#include "intake/EphemerisSlot.h"

#include <cmath>

namespace kinra {
namespace {

constexpr double kSpeedOfLight = 299792458.0;
constexpr double kEarthRateGps = 7.2921151467e-5;
constexpr double kEarthRateBds = 7.292115e-5;
constexpr double kRelativity = -4.442807633e-10;   // s/m^0.5
constexpr double kBdsGeoSemiMajor = 42162200.0;    // GEO and IGSO reference (m)
constexpr double kBdsMeoSemiMajor = 27906100.0;
// BDS GEO orbits are broadcast in a frame tilted by -5 degrees.
constexpr double kGeoTiltCos = 0.9961946980917455;
constexpr double kGeoTiltSin = -0.08715574274765817;
constexpr int kKeplerIterations = 12;
constexpr int kFirstBds = 141;
constexpr int kLastBds = 203;
constexpr int kWeekEra = 1024;
constexpr double kWeekS = 604800.0;
constexpr double kDayS = 86400.0;

bool IsBdsGeo(int sat)
{
    return (sat >= 141 && sat <= 145) || (sat >= 199 && sat <= 203);
}

double EccentricAnomaly(double m, double e)
{
    double ea = m;
    for (int k = 0; k < kKeplerIterations; ++k)
        ea = m + e * std::sin(ea);
    return ea;
}

long long RoundHalfAway(double v)
{
    return static_cast<long long>(v < 0.0 ? v - 0.5 : v + 0.5);
}

}  // namespace

double BroadcastEphemeris::EarthRate(int satId)
{
    return (satId >= kFirstBds && satId <= kLastBds) ? kEarthRateBds : kEarthRateGps;
}

double BroadcastEphemeris::SystemTime(double t) const
{
    return (satIndex >= kFirstBds && satIndex <= kLastBds) ? t - bdsTimeOffset : t;
}

bool BroadcastEphemeris::OrbitSize(double tk, double& usedSqrtA, double& deltaMeanMotion) const
{
    if (valid == 2) {
        double a = 0.0;
        if (orbitKind == 1 || orbitKind == 2)
            a = sqrtA + kBdsGeoSemiMajor;
        else if (orbitKind == 3)
            a = sqrtA + kBdsMeoSemiMajor;
        else
            return false;
        a += aRate * tk;
        deltaMeanMotion = 0.5 * deltaNRate * tk + deltaN;
        if (!(a > 0.0))
            return false;
        usedSqrtA = std::sqrt(a);
        return true;
    }
    if (valid != 1 || !(sqrtA > 0.0))
        return false;
    usedSqrtA = sqrtA;
    deltaMeanMotion = deltaN;
    return true;
}

Vec3 BroadcastEphemeris::PositionAt(double t, double muRoot, double& n, double& usedSqrtA) const
{
    n = 0.0;
    usedSqrtA = 0.0;
    // An eccentricity outside 0..1 describes no ellipse.
    if (!(eccentricity >= 0.0 && eccentricity < 1.0))
        return Vec3{};
    const double tc = FoldWeek(t - toc);
    const double tSat = t - (af0 + af1 * tc + af2 * tc * tc);
    const double tk = FoldWeek(tSat - toe);
    double root = 0.0;
    double dn = 0.0;
    if (!OrbitSize(tk, root, dn))
        return Vec3{};
    usedSqrtA = root;
    n = muRoot / (root * root * root) + dn;
    const double ea = EccentricAnomaly(m0 + n * tk, eccentricity);
    const double nu = 2.0 * std::atan(eccentricityFactor * std::tan(ea / 2.0));
    const double phi = nu + omega;
    const double s2 = std::sin(2.0 * phi);
    const double c2 = std::cos(2.0 * phi);
    const double u = phi + cus * s2 + cuc * c2;
    const double r = root * root * (1.0 - eccentricity * std::cos(ea)) + crs * s2 + crc * c2;
    const double inc = i0 + cis * s2 + cic * c2 + iDot * tk;
    const double xp = r * std::cos(u);
    const double yp = r * std::sin(u);
    const double w = EarthRate(satIndex);
    if (IsBdsGeo(satIndex)) {
        const double node = omega0 + omegaDot * tk - w * toe;
        const double x0 = xp * std::cos(node) - yp * std::cos(inc) * std::sin(node);
        const double y0 = xp * std::sin(node) + yp * std::cos(inc) * std::cos(node);
        const double z0 = yp * std::sin(inc);
        const double a = w * tk;
        const double ca = std::cos(a);
        const double sa = std::sin(a);
        return Vec3{ca * x0 + sa * kGeoTiltCos * y0 + sa * kGeoTiltSin * z0,
                    -sa * x0 + ca * kGeoTiltCos * y0 + ca * kGeoTiltSin * z0, -kGeoTiltSin * y0 + kGeoTiltCos * z0};
    }
    const double node = omega0 + (omegaDot - w) * tk - w * toe;
    return Vec3{xp * std::cos(node) - yp * std::cos(inc) * std::sin(node),
                xp * std::sin(node) + yp * std::cos(inc) * std::cos(node), yp * std::sin(inc)};
}

double BroadcastEphemeris::ClockAt(int dataProfile, double t, double n, double usedSqrtA) const
{
    const double ts = SystemTime(t);
    const double tk = FoldWeek(ts - toe);
    const double tc = FoldWeek(ts - toc);
    const double ea = EccentricAnomaly(n * tk + m0, eccentricity);
    const double dt = af1 * tc + af0 + af2 * tc * tc + kRelativity * eccentricity * usedSqrtA * std::sin(ea);
    const double groupDelay = (dataProfile == 2 || dataProfile == 7) ? tgd2 : tgd;
    return (dt - groupDelay) * kSpeedOfLight;
}

bool BroadcastEphemeris::BuildOrbitTable(int dataProfile, int timeOffset, double muRoot, EphemerisSlot* slot)
{
    if (slot == nullptr || (slot->IsUsed() && std::fabs(slot->refTime - toe) <= 1e-20))
        return false;
    // A reference time outside the week has no nodes to build.
    if (!(toe >= 0.0 && toe <= kWeekS))
        return false;
    const long long rounded = RoundHalfAway(toe / EphemerisSlot::kNodeSpacingS) * EphemerisSlot::kNodeSpacingS;
    long long start = rounded - EphemerisSlot::kHalfSpanS;
    if (start < 0)
        start += static_cast<long long>(kWeekS);
    if (week < kWeekEra)
        week = static_cast<uint16_t>(week + kWeekEra);
    slot->used = 1;
    slot->satId = satIndex;
    slot->iode = iode;
    slot->refTime = static_cast<int32_t>(RoundHalfAway(toe));
    slot->week = week;
    slot->dayOfWeek = static_cast<int32_t>(rounded / static_cast<long long>(kDayS));
    slot->refSecOfDay = static_cast<int32_t>(rounded % static_cast<long long>(kDayS));
    slot->timeOffset = timeOffset;
    slot->aux[0] = tgd;
    slot->aux[1] = tgd2;
    for (int k = 0; k < 3; ++k)
        slot->aux[2 + k] = extra[k];
    eccentricityFactor = std::sqrt((1.0 + eccentricity) / (1.0 - eccentricity));
    const long long startOfDay = start % static_cast<long long>(kDayS);
    for (int k = 0; k < EphemerisSlot::kNodes; ++k) {
        long long tk = start + static_cast<long long>(EphemerisSlot::kNodeSpacingS) * k;
        if (tk > static_cast<long long>(kWeekS) - 1)
            tk -= static_cast<long long>(kWeekS);
        long long second = startOfDay + static_cast<long long>(EphemerisSlot::kNodeSpacingS) * k;
        if (second > static_cast<long long>(kDayS) - 1)
            second -= static_cast<long long>(kDayS);
        double n = 0.0;
        double root = 0.0;
        const Vec3 pos = PositionAt(static_cast<double>(tk), muRoot, n, root);
        slot->nodeTime[k] = static_cast<int32_t>(second);
        slot->nodeX[k] = pos.x;
        slot->nodeY[k] = pos.y;
        slot->nodeZ[k] = pos.z;
        // The nodes count in the record's own time (BDS time for BDS, 14 s
        // behind GPS time); the clock takes GPS time and moves it there
        // itself, so it gets the node's GPS time: given the node's own
        // time it would hold the clock of 14 s earlier, the clock's drift
        // and relativistic term over 14 s (decimetres) off.
        slot->nodeClock[k] = ClockAt(dataProfile, static_cast<double>(tk + timeOffset), n, root);
    }
    return true;
}

}  // namespace kinra
