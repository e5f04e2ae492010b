// The trajectory's epochs as CSV, and the names of the export files.
#include <fstream>
#include <string>

#include "core/EnumTexts.h"
#include "core/GnssTime.h"
#include "core/Utilities.h"
#include "model/Record.h"
#include "platform/Text.h"
#include "reports/ReportText.h"
#include "platform/AsideFile.h"
#include "reports/TrajectoryExport.h"

namespace {

// Writes kinematic epochs as CSV rows and composes the file names shared by the export formats.
// WriteRecordCsv opens the output, writes the header, adds one line per record and commits at the
// end. Header and rows pass through CsvLine with the same mask and in the same column order; only
// this agreement keeps a value under its title, so a new column has to be added to both at the
// same place. The stop-and-go export also uses WriteCsvHeader, with the extra time span column.
constexpr const char* kLineEnd = "\r\n";  // the CSV files have always ended lines so

// One CSV line, field by field, each ending in a comma.
class CsvLine {
public:
    CsvLine(std::ostream& out, TrajectoryColumnMask mask) : m_out(out), m_mask(mask) {}
    // A column left out of the mask writes nothing, not even its comma, so later columns move left
    // in header and rows alike. The text is written as it is: free text must go through EscapeCsv
    // before it gets here.
    void Field(int bit, const std::string& text) {
        if (IsBitSet(bit, m_mask)) m_out << text << ',';
    }

private:
    std::ostream& m_out;
    TrajectoryColumnMask m_mask;
};

// The calls follow the order of WriteCsvHeader without its time span. The item's record pointer is
// dereferenced at once and so must not be null.
void WriteRecordLine(std::ostream& out, TrajectoryColumnMask mask, CoordinateKind kind, int leapSeconds,
                     const TrajectoryItem& item, const CStation* base) {
    const CRecord& r = *item.record;
    CsvLine line(out, mask);
    std::string date, time;
    // UTC, as the programs that read these files expect; the "Leaps" column
    // gives the GPS - UTC taken off. A time within the leap seconds after
    // the week's start falls on the day before.
    FormatGpsDateTime(r.GetWeek(), r.GetTime() - leapSeconds, date, time);
    // The number comes from the item, not from the loop: track index 4 is printed as 5.
    line.Field(kColumnIndex, platform::Format("%d", item.trackIndex + 1));
    line.Field(kColumnDate, date);
    line.Field(kColumnTime, time);
    line.Field(kColumnMarker, EscapeCsv(r.GetMarker()));
    line.Field(kColumnSolution, EscapeCsv(r.GetSolutionTypeName()));
    line.Field(kColumnRms, platform::Format("%.3lf", r.GetRms()));
    line.Field(kColumnPdop, platform::Format("%.3lf", r.GetPdop()));
    std::string a, b, c;
    // Uses the same kind that chose the header's coordinate labels; a different one here would put
    // values under the wrong titles.
    r.FormatCoordinates(base, a, b, c, kind);
    line.Field(kColumnCoordinate1, a);
    line.Field(kColumnCoordinate2, b);
    line.Field(kColumnCoordinate3, c);
    line.Field(kColumnAntennaHeight, platform::Format("%.3lf", r.GetAntennaHeight()));
    std::string x, y, z;
    r.FormatXyzSpeed(x, y, z);
    line.Field(kColumnSpeedX, x);
    line.Field(kColumnSpeedY, y);
    line.Field(kColumnSpeedZ, z);
    std::string north, east, up, horizontal;
    // The call returns north before east, while the columns run east, north, up. All are plain
    // strings, so the compiler would not notice a swap.
    r.FormatLocalSpeed(base, north, east, up, horizontal);
    line.Field(kColumnSpeedE, east);
    line.Field(kColumnSpeedN, north);
    line.Field(kColumnSpeedU, up);
    line.Field(kColumnSpeedEN, horizontal);
    int gps = 0, glonass = 0, bds = 0, galileo = 0;
    // GLONASS comes before BDS in this argument list but after it in the columns; the names have
    // to be matched, not the positions.
    r.CountSatellitesBySystem(gps, glonass, bds, galileo);
    line.Field(kColumnSatellites, platform::Format("%d", r.GetSatellitesUsed()));
    line.Field(kColumnGps, platform::Format("%d", gps));
    line.Field(kColumnBds, platform::Format("%d", bds));
    line.Field(kColumnGlonass, platform::Format("%d", glonass));
    line.Field(kColumnGalileo, platform::Format("%d", galileo));
    line.Field(kColumnLeaps, platform::Format("%d", leapSeconds));
    out << kLineEnd;
}

}  // namespace

// The cases are the numeric values of the kinds, so renumbering the enum would change file names.
// A value outside 0 to 4 gives "-UN".
std::string TrajectoryExporter::GetCoordinateSuffix(CoordinateKind kind) {
    switch (kind) {
    case 0: return "-LL";
    case 1: return "-PJ";
    case 2: return "-RC";
    case 3: return "-RD";
    case 4: return "-XYZ";
    default: return "-UN";
    }
}

// No separator is put after the folder, so it must bring its own. A stop-and-go CSV of kind 0 for
// a baseline "AB" ends in "AB PPK-LL基线报告.csv", if ToFileComponent leaves the name unchanged.
std::string TrajectoryExporter::ComposeExportPath(const std::string& folder, const std::string& baselineName,
                                                  int outputMode, CoordinateKind kind, int outputFormat) {
    // Indexed by the format value, so the order must follow the format constants, and a new format
    // needs its entry here.
    static constexpr const char* kExtensions[] = {".csv", ".html", ".dxf", ".kml", ".GGA"};
    // Keeps the index inside the table; the caller gets an empty path for an unknown format.
    if (outputFormat < kFormatCsv || outputFormat > kFormatGga) return {};
    // Epoch exports add no word. The word keeps the epoch, point and event files of one baseline
    // from sharing a path.
    const char* modeWord = outputMode == kOutputStopAndGo ? " PPK" : outputMode == kOutputEvents ? " Event" : "";
    return folder + ToFileComponent(baselineName) + modeWord + GetCoordinateSuffix(kind) + "基线报告" +
           kExtensions[outputFormat];
}

void TrajectoryExporter::WriteCsvHeader(std::ostream& file, TrajectoryColumnMask mask, CoordinateKind kind,
                                        bool withTimeSpan) {
    std::string first, second, third;
    GetCoordinateLabels(kind, first, second, third);
    CsvLine line(file, mask);
    line.Field(kColumnIndex, "No.");
    line.Field(kColumnDate, "Date");
    line.Field(kColumnTime, "Time");
    // Needs both the flag and the mask bit. Pass true only when the rows write the span too, or
    // every later title is shifted by one column.
    if (withTimeSpan) line.Field(kColumnTimeSpan, "Time Span");
    line.Field(kColumnMarker, "Marker");
    line.Field(kColumnSolution, "Solution");
    line.Field(kColumnRms, "RMS");
    line.Field(kColumnPdop, "PDOP");
    line.Field(kColumnCoordinate1, first);
    line.Field(kColumnCoordinate2, second);
    line.Field(kColumnCoordinate3, third);
    line.Field(kColumnAntennaHeight, "Ant.H");
    line.Field(kColumnSpeedX, "Speed X");
    line.Field(kColumnSpeedY, "Speed Y");
    line.Field(kColumnSpeedZ, "Speed Z");
    line.Field(kColumnSpeedE, "Speed E");
    line.Field(kColumnSpeedN, "Speed N");
    line.Field(kColumnSpeedU, "Speed U");
    line.Field(kColumnSpeedEN, "Speed EN");
    line.Field(kColumnSatellites, "Sat.N");
    line.Field(kColumnGps, "GPS");
    line.Field(kColumnBds, "BDS");
    line.Field(kColumnGlonass, "GLO");
    line.Field(kColumnGalileo, "GAL");
    line.Field(kColumnLeaps, "Leaps");
    file << kLineEnd;
}

bool TrajectoryExporter::WriteRecordCsv(ITrajectoryProgress& progress, const std::string& path, int leapSeconds,
                                        TrajectoryColumnMask mask, CoordinateKind kind,
                                        const TrajectorySource& source) {
    platform::AsideFile aside(path);
    // Gives up before the progress range is set or a line is written.
    if (!aside.IsOpen()) return false;
    std::ofstream& file = aside.Stream();
    WriteCsvHeader(file, mask, kind, false);
    const int count = static_cast<int>(source.records.size());
    progress.SetRange(0, count);
    for (int i = 0; i < count; ++i) {
        progress.SetPos(i);
        WriteRecordLine(file, mask, kind, leapSeconds, source.records[i], source.baseStation);
    }
    // Success is whatever the commit reports, so a return before this point must not count as a
    // written file.
    return aside.Commit();
}
