// The static baseline report of one solved vector. This file holds the
// sections that print the static solver's own account of the vector, read
// from the vector's copy of the solver's report record (tag_BaselineReport):
// observations, cycle slips, ionosphere checks, GLONASS channels, the
// solution stages and the integer ambiguity candidates. Each section leaves
// itself out when its row count is below 1 and says whether it wrote.
//
// The record may come from a project file, so every row count is bounded by
// the capacity of its columns before a row is read.
#pragma once

#include <functional>
#include <string>

#include "core/Coordinates.h"

class CHtmlReportWriter;
class CVector;
class ReportSource;

// Where a solved vector ends, seen from its start point: the figures of the
// report's result table.
struct BaselineGeometry {
    BLH end;                  // start + (dX, dY, dZ), geodetic
    double heightDiffM = 0;   // H2 - H1
    double distance2DM = 0;   // both ends at their mean height
    XYZ local;                // north, east, up at the start point
    double azimuthRad = 0;    // from north through east
    double elevationRad = 0;  // above the start's horizon
};
BaselineGeometry ComputeBaselineGeometry(const BLH& start, double dX, double dY, double dZ);

class CBaselineReport {
public:
    // Hands the finished page to the desktop (the browser).
    using Opener = std::function<void(const std::string& pagePath)>;
    static void OpenInBrowser(const std::string& pagePath);

    explicit CBaselineReport(ReportSource* document) : m_document(document) {}
    // The page "基线报告(<vector>).html" in the folder: project, coordinate
    // system, processing settings, both occupations, the result, the epoch
    // error, satellite and quality pictures, the solver's detail tables and
    // the time stamp. False (nothing opened) when the page cannot be written.
    bool Write(const std::string& folder, const std::string& styleFile, CVector& vector,
               const Opener& opener = OpenInBrowser);

    // 1 "浮动", 2 "固定", 3 "宽巷", 4 "M-W宽巷", anything else "Unknow".
    static std::string GetStageName(int kind);
    // The signal's name by the satellite's system: L1/L2/L5, B1/B2/B3,
    // G1/G2, E1/E5a/E5b; "?" where the system has no such signal.
    static std::string GetSignalName(int satellite, int signal);

    // The vector's last result row with its geometry from the start
    // station's position; nothing for a vector without result rows.
    static bool WriteResultTable(CHtmlReportWriter& writer, const CVector& vector, const BLH& startPosition);

    // week: the GPS week of the observation times (the vector's start week).
    static bool WriteObservationTable(CHtmlReportWriter& writer, const CVector& vector, int week);
    static bool WriteCycleSlipTable(CHtmlReportWriter& writer, const CVector& vector);
    static bool WriteIonosphereTable(CHtmlReportWriter& writer, const CVector& vector);
    static bool WriteGlonassChannelTable(CHtmlReportWriter& writer, const CVector& vector);
    // Every stage with its five sub-tables, and the ambiguity tables after
    // the stage that found them.
    static bool WriteSolutionStages(CHtmlReportWriter& writer, const CVector& vector);
    // The stage sub-tables; nothing for a stage number above 4.
    static bool WriteStageStatistics(CHtmlReportWriter& writer, const CVector& vector, int stage);
    static bool WriteStageVector(CHtmlReportWriter& writer, const CVector& vector, int stage);
    static bool WriteStageEndPoints(CHtmlReportWriter& writer, const CVector& vector, int stage);
    static bool WriteStageCartesian(CHtmlReportWriter& writer, const CVector& vector, int stage);
    static bool WriteStageCofactors(CHtmlReportWriter& writer, const CVector& vector, int stage);
    // The first and the second block of ambiguity candidates.
    static bool WriteAmbiguityTable(CHtmlReportWriter& writer, const CVector& vector);
    static bool WriteAmbiguityTable2(CHtmlReportWriter& writer, const CVector& vector);

private:
    void WriteProjectTable(CHtmlReportWriter& w) const;
    void WriteSettingsTable(CHtmlReportWriter& w) const;
    static void WriteAttributesTable(CHtmlReportWriter& w, const CVector& vector);
    void WritePictures(CHtmlReportWriter& w, CVector& vector) const;

    ReportSource* m_document = nullptr;  // not owned
};
