// Models of engine A's code solution: code noise by solution kind, the
// tropospheric delay, the code ionosphere and the altitude check.
#include "engine/RtkEngine.h"

#include "CarrierMath.h"

#include <cmath>

namespace kinra {
namespace {

constexpr double kHeightLimitM = 10000.0;
constexpr double kMaxTropoM = 100.0;
constexpr double kEarthRadiusKm = 6378.0;
constexpr double kWetHeightKm = 11.0;
constexpr double kSemiMajor = 6378137.0;
constexpr double kAxisRatioSquared = 0.9933056200098677;   // (b / a)^2
constexpr double kAltitudeLimit = 10.0;

// Modified Hopfield: one layer (dry or wet) of refractivity n (x 10^6 after
// the 1000 km-to-m factor) up to height layerKm above a receiver at
// radius rKm.
double HopfieldLayer(double refractivity, double layerKm, double rKm, double elevation)
{
    const double sinE = std::sin(elevation);
    const double cosE = std::cos(elevation);
    const double reach = std::sqrt((rKm + layerKm) * (rKm + layerKm) - (rKm * cosE) * (rKm * cosE)) - rKm * sinE;
    const double a = -sinE / layerKm;
    const double b = -cosE * cosE / (2.0 * layerKm * rKm);
    const double alpha[9] = {1.0,
                             4.0 * a,
                             6.0 * a * a + 4.0 * b,
                             4.0 * a * (a * a + 3.0 * b),
                             a * a * a * a + 12.0 * a * a * b + 6.0 * b * b,
                             4.0 * a * b * (a * a + 3.0 * b),
                             b * b * (6.0 * a * a + 4.0 * b),
                             4.0 * a * b * b * b,
                             b * b * b * b};
    double sum = 0.0;
    double power = 1.0;
    for (int k = 0; k < 9; ++k) {
        power *= reach;
        sum += alpha[k] * power / (k + 1);
    }
    return 1000.0 * refractivity * sum;
}

}  // namespace

CRtkEngine::CodeNoise CRtkEngine::CodeNoiseOfType(int kind)
{
    switch (kind) {
    case 1: return {4, 4.0, 6};
    case 2: return {2, 1.0, 2};
    case 3: return {10, 20.0, 20};
    default: return {3, 2.0, 3};
    }
}

double CRtkEngine::TropoDelay(int model, double heightM, double latitudeRad, double elevationRad,
                              double& mapping) const
{
    if (!(heightM >= -kHeightLimitM && heightM <= kHeightLimitM))
        return 0.0;
    mapping = 1.0;
    const double pressure = m_pressureHpa * std::pow(1.0 - 2.26e-5 * heightM, 5.225);
    const double temperature = m_temperatureC - 0.0065 * heightM;
    const double kelvin = temperature + 273.15;
    const double humidity = m_humidityPct * std::exp(-0.0006396 * heightM);
    const double vapour =
        humidity / 100.0 * std::exp(0.213166 * kelvin - 37.2465 - 0.000256908 * kelvin * kelvin);
    if (model == 1) {
        const double dryN = 7.76e-5 * pressure / kelvin;
        const double wetN = 0.373 * vapour / (kelvin * kelvin);
        const double dryKm = 40.136 + 0.14872 * (kelvin - 273.16);
        const double rKm = heightM / 1000.0 + kEarthRadiusKm;
        const double total = HopfieldLayer(dryN, dryKm, rKm, elevationRad) +
                             HopfieldLayer(wetN, kWetHeightKm, rKm, elevationRad);
        return (total > kMaxTropoM || total < 0.0) ? 0.0 : total;
    }
    if (model == 2) {
        const double saturation =
            6.11 * m_humidityPct / 100.0 * std::pow(10.0, 7.5 * temperature / (temperature + 273.3));
        const double d = 1.0 - 0.00266 * std::cos(2.0 * latitudeRad) - 0.00028 * heightM / 1000.0;
        const double zenithDry = 0.002277 * pressure / d;
        const double zenithWet = (1255.0 / kelvin + 0.05) * 0.002277 * saturation / d;
        const double sinE = std::sin(elevationRad);
        const double tanE = std::tan(elevationRad);
        const double dryMap = 1.0 / (sinE + 0.00143 / (tanE + 0.0455));
        const double wetMap = 1.0 / (sinE + 0.00035 / (tanE + 0.017));
        mapping = wetMap;
        return zenithDry * dryMap + zenithWet * wetMap;
    }
    return 0.0;
}

double CRtkEngine::IonoFromCodes(int index, int f1, int f2, double code1, double code2) const
{
    return ((code2 - GetSatTableValue(2, index)) - (code1 - GetSatTableValue(0, index))) * IonoFactor(f1, f2);
}

void CRtkEngine::PositionRatios(double x, double y, double z, double heightM, double partials[3], double& misclosure)
{
    const double a = kSemiMajor + heightM;
    const double b = kSemiMajor * std::sqrt(kAxisRatioSquared) + heightM;
    partials[0] = 2.0 * x / (a * a) * 1e6;
    partials[1] = 2.0 * y / (a * a) * 1e6;
    partials[2] = 2.0 * z / (b * b) * 1e6;
    misclosure = (1.0 - x * x / (a * a) - y * y / (a * a) - z * z / (b * b)) * 1e6;
}

bool CRtkEngine::CheckAltitude(const Vec3& position)
{
    Blh blh;
    blh.FromXyz(position.x, position.y, position.z);
    PositionRatios(position.x, position.y, position.z, blh.heightM + m_heightOffset, m_altitudePartials,
                   m_altitudeMisclosure);
    m_altitudeLimit = kAltitudeLimit;
    // A position that is no number fails too.
    return std::fabs(m_altitudeMisclosure) <= m_altitudeLimit;
}

}  // namespace kinra
