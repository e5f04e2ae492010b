// One surveyed point of the project network: the occupation of a ground
// mark by one observation file, with its approximate position, the results
// of the four adjustment stages and their covariances, and the known
// coordinates the adjustment takes as constraints.
#pragma once

#include <cstdint>

#include "core/Coordinates.h"
#include "model/MyObject.h"

#include <array>
#include <cstdio>
#include <string>

class ProjectGeodesy;
class StationFile;

// What the map gives a station to draw its symbol: the project's draw flags
// and ellipse magnification, the stage flags of the adjustment and the
// free adjustment's fixed point.
struct StationDrawContext {
    MapDrawFlags flags = 0;
    int magnification = 1024;
    const ProjectGeodesy* project = nullptr;
    std::string fixedPointName;
};

// Draw-flag bits of the station's error figures.
inline constexpr MapDrawFlags kDrawStationEllipse = 0x8000u;
inline constexpr MapDrawFlags kDrawStationHeightBar = 0x4000u;

// Known coordinate kinds (the stored values).
inline constexpr int kKnownNE = 0;      // grid N, E
inline constexpr int kKnownNEH = 1;     // grid N, E and height
inline constexpr int kKnownHeight = 2;  // height
inline constexpr int kKnownBLH = 3;     // geodetic B, L, h (or entered as X, Y, Z)
inline constexpr int kKnownBL = 4;      // geodetic B, L

// Station roles.
inline constexpr int kStationOrdinary = 0;
inline constexpr int kStationRover = 1;

class CStation : public CMyObject {
    VESTREL_DECLARE_SERIAL(CStation)

public:
    CStation();

    // ---- links ----
    // Takes the file's marker name and position and links both ways.
    int AttachObsFile(StationFile* file);
    void SetObsFile(StationFile* file) { m_file = file; }
    StationFile* GetObsFile() const { return m_file; }
    // The linked file's antenna height; 0 without a linked file.
    double GetAntennaHeight() const;

    // ---- positions ----
    BLH GetApproxPosition() const { return m_approx; }
    BLH GetPosition() const { return m_current; }
    // The current position only (the free adjustment's result).
    void SetKnown(double B, double L, double h) { m_current = BLH(B, L, h); }
    // Both the approximate and the current position.
    void SetPosition(double B, double L, double h);
    void GetScreenPoint(int& x, int& y) const { x = m_screenX; y = m_screenY; }
    int IsFixed() const { return m_inAdjustment > 0; }
    void SetInAdjustment(int inAdjustment) { m_inAdjustment = static_cast<uint8_t>(inAdjustment); }
    int GetRole() const { return m_role; }
    void SetRole(int role) { m_role = role; }

    // ---- known coordinates ----
    int HasKnown() const { return m_knownActive; }
    void SetKnownActive(int active) { m_knownActive = active; }
    int IsKnownFromXyz() const { return m_knownFromXyz; }
    void SetKnownFromXyz(int fromXyz) { m_knownFromXyz = fromXyz; }
    // The kind while the known coordinates are active, else -1.
    int GetKnownType() const { return m_knownActive ? m_knownKind : -1; }
    void GetKnown(int& kind, double& k1, double& k2, double& k3) const;
    void GetKnownRecord(int& kind, double& k1, double& s1, double& k2, double& s2, double& k3,
                        double& s3) const;
    void SetKnownRecord(int kind, double k1, double s1, double k2, double s2, double k3, double s3);

    // ---- adjustment results (written by the network adjustment) ----
    // Covariance order: var B, var L, var h, cov B-L, cov B-h, cov L-h.
    void SetFreeCovariance(const double cov[6]);
    void Set3DResult(const BLH& position, const double cov[6]);
    // var N, var E, cov N-E; the variance of the 2D height stays.
    void Set2DResult(const NEH& position, double varN, double varE, double covNE);
    void SetFittedHeight(double H, double error) { m_fittedHeight = H; m_fittedHeightError = error; }

    // ---- raw adjustment figures, for the vectors between stations ----
    // The 2D adjustment's north and east (m) and their variances.
    void Get2DAdjusted(double& N, double& E, double& varN, double& varE) const {
        N = m_2d.N;
        E = m_2d.E;
        varN = m_2dCov[0];
        varE = m_2dCov[1];
    }
    // The free adjustment's variances of latitude, longitude (rad²) and height (m²).
    void GetFreeVariances(double v[3]) const {
        v[0] = m_freeCov[0];
        v[1] = m_freeCov[1];
        v[2] = m_freeCov[2];
    }

    // ---- results read back; c is the confidence index 0-2 ----
    void GetFinalGeodetic(int c, BLH& position, double errors[3], double& positionError) const;
    bool GetGeodetic(int c, BLH& position, double errors[3], double& positionError) const;
    // As GetGeodetic, the position given in the grid of the current system.
    bool Get3DResultGrid(int c, NEH& grid, double errors[3], double& positionError) const;
    bool Get2DResult(int c, double& N, double& E, double& errorN, double& errorE, double& positionError,
                     double& semiMajor, double& semiMinor, double& orientation) const;
    bool Get2DResultGeodetic(int c, BLH& position, double errors[3], double& positionError) const;
    bool GetFittedHeight(double& H, double& error) const;

    // The WGS-84 geodetic and local grid position as the project knows the
    // station now; true when the free adjustment has placed it. False, no
    // output written, for a rover, a station without a linked file or no
    // project. The project's local system is current again on return.
    bool ComputeGridCoordinates(const ProjectGeodesy* project, double& B, double& L, double& h, double& N,
                                double& E, double& H) const;

    // ---- presentation ----
    // The symbol, name and (with `full`) error figures at the screen point;
    // highlight draws it in the hover colour and remembers that.
    void DrawSymbol(platform::Canvas* dc, bool highlight, const StationDrawContext& context, bool full);
    // 1 when (x, y) lies under the symbol (Manhattan distance below 11).
    // Mode -1, or a miss in a mode other than 0, takes back a highlight.
    int HitTest(int x, int y, platform::Canvas* dc, int mode, const StationDrawContext& context);
    bool IsHighlighted() const { return m_highlighted != 0; }
    // The station's block of the results texts: mode 0 the detailed text,
    // mode 1 the brief one; any other mode writes nothing.
    void WriteCoordinateText(int mode, std::FILE* stream, const ProjectGeodesy* project) const;
    // The known-coordinate page's defaults of a kind (0-4, 5 for X, Y, Z)
    // from the initial position through the project's system.
    std::array<double, 3> KnownDefaults(int kind, const ProjectGeodesy& project) const;

    // ---- virtual operations ----
    void Serialize(platform::Archive& ar) override;
    // Both show the coordinates of the active project (ActiveProject.h).
    // The station's sheet: 0 cancelled, 1 confirmed, 61001 confirmed with a
    // new initial position, -1 known coordinates that cannot be taken.
    int EditProperties(CVestrelDoc* doc) override;
    void FillListRow(CVestrelDoc* doc, int row, platform::ListRows* list, bool rowExists) override;
    int FillPropertyGrid(platform::PropertyGrid* grid) override;
    int GetObjectType() const override;
    bool GetMapExtent(int flags, MapExtent* extent) override;
    void UpdateScreenPos(MapTransform transform) override;
    int IsDrawnFor(MapDrawFlags flags) const override;

private:
    double m_freeCov[6] = {};
    BLH m_3d;
    double m_3dCov[6] = {};
    NEH m_2d;
    double m_2dCov[4] = {};  // var N, var E, cov N-E, var H
    double m_fittedHeight = 0.0;
    double m_fittedHeightError = 0.0;
    int32_t m_role = kStationOrdinary;
    double m_known[3] = {};
    double m_knownErrors[3] = {};
    int32_t m_highlighted = 0;
    int32_t m_inAdjustment = 0;
    int32_t m_screenX = 0;
    int32_t m_screenY = 0;
    BLH m_approx;
    BLH m_current;
    int32_t m_knownActive = 0;
    int32_t m_knownKind = 0;
    int32_t m_knownFromXyz = 0;
    StationFile* m_file = nullptr;  // not owned
};

// Semi-axes of the error ellipse of (var N, var E, cov N-E) and the
// direction of the major axis (radians from north towards east, 0 to π);
// an axis of a negative square is 0.
void ErrorEllipse(double varN, double varE, double covNE, double& semiMajor, double& semiMinor,
                  double& orientation);
