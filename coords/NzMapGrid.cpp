#include "coords/NzMapGrid.h"

#include <numbers>

#include "coords/TransverseMercator.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;
constexpr double kA = 6378388.0;
constexpr double kOriginLatitudeDeg = -41.0;
constexpr double kOriginLongitude = 3.01941960595019;  // 173°
constexpr double kFalseNorthing = 6023150.0, kFalseEasting = 2510000.0;
constexpr double kMinLatitude = -0.8464846872172498, kMaxLatitude = -0.5846852994181003;
constexpr double kMinLongitude = 2.8885199120506155, kMaxLongitude = kPi;
constexpr double kMinEasting = 1810000.0, kMaxEasting = 3170000.0;
constexpr double kMinNorthing = 5160000.0, kMaxNorthing = 6900000.0;

constexpr double kA_[10] = {0.6399175073, -0.1358797613, 0.063294409, -0.02526853, 0.0117879,
                            -0.0055161,   0.0026906,     -0.001333,   0.00067,     -0.00034};
constexpr NzmgComplex kB[6] = {{0.7557853228, 0},          {0.249204646, 0.003371507},
                               {-0.001541739, 0.04105856}, {-0.10162907, 0.01727609},
                               {-0.26623489, -0.36249218}, {-0.6870983, -1.1651967}};
constexpr NzmgComplex kC[6] = {{1.3231270439, 0},          {-0.577245789, -0.007809598},
                               {0.508307513, -0.112208952}, {-0.15094762, 0.18200602},
                               {1.01418179, 1.64497696},   {1.9660549, 2.5127645}};
constexpr double kD[9] = {1.5627014243, 0.5185406398, -0.03333098, -0.1052906, -0.0368594,
                          0.007317,     0.0122,       0.00394,     -0.0013};

std::string g_ellipsoidName = "International";

// Written so that NaN fails the test as well.
bool Inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

// sum over n = 1..count of coef[n-1] z^n.
NzmgComplex ComplexSeries(const NzmgComplex* coef, int count, NzmgComplex z) {
    NzmgComplex sum;
    for (int i = count - 1; i >= 0; --i) sum = ComplexMul(ComplexAdd(sum, coef[i]), z);
    return sum;
}

double RealSeries(const double* coef, int count, double x) {
    double sum = 0.0;
    for (int i = count - 1; i >= 0; --i) sum = (sum + coef[i]) * x;
    return sum;
}

}  // namespace

NzmgComplex ComplexAdd(NzmgComplex x, NzmgComplex y) { return {x.re + y.re, x.im + y.im}; }

NzmgComplex ComplexMul(NzmgComplex x, NzmgComplex y) {
    return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}

NzmgComplex ComplexDiv(NzmgComplex x, NzmgComplex y) {
    const double d = y.re * y.re + y.im * y.im;
    return {(x.re * y.re + x.im * y.im) / d, (x.im * y.re - x.re * y.im) / d};
}

uint32_t NzmgSetEllipsoid(const std::string& name) {
    if (name != "International") return tm_bits::kOriginLatitude;
    g_ellipsoidName = name;
    return 0;
}

void NzmgEllipsoidName(std::string* name) { *name = g_ellipsoidName; }

uint32_t GeodeticToNzmg(double latitude, double longitude, double* easting, double* northing) {
    uint32_t bits = 0;
    if (!Inside(latitude, kMinLatitude, kMaxLatitude)) bits |= tm_bits::kLatitude;
    if (!Inside(longitude, kMinLongitude, kMaxLongitude)) bits |= tm_bits::kLongitude;
    if (bits) return bits;

    // Latitude difference in units of 100000 arc-seconds.
    const double dphi = (latitude / kDeg - kOriginLatitudeDeg) * 3600 * 1e-5;
    const double dpsi = RealSeries(kA_, 10, dphi);
    const NzmgComplex zeta = ComplexSeries(kB, 6, {dpsi, longitude - kOriginLongitude});
    *northing = kFalseNorthing + kA * zeta.re;
    *easting = kFalseEasting + kA * zeta.im;
    if (!Inside(*easting, kMinEasting, kMaxEasting)) bits |= tm_bits::kEasting;
    if (!Inside(*northing, kMinNorthing, kMaxNorthing)) bits |= tm_bits::kNorthing;
    return bits;
}

uint32_t NzmgToGeodetic(double easting, double northing, double* latitude, double* longitude) {
    uint32_t bits = 0;
    if (!Inside(easting, kMinEasting, kMaxEasting)) bits |= tm_bits::kEasting;
    if (!Inside(northing, kMinNorthing, kMaxNorthing)) bits |= tm_bits::kNorthing;
    if (bits) return bits;

    const NzmgComplex z{(northing - kFalseNorthing) / kA, (easting - kFalseEasting) / kA};
    NzmgComplex theta = ComplexSeries(kC, 6, z);
    // Two Newton steps on zeta(theta) = z bring the inverse series to the
    // definition's accuracy.
    for (int step = 0; step < 2; ++step) {
        NzmgComplex num = z;
        NzmgComplex den;
        NzmgComplex power{1, 0};  // theta^(n-1)
        for (int n = 1; n <= 6; ++n) {
            const NzmgComplex b = kB[n - 1];
            den = ComplexAdd(den, ComplexMul({n * b.re, n * b.im}, power));
            power = ComplexMul(power, theta);  // theta^n
            if (n >= 2) num = ComplexAdd(num, ComplexMul({(n - 1) * b.re, (n - 1) * b.im}, power));
        }
        theta = ComplexDiv(num, den);
    }
    const double dphi = RealSeries(kD, 9, theta.re);
    double lon = kOriginLongitude + theta.im;
    if (lon > kPi && lon - kPi < 1e-6) lon = kPi;
    *latitude = (dphi * 100000 / 3600 + kOriginLatitudeDeg) * kDeg;
    *longitude = lon;
    if (!Inside(*latitude, kMinLatitude, kMaxLatitude)) bits |= tm_bits::kLatitude;
    if (!Inside(*longitude, kMinLongitude, kMaxLongitude)) bits |= tm_bits::kLongitude;
    return bits;
}
