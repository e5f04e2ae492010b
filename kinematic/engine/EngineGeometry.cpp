/*
 * Turns lines of sight into azimuth and elevation at a station, and holds small numeric helpers
 * that the engine's epoch steps call. UpdateSatGeometry builds the trigonometry of rover and base
 * once per epoch and reuses it for each satellite, whose elevations then feed the troposphere
 * delays. BeginEpoch sets the elevation mask from the baseline length and ticks the hold counters
 * before satellites are loaded.
 */
#include "engine/EngineGeometry.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "engine/RtkEngine.h"

#include <cmath>

namespace kinra {
namespace {

constexpr double kPi = 3.14159265358979323846;
// A baseline length constraint holds only for lengths above this (m) and
// vectors within kLengthSlackM of it.
constexpr double kMinConstrainedLengthM = 0.1;
constexpr double kLengthSlackM = 1.0;

}  // namespace

StationTrig StationTrig::Of(double latRad, double lonRad)
{
    return StationTrig{-std::sin(latRad), std::cos(latRad), std::sin(lonRad), std::cos(lonRad)};
}

void ComputeAzimuthElevation(const StationTrig& st, const double lineOfSight[3], double& range, double& azimuth,
                             double& elevation)
{
    // Reverse the line of sight so that it points from the station up to
    // the satellite.
    const double dx = -lineOfSight[0];
    const double dy = -lineOfSight[1];
    const double dz = -lineOfSight[2];
    // Since st.s holds the negative sine of latitude, its terms carry the opposite sign to the
    // usual rotation. At latitude and longitude 0, up is dx, east is dy and north is dz.
    const double up = st.cB * st.cL * dx + st.cB * st.sL * dy - st.s * dz;
    const double east = -st.sL * dx + st.cL * dy;
    const double north = st.s * st.cL * dx + st.s * st.sL * dy + st.cB * dz;
    azimuth = std::atan2(east, north);
    if (azimuth < 0.0)
        azimuth += 2.0 * kPi;
    range = std::sqrt(up * up + east * east + north * north);
    double zenith = std::acos(up / range);
    if (zenith < 0.0)
        zenith += kPi;
    elevation = kPi / 2.0 - zenith;
}

void CRtkEngine::SetBaseTrig(double latRad, double lonRad, double heightM)
{
    m_baseTrig[0] = -std::sin(latRad);
    m_baseTrig[1] = std::cos(latRad);
    m_baseTrig[2] = std::sin(lonRad);
    m_baseTrig[3] = std::cos(lonRad);
    m_baseTrig[4] = heightM;
}

bool CRtkEngine::NormalizeVector(const Vec3& v, double length, Vec3& unit, double& correction)
{
    const double squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (length > kMinConstrainedLengthM && std::fabs(std::sqrt(squared) - length) < kLengthSlackM) {
        unit = Vec3{v.x / length, v.y / length, v.z / length};
        // Linearised length constraint: a small change d of v that restores the length satisfies
        // unit·d = correction. For length 2 and a vector of 1.9, it is (2 - 3.61 / 2) / 2 =
        // 0.0975, close to the missing 0.1.
        correction = (length - squared / length) / 2.0;
        return true;
    }
    unit = Vec3{};
    correction = 0.0;
    return false;
}

double CRtkEngine::WideLaneDiff(const RtkSatState& s, const RtkSatState& r, double f1, double f2, double g1,
                                double g2)
{
    const double lane1 = (s.carrier[0] - s.ambWL) / f1 - (r.carrier[0] - r.ambWL) / g1;
    const double lane2 = (s.carrier[1] - s.ambWL + s.ambL1) / f2 - (r.carrier[1] - r.ambWL + r.ambL1) / g2;
    // Cycles over frequency are seconds, so the speed of light makes the result metres.
    return (lane1 - lane2) * kSpeedOfLight;
}

int CRtkEngine::DynamicElevationMask(int distanceM, int userMaskDeg)
{
    // One degree more per 5 km of baseline, from 8 degrees up to 14 at 30 km.
    int km = distanceM / 1000;
    if (km > 30)
        km = 30;
    // Integer division raises the mask in whole steps: 12 km gives 10 degrees, and a higher user
    // mask wins.
    const int mask = km / 5 + 8;
    return mask > userMaskDeg ? mask : userMaskDeg;
}

void CRtkEngine::TickSatCounters(int tick)
{
    // Several epochs can share a tick, and the counters must fall only once for it: at 5 Hz with
    // 1000 ms ticks, five epochs cost one count.
    if (tick == m_holdTick)
        return;
    m_holdTick = tick;
    for (int32_t& c : m_holdCounter) {
        if (c > 0)
            --c;
    }
}

int CRtkEngine::GetHoldCounter(int index) const
{
    return (index >= 0 && index < kSatTableSize) ? m_holdCounter[index] : 0;
}

void CRtkEngine::SetHoldCounter(int index, int value)
{
    if (index >= 0 && index < kSatTableSize)
        m_holdCounter[index] = value;
}

void CRtkEngine::ObsNoiseOfType(int dynamics, double a, double b, double c, double& qa, double& qb, double& qc)
{
    int setting25 = 200;
    switch (dynamics) {
    case 1: qa = 0.1 * a; qb = 0.01 * b; qc = 0.0; break;
    case 2: qa = a; qb = b; qc = 0.0; break;
    case 3: qa = a; qb = b; qc = c; setting25 = 1000; break;
    case 4: qa = 10.0 * a; qb = 10.0 * b; qc = 10.0 * c; setting25 = 4000; break;
    default: qa = a; qb = b; qc = c; break;
    }
    // The setting is written on each call, so leaving dynamics 3 or 4 puts it back to 200.
    if (m_context != nullptr)
        m_context->Settings().SetOption25(setting25);
}

}  // namespace kinra
