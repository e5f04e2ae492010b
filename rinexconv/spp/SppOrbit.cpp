#include "spp/SppOrbit.h"

#include <cmath>

namespace obsmill::SPP {

double SecondsFromToe(const SppEphemeris& eph, uint32_t epochWeek, double epochSecond) {
    return (double(epochWeek) - eph.week) * kSecondsPerWeek + epochSecond - eph.toe;
}

bool SelectEphemeris(const SppEphemeris* ephs, int count, int prn, int& chosen, uint32_t epochWeek,
                     double epochSecond) {
    chosen = -1;
    double bestDt = 0.0;
    for (int i = 0; i < count; ++i) {
        if (ephs[i].prn != prn) continue;
        const double dt = std::fabs(SecondsFromToe(ephs[i], epochWeek, epochSecond));
        if (chosen < 0 || dt < bestDt) {
            chosen = i;
            bestDt = dt;
        }
    }
    return chosen >= 0;
}

SatPosition SatellitePosition(const SppEphemeris& eph, const SppTime& t) {
    SatPosition out;
    const double a = eph.sqrtA * eph.sqrtA;
    if (a <= 0.0) return out;
    double tk = t.secondOfWeek - eph.toe;
    if (tk > kSecondsPerWeek / 2) tk -= kSecondsPerWeek;
    if (tk < -kSecondsPerWeek / 2) tk += kSecondsPerWeek;

    const double n = std::sqrt(kGpsMu / (a * a * a)) + eph.deltaN;
    const double m = eph.m0 + n * tk;
    double e = m;
    for (int i = 0; i < 200; ++i) {
        const double next = m + eph.e * std::sin(e);
        const bool done = std::fabs(next - e) <= 1e-12;
        e = next;
        if (done) break;
    }
    const double sinE = std::sin(e), cosE = std::cos(e);
    const double nu = std::atan2(std::sqrt(1.0 - eph.e * eph.e) * sinE, cosE - eph.e);
    const double phi = nu + eph.omega;
    const double s2 = std::sin(2.0 * phi), c2 = std::cos(2.0 * phi);
    const double u = phi + eph.cus * s2 + eph.cuc * c2;
    const double r = a * (1.0 - eph.e * cosE) + eph.crs * s2 + eph.crc * c2;
    const double inc = eph.i0 + eph.idot * tk + eph.cis * s2 + eph.cic * c2;
    const double node = eph.omega0 + (eph.omegaDot - kEarthRotation) * tk - kEarthRotation * eph.toe;

    const double xp = r * std::cos(u), yp = r * std::sin(u);
    const double cosNode = std::cos(node), sinNode = std::sin(node), cosI = std::cos(inc);
    out.xyz[0] = xp * cosNode - yp * cosI * sinNode;
    out.xyz[1] = xp * sinNode + yp * cosI * cosNode;
    out.xyz[2] = yp * std::sin(inc);

    const double f = -2.0 * std::sqrt(kGpsMu) / (kLightSpeed * kLightSpeed);
    out.relativityS = f * eph.e * eph.sqrtA * sinE;
    out.relativityM = out.relativityS * kLightSpeed;
    return out;
}

}  // namespace obsmill::SPP
