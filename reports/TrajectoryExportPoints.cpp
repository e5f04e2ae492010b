// The stop-and-go and camera-event outputs of a kinematic baseline, and the
// three export entry points that pick a writer by mode and format.
#include <cmath>
#include <fstream>
#include <string>

#include "core/EnumTexts.h"
#include "core/GnssTime.h"
#include "core/Utilities.h"
#include "model/CollectPoint.h"
#include "model/Record.h"
#include "platform/Text.h"
#include "reports/ReportText.h"
#include "platform/AsideFile.h"
#include "reports/TrajectoryExport.h"

namespace {

using platform::Format;

// Writes collected points and camera events as text, and holds the entry points that turn a job
// into a file. ExportTrajectory and ExportPpkPoints compose the path, pick a writer by format and
// return the path, or an empty string on failure. ExportEvents writes CSV whatever format is set,
// with its own fixed fields, no header and no column mask. HTML takes another way: WriteHtmlReport
// learns the file's path from a callback during the report.
constexpr const char* kLineEnd = "\r\n";
constexpr double kDegreesPerRadian = 180.0 / 3.141592653589793;
// Used to bring event times back into one GPS week after a shift.
constexpr double kSecondsPerWeek = 604800.0;
// Event times are written in Beijing time.
constexpr double kEventZoneShiftS = 28800.0;

class CsvFields {
public:
    CsvFields(std::ostream& out, TrajectoryColumnMask mask) : m_out(out), m_mask(mask) {}
    // A masked column leaves no empty field behind, so these rows match the header only when both
    // get the same mask.
    void Field(int bit, const std::string& text) {
        if (IsBitSet(bit, m_mask)) m_out << text << ',';
    }

private:
    std::ostream& m_out;
    TrajectoryColumnMask m_mask;
};

// Follows the column order of WriteCsvHeader with its time span. The number is the caller's count
// from 1, not a property of the point.
void WritePointLine(std::ostream& out, const TrajectoryJob& job, int number, const CCollectPoint& point) {
    CollectPointStatistics st;
    // The statistics come in the job's coordinate kind, which is why the units below depend on it.
    point.GetStatistics(job.source.baseStation, job.kind, st);
    std::string date, time;
    // Both calls take the same selector, 0 for the start; mixing selectors could join a week to a
    // time from the other end.
    FormatGpsDateTime(point.GetWeek(0), point.GetStartOrShiftedEnd(0), date, time);
    CsvFields line(out, job.settings.columnMask);
    line.Field(kColumnIndex, Format("%d", number));
    line.Field(kColumnDate, date);
    line.Field(kColumnTime, time);
    // The cast drops the fraction: 12.9 seconds count as 12.
    line.Field(kColumnTimeSpan, FormatDuration(static_cast<int>(point.GetDuration())));
    line.Field(kColumnMarker, EscapeCsv(point.GetLabel()));
    line.Field(kColumnSolution, EscapeCsv(st.typeName));
    line.Field(kColumnRms, Format("%.3lf", st.meanRms));
    line.Field(kColumnPdop, Format("%.3lf", st.meanPdop));
    // Kind 0 holds two angles in radians and a height. The angles become degrees with ten
    // decimals, and only in this branch can the undulation be taken off. Other kinds are written
    // as they are, with three decimals.
    if (job.kind == 0) {
        const double undulation = job.settings.heightType != 0 ? job.source.endUndulation : 0.0;
        line.Field(kColumnCoordinate1, Format("%.10lf", st.coordinates[0] * kDegreesPerRadian));
        line.Field(kColumnCoordinate2, Format("%.10lf", st.coordinates[1] * kDegreesPerRadian));
        line.Field(kColumnCoordinate3, Format("%.3lf", st.coordinates[2] - undulation));
    } else {
        line.Field(kColumnCoordinate1, Format("%.3lf", st.coordinates[0]));
        line.Field(kColumnCoordinate2, Format("%.3lf", st.coordinates[1]));
        line.Field(kColumnCoordinate3, Format("%.3lf", st.coordinates[2]));
    }
    line.Field(kColumnAntennaHeight, Format("%.3lf", st.antennaHeight));
    // The speeds are padded to ten characters, so 1.5 is written with five leading spaces.
    line.Field(kColumnSpeedX, Format("%10.3lf", st.speed[0]));
    line.Field(kColumnSpeedY, Format("%10.3lf", st.speed[1]));
    line.Field(kColumnSpeedZ, Format("%10.3lf", st.speed[2]));
    line.Field(kColumnSpeedE, Format("%10.3lf", st.east));
    line.Field(kColumnSpeedN, Format("%10.3lf", st.north));
    line.Field(kColumnSpeedU, Format("%10.3lf", st.up));
    line.Field(kColumnSpeedEN, Format("%10.3lf", st.horizontal));
    line.Field(kColumnSatellites, Format("%d", st.satellites));
    line.Field(kColumnGps, Format("%d", st.gps));
    line.Field(kColumnBds, Format("%d", st.bds));
    line.Field(kColumnGlonass, Format("%d", st.glonass));
    line.Field(kColumnGalileo, Format("%d", st.galileo));
    line.Field(kColumnLeaps, Format("%d", job.leapSeconds));
    out << kLineEnd;
}

// One camera event: the mean of its records, dated at its shifted end.
bool WriteEventLine(std::ostream& out, const TrajectoryJob& job, const CCollectPoint& point) {
    const int n = point.GetRecordCount();
    // Leaves before anything is written and keeps the divisions below from having a zero count.
    if (n < 1) return false;
    double sum[3] = {0, 0, 0}, rms = 0;
    for (int i = 0; i < n; ++i) {
        double c[3];
        point.GetRecord(i)->GetCoordinates(job.source.baseStation, c[0], c[1], c[2], job.kind);
        for (int k = 0; k < 3; ++k) sum[k] += c[k];
        rms += point.GetRecord(i)->GetRms();
    }
    for (double& v : sum) v /= n;
    rms /= n;
    const double height = sum[2] - (job.settings.heightType != 0 ? job.source.endUndulation : 0.0);
    int week = point.GetWeek(1);
    // The unshifted value is kept because the line's last field prints it times 1000, while the
    // date and time use the adjusted copy.
    const double raw = point.GetStartOrShiftedEnd(1);
    double t = raw;
    // A negative time belongs to the week before: -5 becomes 604795 with the week reduced by one.
    // The zone shift then makes it 633595, and the next test turns that into 28795 in the original
    // week.
    if (t < 0) {
        t += kSecondsPerWeek;
        --week;
    }
    t += kEventZoneShiftS;
    // The zone shift can pass the week's end: 590000 becomes 618800, then 14000 of the next week.
    if (t > kSecondsPerWeek) {
        t -= kSecondsPerWeek;
        ++week;
    }
    std::string date, time;
    FormatGpsDateTime(week, t, date, time);
    // An rms of 0.068 gives 0.004624 / 0.4624 = 0.01, and the two roots printed below are then
    // about 0.0632 and 0.0707.
    const double w = rms * rms / 0.4624;  // 0.68 squared
    // Applies to the first two values only; the height is never scaled.
    const double scale = job.kind == 0 ? kDegreesPerRadian : 1.0;
    // Labels are plain words from the event file; quoted when they would
    // add a field or a line.
    out << Format("%-5s, %s, %s, %.10lf, %.10lf, %.4lf, %.10lf, %.10lf, %.10lf, %.5lf", EscapeCsv(point.GetLabel()).c_str(),
                  date.c_str(), time.c_str(), sum[0] * scale, sum[1] * scale, height, std::sqrt(0.4 * w),
                  std::sqrt(0.5 * w), rms, raw * 1000.0)
        << kLineEnd;
    return true;
}

}  // namespace

bool TrajectoryExporter::WritePointCsv(ITrajectoryProgress& progress, const std::string& path,
                                       const TrajectoryJob& job) {
    platform::AsideFile aside(path);
    if (!aside.IsOpen()) return false;
    std::ofstream& file = aside.Stream();
    // Asks for the time span title because WritePointLine always offers that field.
    WriteCsvHeader(file, job.settings.columnMask, job.kind, true);
    const int count = static_cast<int>(job.source.points.size());
    progress.SetRange(0, count);
    for (int i = 0; i < count; ++i) {
        progress.SetPos(i + 1);
        WritePointLine(file, job, i + 1, *job.source.points[i]);
    }
    return aside.Commit();
}

// Writes one entry per epoch in the chosen format. An empty result means an unknown format or a
// writer that failed.
std::string TrajectoryExporter::ExportTrajectory(ITrajectoryProgress& progress, const TrajectoryJob& job) {
    const int format = job.settings.outputFormat;
    // Not const, because the DXF writer may add an extension, and the changed name is the one
    // returned.
    std::string path = ComposeExportPath(job.folder, job.baselineName, kOutputEpochs, job.kind, format);
    bool written = false;
    switch (format) {
    case kFormatCsv:
        written = WriteRecordCsv(progress, path, job.leapSeconds, job.settings.columnMask, job.kind, job.source);
        break;
    // Returns at once, leaving the composed path unused: the report supplies its own.
    case kFormatHtml: return WriteHtmlReport(progress, job);
    case kFormatDxf: written = WriteRecordDxf(progress, path, job.source); break;
    case kFormatKml: written = WriteRecordKml(progress, path, job.source); break;
    case kFormatGga: written = WriteRecordGga(progress, path, job.leapSeconds, job.source); break;
    default: return {};
    }
    return written ? path : std::string();
}

// Works like ExportTrajectory, but on points. Only the CSV and KML writers called here receive the
// height type.
std::string TrajectoryExporter::ExportPpkPoints(ITrajectoryProgress& progress, const TrajectoryJob& job) {
    const int format = job.settings.outputFormat;
    std::string path = ComposeExportPath(job.folder, job.baselineName, kOutputStopAndGo, job.kind, format);
    bool written = false;
    switch (format) {
    case kFormatCsv: written = WritePointCsv(progress, path, job); break;
    case kFormatHtml: return WriteHtmlReport(progress, job);
    case kFormatDxf: written = WritePointDxf(progress, path, job.source); break;
    case kFormatKml: written = WritePointKml(progress, path, job.source, job.settings.heightType); break;
    default: return {};  // no GGA of points
    }
    return written ? path : std::string();
}

std::string TrajectoryExporter::ExportEvents(ITrajectoryProgress& progress, const TrajectoryJob& job) {
    const std::string path = ComposeExportPath(job.folder, job.baselineName, kOutputEvents, job.kind, kFormatCsv);
    platform::AsideFile aside(path);
    if (!aside.IsOpen()) return {};
    std::ofstream& file = aside.Stream();
    const int count = static_cast<int>(job.source.points.size());
    progress.SetRange(0, count);
    for (int i = 0; i < count; ++i) {
        progress.SetPos(i + 1);
        // The result is not needed: an event without records simply adds no line, and the others
        // follow.
        WriteEventLine(file, job, *job.source.points[i]);
    }
    // The path is handed out only after a successful commit, so a path that is not empty means a
    // finished file.
    return aside.Commit() ? path : std::string();
}

// If the report never calls the opener, the result stays empty, the same sign of failure the other
// formats give. If it calls more than once, the last path is returned.
std::string TrajectoryExporter::WriteHtmlReport(ITrajectoryProgress& progress, const TrajectoryJob& job) {
    std::string frameset;
    // A copy, so that replacing the opener does not touch the caller's job.
    TrajectoryJob run = job;
    // Captures locals by reference, so the report must call it before this function returns and
    // must not keep it for later.
    run.opener = [&](const std::string& path) {
        frameset = path;
        // The caller's opener is optional, hence the test; when set, it still receives the same
        // path.
        if (job.opener) job.opener(path);
    };
    WriteTrajectoryReport(progress, run);
    return frameset;
}
