#include "coords/Utm.h"

#include <cmath>
#include <numbers>

#include "coords/TransverseMercator.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;
constexpr double kUtmScale = 0.9996;
constexpr double kUtmFalseEasting = 500000.0;
constexpr double kSouthFalseNorthing = 10000000.0;

struct UtmStore {
    double a = 6378137.0;
    double f = 1 / 298.257223563;
    int32_t overrideZone = 0;
    double unused1 = 0.0, unused2 = 0.0;
    double falseNorthing = 0.0;
    double falseEasting = 0.0;
};

UtmStore g_utm;

bool Inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

double CentralMeridian(int32_t zone) {
    return (zone >= 31 ? zone * 6 - 183 : zone * 6 + 177) * kDeg;
}

// The zone of a longitude in 0..2π, with the exceptions of the UTM standard.
int32_t ZoneOf(double latitude, double longitude) {
    const double lonDeg = longitude / kDeg;
    const int latWhole = static_cast<int>(latitude / kDeg);
    const int lonWhole = static_cast<int>(lonDeg);
    int32_t zone = longitude < kPi ? static_cast<int32_t>(31 + lonDeg / 6)
                                   : static_cast<int32_t>(lonDeg / 6 - 29);
    if (zone > 60) zone = 1;
    if (latWhole >= 56 && latWhole <= 63) {
        if (lonWhole >= 0 && lonWhole <= 2) zone = 31;
        if (lonWhole >= 3 && lonWhole <= 11) zone = 32;
    }
    if (latWhole >= 72) {
        if (lonWhole >= 0 && lonWhole <= 8) zone = 31;
        if (lonWhole >= 9 && lonWhole <= 20) zone = 33;
        if (lonWhole >= 21 && lonWhole <= 32) zone = 35;
        if (lonWhole >= 33 && lonWhole <= 41) zone = 37;
    }
    return zone;
}

}  // namespace

uint32_t UtmSetup(double a, double f, int32_t overrideZone, double unused1, double unused2,
                  double falseNorthing, double falseEasting) {
    uint32_t bits = 0;
    if (!(a > 0)) bits |= utm_bits::kSemiMajorAxis;
    if (!Inside(1 / f, 250, 350)) bits |= utm_bits::kFlattening;
    if (overrideZone < 0 || overrideZone > 60) bits |= utm_bits::kOverrideZone;
    if (bits) return bits;
    g_utm = {a, f, overrideZone, unused1, unused2, falseNorthing, falseEasting};
    return 0;
}

void UtmSettings(double* a, double* f, int32_t* overrideZone) {
    *a = g_utm.a;
    *f = g_utm.f;
    *overrideZone = g_utm.overrideZone;
}

uint32_t GeodeticToUtm(double latitude, double longitude, int32_t* zone, char* /*hemisphere*/,
                       double* easting, double* northing) {
    uint32_t bits = 0;
    if (!Inside(latitude, -80.5 * kDeg, 84.5 * kDeg)) bits |= utm_bits::kLatitude;
    if (!Inside(longitude, -kPi, 2 * kPi)) bits |= utm_bits::kLongitude;
    if (bits) return bits;

    // The nudge puts a point on a zone boundary into the zone to its east; it
    // is used for the zone choice only, as 1e-10 rad would move the point 0.6 mm.
    const double zoneLongitude = longitude < 0 ? longitude + 2 * kPi + 1e-10 : longitude;
    int32_t z = ZoneOf(latitude, zoneLongitude);
    const int32_t over = g_utm.overrideZone;
    if (over != 0) {
        if ((z == 1 && over == 60) || (z == 60 && over == 1) || (over >= z - 1 && over <= z + 1))
            z = over;
        else
            return utm_bits::kOverrideZone;
    }
    *zone = z;
    TransverseMercatorSetup(g_utm.a, g_utm.f, 0.0, CentralMeridian(z), kUtmFalseEasting,
                            g_utm.falseNorthing, kUtmScale);
    GeodeticToTransverseMercator(latitude, longitude, easting, northing);
    if (!Inside(*easting, 100000, 900000)) bits |= utm_bits::kEasting;
    if (!Inside(*northing, 0, 10000000)) bits |= utm_bits::kNorthing;
    return bits;
}

uint32_t UtmToGeodetic(int32_t zone, char hemisphere, double easting, double northing,
                       double* latitude, double* longitude) {
    uint32_t bits = 0;
    if (zone < 1 || zone > 60) bits |= utm_bits::kZone;
    if (hemisphere != 'S' && hemisphere != 'N') bits |= utm_bits::kHemisphere;
    if (!Inside(easting, 100000, 900000)) bits |= utm_bits::kEasting;
    if (!Inside(northing, 0, 10000000)) bits |= utm_bits::kNorthing;
    if (bits) return bits;

    const double falseNorthing = hemisphere == 'S' ? kSouthFalseNorthing : 0.0;
    TransverseMercatorSetup(g_utm.a, g_utm.f, 0.0, CentralMeridian(zone), kUtmFalseEasting,
                            falseNorthing, kUtmScale);
    const uint32_t tm = TransverseMercatorToGeodetic(easting, northing, latitude, longitude);
    if (tm & (tm_bits::kEasting | tm_bits::kDistortion)) bits |= utm_bits::kEasting;
    if (tm & tm_bits::kNorthing) bits |= utm_bits::kNorthing;
    if (!Inside(*latitude, -80.5 * kDeg, 84.5 * kDeg)) bits |= utm_bits::kNorthing;
    return bits;
}
