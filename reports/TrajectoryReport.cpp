// The trajectory report of one kinematic baseline: a frame report with the
// project, its coordinate system, the processing settings, the baseline's
// results and one detail row per selected record or collected point.
#include <algorithm>
#include <filesystem>
#include <map>

#include "core/Angle.h"
#include "core/EnumTexts.h"
#include "core/GnssTime.h"
#include "core/Utilities.h"
#include "model/CollectPoint.h"
#include "model/CollectPointLog.h"
#include "model/Record.h"
#include "platform/Text.h"
#include "processing/BlProcessConfig.h"
#include "reports/OutReport.h"
#include "reports/ReportImages.h"
#include "reports/ReportText.h"
#include "reports/TrajectoryExport.h"

namespace {

using platform::Format;

// Turns one trajectory job into framed HTML pages. WriteTrajectoryReport opens the document, has
// COutReport write the leading sections and then calls the section writers below in order; they
// share the frame writer and the job, and each one ends its table before the next begins. The two
// detail writers hand DetailTable a row as texts keyed by column bit, so they fill in the same
// cells whatever the user selected. DetailColumns turns the column mask into the captions and bits
// that get printed.
constexpr double kDegreesPerRadian = 180.0 / 3.141592653589793;
// A table lives on the frame writer's grid; a longer list continues in a
// table of its own (with its own header row) rather than losing rows.
constexpr int kRowsPerTable = CHtmlFrameDoc::kGridRows - 2;

// A detail column: its mask bit and its caption.
struct Column {
    // Serves twice: it is tested against the column mask, and it is the key under which a row's
    // map holds this column's text.
    int bit;
    std::string caption;
};

// Lists the columns in print order and then drops those whose bit the mask lacks, so the mask can
// hide a column but not move it. With the Time and RMS bits set, the result is Time, then RMS. The
// coordinate captions follow the coordinate kind, so it must be the kind the cell texts are
// formatted for.
std::vector<Column> DetailColumns(TrajectoryColumnMask mask, CoordinateKind kind, bool withTimeSpan) {
    std::string first, second, third;
    GetCoordinateLabels(kind, first, second, third);
    std::vector<Column> all = {{kColumnIndex, "No."},       {kColumnDate, "Date"},         {kColumnTime, "Time"}};
    // Sits between Time and Marker. EpochTable passes false because it supplies no text for this
    // bit, and the column would print blank there.
    if (withTimeSpan) all.push_back({kColumnTimeSpan, "Time Span"});
    const std::vector<Column> rest = {
        {kColumnMarker, "Marker"},       {kColumnSolution, "Solution"},    {kColumnRms, "RMS"},
        {kColumnPdop, "PDOP"},           {kColumnCoordinate1, first},      {kColumnCoordinate2, second},
        {kColumnCoordinate3, third},     {kColumnAntennaHeight, "Ant.H"},  {kColumnSpeedX, "Speed X"},
        {kColumnSpeedY, "Speed Y"},      {kColumnSpeedZ, "Speed Z"},       {kColumnSpeedE, "Speed E"},
        {kColumnSpeedN, "Speed N"},      {kColumnSpeedU, "Speed U"},       {kColumnSpeedEN, "Speed EN"},
        {kColumnSatellites, "Sat.N"},    {kColumnGps, "GPS"},              {kColumnBds, "BDS"},
        {kColumnGlonass, "GLO"},         {kColumnGalileo, "GAL"},          {kColumnLeaps, "Leaps"}};
    all.insert(all.end(), rest.begin(), rest.end());
    std::vector<Column> shown;
    for (const Column& c : all)
        if (IsBitSet(c.bit, mask)) shown.push_back(c);
    return shown;
}

// Writes rows of cells keyed by column bit, in tables of at most
// kRowsPerTable rows under a header row each.
class DetailTable {
public:
    // Opens the first table at once, so a list without rows still prints its header. The writer is
    // held by reference and must outlive this object.
    DetailTable(CHtmlFrameDoc& w, std::vector<Column> columns, bool valueCells)
        : m_w(w), m_columns(std::move(columns)), m_valueCells(valueCells) {
        Open();
    }
    // Closes the last table. The object therefore has to go out of scope before anything else is
    // written after the table; both detail functions keep it as a local until they return.
    ~DetailTable() { m_w.EndTable(); }
    // Writes one data row under the current header. Texts go to the writer as given, so callers
    // escape whatever comes from project data.
    void Row(const std::map<int, std::string>& cells) {
        // The test runs before the write, so a list that exactly fills a table does not leave an
        // empty one behind it. If kRowsPerTable were 98, data row 98 would land on row 99, and row
        // 99 of the list would open a new table and land on row 2.
        if (m_row == kRowsPerTable + 1) {
            m_w.EndTable();
            Open();
        }
        ++m_row;
        int column = 1;
        for (const Column& c : m_columns) {
            // A bit without a text prints an empty cell, which keeps the later cells under their
            // own captions. Texts whose bit is not among the shown columns are ignored.
            const auto it = cells.find(c.bit);
            m_w.WriteCell(m_row, 1, column++, 1, it == cells.end() ? "" : it->second, m_valueCells ? 0 : 1, 1,
                          m_valueCells ? 1 : 0);
        }
    }

private:
    // Begins a table and writes the captions on row 1; m_row goes back to 1 so that the next data
    // row lands on row 2.
    void Open() {
        m_w.BeginTable(1);
        int column = 1;
        for (const Column& c : m_columns) m_w.WriteCell(1, 1, column++, 1, EscapeHtml(c.caption), 1, 1, 0);
        m_row = 1;
    }

    CHtmlFrameDoc& m_w;
    std::vector<Column> m_columns;
    bool m_valueCells;
    // Last row used in the open table, the header included; 1 means that the table holds just its
    // header.
    int m_row = 1;
};

// Builds a numbered heading: section 4, subsection 2 and the title "X" give "4.2 X".
std::string Heading(int section, int subSection, const char* title) {
    return Format("%d.%d %s", section, subSection, title);
}

// Label and Value differ in a single style argument, 1 for a label and 0 for a value. Neither
// escapes its text.
void Label(CHtmlFrameDoc& w, int row, int column, const std::string& text) { w.WriteCell(row, 1, column, 1, text, 1, 1, 1); }
void Value(CHtmlFrameDoc& w, int row, int column, const std::string& text) { w.WriteCell(row, 1, column, 1, text, 0, 1, 1); }

// Lays the properties out sideways: the labels go down column 1, the start file down column 2 and
// the end file down column 3.
void BaselineProperties(CHtmlFrameDoc& w, const TrajectoryJob& job, int section, int sub) {
    w.WriteHeading(0, Heading(section, sub, "基线属性"));
    w.BeginTable(1);
    // Runs parallel to values[] below, entry by entry. A new property needs a place in both arrays
    // and a higher bound in the three row loops.
    const char* labels[] = {"观测文件", "站点", "接收机", "天线相位中心高", "测量到", "天线类型", "星历类型"};
    for (int row = 1; row <= 7; ++row) Label(w, row, 1, labels[row - 1]);
    int column = 2;
    for (const TrajectoryFileFacts* f : {&job.startFile, &job.endFile}) {
        if (f->present) {
            const std::string values[] = {EscapeHtml(f->fileName), EscapeHtml(f->markerName),
                                          EscapeHtml(f->receiverId), Format("%.4f", f->antennaHeightM),
                                          EscapeHtml(f->heightMethod), EscapeHtml(f->antennaType),
                                          f->preciseOrbit ? "精密" : "广播"};
            for (int row = 1; row <= 7; ++row) Value(w, row, column, values[row - 1]);
        } else {
            for (int row = 1; row <= 7; ++row) Value(w, row, column, "--");  // the file left the project
        }
        // Advances for an absent file too, so the end file stays in column 3 when the start file
        // is gone.
        ++column;
    }
    w.EndTable();
}

// Takes the baseline's start file as the reference station. The captions are on row 1 and the
// position on row 2, with dashes when the file is absent.
void ReferencePosition(CHtmlFrameDoc& w, const TrajectoryJob& job, int section, int sub) {
    w.WriteHeading(0, Heading(section, sub, "参考站位置"));
    w.BeginTable(1);
    Label(w, 1, 1, "WGS84纬度");
    Label(w, 1, 2, "WGS84经度");
    Label(w, 1, 3, "大地高");
    if (job.startFile.present) {
        const BLH p = job.startFile.position;
        LATITUDE lat;
        lat.SetValue(p.B);
        LONGITUDE lon;
        lon.SetValue(p.L);
        Value(w, 2, 1, EscapeHtml(lat.Format(5)));
        Value(w, 2, 2, EscapeHtml(lon.Format(5)));
        Value(w, 2, 3, Format("%.4f", p.H));
    } else {
        for (int c = 1; c <= 3; ++c) Value(w, 2, c, "--");
    }
    w.EndTable();
}

void SolutionSummary(CHtmlFrameDoc& w, const TrajectoryJob& job, int section, int sub) {
    w.WriteHeading(0, Heading(section, sub, "解算结果"));
    w.BeginTable(1);
    // The track's own record count wins; the stored epoch count stands in when that is zero.
    const int n = job.trackRecordCount != 0 ? job.trackRecordCount : job.storedEpochCount;
    Label(w, 1, 1, "历元");
    Value(w, 1, 2, Format("%d", n));
    Label(w, 2, 1, "固定历元");
    Value(w, 2, 2, Format("%d", job.fixedCount));
    Label(w, 3, 1, "固定比例");
    // The check on n avoids a division by zero, and 100.0 forces floating-point arithmetic: 950
    // fixed of 1000 epochs prints 95.000%.
    Value(w, 3, 2, n > 0 ? Format("%.3f%%", job.fixedCount * 100.0 / n) : "--");
    Label(w, 4, 1, "标识点");
    // Markers are counted from the end file alone. An absent file and a count of zero both print
    // dashes.
    const int marks = job.endFile.present ? job.endFile.markerPoints : 0;
    Value(w, 4, 2, marks > 0 ? Format("%d", marks) : "--");
    w.EndTable();
}

// Writes one row per selected record. The texts are formatted whether or not their column is
// shown; DetailTable picks out what the mask selects.
void EpochTable(CHtmlFrameDoc& w, ITrajectoryProgress& progress, const TrajectoryJob& job, int section, int sub) {
    w.WriteHeading(0, Heading(section, sub, "细节"));
    DetailTable table(w, DetailColumns(job.settings.columnMask, job.kind, false), false);
    const int n = static_cast<int>(job.source.records.size());
    progress.SetRange(0, n);
    for (int i = 0; i < n; ++i) {
        progress.SetPos(i);
        const CRecord& r = *job.source.records[i].record;
        // Null when the baseline has no start file or that file has no station; it is passed on
        // unchanged.
        const CStation* base = job.source.baseStation;
        std::map<int, std::string> c;
        std::string date, time;
        FormatGpsDateTime(r.GetWeek(), r.GetTime(), date, time);
        std::string a, b, h;
        r.FormatCoordinates(base, a, b, h, job.kind);
        std::string x, y, z, north, east, up, horizontal;
        r.FormatXyzSpeed(x, y, z);
        // North comes back before east, while the table shows E, N, U. The outputs are all
        // strings, so a swapped pair would compile unnoticed.
        r.FormatLocalSpeed(base, north, east, up, horizontal);
        int gps = 0, glonass = 0, bds = 0, galileo = 0;
        // The outputs run GPS, GLONASS, BDS, Galileo, which is not the order of the table columns.
        r.CountSatellitesBySystem(gps, glonass, bds, galileo);
        const std::string marker = r.GetMarker();
        // The number is the record's place in the track, not in this table: selected records with
        // track indexes 0 and 5 print as 1 and 6.
        c = {{kColumnIndex, Format("%d", job.source.records[i].trackIndex + 1)},
             {kColumnDate, date},
             {kColumnTime, time},
             {kColumnMarker, marker.empty() ? "--" : EscapeHtml(marker)},
             {kColumnSolution, EscapeHtml(r.GetSolutionTypeName())},
             {kColumnRms, Format("%.3lf", r.GetRms())},
             {kColumnPdop, Format("%.3lf", static_cast<double>(r.GetPdop()))},
             {kColumnCoordinate1, EscapeHtml(a)},
             {kColumnCoordinate2, EscapeHtml(b)},
             {kColumnCoordinate3, EscapeHtml(h)},
             {kColumnAntennaHeight, Format("%.3lf", r.GetAntennaHeight())},
             {kColumnSpeedX, x},
             {kColumnSpeedY, y},
             {kColumnSpeedZ, z},
             {kColumnSpeedE, east},
             {kColumnSpeedN, north},
             {kColumnSpeedU, up},
             {kColumnSpeedEN, horizontal},
             {kColumnSatellites, Format("%d", r.GetSatellitesUsed())},
             {kColumnGps, Format("%d", gps)},
             {kColumnBds, Format("%d", bds)},
             {kColumnGlonass, Format("%d", glonass)},
             {kColumnGalileo, Format("%d", galileo)},
             {kColumnLeaps, Format("%d", job.leapSeconds)}};
        table.Row(c);
    }
}

// Writes one row per collected point from the statistics over that point. These arrive as numbers,
// so units and decimals are settled here, unlike in EpochTable, where the record formats its own
// coordinates and speeds.
void StopAndGoTable(CHtmlFrameDoc& w, ITrajectoryProgress& progress, const TrajectoryJob& job, int section,
                    int sub) {
    w.WriteHeading(0, Heading(section, sub, "细节"));
    DetailTable table(w, DetailColumns(job.settings.columnMask, job.kind, true), true);
    const int m = static_cast<int>(job.source.points.size());
    progress.SetRange(0, m);
    // Subtracting the geoid undulation turns an ellipsoidal height into a height above the geoid.
    // An ellipsoidal height of 50.000 with an undulation of 37.500 prints 12.500; height type 0
    // leaves the height as it is.
    const double u = job.settings.heightType != 0 ? job.source.endUndulation : 0.0;
    for (int i = 0; i < m; ++i) {
        progress.SetPos(i);
        const CCollectPoint& p = *job.source.points[i];
        CollectPointStatistics st;
        p.GetStatistics(job.source.baseStation, job.kind, st);
        std::string date, time;
        FormatGpsDateTime(p.GetWeek(0), p.GetStartOrShiftedEnd(0), date, time);
        // Kind 0 holds latitude and longitude in radians, so they are converted to degrees: 0.63
        // prints 36.0963410932. Ten decimals of a degree are about a hundredth of a millimetre on
        // the ground. Other kinds print their values directly, and the undulation is not applied
        // to their third coordinate.
        const bool geodetic = job.kind == 0;
        const std::string label = p.GetLabel();
        table.Row({{kColumnIndex, Format("%d", i + 1)},
                   {kColumnDate, date},
                   {kColumnTime, time},
                   {kColumnTimeSpan, FormatDuration(static_cast<int>(p.GetDuration()))},
                   {kColumnMarker, label.empty() ? "--" : EscapeHtml(label)},
                   {kColumnSolution, EscapeHtml(st.typeName)},
                   {kColumnRms, Format("%.3lf", st.meanRms)},
                   {kColumnPdop, Format("%.3lf", st.meanPdop)},
                   {kColumnCoordinate1, geodetic ? Format("%.10lf", st.coordinates[0] * kDegreesPerRadian)
                                                 : Format("%.3lf", st.coordinates[0])},
                   {kColumnCoordinate2, geodetic ? Format("%.10lf", st.coordinates[1] * kDegreesPerRadian)
                                                 : Format("%.3lf", st.coordinates[1])},
                   {kColumnCoordinate3, Format("%.3lf", st.coordinates[2] - (geodetic ? u : 0.0))},
                   {kColumnAntennaHeight, Format("%.3lf", st.antennaHeight)},
                   {kColumnSpeedX, Format("%10.3lf", st.speed[0])},
                   {kColumnSpeedY, Format("%10.3lf", st.speed[1])},
                   {kColumnSpeedZ, Format("%10.3lf", st.speed[2])},
                   {kColumnSpeedE, Format("%10.3lf", st.east)},
                   {kColumnSpeedN, Format("%10.3lf", st.north)},
                   {kColumnSpeedU, Format("%10.3lf", st.up)},
                   {kColumnSpeedEN, Format("%10.3lf", st.horizontal)},
                   {kColumnSatellites, Format("%d", st.satellites)},
                   {kColumnGps, Format("%d", st.gps)},
                   {kColumnBds, Format("%d", st.bds)},
                   {kColumnGlonass, Format("%d", st.glonass)},
                   {kColumnGalileo, Format("%d", st.galileo)},
                   {kColumnLeaps, Format("%d", job.leapSeconds)}});
    }
}

}  // namespace

// Writes the whole report. Section numbers are fixed, so without processing settings number 3 is
// missing and the results remain section 4.
void WriteTrajectoryReport(ITrajectoryProgress& progress, const TrajectoryJob& job) {
    RegisterReportImages();
    CHtmlFrameDoc w(job.opener);
    std::error_code ignored;
    // The error_code overload reports a failure without throwing, and an existing folder is no
    // error. The folder has to be there before the banner is written into it.
    std::filesystem::create_directories(job.folder, ignored);
    WriteFileResource(kResourceReportBanner, (std::filesystem::path(job.folder) / "AdjReportHeader.gif").string());
    const bool stopAndGo = job.settings.outputMode == kOutputStopAndGo;
    // The suffix goes into both the title and the file prefix, so the two output modes of a
    // baseline get different names.
    const std::string name = job.baselineName + (stopAndGo ? " PPK" : "");
    if (!w.Begin(name + " 基线报告", job.folder, ToFileComponent(name) + "-")) return;
    COutReport report(nullptr);
    report.WriteProjectProperties(&w, 1, job.projectName);
    report.WriteCoordinateSystemSection(&w, 2, job.datum);
    if (job.processing) report.WriteProcessingSettingsSection(&w, 3, job.processing);

    const int section = 4;
    // Incremented just before each subsection, so leaving out the reference station causes no gap:
    // the summary is 4.3 with it and 4.2 without.
    int sub = 0;
    w.WriteHeading(1, Format("%d %s", section, "解算结果"));
    BaselineProperties(w, job, section, ++sub);
    if (IsBitSet(kPartReferenceStation, job.settings.columnMask)) ReferencePosition(w, job, section, ++sub);
    SolutionSummary(w, job, section, ++sub);
    if (stopAndGo)
        StopAndGoTable(w, progress, job, section, ++sub);
    else
        EpochTable(w, progress, job, section, ++sub);

    if (IsBitSet(kPartQuality, job.settings.columnMask)) {
        platform::Canvas* canvas = w.CreateCanvas(1000, 300);
        w.WriteHeading(1, Format("%d %s", 5, "质量"));
        w.WriteHeading(0, Heading(5, 1, "质量"));
        // Without a drawing callback the canvas is saved as created, and the section still shows a
        // picture.
        if (job.drawQuality) job.drawQuality(canvas, 1000, 300);
        // SaveCanvas takes the name without an extension and WriteImage takes it with .bmp, so
        // both must start from this same string.
        const std::string picture = ToFileComponent(job.baselineName + "-Quality");
        w.SaveCanvas(picture);
        w.WriteImage(picture + ".bmp");
    }
}
