// The two oblique Mercator projections with their own routines: the form
// whose centre line runs through two points (projection type 3, centre of
// the u axis on the centre line at the origin latitude) and Hotine's
// variant A (projection type 5, natural origin, centre point and azimuth).
// Angles in radians, lengths in metres. Results go out through pointers;
// problems come back as bit masks.
#pragma once

#include <cstdint>
#include <string>

// Bits shared by both classes.
inline constexpr uint32_t kObliqueBadSemiMajor = 0x1;        // a <= 0
inline constexpr uint32_t kObliqueBadFlattening = 0x2;       // 1/f outside [250, 350]
inline constexpr uint32_t kObliqueBadLatitude = 0x4;         // forward input
inline constexpr uint32_t kObliqueBadLongitude = 0x8;        // forward input, or U at +-1
inline constexpr uint32_t kObliqueBadEasting = 0x10;         // inverse input
inline constexpr uint32_t kObliqueBadNorthing = 0x20;        // inverse input
inline constexpr uint32_t kObliqueBadOriginLatitude = 0x40;
inline constexpr uint32_t kObliqueBadCentreLongitude = 0x80;
inline constexpr uint32_t kObliqueBadLatitude1 = 0x100;
inline constexpr uint32_t kObliqueBadLongitude1 = 0x208;
inline constexpr uint32_t kObliqueBadLatitude2 = 0x300;
inline constexpr uint32_t kObliqueBadLongitude2 = 0x800;
inline constexpr uint32_t kObliqueEqualLatitudes = 0x1000;
inline constexpr uint32_t kObliqueLatitudesAcrossEquator = 0x2000;
inline constexpr uint32_t kObliqueBadScale = 0x4000;
// Warning only: the point lies 90 degrees or more from the natural origin.
inline constexpr uint32_t kObliqueFarFromOrigin = 0x8000;

class ObliqueMercatorTwoPoint {
public:
    ObliqueMercatorTwoPoint();

    uint32_t SetEllipsoid(double a, double f);
    void GetEllipsoid(double* a, double* f) const;
    uint32_t SetParameters(double originLatitude, double lat1, double lon1, double lat2,
                           double lon2, double falseEasting, double falseNorthing,
                           double scale);
    void GetParameters(double* originLatitude, double* lat1, double* lon1, double* lat2,
                       double* lon2, double* falseEasting, double* falseNorthing,
                       double* scale) const;
    void Assign(ObliqueMercatorTwoPoint other);

    uint32_t Forward(double latitude, double longitude, double* easting,
                     double* northing) const;
    uint32_t Inverse(double easting, double northing, double* latitude,
                     double* longitude) const;

private:
    void Recompute();
    double TFunction(double phi) const;

    std::string name_ = "Unknown";
    double a_ = 6378137.0;
    double f_ = 1 / 298.257223563;
    double unread_ = 0.0;
    double phi0_, lat1_, lon1_, lat2_, lon2_;
    double k_ = 1.0;
    double falseNorthing_ = 0.0;
    double falseEasting_ = 0.0;
    double es_ = 0.0, eps_ = 0.0, e_ = 0.0, halfE_ = 0.0;
    double A_ = 0.0, B_ = 0.0, Ec_ = 0.0;
    double gamma0_ = 0.0, alpha_ = 0.0, lambda0_ = 0.0;
    double cosGamma0_ = 1.0, sinGamma0_ = 0.0, sinAlpha_ = 0.0, cosAlpha_ = 1.0;
    double aOverB_ = 0.0, bOverA_ = 0.0;
    double uc_ = 0.0;
    double deltaNorthing_ = 40000000.0;
    double deltaEasting_ = 40000000.0;
};

class HotineObliqueMercator {
public:
    HotineObliqueMercator();

    uint32_t SetEllipsoid(double a, double f);
    uint32_t SetParameters(double phic, double lambdac, double alphac, double gammac,
                           double falseEasting, double falseNorthing, double kc);
    void GetParameters(double* phic, double* lambdac, double* alphac, double* gammac,
                       double* falseEasting, double* falseNorthing, double* kc) const;
    void SetAll(double a, double f, double unread, double phic, double lambdac,
                double falseEasting, double falseNorthing, double alphac, double gammac,
                double kc);

    // Both return 0, or the input bits of the two-point class for a
    // non-finite input, in which case nothing is written.
    uint32_t Forward(double latitude, double longitude, double* easting,
                     double* northing) const;
    uint32_t Inverse(double easting, double northing, double* latitude,
                     double* longitude) const;

private:
    struct Constants {
        double A, B, H, gamma0, lambda0;
    };
    Constants Derive() const;

    double a_ = 6378137.0;
    double f_ = 1 / 298.257222101;
    double unread_ = 0.0;
    double phic_ = 0.06981317;
    double lambdac_ = 2.00712864;
    double falseEasting_ = 590476.87;
    double falseNorthing_ = 442857.65;
    double alphac_ = 0.930536611;
    double gammac_ = 0.927295218;
    double kc_ = 0.99984;
    double es_ = 0.0, eps_ = 0.0;
};
