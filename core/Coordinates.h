// Coordinate triples: ECEF points and differences (XYZ), geodetic positions
// (BLH, radians and metres), grid positions (NEH), the conversions between
// them on the ellipsoid of the current coordinate system (core/CoordSys.h),
// read at each call, and the local north/east/up frame.
#pragma once

#include <array>
#include <string>

struct TORVIN_DATUM;
struct BLH;

struct XYZ {
    double X = 0.0, Y = 0.0, Z = 0.0;               // m, ECEF

    XYZ() = default;
    XYZ(double x, double y, double z) : X(x), Y(y), Z(z) {}

    XYZ& Set(double x, double y, double z) { X = x; Y = y; Z = z; return *this; }
    XYZ& Fill(double v) { X = Y = Z = v; return *this; }
    XYZ& operator+=(const XYZ& d) { X += d.X; Y += d.Y; Z += d.Z; return *this; }
    XYZ& operator-=(const XYZ& d) { X -= d.X; Y -= d.Y; Z -= d.Z; return *this; }
    XYZ& operator/=(double s) { X /= s; Y /= s; Z /= s; return *this; }
    XYZ operator+(const XYZ& d) const { return {X + d.X, Y + d.Y, Z + d.Z}; }
    XYZ operator-(const XYZ& d) const { return {X - d.X, Y - d.Y, Z - d.Z}; }
    double Length() const;
    double Dot(const XYZ& d) const { return X * d.X + Y * d.Y + Z * d.Z; }
    bool AllEqual(double v) const { return X == v && Y == v && Z == v; }

    // ECEF of a geodetic position. |B| > π/2 or |L| > π gives the point (a, 0, 0).
    XYZ& FromBLH(const BLH& p);
    // The same on the ellipsoid (a, f) given rather than the current
    // system's: a worker converts so without touching the process-wide system.
    XYZ& FromBLH(const BLH& p, double a, double f);
    // Bursa-Wolf shift of the record in place: X' = (1 + m)X + dX + rZ·Y − rY·Z, ...
    // (rotations in arc-seconds, not scaled by 1 + m).
    XYZ& SevenParamTransform(const TORVIN_DATUM& datum);
    // (N, E, U) of point − this in the local frame at this point's geodetic position.
    XYZ ToLocalNEU(const XYZ& point) const;
};

struct NEH {
    double N = 0.0, E = 0.0, H = 0.0;               // m: northing, easting, height

    NEH() = default;
    NEH(double n, double e, double h) : N(n), E(e), H(h) {}
    NEH operator-(const NEH& o) const { return {N - o.N, E - o.E, H - o.H}; }
    NEH& operator+=(const NEH& d) { N += d.N; E += d.E; H += d.H; return *this; }
    NEH& operator-=(const NEH& d) { N -= d.N; E -= d.E; H -= d.H; return *this; }
    NEH operator+(const NEH& d) const { return {N + d.N, E + d.E, H + d.H}; }
    NEH& Set(double n, double e, double h) { N = n; E = e; H = h; return *this; }
    NEH Fill(double v) { N = E = H = v; return *this; }
    double Length() const;

    // Rotates and scales (N, E) about the local centre of the current system
    // and adds its height offset, in place.
    void ApplyLocalTransform();

    // Grid coordinates of (B, L radians, H metres) under the current system;
    // dispatched to the installed projections (core/CoordSys.h).
    void GeodeticToGrid(double B, double L, double H);
};

struct BLH {
    double B = 0.0, L = 0.0, H = 0.0;               // rad, rad, m (north, east positive)

    BLH() = default;
    BLH(double b, double l, double h) : B(b), L(l), H(h) {}
    explicit BLH(const XYZ& p) { FromXYZ(p); }

    BLH& Fill(double v) { B = L = H = v; return *this; }
    bool AllEqual(double v) const { return B == v && L == v && H == v; }
    BLH operator+(const BLH& d) const { return {B + d.B, L + d.L, H + d.H}; }
    BLH operator-(const BLH& d) const { return {B - d.B, L - d.L, H - d.H}; }

    // False for the zero triple (|B| + |L| + |H| < 1e-20), |B| > π/2 or
    // |L| > π. A math domain error during the test (a NaN member) sets the
    // point to zero and gives false.
    bool IsValid();

    // Geodetic position of an ECEF point; at most a few rounds of iteration,
    // exact on the polar axis; a non-finite input gives NaN. The centre of the
    // earth gives (0, 0, −a).
    BLH& FromXYZ(const XYZ& p);
    // The same on the ellipsoid (a, f) given.
    BLH& FromXYZ(const XYZ& p, double a, double f);
    // The inverse of NEH::GeodeticToGrid under the current system.
    void GridToGeodetic(NEH grid);

    void SetLatitudeText(const char* text);
    void SetLongitudeText(const char* text);
    std::string LatitudeText(int precision) const;
    std::string LongitudeText(int precision) const;
};

// (N, E, U) of the ECEF difference d at the latitude and longitude of `at`.
XYZ XyzToNeu(const BLH& at, const XYZ& d);
// The ECEF difference whose north, east, up components at `at` are neu.X, .Y, .Z.
XYZ NeuToXyz(const BLH& at, const XYZ& neu);
// Grid change when the point p moves by the ECEF difference d.
NEH GridOffsetOfXyzShift(const BLH& p, const XYZ& d);

// R(B, L): rows east, north, up; stored column by column.
std::array<double, 9> EnuRotationMatrix(double latitude, double longitude);
// out = R·in and out = Rᵀ·in; latLon holds latitude, longitude in radians.
void RotateToEnu(const double latLon[2], const double in[3], double out[3]);
void RotateFromEnu(const double latLon[2], const double in[3], double out[3]);

// C = α·op(A)·op(B) + β·C on column-major arrays; op[0] == 'N' uses A as
// stored (m × k), anything else its transpose (stored k × m); op[1] likewise
// for B. C is not read when β == 0.
void MatrixProduct(const char* op, int m, int n, int k, double alpha, const double* A,
                   const double* B, double beta, double* C);

// Latitude (rad) whose meridian arc from the equator on the projection
// ellipsoid of the current system is `arcLength` metres (series to e⁸).
double FootpointLatitude(double arcLength);
