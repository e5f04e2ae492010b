#include "GlonassOrbit.h"

#include <cmath>

namespace basalt {

namespace {

constexpr double kDay = 86400.0;
constexpr double kMu = 3.9860044e14;        // m^3/s^2, PZ-90
constexpr double kAe = 6378136.0;           // m
constexpr double kC20 = -1.0826257e-3;
constexpr double kOmega = 7.292115e-5;      // rad/s
constexpr double kMaxIntegration = 3600.0;  // s

void Derivative(const GloState& s, const double acc[3], GloState& d)
{
    const double rho2 = s.r[0] * s.r[0] + s.r[1] * s.r[1] + s.r[2] * s.r[2];
    const double rho = std::sqrt(rho2);
    if (rho < 1e-20) {
        d = {};
        return;
    }
    for (int k = 0; k < 3; ++k) d.r[k] = s.v[k];
    const double mr3 = kMu / (rho2 * rho);
    const double j2 = 1.5 * kC20 * kMu * kAe * kAe / (rho2 * rho2 * rho);
    const double z2 = s.r[2] * s.r[2] / rho2;
    const double g = -mr3 + j2 * (1.0 - 5.0 * z2) + kOmega * kOmega;
    d.v[0] = g * s.r[0] + 2.0 * kOmega * s.v[1] + acc[0];
    d.v[1] = g * s.r[1] - 2.0 * kOmega * s.v[0] + acc[1];
    d.v[2] = (-mr3 + j2 * (3.0 - 5.0 * z2)) * s.r[2] + acc[2];
}

GloState Step(const GloState& s, const GloState& d, double h)
{
    GloState o;
    for (int k = 0; k < 3; ++k) {
        o.r[k] = s.r[k] + h * d.r[k];
        o.v[k] = s.v[k] + h * d.v[k];
    }
    return o;
}

}  // namespace

double GloDayTime(double t, double leapSeconds)
{
    double d = std::fmod(t + 10800.0 - leapSeconds, kDay);
    if (d < 0.0) d += kDay;
    return d;
}

double GloSinceTb(const tag_GloOrbitEntry& entry, double t, double leapSeconds)
{
    double dt = GloDayTime(t, leapSeconds) - entry.eph.tbS;
    if (dt > kDay / 2.0) dt -= kDay;
    if (dt < -kDay / 2.0) dt += kDay;
    return dt;
}

bool GloIntegrate(GloState& state, const double acc[3], double dt)
{
    const double span = std::fabs(dt);
    if (!(span <= kMaxIntegration)) return false;   // also refuses a time that is not a number
    int n = span <= 60.0 ? int(std::lround(span)) : int(span / 30.0) + 1;
    if (n < 1) n = 1;
    const double h = dt / n;
    for (int i = 0; i < n; ++i) {
        GloState k1, k2, k3, k4;
        Derivative(state, acc, k1);
        Derivative(Step(state, k1, h / 2.0), acc, k2);
        Derivative(Step(state, k2, h / 2.0), acc, k3);
        Derivative(Step(state, k3, h), acc, k4);
        for (int k = 0; k < 3; ++k) {
            state.r[k] += h / 6.0 * (k1.r[k] + 2.0 * k2.r[k] + 2.0 * k3.r[k] + k4.r[k]);
            state.v[k] += h / 6.0 * (k1.v[k] + 2.0 * k2.v[k] + 2.0 * k3.v[k] + k4.v[k]);
        }
    }
    return true;
}

Xyz GloPos(tag_GloOrbitEntry& entry, double t, double leapSeconds)
{
    const double sinceTb = GloSinceTb(entry, t, leapSeconds);
    if (!(std::fabs(sinceTb) <= kGloValidity)) return {};
    const double d = entry.eph.tbS + sinceTb;   // the day time, on tb's side of midnight
    if (!entry.cacheValid || std::fabs(entry.cacheTime - d) > std::fabs(sinceTb)) {
        for (int k = 0; k < 3; ++k) {
            entry.cachePos[k] = entry.eph.posKm[k] * 1000.0;
            entry.cacheVel[k] = entry.eph.velKmS[k] * 1000.0;
        }
        entry.cacheTime = entry.eph.tbS;
        entry.cacheValid = 1;
    }
    const double acc[3] = {entry.eph.accKmS2[0] * 1000.0, entry.eph.accKmS2[1] * 1000.0,
                           entry.eph.accKmS2[2] * 1000.0};
    GloState s;
    for (int k = 0; k < 3; ++k) {
        s.r[k] = entry.cachePos[k];
        s.v[k] = entry.cacheVel[k];
    }
    if (GloIntegrate(s, acc, d - entry.cacheTime)) {
        for (int k = 0; k < 3; ++k) {
            entry.cachePos[k] = s.r[k];
            entry.cacheVel[k] = s.v[k];
        }
        entry.cacheTime = d;
    }
    return {entry.cachePos[0], entry.cachePos[1], entry.cachePos[2]};
}

double GloClock(const tag_GloOrbitEntry& entry, double t, double leapSeconds)
{
    return entry.eph.tauN - entry.eph.gammaN * GloSinceTb(entry, t, leapSeconds);
}

}  // namespace basalt
