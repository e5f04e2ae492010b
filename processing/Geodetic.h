// The project's geodetic object: the project coordinate system with the
// projection values derived from it, and the settings and results of the
// network adjustments that the project file keeps. The document owns one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/CoordSys.h"
#include "core/Coordinates.h"
#include "core/TorvinDatum.h"
#include "model/MyObject.h"

class CGeodetic : public CMyObject {
    VESTREL_DECLARE_SERIAL(CGeodetic)

public:
    CGeodetic() = default;

    // Reads schemas 1 and 2 (the first lacks the leading carried real);
    // another schema is not read. The datum read is applied.
    void Serialize(platform::Archive& ar) override;
    int GetObjectType() const override { return kObjectTypeGeodetic; }

    TORVIN_DATUM GetDatum() const { return m_datum; }
    // The derived values follow only when ApplyDatum runs.
    void SetDatum(const TORVIN_DATUM& datum) { m_datum = datum; }
    // Recomputes the derived values and makes the datum the current system.
    void ApplyDatum();
    // The project's projection on its own ellipsoid, or on WGS-84.
    COORDSYS_PARAM GetLocalCoordSys() const;
    COORDSYS_PARAM GetWgs84CoordSys() const;
    void ClearAdjustmentResults();
    // The values of a new project.
    void ResetToDefaults();

    // ---- the stored adjustment values ----
    struct AdjustmentRun {
        int32_t iterations = 0;
        double sigma = 0.0;  // sigma0; the reference factor for the height fitting
    };
    int32_t freeDegreesOfFreedom = 0;
    int32_t freeChiSquarePassed = 1;
    AdjustmentRun freeRun, run3D, run2D, heightRun;
    int32_t freeDone = 0;
    int32_t done2D = 0;
    int32_t done3D = 0;
    int32_t heightCoefficientCount = 0;
    int32_t model2D = 0;
    int32_t heightModel = 2;
    std::string heightReferenceStation;
    double heightCoefficients[6] = {};
    XYZ originShift{0.0, 0.0, 0.0};
    double translationNorth2D = 0.0, translationEast2D = 0.0, scale2D = 0.0, rotation2D = 0.0;
    int32_t originStationOff = 1;
    std::string originStationName;
    double originStationLatitude = 0.0, originStationLongitude = 0.0, originStationHeight = 0.0;

    // ---- derived from the datum by ApplyDatum ----
    double GetOriginLatitude() const { return m_originLatitude; }
    double GetCentralMeridian() const { return m_centralMeridian; }
    double GetSemiMajorAxis() const { return m_a; }
    double GetProjectionSemiMajorAxis() const { return m_projectionA; }
    double GetFlattening() const { return m_f; }

private:
    void SerializeDatumHead(platform::Archive& ar, int schema);
    void SerializeResults(platform::Archive& ar);

    double m_originLatitude = 0.0;
    double m_centralMeridian = 0.0;
    double m_falseNorthing = 0.0;
    double m_falseEasting = 500000.0;
    double m_scale = 1.0;
    TORVIN_DATUM m_datum;
    int32_t m_projectionType = 0;
    double m_a = 6378137.0;
    double m_projectionA = 6378137.0;
    double m_f = 1.0 / 298.2572235634;
    double m_latitude1 = 0.0, m_longitude1 = 0.0, m_latitude2 = 0.0, m_longitude2 = 0.0;
    XYZ m_datumTranslation{-0.396, -122.33, -54.717};
};
