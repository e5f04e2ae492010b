// The network adjustment report: one HTML page with the project, its
// coordinate system, the state of every vector and the results of the four
// adjustment stages, each section switched by the document's report mask
// and by which stages have results. Names from files are escaped; each
// stage's coordinate system is current only while its section is written.
#pragma once

#include <functional>
#include <string>

#include "core/TorvinDatum.h"

class CHtmlReportWriter;
class ReportSource;

// The report-mask bits (the document keeps the mask).
inline constexpr int kReportProjectBit = 0;
inline constexpr int kReportCoordSysBit = 1;
inline constexpr int kReportBaselineStatusBit = 2;
inline constexpr int kReportFreeParametersBit = 3;
inline constexpr int kReportCorrectionsBit = 4;
inline constexpr int kReportTauTableBit = 5;
inline constexpr int kReportTauChartBit = 6;
inline constexpr int kReportFreeCoordinatesBit = 7;
inline constexpr int kReport3DParametersBit = 8;
inline constexpr int kReport3DCoordinatesBit = 9;
inline constexpr int kReport2DParametersBit = 10;
inline constexpr int kReport2DDistancesBit = 11;
inline constexpr int kReport2DCoordinatesBit = 12;
inline constexpr int kReportHeightParametersBit = 13;
inline constexpr int kReportHeightCoordinatesBit = 14;

// Shared with the static baseline report: the coordinate-system table of a
// datum, the report pictures and the time-stamp end note.
void WriteCoordinateSystemTable(CHtmlReportWriter& writer, const TORVIN_DATUM& datum);
void WriteEllipsoidRows(CHtmlReportWriter& writer, const TORVIN_DATUM& datum);
void WriteProjectionRows(CHtmlReportWriter& writer, const TORVIN_DATUM& datum);
void WriteReportTimeStamp(CHtmlReportWriter& writer);
// Grid, elevation and combined scale factors at a point (radians, metres).
struct ScaleFactors {
    double grid = 1.0, elevation = 1.0, combined = 1.0;
};
ScaleFactors ComputeScaleFactors(const TORVIN_DATUM& datum, double latitude, double longitude, double height);
bool IsUtmDatum(const TORVIN_DATUM& datum);
// The tau chart's bin of a value: 20 - trunc(-10 t), clamped to the bins.
int TauBin(double tau, int binCount);

class CAdjustmentReport {
public:
    // Hands the finished page to the desktop (the browser).
    using Opener = std::function<void(const std::string& pagePath)>;
    static void OpenInBrowser(const std::string& pagePath);

    explicit CAdjustmentReport(ReportSource* document) : m_document(document) {}

    // Writes "<folder>/平差报告(<project>).html" and opens it. False when
    // the page cannot be written completely (nothing is opened then).
    bool Write(const std::string& folder, const std::string& styleFile, const Opener& opener = OpenInBrowser);
    // The page's path for a folder, as Write names it.
    std::string PagePath(const std::string& folder) const;

    // 41 bins of tau values from -1 to +1 in steps of 0.05 (clamped at
    // the ends); returns the largest bin count plus 2.
    int CountTauHistogram(int binCount, int* bins, int& total) const;

private:
    bool IsOn(int bit) const;
    void WriteProjectProperties(CHtmlReportWriter& w) const;
    void WriteBaselineStatus(CHtmlReportWriter& w) const;
    void WriteFreeAdjustment(CHtmlReportWriter& w) const;
    void WriteConstrained3D(CHtmlReportWriter& w) const;
    void WriteConstrained2D(CHtmlReportWriter& w) const;
    void WriteHeightFitting(CHtmlReportWriter& w) const;
    void WriteFreeParameters(CHtmlReportWriter& w) const;
    void Write3DParameters(CHtmlReportWriter& w) const;
    void Write2DParameters(CHtmlReportWriter& w) const;
    void WriteHeightParameters(CHtmlReportWriter& w) const;
    void WriteBaselineCorrections(CHtmlReportWriter& w) const;
    void WriteTauTable(CHtmlReportWriter& w) const;
    void WriteTauChart(CHtmlReportWriter& w) const;
    void Write2DDistances(CHtmlReportWriter& w) const;
    // kind: 0 free, 1 constrained 3D, 2 constrained 2D (geodetic form).
    void WriteGeodeticTable(CHtmlReportWriter& w, int kind) const;
    void WriteCartesianTable(CHtmlReportWriter& w, int kind) const;
    void Write3DGrid(CHtmlReportWriter& w) const;
    void Write2DGrid(CHtmlReportWriter& w) const;
    void WriteHeightCoordinates(CHtmlReportWriter& w) const;

    ReportSource* m_document;  // not owned
};
