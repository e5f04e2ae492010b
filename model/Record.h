// One epoch of a kinematic trajectory: the rover's position at one GPS time
// as the kinematic solver computed it, kept as the ECEF vector from the base
// and as a geodetic position, with its solution type, precision, speed and
// the satellites that took part. A baseline owns its records.
#pragma once

#include <cstdint>
#include <string>

#include "core/Coordinates.h"
#include "model/KinematicEpochSolution.h"
#include "model/MyObject.h"

class CStation;
struct RouteDisplay;

// Solution types of a stored record.
inline constexpr int kSolutionNone = 0;
inline constexpr int kSolutionSingle = 1;
inline constexpr int kSolutionDiff = 2;
inline constexpr int kSolutionWideFix = 3;
inline constexpr int kSolutionFix = 4;
inline constexpr int kSolutionFloat = 5;
inline constexpr int kSolutionIonoFix = 6;
inline constexpr int kSolutionExtraWide = 8;
inline constexpr int kSolutionStatic = 100;
inline constexpr int kSolutionSmooth = 101;

// Coordinate types of GetCoordinates.
inline constexpr int kCoordGeodetic = 0;  // latitude, longitude (rad), ellipsoidal height
inline constexpr int kCoordGrid = 1;      // northing, easting, height of the current system
inline constexpr int kCoordLocal = 2;     // north, east, up of the vector at the station
inline constexpr int kCoordPolar = 3;     // horizontal distance, azimuth (rad), height difference
inline constexpr int kCoordEcef = 4;      // X, Y, Z

// The PDOP of a record that has none.
inline constexpr float kNoPdop = 123456.0f;

class CRecord : public CMyObject {
    VESTREL_DECLARE_SERIAL(CRecord)

public:
    CRecord() = default;
    // The record of a line: the line is its parent and names it.
    explicit CRecord(CMyObject* line);

    // ---- filling ----
    // Fills the record from one solver result; false when nothing was filled.
    bool FillFromSolution(XYZ base, XYZ origin, KinematicEpochSolution solution);
    // The linear interpolation at (week, second) between two records; the
    // position follows from the base and the interpolated vector.
    void Interpolate(int week, double second, BLH base, const CRecord& before, const CRecord& after);
    // Copies all but the speeds, the per-satellite entries, the PDOP and the position.
    void Assign(const CRecord& other);
    // Lowers the vector's end by the antenna height and onto the geoid of
    // the grid file (none when the path is empty or does not load).
    void ApplyGeoid(const CStation* start, const std::string& geoidPath);
    void RecomputePosition(BLH base);
    // A code epoch smoothed between carrier-phase epochs takes its vector,
    // speeds and rms from them and becomes type 101.
    void SetSmoothed(const XYZ& vector, const int32_t speedMm[3], double rms);

    // ---- queries ----
    double GetTime() const { return m_second; }
    int GetWeek() const { return m_week; }
    // Satellites the solution used (the virtual GetSatelliteCount is the
    // owning baseline's satellite list).
    int GetSatellitesUsed() const { return m_satelliteCount; }
    BLH GetPositionRecord() const { return m_position; }
    XYZ GetVector() const { return m_vector; }
    void GetScreenPoint(int& x, int& y) const { x = m_screenX; y = m_screenY; }
    std::string GetLineName() const { return m_lineName; }
    int GetKind() const { return m_kind; }
    void SetKind(int kind) { m_kind = kind; }
    std::string GetMarker() const { return m_marker; }
    void SetMarker(const std::string& marker) { m_marker = marker; }
    std::string GetGroupLabel() const { return m_groupLabel; }
    bool IsHidden() const { return m_hidden == 1; }
    void SetHidden(uint8_t hidden) { m_hidden = hidden ? 1 : 0; }
    int GetSolutionType() const { return m_solutionType; }
    double GetRms() const { return m_rms; }
    float GetPdop() const { return m_pdop; }
    double GetAntennaHeight() const { return m_antennaHeight; }
    void SetAntennaHeight(double height) { m_antennaHeight = height; }
    // The parent baseline's common window (seconds of week); 0 when the
    // parent is not a kinematic baseline.
    int GetLineStartTime() const;
    int GetLineEndTime() const;
    // Seconds from this record to the other.
    double TimeTo(const CRecord& other) const;
    std::string GetSolutionTypeName() const;
    int GetGgaQuality() const;
    static int MapSolverType(int code);

    // Per-satellite entries (index below GetEntryCount) and used lists.
    int GetEntryCount() const { return m_entryCount; }
    int GetSatelliteId(int i) const { return m_satIds[i]; }
    int GetElevation(int i) const { return m_elevation[i]; }
    int GetAzimuth(int i) const { return m_azimuth[i]; }
    int GetSignalStrength(int band, int i) const { return m_signal[band][i]; }
    int GetUsedCount(int list) const { return m_usedCounts[list]; }
    int GetUsed(int list, int i) const { return m_usedLists[list][i]; }

    // ---- speeds ----
    // ECEF, mm/s.
    const int32_t* GetSpeedMm() const { return m_speed; }
    void GetVelocity(double& vx, double& vy, double& vz) const;
    void FormatXyzSpeed(std::string& x, std::string& y, std::string& z) const;
    void FormatLocalSpeed(const CStation* station, std::string& north, std::string& east, std::string& up,
                          std::string& horizontal) const;
    void CountSatellitesBySystem(int& gps, int& glonass, int& bds, int& galileo) const;

    // ---- coordinates; station may be null ----
    void GetCoordinates(const CStation* station, double& a, double& b, double& c, int type) const;
    void FormatCoordinates(const CStation* station, std::string& a, std::string& b, std::string& c,
                           int type) const;

    // ---- virtual operations ----
    void Serialize(platform::Archive& ar) override;
    int FillPropertyGrid(platform::PropertyGrid* grid) override;
    int GetObjectType() const override;
    CSatellite* GetSatellite(int index) override;
    int GetSatelliteCount() const override;
    // The sky plot of this epoch: frame, satellites, signal bars, time, PDOP.
    void DrawSkyPlot(platform::Canvas* dc, const platform::Rect& rect) override;
    void DrawQualityPlot(platform::Canvas* dc, const platform::Rect& rect, int option, double& pixelsPerSecond,
                         int& startTime) override;
    int NextShownSatellite(int position) override;
    int PrevShownSatellite(int position) override;
    int ListShownSatellites(std::vector<SatBandPair>& pairs, std::vector<int>& positions) override;
    void UpdateScreenPos(MapTransform transform) override;
    // The record's marker with the document's route display settings.
    void DrawOnMap(platform::Canvas* dc, MapDrawFlags flags, bool highlight, CVestrelDoc* doc) override;
    // 1 when (x, y) lies within 5 pixels (Manhattan) of a shown record.
    int HitTest(int x, int y) const;
    // The record's marker in the colour of its solution type (the highlight
    // colour when highlighted or selected), its name beside it.
    void DrawRecord(platform::Canvas* dc, const RouteDisplay* settings, uint8_t highlight) const;
    // 1 when the display switches show the record.
    int IsShownBy(const RouteDisplay* settings, double rmsLimit) const;

private:
    bool ParentIsBaseline() const;
    bool ParentIsLine() const;
    void SerializeEntries(platform::Archive& ar);

    XYZ m_vector;
    std::string m_marker;
    std::string m_groupLabel;
    int32_t m_speed[3] = {};  // mm/s
    double m_rms = 0.0;
    double m_antennaHeight = 0.0;
    int32_t m_satelliteCount = 0;
    int32_t m_week = 0;
    double m_second = 0.0;
    int32_t m_usedCounts[3] = {};
    uint8_t m_usedLists[3][kMaxEpochSatellites] = {};
    int16_t m_entryCount = 0;
    int16_t m_satIds[kMaxEpochSatellites] = {};
    uint8_t m_signal[3][kMaxEpochSatellites] = {};
    uint8_t m_elevation[kMaxEpochSatellites] = {};
    int16_t m_azimuth[kMaxEpochSatellites] = {};
    float m_pdop = kNoPdop;
    int32_t m_solutionType = kSolutionNone;
    int32_t m_kind = 0;
    std::string m_lineName;
    int32_t m_screenX = 0;
    int32_t m_screenY = 0;
    int32_t m_hidden = 0;
    BLH m_position;
};

// The map marker of an epoch kind (0, 1: small cross; 2: cross; 3: circle;
// 4: square and cross; other kinds: a small orange square), pen width 2.
void DrawEpochMarker(platform::Canvas* dc, int kind, int x, int y, uint32_t colour);

// North, east, up and horizontal speed of an ECEF velocity (m/s) at a
// latitude and longitude (rad).
void LocalVelocity(double B, double L, double vx, double vy, double vz, double& north, double& east, double& up,
                   double& horizontal);
