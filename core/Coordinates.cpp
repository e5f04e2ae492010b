#include "core/Coordinates.h"

#include <cmath>
#include <utility>

#include "core/Angle.h"
#include "core/CoordSys.h"
#include "core/MathErrors.h"
#include "core/Statistics.h"
#include "core/TorvinDatum.h"

namespace {

constexpr double kArcSecondToRadian = 4.848136811095274e-6;
// Each round of the latitude iteration shrinks the error by about e², so a
// handful of rounds reach 1e-14 rad; the cap only stops bad input.
constexpr int kMaxGeodeticRounds = 10;
constexpr double kLatitudeTolerance = 1e-11;    // rad
constexpr double kHeightTolerance = 1e-5;       // m

double FirstEccentricitySquared(double f) { return 2 * f - f * f; }

}  // namespace

// ---- XYZ ---------------------------------------------------------------------

double XYZ::Length() const { return std::sqrt(X * X + Y * Y + Z * Z); }

XYZ& XYZ::FromBLH(const BLH& p) {
    const CoordSysState& cs = CurrentCoordSys();
    return FromBLH(p, cs.a, cs.f);
}

XYZ& XYZ::FromBLH(const BLH& p, double a, double f) {
    double B = p.B, L = p.L, H = p.H;
    if (std::fabs(B) > kPi / 2 || std::fabs(L) > kPi) B = L = H = 0.0;
    const double e2 = FirstEccentricitySquared(f);
    const double sinB = std::sin(B), cosB = std::cos(B);
    const double N = a / std::sqrt(1 - e2 * sinB * sinB);
    X = (N + H) * cosB * std::cos(L);
    Y = (N + H) * cosB * std::sin(L);
    Z = ((1 - e2) * N + H) * sinB;
    return *this;
}

XYZ& XYZ::SevenParamTransform(const TORVIN_DATUM& d) {
    const double rX = d.rX * kArcSecondToRadian;
    const double rY = d.rY * kArcSecondToRadian;
    const double rZ = d.rZ * kArcSecondToRadian;
    const double k = 1 + d.m;
    const double x = X, y = Y, z = Z;
    X = k * x + d.dX + rZ * y - rY * z;
    Y = k * y + d.dY - rZ * x + rX * z;
    Z = k * z + d.dZ + rY * x - rX * y;
    return *this;
}

XYZ XYZ::ToLocalNEU(const XYZ& point) const {
    const BLH origin(*this);
    return XyzToNeu(origin, point - *this);
}

// ---- BLH ---------------------------------------------------------------------

BLH& BLH::FromXYZ(const XYZ& p) {
    const CoordSysState& cs = CurrentCoordSys();
    return FromXYZ(p, cs.a, cs.f);
}

BLH& BLH::FromXYZ(const XYZ& p, double a, double f) {
    const double e2 = FirstEccentricitySquared(f);
    if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Z)) {
        B = L = H = std::nan("");
        return *this;
    }
    // A point on the negative X axis has L = +π.
    if (std::fabs(p.X) < 1e-20 && std::fabs(p.Y) < 1e-20) {
        L = 0.0;
    } else {
        L = std::atan2(p.Y, p.X);
        if (L == -kPi) L = kPi;
    }

    const double rho = std::hypot(p.X, p.Y);
    if (rho < 1e-20) {
        if (p.Z == 0.0) {                               // the centre of the earth
            B = -0.0;
            H = -a;
        } else {                                        // on the polar axis, in closed form
            B = std::copysign(kPi / 2, p.Z);
            H = std::fabs(p.Z) - a * std::sqrt(1 - e2);
        }
        return *this;
    }

    // Fixed-point iteration on the latitude; the height is taken along the
    // normal (ρ cos B + Z sin B − a²/N), which stays exact near the poles
    // where ρ / cos B − N would not.
    const double r = std::sqrt(rho * rho + p.Z * p.Z);
    double h = r - a;
    double b = std::atan2(p.Z, rho * (1 - e2 * a / (a + h)));
    for (int round = 0; round < kMaxGeodeticRounds; ++round) {
        const double sinB = std::sin(b), cosB = std::cos(b);
        const double N = a / std::sqrt(1 - e2 * sinB * sinB);
        const double hNext = rho * cosB + p.Z * sinB - a * a / N;
        const double bNext = std::atan2(p.Z, rho * (1 - e2 * N / (N + hNext)));
        const bool done = std::fabs(bNext - b) <= kLatitudeTolerance &&
                          std::fabs(hNext - h) <= kHeightTolerance;
        b = bNext;
        h = hNext;
        if (done) break;
    }
    const double sinB = std::sin(b);
    B = b;
    H = rho * std::cos(b) + p.Z * sinB - a * std::sqrt(1 - e2 * sinB * sinB);
    return *this;
}

void BLH::SetLatitudeText(const char* text) { B = LATITUDE().Parse(text); }

void BLH::SetLongitudeText(const char* text) { L = LONGITUDE().Parse(text); }

std::string BLH::LatitudeText(int precision) const {
    LATITUDE lat;
    lat.SetValue(B);
    return lat.Format(precision);
}

std::string BLH::LongitudeText(int precision) const {
    LONGITUDE lon;
    lon.SetValue(L);
    return lon.Format(precision);
}

// ---- local frame ---------------------------------------------------------------

std::array<double, 9> EnuRotationMatrix(double latitude, double longitude) {
    const double sB = std::sin(latitude), cB = std::cos(latitude);
    const double sL = std::sin(longitude), cL = std::cos(longitude);
    // Column-major: element (row, column) at row + 3·column.
    return {-sL,      -sB * cL, cB * cL,
            cL,       -sB * sL, cB * sL,
            0.0,      cB,       sB};
}

void RotateToEnu(const double latLon[2], const double in[3], double out[3]) {
    const std::array<double, 9> R = EnuRotationMatrix(latLon[0], latLon[1]);
    MatrixProduct("NN", 3, 1, 3, 1.0, R.data(), in, 0.0, out);
}

void RotateFromEnu(const double latLon[2], const double in[3], double out[3]) {
    const std::array<double, 9> R = EnuRotationMatrix(latLon[0], latLon[1]);
    MatrixProduct("TN", 3, 1, 3, 1.0, R.data(), in, 0.0, out);
}

XYZ XyzToNeu(const BLH& at, const XYZ& d) {
    const double latLon[2] = {at.B, at.L};
    const double in[3] = {d.X, d.Y, d.Z};
    double enu[3];
    RotateToEnu(latLon, in, enu);
    return {enu[1], enu[0], enu[2]};
}

XYZ NeuToXyz(const BLH& at, const XYZ& neu) {
    const double latLon[2] = {at.B, at.L};
    const double enu[3] = {neu.Y, neu.X, neu.Z};
    double out[3];
    RotateFromEnu(latLon, enu, out);
    return {out[0], out[1], out[2]};
}

NEH GridOffsetOfXyzShift(const BLH& p, const XYZ& d) {
    NEH g0, g1;
    g0.GeodeticToGrid(p.B, p.L, p.H);
    XYZ q;
    q.FromBLH(p);
    q += d;
    const BLH moved(q);
    g1.GeodeticToGrid(moved.B, moved.L, moved.H);
    return g1 - g0;
}

void MatrixProduct(const char* op, int m, int n, int k, double alpha, const double* A,
                   const double* B, double beta, double* C) {
    const bool aAsStored = op[0] == 'N';
    const bool bAsStored = op[1] == 'N';
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int l = 0; l < k; ++l) {
                const double a = aAsStored ? A[i + m * l] : A[l + k * i];
                const double b = bAsStored ? B[l + k * j] : B[j + n * l];
                s += a * b;
            }
            double& c = C[i + m * j];
            c = beta != 0.0 ? beta * c + alpha * s : alpha * s;
        }
    }
}

double FootpointLatitude(double arcLength) {
    const CoordSysState& cs = CurrentCoordSys();
    const double e2 = FirstEccentricitySquared(cs.f);
    const double e4 = e2 * e2, e6 = e4 * e2, e8 = e6 * e2;
    const double A = 1 + 0.75 * e2 + 0.703125 * e4 + 0.68359375 * e6 + 0.67291259765625 * e8;
    const double beta = arcLength / ((1 - e2) * cs.projectionA * A);
    const double K0 = (0.75 * e2 + 0.703125 * e4 + 0.68359375 * e6 + 0.67291259765625 * e8) / 2;
    const double K2 = -(0.984375 * e4 + 2.1640625 * e6 + 3.55462646484375 * e8) / 3;
    const double K4 = (1.1796875 * e6 + 4.179931640625 * e8) / 3;
    const double K6 = -(1.60693359375 * e8) / 3;
    const double s2 = std::sin(beta) * std::sin(beta);
    return beta + std::sin(2 * beta) * (K0 + s2 * (K2 + s2 * (K4 + K6 * s2)));
}

double NEH::Length() const { return std::sqrt(N * N + E * E + H * H); }

void NEH::ApplyLocalTransform() {
    const CoordSysState& cs = CurrentCoordSys();
    const double dN = N - cs.localCentreNorthing, dE = E - cs.localCentreEasting;
    const double c = std::cos(cs.localRotation), s = std::sin(cs.localRotation);
    const double k = cs.localScale;
    N = cs.localCentreNorthing + k * (c * dN + s * dE);
    E = cs.localCentreEasting + k * (-s * dN + c * dE);
    H += cs.localHeightShift;
}

bool BLH::IsValid() {
    constexpr double kPi = 3.14159265358979323846;
    bool valid = true;
    SetGeodeticCheckFlag(true);
    ClearMathErrors();
    try {
        if (std::fabs(B) + std::fabs(L) + std::fabs(H) < 1e-20) valid = false;
        if (std::fabs(B) > kPi / 2 || std::fabs(L) > kPi) valid = false;
        CheckMathErrors();
    } catch (int code) {
        SetGeodeticCheckFlag(false);
        if (code != 1) throw;
        Fill(0.0);
        return false;
    }
    SetGeodeticCheckFlag(false);
    return valid;
}
