// The double stereographic national grids (Stereo 70 and Stereo 30): the
// oblique stereographic projection on the Gauss conformal sphere, a fixed
// plane Helmert step into the national grid and a grid-file shift.
#pragma once

#include <cstdint>

// The bare oblique stereographic projection (ellipsoid on the conformal
// sphere, then stereographic from the origin). Angles radians, lengths metres.
struct ObliqueStereographic {
    double a, f, originLatitude, centralMeridian, falseEasting, falseNorthing, scale;

    void Forward(double latitude, double longitude, double& easting, double& northing) const;
    void Inverse(double easting, double northing, double& latitude, double& longitude) const;
};

// A plane similarity transformation. The rotation is given in arc-seconds
// and the scale in parts per million; E′ = k(E cos θ − N sin θ) + tx,
// N′ = k(N cos θ + E sin θ) + ty.
struct Helmert2D {
    double tx, ty, scalePpm, rotationArcSec;

    void Apply(double easting, double northing, double& outEasting, double& outNorthing) const;
};

class CStereogrDoubleDatum {
public:
    static constexpr int kBadSemiMajorAxis = 0x01;
    static constexpr int kBadFlattening = 0x02;
    static constexpr int kBadOriginLatitude = 0x40;
    static constexpr int kBadCentralMeridian = 0x80;

    CStereogrDoubleDatum();

    int SetEllipsoid(double a, double f);
    int CheckEllipsoid() const;
    // A central meridian above π is stored reduced by 2π.
    int SetProjection(double originLatitude, double centralMeridian, double falseEasting,
                      double falseNorthing, double scale);
    void GetProjection(double& originLatitude, double& centralMeridian, double& falseEasting,
                       double& falseNorthing, double& scale) const;
    void SetAll(double a, double f, double reserved, double originLatitude,
                double centralMeridian, double falseEasting, double falseNorthing, double scale);
    // 70 or 30: picks the Helmert constants and the shift grid file.
    void SetKind(int32_t kind) { m_kind = kind; }
    int32_t GetKind() const { return m_kind; }

    // Geodetic (radians) to national grid: projection, Helmert, grid shift
    // (skipped when the shift file is missing or does not serve the point).
    int Project(double latitude, double longitude, double& easting, double& northing) const;
    // The inverse chain: grid shift sampled at the given point, Helmert back,
    // inverse projection.
    int Unproject(double easting, double northing, double& latitude, double& longitude) const;

private:
    void DeriveEccentricity();
    ObliqueStereographic Projection() const;
    bool IsStereo30() const { return m_kind == 30; }

    double m_a, m_f, m_reserved;
    double m_originLatitude, m_centralMeridian, m_falseEasting, m_falseNorthing, m_scale;
    int32_t m_kind;
    double m_e2 = 0.0, m_ep2 = 0.0;
};
