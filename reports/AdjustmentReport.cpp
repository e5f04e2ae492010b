/*
 * Writes the network adjustment report as one HTML page, taking its figures from a ReportSource
 * and its CGeodetic and putting them out through a CHtmlReportWriter. Write sets the order:
 * project properties, coordinate system and baseline status by option bit, then a section for each
 * adjustment stage that has results, then the time stamp. A stage section holds its own coordinate
 * system in a scope object while it calls its parameter, vector and station tables, which open and
 * close their tables on the shared writer. The tables only read results already held by the
 * stations and vectors, so the adjustments must have run before.
 */
#include "reports/AdjustmentReport.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "core/Angle.h"
#include "core/BuiltinGeoid.h"
#include "core/EnumTexts.h"
#include "core/Utilities.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "obsio/ObsFile.h"
#include "platform/CairoCanvas.h"
#include "platform/ImageWriters.h"
#include "platform/Programs.h"
#include "platform/Text.h"
#include "processing/Geodetic.h"
#include "reports/HtmlReportWriter.h"
#include "reports/OutReport.h"
#include "reports/ReportSource.h"
#include "reports/ReportImages.h"
#include "reports/ReportText.h"

namespace {

using platform::Format;

// Serves both as the page heading and as the start of the file name, so changing it also changes
// the path that PagePath returns.
constexpr const char* kReportName = "平差报告";
// Compared with the total rms of a station or a 2D distance. Only larger values are masked, so
// exactly 10.0 m still prints as a number.
constexpr double kRmsLimitM = 10.0;
constexpr double kHeightRmsLimitM = 100.0;
// Reference factors above this are shown as a mark or an icon instead of digits.
constexpr double kFactorLimit = 10000.0;

// The format has to expand to fewer than 64 characters, because the result of strftime is not
// checked and the buffer has no defined content when the text does not fit. The longest format
// used here gives 22 characters.
std::string LocalTime(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// Label and value are passed on as they are, so callers put project or datum text through
// EscapeHtml first.
void InfoRow(CHtmlReportWriter& w, const std::string& label, const std::string& value) {
    w.BeginRow(0);
    w.WriteCell(label, 2);
    w.WriteCell(value, 0);
    w.EndRow();
}

void IconRow(CHtmlReportWriter& w, const std::string& label, int icon) {
    w.BeginRow(0);
    w.WriteCell(label, 2);
    w.WriteImageCell(ReportImageBytes(icon));
    w.EndRow();
}

void TitleRow(CHtmlReportWriter& w, const std::vector<std::string>& heads) {
    w.BeginTitleRow();
    for (const std::string& h : heads) w.WriteHeaderCell(h);
    w.EndRowNoCount();
}

void Cells(CHtmlReportWriter& w, const std::vector<std::string>& cells) {
    for (const std::string& c : cells) w.WriteCell(c, 0);
}

// A standard error or rms, or "!!!" when the point rms is beyond its limit.
std::string Error(double value, bool overLimit) { return overLimit ? "!!!" : Format("%6.4lf", value); }

// Gives the stations that get a row in the coordinate tables: those present and fixed, in document
// order. The pointers still belong to the document, so the list must not outlive it.
std::vector<CStation*> NetworkStations(const ReportSource& doc) {
    std::vector<CStation*> out;
    for (int i = 0; i < doc.GetStationCount(); ++i)
        if (CStation* s = doc.GetStation(i); s && s->IsFixed()) out.push_back(s);
    return out;
}

std::vector<CVector*> Vectors(const ReportSource& doc) {
    std::vector<CVector*> out;
    for (int i = 0; i < doc.GetVectorCount(); ++i)
        if (CVector* v = doc.GetVector(i)) out.push_back(v);
    return out;
}

// Bundles the free adjustment's factor and degrees of freedom with the document's covariance
// scale. The corrections table, the Tau table and the histogram all take their figures from here,
// which keeps them on the same scaling.
AdjustmentFigures FreeFigures(const ReportSource& doc) {
    AdjustmentFigures f;
    const CGeodetic* g = doc.GetGeodetic();
    f.sigma0 = g->freeRun.sigma;
    f.degreesOfFreedom = g->freeDegreesOfFreedom;
    f.testFactor = doc.GetCovarianceScale();
    return f;
}

// One end with a precise orbit file is enough. The cast gives null for a missing end or one that
// is not a CObsFile, and such an end simply doesn't count.
bool HasPreciseOrbit(const CVector& v) {
    for (LineEndFile* end : {v.GetStartFile(), v.GetEndFile()})
        if (const auto* file = dynamic_cast<const CObsFile*>(end); file && file->HasPreciseOrbitFile()) return true;
    return false;
}

// Has to be called with the same flag as AddScaleCells; otherwise the heads and the rows of a
// table would differ by three columns.
void AddScaleHeads(std::vector<std::string>& heads, bool utm) {
    if (!utm) return;
    heads.insert(heads.end(), {"GSF", "ESF", "CSF"});
}

void AddScaleCells(CHtmlReportWriter& w, bool utm, const TORVIN_DATUM& datum, const BLH& p) {
    if (!utm) return;
    const ScaleFactors f = ComputeScaleFactors(datum, p.B, p.L, p.H);
    Cells(w, {Format("%0.10f", f.grid), Format("%0.10f", f.elevation), Format("%0.10f", f.combined)});
}

}  // namespace

// ---- shared sections ----------------------------------------------------------

void WriteEllipsoidRows(CHtmlReportWriter& w, const TORVIN_DATUM& datum) {
    InfoRow(w, "半长轴", Format("%.4lf", datum.semiMajorAxis));
    InfoRow(w, "扁率", Format("1/%.8lf", datum.inverseFlattening));
}

// Projection type 0 has fixed rows taken straight from the datum; other types get their rows from
// WriteProjectionReport.
void WriteProjectionRows(CHtmlReportWriter& w, const TORVIN_DATUM& datum) {
    InfoRow(w, "投影方式", EscapeHtml(GetProjectionName(datum.projectionType)));
    if (datum.projectionType == 0) {
        InfoRow(w, "Projection Scale Factor(M0)", Format("%.8lf", datum.scale));
        InfoRow(w, "投影高(H)", Format("%.4lf", datum.projectionHeight));
        InfoRow(w, "投影面平均经度(Bm)", EscapeHtml(datum.meanLatitudeText.Str()));
        InfoRow(w, "原点经度 (B0)", EscapeHtml(datum.originLatitudeText.Str()));
        InfoRow(w, "中央子午线(L0)", EscapeHtml(datum.centralMeridianText.Str()));
        InfoRow(w, "北(N0)", Format("%.4lf", datum.falseNorthing));
        InfoRow(w, "东(E0)", Format("%.4lf", datum.falseEasting));
        InfoRow(w, "Scale Factor(ppm)", Format("%.10lf", datum.m));
        return;
    }
    std::vector<std::string> list;
    WriteProjectionReport(datum, list);
    // The list holds pairs with the value first and the label second, hence the swapped indexes.
    // Testing k + 1 against the size skips an unpaired last entry and also copes with an empty
    // list, where size() - 1 would wrap around.
    for (size_t k = 0; k + 1 < list.size(); k += 2) InfoRow(w, EscapeHtml(list[k + 1]), EscapeHtml(list[k]));
}

void WriteCoordinateSystemTable(CHtmlReportWriter& w, const TORVIN_DATUM& datum) {
    w.BeginTable("坐标系统", 0, 2);
    InfoRow(w, "坐标系统名称", EscapeHtml(datum.name.Str()));
    WriteEllipsoidRows(w, datum);
    WriteProjectionRows(w, datum);
    w.EndTable(0);
}

void WriteReportTimeStamp(CHtmlReportWriter& w) { w.WriteEndNote(LocalTime("[%Y-%m-%d %H:%M:%S] ") + " "); }

bool IsUtmDatum(const TORVIN_DATUM& datum) { return datum.projectionType == 2; }

// Maps a tau to a histogram bin of width 0.1, with zero at bin 20. Values beyond the ends are
// gathered in the first or last bin, so with 41 bins a tau of 3.5 gives 55 and is clamped to 40.
// binCount must be at least 1.
int TauBin(double tau, int binCount) {
    // trunc cuts toward zero on both sides: 0.37 gives 20 + 3 = 23 and -0.37 gives 17. Bin 20
    // therefore takes everything between -0.1 and 0.1, twice the width of its neighbours.
    const double raw = 20.0 - std::trunc(-10.0 * tau);
    if (!std::isfinite(raw)) return 0;  // a tau of no value counts nowhere special
    return static_cast<int>(std::clamp(raw, 0.0, double(binCount - 1)));
}

ScaleFactors ComputeScaleFactors(const TORVIN_DATUM& datum, double latitude, double longitude, double height) {
    // An inverse flattening of 0 is taken as a sphere, which avoids the division by zero.
    const double f = datum.inverseFlattening != 0.0 ? 1.0 / datum.inverseFlattening : 0.0;
    LONGITUDE meridian;
    const double l0 = meridian.Parse(datum.centralMeridianText.Str().c_str());
    ScaleFactors s;
    s.grid = GaussKrugerScaleFactor(datum.semiMajorAxis, f, latitude, longitude, l0, datum.scale);
    s.elevation = HeightReductionFactor(datum.semiMajorAxis, f, latitude, height);
    // The combined factor takes a ground distance to the grid in one step: a grid factor of 0.9996
    // and an elevation factor of 0.9999 give 0.99950004.
    s.combined = s.grid * s.elevation;
    return s;
}

// ---- the page -----------------------------------------------------------------

void CAdjustmentReport::OpenInBrowser(const std::string& pagePath) { platform::OpenWithDefaultApp(pagePath); }

// Builds a writer only to ask it for the path, without beginning a page. The title and folder must
// be put together exactly as in Write, or the path would point to another file.
std::string CAdjustmentReport::PagePath(const std::string& folder) const {
    CHtmlReportWriter w(std::string(kReportName) + "(" + m_document->GetProjectName() + ")", folder, "", 1000);
    return w.GetFilePath();
}

bool CAdjustmentReport::IsOn(int bit) const { return IsBitSet(bit, m_document->GetAdjustReportOption()); }

bool CAdjustmentReport::Write(const std::string& folder, const std::string& styleFile, const Opener& opener) {
    RegisterReportImages();
    // The title becomes one file-name component inside the folder.
    CHtmlReportWriter w(std::string(kReportName) + "(" + m_document->GetProjectName() + ")", folder, styleFile, 1000);
    // Nothing has been written at this point, so a page that can't be begun ends the report with
    // false.
    if (!w.BeginPage()) return false;
    w.WriteHeading(kReportName, 0);
    // Each adjustment section installs its stage's system; the user's
    // system comes back whatever happens.
    CoordSysScope keep(GetCoordinateSystem());
    if (IsOn(kReportProjectBit)) WriteProjectProperties(w);
    if (IsOn(kReportCoordSysBit)) WriteCoordinateSystemTable(w, m_document->GetGeodetic()->GetDatum());
    if (IsOn(kReportBaselineStatusBit)) WriteBaselineStatus(w);
    const CGeodetic* g = m_document->GetGeodetic();
    // These sections depend on stored results, not on the adjustment types switched on in the
    // project. Within a section the option bits then select the tables.
    if (g->freeDone) WriteFreeAdjustment(w);
    if (g->done3D) WriteConstrained3D(w);
    if (g->done2D) WriteConstrained2D(w);
    if (g->heightCoefficientCount > 0) WriteHeightFitting(w);
    WriteReportTimeStamp(w);
    if (!w.EndPage()) return false;
    // The opener runs only after EndPage has succeeded, so it is never handed a page that failed
    // to close. An empty opener just leaves the file on disk.
    if (opener) opener(w.GetFilePath());
    return true;
}

void CAdjustmentReport::WriteProjectProperties(CHtmlReportWriter& w) const {
    const ReportSource& d = *m_document;
    w.BeginTable("项目属性", 0, 2);
    InfoRow(w, "项目名称", EscapeHtml(d.GetProjectName()));
    // This is the time at which the report is written, read from the clock and not from the
    // project.
    InfoRow(w, "创建日期", LocalTime("%Y-%m-%d  %H:%M:%S"));
    // The free adjustment is always named and the switched-on types are appended, for example
    // "Free,3D,H". This reflects settings, so a type can be listed here and still have no section
    // below.
    std::string kind = "Free";
    if (d.IsConstrained3DOn()) kind += ",3D";
    if (d.IsConstrained2DOn()) kind += ",2D";
    if (d.IsHeightFitOn()) kind += ",H";
    InfoRow(w, "网平差类型", kind);
    const int level = d.GetConfidenceLevel();
    // Level 0 is one sigma and level 2 three sigma; any other value is shown as the two sigma
    // level.
    InfoRow(w, "置信度", level == 0 ? "68.3%" : level == 2 ? "99.7%" : "95.4%");
    InfoRow(w, "总站点数", Format("%d", d.GetStationCount()));
    // Counts over all stations of the document, unlike the coordinate tables, which leave out
    // stations that are not fixed.
    int known = 0;
    for (int i = 0; i < d.GetStationCount(); ++i)
        if (const CStation* s = d.GetStation(i); s && s->HasKnown()) ++known;
    InfoRow(w, "约束站点数", Format("%d", known));
    InfoRow(w, "基线数", Format("%d", d.GetVectorCount()));
    w.EndTable(0);
}

// ---- adjustment sections ------------------------------------------------------

void CAdjustmentReport::WriteFreeAdjustment(CHtmlReportWriter& w) const {
    const CGeodetic* g = m_document->GetGeodetic();
    CoordSysScope system(g->GetWgs84CoordSys());
    // A table that is opened and closed without rows acts as the section's title bar. The other
    // stage sections begin the same way.
    w.BeginTable("3D无约束网平差 ", 0, 2);
    w.EndTable(0);
    if (IsOn(kReportFreeParametersBit)) WriteFreeParameters(w);
    // With zero degrees of freedom there is no redundancy: the vectors fit exactly and corrections
    // or Tau values would say nothing about their quality.
    if (g->freeDegreesOfFreedom != 0 && !m_document->IsTestOutputSuppressed()) {
        if (IsOn(kReportCorrectionsBit)) WriteBaselineCorrections(w);
        if (IsOn(kReportTauTableBit)) WriteTauTable(w);
        if (IsOn(kReportTauChartBit)) WriteTauChart(w);
    }
    if (IsOn(kReportFreeCoordinatesBit)) {
        WriteGeodeticTable(w, 0);
        WriteCartesianTable(w, 0);
    }
}

void CAdjustmentReport::WriteConstrained3D(CHtmlReportWriter& w) const {
    CoordSysScope system(m_document->GetGeodetic()->GetLocalCoordSys());
    w.BeginTable("3D约束网平差", 0, 2);
    w.EndTable(0);
    if (IsOn(kReport3DParametersBit)) Write3DParameters(w);
    if (IsOn(kReport3DCoordinatesBit)) {
        WriteGeodeticTable(w, 1);
        WriteCartesianTable(w, 1);
        Write3DGrid(w);
    }
}

void CAdjustmentReport::WriteConstrained2D(CHtmlReportWriter& w) const {
    CoordSysScope system(m_document->GetGeodetic()->GetLocalCoordSys());
    w.BeginTable("2D约束网平差 ", 0, 2);
    w.EndTable(0);
    if (IsOn(kReport2DParametersBit)) Write2DParameters(w);
    if (IsOn(kReport2DDistancesBit)) Write2DDistances(w);
    if (IsOn(kReport2DCoordinatesBit)) {
        Write2DGrid(w);
        WriteGeodeticTable(w, 2);
    }
}

void CAdjustmentReport::WriteHeightFitting(CHtmlReportWriter& w) const {
    CoordSysScope system(m_document->GetGeodetic()->GetLocalCoordSys());
    w.BeginTable("高程拟合", 0, 2);
    w.EndTable(0);
    if (IsOn(kReportHeightParametersBit)) WriteHeightParameters(w);
    if (IsOn(kReportHeightCoordinatesBit)) WriteHeightCoordinates(w);
}

// ---- parameter tables ---------------------------------------------------------

void CAdjustmentReport::WriteFreeParameters(CHtmlReportWriter& w) const {
    const CGeodetic* g = m_document->GetGeodetic();
    w.BeginTable("平差参数", 0, 3);
    InfoRow(w, "基站", "WGS-84");
    InfoRow(w, "替代量", Format("%d", g->freeRun.iterations));
    // A factor that is practically zero gets no row at all, and one above the limit gets a mark in
    // place of its digits.
    if (g->freeRun.sigma > 1e-20)
        InfoRow(w, "参考因子", g->freeRun.sigma > kFactorLimit ? "!.!!" : Format("%.2lf", g->freeRun.sigma));
    InfoRow(w, "自由", Format("%d", g->freeDegreesOfFreedom));
    w.EndTable(0);
}

namespace {

// Shared by the 3D, 2D and height parameters. The factor has three outcomes: up to 1e-20 its row
// is left out, above kFactorLimit a flag icon stands in for it, and in between it is printed with
// four decimals.
void IterationAndFactorRows(CHtmlReportWriter& w, int iterations, double factor) {
    InfoRow(w, "替代量", Format("%d", iterations));
    if (factor <= 1e-20) return;
    if (factor > kFactorLimit)
        IconRow(w, "参考因子", kResourceFlagIcon);
    else
        InfoRow(w, "参考因子", Format("%8.4lf", factor));
}

}  // namespace

void CAdjustmentReport::Write3DParameters(CHtmlReportWriter& w) const {
    const CGeodetic* g = m_document->GetGeodetic();
    w.BeginTable("平差参数", 0, 3);
    IterationAndFactorRows(w, g->run3D.iterations, g->run3D.sigma);
    w.EndTable(0);
}

void CAdjustmentReport::Write2DParameters(CHtmlReportWriter& w) const {
    const CGeodetic* g = m_document->GetGeodetic();
    w.BeginTable("平差参数", 0, 3);
    IterationAndFactorRows(w, g->run2D.iterations, g->run2D.sigma);
    InfoRow(w, "x(north)移动(偏移)", Format("%13.4lf m", g->translationNorth2D));
    InfoRow(w, "y(east)移动(偏移)", Format("%13.4lf m", g->translationEast2D));
    // The stored scale is a ratio close to 1, so its difference from 1 is shown in parts per
    // million: 1.0000025 prints as 2.5000 ppm.
    InfoRow(w, "比例", Format("%13.4lf ppm", (g->scale2D - 1.0) * 1000000.0));
    // Turns radians into arc seconds, since 648000 seconds make half a circle: 0.00001 rad prints
    // as 2.0626 s.
    InfoRow(w, "旋转", Format("%13.4lf s", g->rotation2D * 648000.0 / kPi));
    w.EndTable(0);
}

void CAdjustmentReport::WriteHeightParameters(CHtmlReportWriter& w) const {
    const CGeodetic* g = m_document->GetGeodetic();
    // The number of coefficients selects the model: 1 is a constant shift, 3 a sloping plane and 6
    // a quadratic surface. The formula text and the coefficient rows below both go by it and have
    // to stay in step.
    const int size = g->heightCoefficientCount;
    const double* c = g->heightCoefficients;
    w.BeginTable("平差参数", 0, 3);
    IterationAndFactorRows(w, g->heightRun.iterations, g->heightRun.sigma);
    InfoRow(w, "参考站", EscapeHtml(g->heightReferenceStation));
    InfoRow(w, "拟合函数", size == 1   ? "  H = H0 + A"
                           : size == 3 ? "  H = H0 + A + B * x + C * y"
                                       : "H = H0 + A + B * x + C * y + D * x * x + E * x * y + F * y * y");
    InfoRow(w, "A", Format("%12.6G", c[0]));
    if (size == 3 || size == 6) {
        // A slope is metres of height per metre of distance, so 0.000012 prints as 12.000 ppm.
        InfoRow(w, "B(北坡)", Format("%8.3lf ppm", c[1] * 1000000.0));
        InfoRow(w, "C(东坡)", Format("%8.3lf ppm", c[2] * 1000000.0));
    }
    if (size == 6) {
        InfoRow(w, "D", Format("%12.6G", c[3]));
        InfoRow(w, "E", Format("%12.6G", c[4]));
        InfoRow(w, "F", Format("%12.6G", c[5]));
    }
    w.EndTable(0);
}

// ---- vector tables ------------------------------------------------------------

void CAdjustmentReport::WriteBaselineStatus(CHtmlReportWriter& w) const {
    w.BeginTable("基线", 2, 3);
    TitleRow(w, {"起点->终点", "距离(m)", "方位角", "高程增量(m)", "解状态", "Ratio", "RMS", "星历类型",
                 "位置精度PDOP(m)", "水平精度HDOP(m)", "垂直精度VDOP(m)", "GPS卫星", "Glonass卫星", "北斗卫星",
                 "Galileo卫星"});
    for (const CVector* v : Vectors(*m_document)) {
        w.BeginRow(0);
        w.WriteCell(EscapeHtml(v->GetMarkerPair()), 0);
        int index = -1;
        VectorSolution s;
        if (v->GetResultRowEx(index, s)) {
            const int start = m_document->FindStationIndex(v->GetStartMarkerName());
            // The start station's position fixes the directions of north and east for this row. If
            // the start marker isn't found, a default BLH takes its place.
            const BLH p = start >= 0 ? m_document->GetStation(start)->GetPosition() : BLH();
            const double sB = std::sin(p.B), cB = std::cos(p.B), sL = std::sin(p.L), cL = std::cos(p.L);
            // Rotates the earth-centred difference into north and east at the start point. The up
            // component isn't computed, because the height difference is found another way below.
            const double n = -sB * cL * s.dX - sB * sL * s.dY + cB * s.dZ;
            const double e = -sL * s.dX + cL * s.dY;
            // The end point is found in earth-centred coordinates and converted back, so the
            // column shows a difference of ellipsoidal heights. The up component of the vector
            // would not do: over 10 km the earth's curvature alone makes the two differ by nearly
            // 8 m.
            XYZ end = XYZ().FromBLH(p);
            end += XYZ(s.dX, s.dY, s.dZ);
            // atan2 takes east before north, so the angle is counted from north toward east. The
            // ratio is stored in tenths, so 253 prints as 25.3.
            Cells(w, {Format("%.4lf", s.length), EscapeHtml(FormatAngleText(std::atan2(e, n), 1, 0)),
                      Format("%.3lf", BLH(end).H - p.H), EscapeHtml(VectorSolutionTypeName(s.type)),
                      Format("%4.1f", s.ratioX10 / 10.0), Format("%.4lf", s.rms), HasPreciseOrbit(*v) ? "精密" : "广播",
                      Format("%.4lf", s.precision3D), Format("%.4lf", s.precisionH), Format("%.4lf", s.precisionV)});
        } else {
            // Ten dashes match the ten cells of the solved branch and keep the satellite counts
            // under their own heads. A column added there needs one more here.
            for (int k = 0; k < 10; ++k) w.WriteCell("--", 0);
        }
        int gps = 0, glonass = 0, bds = 0, galileo = 0;
        v->CountSatellitesBySystem(gps, glonass, bds, galileo);
        Cells(w, {Format("%d", gps), Format("%d", glonass), Format("%d", bds), Format("%d", galileo)});
        w.EndRow();
    }
    w.EndTable(0);
}

void CAdjustmentReport::WriteBaselineCorrections(CHtmlReportWriter& w) const {
    w.BeginTable("基线校正", 2, 3);
    TitleRow(w, {"起点->终点", "DX/校正(m)", "DY/校正(m)", "DZ/校正(m)", "距离/校正(m)", "RMS/相对误差(m)"});
    const AdjustmentFigures figures = FreeFigures(*m_document);
    for (const CVector* v : Vectors(*m_document)) {
        // Vectors the test rejects are left out altogether, so this table can be shorter than the
        // baseline status table.
        if (!v->IsUsableWithKnownEnds()) continue;
        double d[3], length, sigma, misfit[3], lengthDifference;
        int relative = 0;
        v->GetAdjusted3D(figures, d, length, sigma, misfit, lengthDifference, relative);
        w.BeginRow(0);
        w.WriteCell(EscapeHtml(v->GetMarkerPair()), 0);
        for (int i = 0; i < 3; ++i) w.WriteCell(Format("%.4lf/%.4lf", d[i], misfit[i]), 0);
        w.WriteCell(Format("%.4lf/%.4lf", length, lengthDifference), 0);
        // The relative error is written as a ratio, with the whole number from GetAdjusted3D as
        // its second term.
        w.WriteCell(Format("%.4lf/1:%8d", sigma, relative), 0);
        w.EndRow();
    }
    w.EndTable(0);
}

// Prints the Tau values of the free adjustment without their signs; the chart uses the signed
// values.
void CAdjustmentReport::WriteTauTable(CHtmlReportWriter& w) const {
    w.BeginTable("表t(Tau)", 2, 3);
    TitleRow(w, {"基线", "Tau-X", "Tau-Y", "Tau-Z"});
    const AdjustmentFigures figures = FreeFigures(*m_document);
    for (const CVector* v : Vectors(*m_document)) {
        if (!v->IsUsableWithKnownEnds()) continue;
        // Zeroed beforehand because the result of GetCovariance isn't tested here: the row is
        // written either way and must not print uninitialised numbers.
        double misfit[3] = {}, tau[3] = {};
        v->GetCovariance(figures, misfit, tau);
        w.BeginRow(0);
        w.WriteCell(EscapeHtml(v->GetMarkerPair()), 0);
        for (double t : tau) w.WriteCell(Format("%.4lf", std::fabs(t)), 0);
        w.EndRow();
    }
    w.EndTable(0);
}

// Fills the caller's array, which must hold binCount entries, and returns the vertical range for
// the chart rather than a plain count. total becomes the number of Tau values counted, three for
// each vector that has them.
int CAdjustmentReport::CountTauHistogram(int binCount, int* bins, int& total) const {
    std::fill(bins, bins + binCount, 0);
    total = 0;
    const AdjustmentFigures figures = FreeFigures(*m_document);
    for (const CVector* v : Vectors(*m_document)) {
        double misfit[3], tau[3];
        // Here the return value decides, since a vector without Tau values would otherwise put
        // undefined numbers into the bins.
        if (!v->GetCovariance(figures, misfit, tau)) continue;
        for (double t : tau) ++bins[TauBin(t, binCount)];
        total += 3;
    }
    // The added 2 keeps the range above zero when no vector has been counted, as the chart divides
    // by it. With a highest bin of 8 the result is 10.
    return (binCount > 0 ? *std::max_element(bins, bins + binCount) : 0) + 2;
}

// Draws the histogram into a bitmap 300 pixels high and embeds it in the page. The 41 bins here,
// the 40 steps across the width and the loop up to 40 belong together and must be changed
// together.
void CAdjustmentReport::WriteTauChart(CHtmlReportWriter& w) const {
    int bins[41];
    int total = 0;
    const int m = CountTauHistogram(41, bins, total);
    const int width = w.GetContentWidth();
    platform::CairoCanvas canvas(width, 300);
    const int left = static_cast<int>(0.1 * width), right = static_cast<int>(0.9 * width);
    // The bars share the middle 80% of the width. For a width of 1000 the step is 20 pixels and
    // the left edge 100, which puts bin 20 at 500, exactly on the centre line.
    const double step = 0.8 * width / 40.0, scale = 300.0 / m;
    // The desktop's grey text colour (COLOR_GRAYTEXT of the classic scheme).
    canvas.SelectPen(platform::Pen::Solid(platform::RGB(109, 109, 109), 2));
    canvas.SetTextAlign(platform::kTaCenter | platform::kTaTop);
    auto line = [&](int x0, int y0, int x1, int y1) {
        canvas.MoveTo(x0, y0);
        canvas.LineTo(x1, y1);
    };
    line(width / 2, 270, width / 2, 30);
    canvas.TextOut(width / 2, 270, "0");
    line(left, 30, left, 270);
    canvas.TextOut(left, 270, "-1");
    line(right, 270, right, 30);
    canvas.TextOut(right, 270, "+1");
    line(static_cast<int>(0.05 * width), 270, static_cast<int>(0.95 * width), 270);
    const platform::COLORREF blue = platform::RGB(0, 0, 255);
    canvas.SelectPen(platform::Pen::Solid(blue, 1));
    canvas.SelectBrush(platform::Brush::Solid(blue));
    for (int i = 0; i <= 40; ++i) {
        const int x = static_cast<int>(i * step) + left;
        // Canvas y grows downward, so a bar rises from the base line at 270 by subtraction. With a
        // range of 10 the scale is 30, and a bin of 8 is drawn from 270 up to 30.
        canvas.Rectangle(x - 5, 270, x + 5, static_cast<int>(270 - bins[i] * scale));
    }
    w.WriteHeading("Chart of t(Tau) Check", 3);
    w.WriteImage(platform::EncodeBmp(canvas.Pixels(), platform::BmpDepth::Bits16));
}

void CAdjustmentReport::Write2DDistances(CHtmlReportWriter& w) const {
    w.BeginTable("2D网平差距离 ", 2, 3);
    TitleRow(w, {"起点", "终点", "北(x)/RMS(m)", "东(y)/RMS(m)", "2D距离(m)", "RMS(m)", "相对误差"});
    for (const CVector* v : Vectors(*m_document)) {
        if (!v->IsUsableWithKnownEnds2D()) continue;
        double dN, dE, distance, sN, sE, sD;
        int relative = 0;
        v->GetAdjusted2D(dN, dE, distance, sN, sE, sD, relative);
        // The distance's own rms decides for the whole row: once it is over the limit, the north
        // and east errors are masked too, even if they are small themselves.
        const bool over = sD > kRmsLimitM;
        w.BeginRow(2);
        Cells(w, {EscapeHtml(v->GetStartMarkerName()), EscapeHtml(v->GetEndMarkerName()),
                  Format("%.4lf/%s", dN, over ? "!!!.!" : Format("%.4lf", sN).c_str()),
                  Format("%.4lf/%s", dE, over ? "!!!.!" : Format("%.4lf", sE).c_str()), Format("%.4lf", distance),
                  over ? "!!!.!" : Format("%.4lf", sD), Format("1:%8d", relative)});
        w.EndRow();
    }
    w.EndTable(0);
}

// ---- station tables -----------------------------------------------------------

void CAdjustmentReport::WriteGeodeticTable(CHtmlReportWriter& w, int kind) const {
    const TORVIN_DATUM datum = m_document->GetGeodetic()->GetDatum();
    const bool utm = IsUtmDatum(datum);
    const char* heading = kind == 0 ? "自由网平差坐标" : kind == 1 ? "3D约束网平差坐标 " : "2D坐标BLH";
    w.BeginTable(heading, 2, 3);
    std::vector<std::string> heads = {"站点", "纬度/RMS(m)", "经度/RMS(m)", "高程/RMS(m)", "RMS(m)"};
    AddScaleHeads(heads, utm);
    TitleRow(w, heads);
    const int c = m_document->GetConfidenceLevel();
    for (const CStation* s : NetworkStations(*m_document)) {
        BLH p;
        double e[3] = {0, 0, 0}, rms = 0;
        bool known = false;
        if (kind == 0)
            s->GetFinalGeodetic(c, p, e, rms);
        else if (kind == 1)
            known = s->GetGeodetic(c, p, e, rms);
        else
            known = s->Get2DResultGeodetic(c, p, e, rms);
        // Tested on the total rms, which then masks the single errors of the row as well.
        const bool over = rms > kRmsLimitM;
        LATITUDE lat;
        lat.SetValue(p.B);
        LONGITUDE lon;
        lon.SetValue(p.L);
        w.BeginRow(0);
        w.WriteCell(EscapeHtml(s->GetName()), 0);
        // Stars stand for an error that doesn't apply, because the coordinate was given and not
        // estimated. The triangle icon below marks the same station in the rms column.
        w.WriteCell(EscapeHtml(lat.Format(5)) + "/" + (known ? "*****" : Error(e[0], over)), 0);
        w.WriteCell(EscapeHtml(lon.Format(5)) + "/" + (known ? "*****" : Error(e[1], over)), 0);
        w.WriteCell(Format("%9.4lf/", p.H) + (known ? "*****" : Error(e[2], over)), 0);
        if (known)
            w.WriteImageCell(ReportImageBytes(kResourceTriangleIcon));
        else
            w.WriteCell(Error(rms, over), 0);
        AddScaleCells(w, utm, datum, p);
        w.EndRow();
    }
    w.EndTable(0);
}

// Here kind has only two meanings, 0 for the free adjustment and anything else for constrained 3D;
// there is no 2D form of this table.
void CAdjustmentReport::WriteCartesianTable(CHtmlReportWriter& w, int kind) const {
    const TORVIN_DATUM datum = m_document->GetGeodetic()->GetDatum();
    const bool utm = IsUtmDatum(datum);
    w.BeginTable(kind == 0 ? "自由网平差坐标ECEF" : "3D约束网平差坐标 ECEF", 2, 3);
    std::vector<std::string> heads = {"站点", "X/RMS(m)", "Y/RMS(m)", "Z/RMS(m)", "RMS(m)"};
    AddScaleHeads(heads, utm);
    TitleRow(w, heads);
    const int c = m_document->GetConfidenceLevel();
    for (const CStation* s : NetworkStations(*m_document)) {
        BLH p;
        double e[3] = {0, 0, 0}, rms = 0;
        bool known = false;
        if (kind == 0)
            s->GetFinalGeodetic(c, p, e, rms);
        else
            known = s->GetGeodetic(c, p, e, rms);
        const bool over = rms > kRmsLimitM;
        // The station getters deliver latitude, longitude and height, so the Cartesian values are
        // derived from them for display. The geodetic form is still needed for the scale factor
        // cells.
        const XYZ x = XYZ().FromBLH(p);
        const double v[3] = {x.X, x.Y, x.Z};
        w.BeginRow(0);
        w.WriteCell(EscapeHtml(s->GetName()), 0);
        for (int i = 0; i < 3; ++i) w.WriteCell(Format("%.4f/", v[i]) + (known ? "*****" : Error(e[i], over)), 0);
        if (known)
            w.WriteImageCell(ReportImageBytes(kResourceTriangleIcon));
        else
            w.WriteCell(Error(rms, over), 0);
        AddScaleCells(w, utm, datum, p);
        w.EndRow();
    }
    w.EndTable(0);
}

void CAdjustmentReport::Write3DGrid(CHtmlReportWriter& w) const {
    const TORVIN_DATUM datum = m_document->GetGeodetic()->GetDatum();
    const bool utm = IsUtmDatum(datum);
    w.BeginTable("3D约束网平差坐标 xyh", 2, 3);
    std::vector<std::string> heads = {"站点", "x/RMS(m)", "y/RMS(m)", "H/RMS(m)", "RMS(m)"};
    AddScaleHeads(heads, utm);
    TitleRow(w, heads);
    const int c = m_document->GetConfidenceLevel();
    for (const CStation* s : NetworkStations(*m_document)) {
        NEH grid;
        double e[3] = {0, 0, 0}, rms = 0;
        const bool known = s->Get3DResultGrid(c, grid, e, rms);
        BLH p;
        double unused[3], unusedRms;
        // Called a second time only for the geodetic position that the scale factors need. Its
        // errors go into separate variables so that they don't overwrite those of the grid
        // coordinates.
        s->GetGeodetic(c, p, unused, unusedRms);
        const bool over = rms > kRmsLimitM;
        const double v[3] = {grid.N, grid.E, grid.H};
        w.BeginRow(0);
        w.WriteCell(EscapeHtml(s->GetName()), 0);
        for (int i = 0; i < 3; ++i) w.WriteCell(Format("%.4f/", v[i]) + (known ? "*****" : Error(e[i], over)), 0);
        if (known)
            w.WriteImageCell(ReportImageBytes(kResourceTriangleIcon));
        else
            w.WriteCell(Error(rms, over), 0);
        AddScaleCells(w, utm, datum, p);
        w.EndRow();
    }
    w.EndTable(0);
}

// Adds the error ellipse to the grid coordinates: both semi-axes and the orientation. A known
// station has no ellipse, so its branch fills those cells with blanks or the icon and still writes
// seven cells.
void CAdjustmentReport::Write2DGrid(CHtmlReportWriter& w) const {
    w.BeginTable("2D坐标", 2, 3);
    TitleRow(w, {"站点", "北(x)/RMS(m)", "东(y)/RMS(m)", "RMS(m)", "E(m)", "F(m)", "ET(度:分:秒)"});
    const int c = m_document->GetConfidenceLevel();
    for (const CStation* s : NetworkStations(*m_document)) {
        double n = 0, e = 0, sN = 0, sE = 0, rms = 0, major = 0, minor = 0, orientation = 0;
        const bool known = s->Get2DResult(c, n, e, sN, sE, rms, major, minor, orientation);
        w.BeginRow(2);
        w.WriteCell(EscapeHtml(s->GetName()), 0);
        if (known) {
            Cells(w, {Format("%.4lf/--", n), Format("%.4lf/--", e), " ", " "});
            w.WriteImageCell(ReportImageBytes(kResourceTriangleIcon));
            w.WriteCell(" ", 0);
        } else {
            const bool over = rms > kRmsLimitM;
            // Captures the row's limit test, so position errors and ellipse axes are masked
            // together. The orientation is printed regardless.
            auto fig = [over](double v) { return over ? std::string("!!!") : Format("%.4lf", v); };
            B_L angle;
            angle.SetValue(orientation);
            Cells(w, {Format("%.4lf/", n) + fig(sN), Format("%.4lf/", e) + fig(sE), fig(rms), fig(major), fig(minor),
                      EscapeHtml(angle.Format(0))});
        }
        w.EndRow();
    }
    w.EndTable(0);
}

void CAdjustmentReport::WriteHeightCoordinates(CHtmlReportWriter& w) const {
    w.BeginTable("高程拟合坐标.", 2, 3);
    TitleRow(w, {"站点", "高程(m)", "RMS(m)"});
    for (const CStation* s : NetworkStations(*m_document)) {
        double h = 0, rms = 0;
        const bool known = s->GetFittedHeight(h, rms);
        w.BeginRow(2);
        w.WriteCell(EscapeHtml(s->GetName()), 0);
        w.WriteCell(Format("%24.4lf", h), 0);
        if (known)
            w.WriteImageCell(ReportImageBytes(kResourceTriangleIcon));
        else
            w.WriteCell(rms > kHeightRmsLimitM ? "!!!" : Format("%24.4lf", rms), 0);
        w.EndRow();
    }
    w.EndTable(0);
}
