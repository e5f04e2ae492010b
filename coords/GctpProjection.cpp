#include "coords/GctpProjection.h"

#include <cmath>

extern "C" {
#include <gctp/proj.h>
}

namespace {

// GCTP projection codes.
constexpr long kGctpAlbers = 3;
constexpr long kGctpLambertConformal = 4;
constexpr long kGctpMercator = 5;
constexpr long kGctpPolarStereographic = 6;
constexpr long kGctpPolyconic = 7;
constexpr long kGctpEquidistantConic = 8;
constexpr long kGctpStereographic = 10;
constexpr long kGctpLambertAzimuthal = 11;
constexpr long kGctpGnomonic = 13;
constexpr long kGctpMiller = 18;
constexpr long kGctpMollweide = 25;

// Spheroid code that makes GCTP read the axes from slots 1 and 2.
constexpr long kSpheroidFromParams = -1;

long GctpCode(GctpRow row) {
    switch (row) {
    case GctpRow::Mercator: return kGctpMercator;
    case GctpRow::LambertConic2:
    case GctpRow::LambertConic1: return kGctpLambertConformal;
    case GctpRow::Albers: return kGctpAlbers;
    case GctpRow::Polyconic: return kGctpPolyconic;
    case GctpRow::EquidistantConic: return kGctpEquidistantConic;
    case GctpRow::PolarStereographic: return kGctpPolarStereographic;
    case GctpRow::LambertAzimuthal: return kGctpLambertAzimuthal;
    case GctpRow::Gnomonic: return kGctpGnomonic;
    case GctpRow::Stereographic: return kGctpStereographic;
    case GctpRow::Miller: return kGctpMiller;
    case GctpRow::Mollweide: return kGctpMollweide;
    }
    return -1;
}

bool HasNoOriginLatitude(GctpRow row) {
    switch (row) {
    case GctpRow::Miller:
    case GctpRow::Mollweide: return true;
    default: return false;
    }
}

// Slots are numbered 1-15 as GCTP documents them.
void FillParams(GctpRow row, const GctpSystemValues& v, double (&params)[15]) {
    for (double& p : params) p = 0.0;
    auto slot = [&params](int n) -> double& { return params[n - 1]; };
    slot(1) = v.a;
    slot(2) = std::sqrt(v.a * v.a * (1.0 - (2.0 * v.f - v.f * v.f)));
    const double cm = GctpProjection::PackDms(v.centralMeridian);
    const double ol = GctpProjection::PackDms(v.originLatitude);
    switch (row) {
    case GctpRow::LambertConic2:
    case GctpRow::Albers:
    case GctpRow::EquidistantConic:
        slot(3) = GctpProjection::PackDms(v.standardParallel1);
        slot(4) = GctpProjection::PackDms(v.standardParallel2);
        break;
    case GctpRow::LambertConic1:
        slot(3) = ol;
        slot(4) = ol;
        break;
    default:
        break;
    }
    slot(5) = cm;
    // The world projections have no origin latitude.
    if (!HasNoOriginLatitude(row)) slot(6) = ol;
    slot(7) = v.falseEasting;
    slot(8) = v.falseNorthing;
    if (row == GctpRow::EquidistantConic) slot(9) = 1.0;  // two standard parallels
}

using PointTransform = long (*)(double, double, double*, double*);

PointTransform AsPointTransform(long (*entry)()) {
    // GCTP stores its transforms untyped; every entry has this signature.
    return reinterpret_cast<PointTransform>(reinterpret_cast<void (*)()>(entry));
}

}  // namespace

std::optional<GctpRow> GctpRowForProjectionType(int32_t projectionType) {
    switch (projectionType) {
    case 1: return GctpRow::Mercator;
    case 6: return GctpRow::LambertConic2;
    case 7: return GctpRow::LambertConic1;
    case 8: return GctpRow::Albers;
    case 15: return GctpRow::Polyconic;
    case 16: return GctpRow::EquidistantConic;
    case 17: return GctpRow::LambertAzimuthal;
    case 19: return GctpRow::Gnomonic;
    case 20: return GctpRow::Miller;
    case 23: return GctpRow::Mollweide;
    case 31:
    case 33: return GctpRow::Stereographic;
    case 32: return GctpRow::PolarStereographic;
    default: return std::nullopt;
    }
}

double GctpProjection::PackDms(double angle) {
    constexpr double kPi = 3.141592653589793;
    // Whole units of 0.00001 arc-second, truncated.
    const double u = std::fabs(angle) * 64800000000.0 / kPi;
    const double d = std::trunc(u / 360000000.0);
    const double m = std::trunc((u - d * 360000000.0) / 6000000.0);
    const double s = std::trunc(u - d * 360000000.0 - m * 6000000.0) / 100000.0;
    const double packed = d * 1000000.0 + m * 1000.0 + s;
    return angle < 0.0 ? -packed : packed;
}

bool GctpProjection::InitForward(GctpRow row, const GctpSystemValues& values) {
    const long code = GctpCode(row);
    FillParams(row, values, forwardParams_);
    status_ = 0;
    for_init(code, 0, forwardParams_, kSpheroidFromParams, nullptr, nullptr, &status_,
             forwardTable_);
    forwardCode_ = status_ == 0 ? code : -1;
    return forwardCode_ >= 0;
}

bool GctpProjection::InitInverse(GctpRow row, const GctpSystemValues& values) {
    const long code = GctpCode(row);
    FillParams(row, values, inverseParams_);
    status_ = 0;
    inv_init(code, 0, inverseParams_, kSpheroidFromParams, nullptr, nullptr, &status_,
             inverseTable_);
    inverseCode_ = status_ == 0 ? code : -1;
    return inverseCode_ >= 0;
}

bool GctpProjection::Forward(double latitude, double longitude, double* northing,
                             double* easting) const {
    if (forwardCode_ < 0 || forwardTable_[forwardCode_] == nullptr) return false;
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) return false;
    double x = 0.0, y = 0.0;
    if (AsPointTransform(forwardTable_[forwardCode_])(longitude, latitude, &x, &y) != 0)
        return false;
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    *easting = x;
    *northing = y;
    return true;
}

bool GctpProjection::Inverse(double northing, double easting, double* latitude,
                             double* longitude) const {
    if (inverseCode_ < 0 || inverseTable_[inverseCode_] == nullptr) return false;
    if (!std::isfinite(northing) || !std::isfinite(easting)) return false;
    double lon = 0.0, lat = 0.0;
    if (AsPointTransform(inverseTable_[inverseCode_])(easting, northing, &lon, &lat) != 0)
        return false;
    if (!std::isfinite(lon) || !std::isfinite(lat)) return false;
    *longitude = lon;
    *latitude = lat;
    return true;
}
