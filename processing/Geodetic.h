// The project's geodetic object: the project coordinate system with the
// projection values derived from it, and the settings and results of the
// network adjustments that the project file keeps. The document owns one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/CoordSys.h"
#include "core/Coordinates.h"
#include "core/TorvinDatum.h"
#include "model/MyObject.h"
#include "processing/FreeNetworkAdjustment.h"

class CMyObjectSet;
class CVestrelConfig;

// Installs a coordinate system for one scope and puts the previous one
// back when the scope ends, also when it ends by an exception.
class CoordSysScope {
public:
    explicit CoordSysScope(const COORDSYS_PARAM& system) : m_previous(SetCoordinateSystem(system)) {}
    ~CoordSysScope() { SetCoordinateSystem(m_previous); }
    CoordSysScope(const CoordSysScope&) = delete;
    CoordSysScope& operator=(const CoordSysScope&) = delete;

private:
    COORDSYS_PARAM m_previous;
};

// What an adjustment run reads and writes of the project besides the
// geodetic object: the document fills it from itself.
struct AdjustmentProject {
    CMyObjectSet* stations = nullptr;
    CMyObjectSet* vectors = nullptr;
    CVestrelConfig* config = nullptr;       // touched when a run is prepared; may be null
    double covarianceScale = 1.0;           // the project's scale of every vector's covariance
    int32_t fixedPoint = 0;                 // free adjustment: 0 none, k station k-1 held
    int32_t confidenceLevel = 1;            // 0, 1, 2 for 1, 2, 3 sigma
    std::filesystem::path geoidFolder;      // the installed folder of geoid grids
    AdjustmentProgress* progress = nullptr;  // none in batch runs
    // Warning lines for the output pane (vectors left out of the network).
    std::function<void(const std::string&)> warn;
};

// The windows' side of the adjustment command: the wait cursor and the
// status-bar progress bar of the run. (Its output lines go through the
// document to the output pane and the project log.)
class AdjustmentRunView : public AdjustmentProgress {
public:
    // Shows the wait cursor and a progress bar with this label over 0..range.
    virtual void BeginRun(const std::string& label, int range) = 0;
    // Removes the progress bar and restores the cursor; called once a run.
    virtual void EndRun() = 0;
};

// How a constrained adjustment or the height fitting ended: run, or why it
// wrote nothing of its own.
enum class AdjustmentEnd : int32_t {
    kRan = 0,
    kNoStation,        // no station takes part in the network
    kFreeAbandoned,    // the user gave up the free adjustment it runs first
    kNoKnownStation,   // no adjusted station has the known values it holds
};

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
    // A transverse Mercator system on WGS-84 about the given origin
    // latitude and central meridian (radians); reads nothing of the object.
    static COORDSYS_PARAM MakeWgs84TmCoordSys(double originLatitude, double centralMeridian);
    // The datum's geoid model inside the geoid folder. The model name comes
    // from project files and the datum library, so only a plain file name
    // is taken: empty for none ("0"), a path or a name that leaves the folder.
    std::string GetGeoidFilePath(const std::filesystem::path& geoidFolder) const;
    // The Cartesian shift from the origin station's adjusted position (in
    // the local datum) to its known local coordinates; zero when the origin
    // station is off or names no station. The current system is kept.
    void ComputeOriginShift(const CMyObjectSet& stations);

    // ---- a network adjustment run ----
    // Each adjustment is framed by PrepareAdjustment (mode 0 free, 1
    // constrained 3D, 2 constrained 2D, 3 height fitting) and EndAdjustment.
    // The adjustments store their results in this object, the stations and
    // the vectors. A singular network throws int 30 and leaves every
    // station's current position as it was before the call.
    void PrepareAdjustment(AdjustmentProject& project, int32_t mode);
    // False when no station takes part or the user abandons the run.
    bool AdjustFree3D(AdjustmentProject& project);
    // Each says how it ended, for the run's log; the 2D adjustment also
    // tells the user when no station has known grid coordinates. The height
    // fitting without a known height still gives every station its height
    // from the geoid grid (or the local datum): it ran.
    AdjustmentEnd AdjustConstrained3D(AdjustmentProject& project);
    AdjustmentEnd AdjustConstrained2D(AdjustmentProject& project);
    AdjustmentEnd FitHeights(AdjustmentProject& project);
    void EndAdjustment();
    const AdjustmentLists& GetAdjustmentLists() const { return m_lists; }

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
    FreeAdjustmentSettings FreeSettings(const AdjustmentProject& project) const;
    void StoreFreeResult(const FreeAdjustmentResult& result);
    // Why a constrained run ended in its free adjustment.
    AdjustmentEnd FreeEnd() const;

    AdjustmentLists m_lists;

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
