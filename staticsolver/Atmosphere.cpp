#include "Atmosphere.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace basalt {

namespace {

constexpr double kPi = std::numbers::pi;

// Modified Hopfield: refractivity integrated along the path through one layer
// of height `layerKm` above a sphere of radius `radiusKm`.
double HopfieldLayer(double refractivity, double layerKm, double radiusKm, double sinEl, double cos2El)
{
    const double r = std::sqrt((radiusKm + layerKm) * (radiusKm + layerKm) - radiusKm * radiusKm * cos2El) -
                     radiusKm * sinEl;
    const double a = -sinEl / layerKm;
    const double b = -cos2El / (2.0 * radiusKm * layerKm);
    const double r2 = r * r, r3 = r2 * r, r4 = r3 * r, r5 = r4 * r, r6 = r5 * r, r7 = r6 * r, r8 = r7 * r,
                 r9 = r8 * r;
    const double sum = r + 4.0 * a * r2 / 2.0 + (6.0 * a * a + 4.0 * b) * r3 / 3.0 +
                       4.0 * a * (a * a + 3.0 * b) * r4 / 4.0 +
                       (a * a * a * a + 12.0 * a * a * b + 6.0 * b * b) * r5 / 5.0 +
                       4.0 * a * b * (a * a + 3.0 * b) * r6 / 6.0 + b * b * (6.0 * a * a + 4.0 * b) * r7 / 7.0 +
                       4.0 * a * b * b * b * r8 / 8.0 + b * b * b * b * r9 / 9.0;
    return 1000.0 * refractivity * sum;
}

}  // namespace

double GeocentricElevation(const Xyz& receiver, const Xyz& satellite)
{
    const double r = Norm(receiver);
    const double s = Norm(satellite);
    const double d = Norm(Minus(receiver, satellite));
    if (r * d < 1.0) return kPi / 2.0;
    const double x = (d * d + r * r - s * s) / (2.0 * r * d);
    if (x > -1.0 && x < 1.0) return std::acos(x) - kPi / 2.0;
    return kPi / 2.0;
}

double TroposphereDelay(double p0Hpa, double t0C, double rhPct, int type, double elevation, double latitude,
                        double height, double& mappingFactor)
{
    mappingFactor = 1.0;
    if (height < -10000.0 || height > 10000.0) return 0.0;
    const double p = p0Hpa * std::pow(1.0 - 2.26e-5 * height, 5.225);
    const double rh = rhPct / 100.0 * std::exp(-6.396e-4 * height);
    const double t = t0C - 0.0065 * height;
    const double tk = t + 273.15;
    const double e = rh * std::exp(-37.2465 + 0.213166 * tk - 2.56908e-4 * tk * tk);
    const double sinEl = std::sin(elevation);
    const double tanEl = std::tan(elevation);
    const double md = 1.0 / (sinEl + 0.00143 / (tanEl + 0.0455));
    const double mw = 1.0 / (sinEl + 3.5e-4 / (tanEl + 0.017));
    mappingFactor = std::clamp(mw, 1.0, 20.0);

    if (type == kTropoHopfield) {
        const double nd = 7.76e-5 * p / tk;
        const double nw = 0.373 * e / (tk * tk);
        const double hd = 40.136 + 0.14872 * (tk - 273.16);
        const double radius = height / 1000.0 + 6378.0;
        const double cos2El = std::cos(elevation) * std::cos(elevation);
        const double delay = HopfieldLayer(nd, hd, radius, sinEl, cos2El) + HopfieldLayer(nw, 11.0, radius, sinEl, cos2El);
        return (delay > 100.0 || delay < 0.0) ? 0.0 : delay;
    }
    if (type == kTropoSaastamoinen) {
        const double f = 1.0 - 0.00266 * std::cos(2.0 * latitude) - 0.00028 * height / 1000.0;
        const double es = 6.11 * std::pow(10.0, 7.5 * t / (t + 273.3)) * rh;
        mappingFactor = mw;
        return 0.002277 / f * (1255.0 / tk + 0.05) * es * mw + 0.002277 / f * p * md;
    }
    return 0.0;
}

double IonosphereDelay(bool enabled, double scale, double frequencyHz, double t, double elevation,
                       double longitude, double height)
{
    if (!enabled) return 0.0;
    // Single layer 350 km above a sphere of radius 6377397.2 m.
    const double sinZ = std::sin(kPi / 2.0 - elevation) * (height + 6377397.2) / 6727397.2;
    double cosZ = 1.0 - sinZ * sinZ;
    cosZ = cosZ > 0.0 ? std::sqrt(cosZ) : 1e-20;
    const double zenith = std::atan(sinZ / cosZ);
    double lt = longitude * 12.0 / kPi + t / 3600.0;
    while (lt < 0.0) lt += 24.0;
    while (lt >= 24.0) lt -= 24.0;
    const double tec = (lt > 8.0 && lt < 20.0) ? 1e17 + 3e17 * std::cos((lt - 14.0) / 12.0 * kPi) : 1e17;
    const double c = std::cos(zenith);
    if (std::fabs(c) < 0.001) return 0.0;
    return 40.3 * tec / (frequencyHz * frequencyHz * c) * scale;
}

double ShapiroDelay(const Xyz& satellite, const Xyz& receiver)
{
    const double rs = Norm(satellite);
    const double rr = Norm(receiver);
    if (rs <= 6000000.0 || rr <= 6000000.0) return 0.0;
    const double rho = Norm(Minus(satellite, receiver));
    return 0.008870056078235341 * std::log((rs + rr + rho) / (rs + rr - rho));
}

AtmosphereResult AtmosphereDelays(const TeshWeather& w, double t, const Xyz& satellite, const Xyz& receiver,
                                  const Blh& receiverGeo, int troposphereType, bool ionosphereOn,
                                  double frequencyHz)
{
    AtmosphereResult r;
    const double el = GeocentricElevation(receiver, satellite);
    if (!(el > 0.0)) return r;
    const double tropo = TroposphereDelay(w.pressureHpa, w.temperatureC, w.humidityPct, troposphereType, el,
                                          receiverGeo.lat, receiverGeo.h, r.mappingFactor);
    r.ionosphere = IonosphereDelay(ionosphereOn, 1.0, frequencyHz, t, el, receiverGeo.lon, receiverGeo.h);
    r.troposphereAndRelativity = tropo + ShapiroDelay(satellite, receiver);
    r.ok = true;
    return r;
}

}  // namespace basalt
