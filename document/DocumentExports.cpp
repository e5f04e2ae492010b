// The station exports beside the project file (CSV, KML, TXT, the CRM
// table, the DXF network drawing) and the KML viewer. Names come from
// observation files, so each format gets them escaped in its own way.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>

#include "core/Angle.h"
#include "core/CoordSys.h"
#include "core/MessageBox.h"
#include "document/ExportText.h"
#include "document/LibraryFiles.h"
#include "document/ProjectLog.h"
#include "document/VestrelDoc.h"
#include "model/MyLine.h"
#include "model/ProjectGeodesy.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "obsio/ObsFile.h"
#include "platform/Programs.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "processing/Geodetic.h"
#include "reports/DxfFile.h"

namespace {

using exporttext::Cdata;
using exporttext::CsvField;
using exporttext::DxfText;

// 180 / π, for angles kept in radians: π/2 becomes 90.
constexpr double kDegrees = 57.29577951308232;
constexpr const char* kAppKey = "Software\\Keldgnss VX";
constexpr const char* kGoogleEarthPathValue = "GoogleEarthPath";
constexpr const char* kCannotCreateText = "无法创建!";
constexpr const char* kDxfDoneText = "DXF输出完毕, %s完成\n:存储在%s";
constexpr const char* kDxfEmptyText =
    "没有对象载入,可能原因如下:\n1.网图为空;\n2. 没有已知2D坐标点用于固定站点\n 3. 2D约束网平差未完成!";

// The project's geodesy over its geodetic object and confidence level.
class DocumentGeodesy final : public ProjectGeodesy {
public:
    explicit DocumentGeodesy(const CVestrelDoc& doc) : m_doc(doc) {}
    COORDSYS_PARAM GetWgs84CoordSys() const override { return Geodetic().GetWgs84CoordSys(); }
    COORDSYS_PARAM GetLocalCoordSys() const override { return Geodetic().GetLocalCoordSys(); }
    TORVIN_DATUM GetDatum() const override { return Geodetic().GetDatum(); }
    std::string GetGeoidFilePath() const override { return m_doc.GetGeoidFilePath(); }
    bool IsFreeAdjusted() const override { return Geodetic().freeDone != 0; }
    bool Is2DAdjusted() const override { return Geodetic().done2D != 0; }
    bool Is3DAdjusted() const override { return Geodetic().done3D != 0; }
    bool IsHeightFitted() const override { return Geodetic().heightCoefficientCount > 0; }
    int GetConfidenceIndex() const override { return m_doc.GetConfidenceLevel(); }

private:
    // Looked up on every call, so a geodetic object the document gets later is used at once. While
    // there is none, a default-constructed one answers, and the methods above need no null check.
    const CGeodetic& Geodetic() const {
        static const CGeodetic defaults;
        return m_doc.GetGeodetic() ? *m_doc.GetGeodetic() : defaults;
    }
    const CVestrelDoc& m_doc;
};

// B and L are in radians. Small h is the height that belongs to them, capital H the one computed
// along with the grid values N and E; the exports use both, so don't mix them.
struct StationCoordinates {
    double B = 0, L = 0, h = 0, N = 0, E = 0, H = 0;
};

StationCoordinates CoordinatesOf(const CStation& station, const ProjectGeodesy* project) {
    StationCoordinates c;
    const BLH p = station.GetPosition();
    c.B = p.B;
    c.L = p.L;
    c.h = p.H;
    station.ComputeGridCoordinates(project, c.B, c.L, c.h, c.N, c.E, c.H);
    return c;
}

// Writes the whole file at once (through a temporary file beside it) and
// tells the user; false after the "cannot create" message.
bool WriteExport(const std::string& path, const std::string& lines, const char* okSuffix) {
    // Text mode of the format: CR LF, a CR LF already in a quoted name kept.
    std::string text;
    // "A\nB" becomes "A\r\nB", while "A\r\nB" passes unchanged. The i == 0 test keeps a leading
    // line feed from looking at the character before the start.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == '\n' && (i == 0 || lines[i - 1] != '\r')) text += '\r';
        text += lines[i];
    }
    if (!SaveLibraryFile(path, text)) {
        ShowMessageBox(path + " " + kCannotCreateText, 2, false, false);
        return false;
    }
    ShowMessageBox(path + okSuffix, 0, false, false);
    return true;
}

std::string DmsText(double radians, bool latitude) {
    std::string degrees, minSec;
    DegMinSecTexts(radians, latitude, degrees, minSec);
    return degrees + "°" + minSec;
}

std::string CalendarText(std::tm t) {
    char text[64];
    // strftime returns 0 when the text does not fit, which gives an empty string. With a
    // four-digit year the result has 17 characters, well within the buffer.
    const size_t n = std::strftime(text, sizeof text, "%d/%m/%Y  %H:%M", &t);
    return std::string(text, n);
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a program is accepted. The regular-file test is needed
    // because folders usually carry the execute permission too.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

const ProjectGeodesy* CVestrelDoc::GetProjectGeodesy() const {
    // Built at the first request and then kept, hence the const_cast in a const getter. The object
    // holds a reference to this document and reads its current state on each call.
    if (!m_geodesy) const_cast<CVestrelDoc*>(this)->m_geodesy = std::make_unique<DocumentGeodesy>(*this);
    return m_geodesy.get();
}

bool CVestrelDoc::OnExportCsv() {
    const ProjectGeodesy* project = GetProjectGeodesy();
    // One entry per station index, zeros for a null station, so coords[i] belongs to GetStation(i)
    // in all three tables below.
    std::vector<StationCoordinates> coords;
    for (int i = 0; i < GetStationCount(); ++i)
        coords.push_back(GetStation(i) ? CoordinatesOf(*GetStation(i), project) : StationCoordinates{});
    const auto name = [this](int i) { return CsvField(GetStation(i) ? GetStation(i)->GetName() : std::string()); };

    std::string out = "站点,WGS84纬度,WGS84经度,大地高\n";
    for (int i = 0; i < GetStationCount(); ++i) {
        LATITUDE lat;
        LONGITUDE lon;
        lat.SetValue(coords[i].B);
        lon.SetValue(coords[i].L);
        out += name(i) + "," + CsvField(lat.Format(5)) + "," + CsvField(lon.Format(5)) +
               platform::Format(",%.4f\n", coords[i].h);
    }
    out += ",,,\n站点,北,东,高\n";
    for (int i = 0; i < GetStationCount(); ++i)
        out += name(i) + platform::Format(",%.4f,%.4f,%.4f\n", coords[i].N, coords[i].E, coords[i].H);
    out += ",,,\n站点,X,Y,Z\n";
    if (m_objects.geodetic) {
        // FromBLH is given no ellipsoid, so WGS84 is made the current system before the loop.
        // restore takes the local system first and lives until the end of this block. Without a
        // geodetic object the X, Y, Z table has its heading only.
        const LocalCoordSysRestorer restore(m_objects.geodetic->GetLocalCoordSys());
        SetCoordinateSystem(m_objects.geodetic->GetWgs84CoordSys());
        for (int i = 0; i < GetStationCount(); ++i) {
            XYZ x;
            x.FromBLH(BLH(coords[i].B, coords[i].L, coords[i].h));
            out += name(i) + platform::Format(",%.4f,%.4f,%.4f\n", x.X, x.Y, x.Z);
        }
    }
    return WriteExport(GetProjectPathName() + ".csv", out, "   OK!");
}

bool CVestrelDoc::OnExportKml() {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\" "
        "xmlns:atom=\"http://www.w3.org/2005/Atom\" xmlns:xal=\"urn:oasis:names:tc:ciq:xsdschema:xAL:2.0\">\n"
        "\t<Folder>\n\t\t<Style id=\"red\">\n\t\t\t<IconStyle>\n\t\t\t\t<color>FF0000FF</color>\n"
        "\t\t\t\t<colorMode>normal</colorMode>\n\t\t\t\t<scale>0.4</scale>\n\t\t\t\t<heading>0.0</heading>\n"
        "\t\t\t\t<Icon>\n"
        // The viewer's own pin: nothing is fetched from a web server.
        "\t\t\t\t\t<href>root://icons/palette-4.png</href>\n"
        "\t\t\t\t\t<refreshInterval>0.0</refreshInterval>\n\t\t\t\t\t<viewRefreshTime>0.0</viewRefreshTime>\n"
        "\t\t\t\t\t<viewBoundScale>0.0</viewBoundScale>\n\t\t\t\t</Icon>\n\t\t\t</IconStyle>\n"
        "\t\t\t<BalloonStyle>\n\t\t\t\t<bgColor>FFFFEFEF</bgColor>\n\t\t\t\t<textColor>FF800000</textColor>\n"
        "\t\t\t</BalloonStyle>\n\t\t</Style>\n";
    // Placemarks are opened one ahead: the first before the loop, then each pass closes its own
    // and opens the next. The one left open after the last station takes the line. Two stations
    // thus give three placemarks: two points and the line.
    const int n = GetStationCount();
    // A project without stations is a valid empty folder.
    if (n > 0) out += "\t\t<Placemark>\n\t\t\t<open>1</open>\n\t\t\t<description>\n";
    // Collects the positions in station order, so the line runs through the stations by index and
    // does not follow the measured vectors.
    std::string line = "\t\t\t\t\t<coordinates>";
    for (int i = 0; i < n; ++i) {
        const CStation* s = GetStation(i);
        // A null station still writes its placemark, with a default position and an empty name;
        // skipping it would leave the one opened ahead unclosed.
        const BLH p = s ? s->GetPosition() : BLH();
        const double lon = p.L * kDegrees, lat = p.B * kDegrees;
        // Ends the description opened before the loop or by the previous pass. The height appears
        // only in this text; the coordinates below hold longitude, then latitude, the order KML
        // asks for.
        out += platform::Format("LongiTude%.10f\nLatiTude%.10f\nHight%.10f\n</description>\n", lon, lat, p.H);
        out += "\t\t\t<name>" + Cdata(s ? s->GetName() : std::string()) + "</name>\n";
        out += "\t\t\t<styleUrl>#red</styleUrl>\n\t\t\t<Point>\n";
        out += platform::Format("\t\t\t\t<coordinates>%.10f,%.10f</coordinates>\n", lon, lat);
        out += "\t\t\t</Point>\n\t\t\t</Placemark>\n\t\t\t<Placemark>\n\t\t\t\t<open>1</open>\n";
        line += platform::Format("%.10f,%.10f ", lon, lat);
        // Not after the last station: the placemark then open is the line's, which has no
        // description to close.
        if (i + 1 < n) out += "\t\t\t\t<description>\n";
    }
    if (n > 0) out += "\t\t\t\t<LineString>\n" + line + "</coordinates>\n\t\t\t\t</LineString>\n\t\t\t</Placemark>\n";
    out +=
        "\t</Folder>\n"
        "\t<KmlSimpleExtensionGroup xmlns:ns5=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "ns5:type=\"BalloonStyleType\">\n"
        "\t\t<bgColor>FFFFEFEF</bgColor>\n\t\t<textColor>FF800000</textColor>\n\t</KmlSimpleExtensionGroup>\n"
        "</kml>\n";
    const std::string path = GetProjectPathName() + ".kml";
    if (!WriteExport(path, out, ".    OK!")) return false;
    // Reached only once the file is written, so a failed export leaves the remembered path as it
    // was.
    SetLastKmlPath(path);
    return true;
}

std::string CVestrelDoc::GetLastKmlPath() const {
    // The lock covers the copy into the return value, so a caller never sees a string that
    // SetLastKmlPath is changing on another thread.
    const std::lock_guard<std::mutex> lock(m_lastKmlMutex);
    return m_lastKmlPath;
}

void CVestrelDoc::SetLastKmlPath(const std::string& path) {
    const std::lock_guard<std::mutex> lock(m_lastKmlMutex);
    m_lastKmlPath = path;
}

bool CVestrelDoc::OnExportTxt() {
    const ProjectGeodesy* project = GetProjectGeodesy();
    std::string out;
    for (int i = 0; i < GetStationCount(); ++i)
        if (const CStation* s = GetStation(i)) out += exporttext::StationCoordinateText(*s, 1, project);
    return WriteExport(GetProjectPathName() + ".txt", out, ".    OK!");
}

bool CVestrelDoc::OnExportCrm() {
    const ProjectGeodesy* project = GetProjectGeodesy();
    std::string out = "Static Data,,,\n,,,\nPoint Summary,,,\nName,Latitude,Longitude,Ell.Height (m)\n";
    for (int i = 0; i < GetStationCount(); ++i) {
        const CStation* s = GetStation(i);
        // Both loops skip null stations, so the two tables list the same stations in the same
        // order.
        if (!s) continue;
        const StationCoordinates c = CoordinatesOf(*s, project);
        out += CsvField(s->GetName()) + "," + CsvField(DmsText(c.B, true)) + "," + CsvField(DmsText(c.L, false)) +
               platform::Format(",%.3f\n", c.h);
    }
    out += ",,,\nGPS Occupations,,,\nPoint Name,Start Time,Stop Time,\n";
    for (int i = 0; i < GetStationCount(); ++i) {
        const CStation* s = GetStation(i);
        if (!s) continue;
        // A station without its file, or with a file that nothing dates, has
        // no occupation times to give.
        const auto* file = dynamic_cast<const CObsFile*>(s->GetObsFile());
        // The cast gives null for a missing file as well as for one of another type, so file must
        // be tested before it is asked for its date.
        const bool dated = file && file->IsDateKnown();
        const std::string start = dated ? CalendarText(file->GetStartTime()) : std::string();
        const std::string end = dated ? CalendarText(file->GetEndTime()) : std::string();
        // The last comma makes up the fourth column of the heading. A station A1 without times
        // gives "A1,,,".
        out += CsvField(s->GetName()) + "," + start + "," + end + ",\n";
    }
    // The name is joined without a separator, so it relies on the folder text ending in one. It
    // does not contain the project's name: projects in the same folder write the same file.
    return WriteExport(GetProjectFolder() + "Malaysia CRM.csv", out, "    OK!");
}

bool CVestrelDoc::OnExportDxf() {
    const ProjectGeodesy* project = GetProjectGeodesy();
    if (m_objects.geodetic) SetCoordinateSystem(m_objects.geodetic->GetWgs84CoordSys());
    const std::string path = GetProjectPathName() + ".dxf";
    std::error_code ec;
    // Removed first, so that when Create fails no earlier drawing is left to be taken for the new
    // one. The error code form does not throw when there is no such file.
    std::filesystem::remove(path, ec);
    CDxfFile dxf;
    // From here on each step stands left of "&& ok", so it runs even after an earlier failure, and
    // sections and file still get closed; ok only remembers that something failed. Written the
    // other way round, the first failure would skip everything after it.
    bool ok = dxf.Create(path);
    ok = dxf.BeginSection(CDxfFile::kHeader) && ok;
    ok = dxf.EndSection() && ok;
    ok = dxf.BeginSection(CDxfFile::kTables) && ok;
    // The tables follow their references: the layers name the line type "Continuous", and the
    // dimension style names the text style "Style1", so each is written before it is used.
    tag_DXFLTYPE continuous;
    continuous.name = "Continuous";
    continuous.description = "Solid line";
    ok = dxf.BeginTable(CDxfFile::kLineTypeTable) && dxf.WriteLineType(&continuous) && dxf.EndTable() && ok;
    ok = dxf.BeginTable(CDxfFile::kLayerTable) && ok;
    // Counts up through the list: Map_Text 1, Map 2, Draw_Text 3, Draw_Map 4. Reordering the names
    // changes their colours. The entities below use only the first two layers.
    int colour = 1;
    for (const char* layer : {"Map_Text", "Map", "Draw_Text", "Draw_Map"})
        ok = dxf.WriteLayer(layer, colour++, "Continuous") && ok;
    ok = dxf.EndTable() && ok;
    tag_DXFSTYLE style;
    style.name = "Style1";
    style.fontFile = "TIMES.TTF";
    style.widthFactor = 1.0;
    style.lastHeight = 0.3;
    ok = dxf.BeginTable(CDxfFile::kStyleTable) && dxf.WriteTextStyle(&style) && dxf.EndTable() && ok;
    tag_DXFDIMSTYLE dim;
    dim.name = "DIM1";
    dim.dimLineColor = 2;
    dim.extLineColor = 2;
    dim.extBeyond = 0.18;
    dim.extOffset = 0.0625;
    dim.arrowBlock1 = dim.arrowBlock2 = "ClosedFilled";
    dim.arrowSize = 0.18;
    dim.textStyle = "Style1";
    dim.textColor = 3;
    dim.textHeight = 0.18;
    dim.textPlacement = 1;
    dim.textGap = 0.09;
    ok = dxf.BeginTable(CDxfFile::kDimStyleTable) && dxf.AddDimStyle(dim) && dxf.EndTable() && ok;
    ok = dxf.EndSection() && ok;

    ok = dxf.BeginSection(CDxfFile::kEntities) && ok;
    ok = dxf.SetCurrentTextStyle("Style1") && ok;
    const MapDrawFlags flags = m_objects.config ? m_objects.config->GetDrawFlags() : MapDrawFlags{};
    // Easting goes to x and northing to y, so north points up in the drawing. The layer is set on
    // every call because lines and points switch to "Map" in between; if that fails, no text is
    // written.
    const auto label = [&](const std::string& text, const StationCoordinates& at) {
        tag_DXFTEXT t;
        t.text = DxfText(text);
        t.x = at.E;
        t.y = at.N;
        t.height = 0.3;
        t.styleName = "Style1";
        return dxf.SetCurrentLayer("Map_Text", "Continuous") && dxf.WriteText(t);
    };
    for (int i = 0; i < GetVectorCount(); ++i) {
        CVector* v = GetVector(i);
        if (!v || !v->IsDrawnFor(flags)) continue;
        const auto* startFile = dynamic_cast<const CObsFile*>(v->GetStartFile());
        const auto* endFile = dynamic_cast<const CObsFile*>(v->GetEndFile());
        const CStation* a = startFile ? startFile->GetStation() : nullptr;
        const CStation* b = endFile ? endFile->GetStation() : nullptr;
        // A line needs a station at both ends. Vectors whose files are missing, of another type or
        // without a station are left out and do not count as failures.
        if (!a || !b) continue;
        const StationCoordinates ca = CoordinatesOf(*a, project), cb = CoordinatesOf(*b, project);
        // The vector's label stands at its start station, not at the middle of the line.
        ok = label(v->GetMarkerPair(), ca) && ok;
        ok = dxf.SetCurrentLayer("Map", "Continuous") && dxf.WriteLine(ca.E, ca.N, ca.H, cb.E, cb.N, cb.H) && ok;
    }
    for (int i = 0; i < GetStationCount(); ++i) {
        CStation* s = GetStation(i);
        if (!s || !s->IsDrawnFor(flags)) continue;
        const StationCoordinates c = CoordinatesOf(*s, project);
        ok = label(s->GetName(), c) && ok;
        ok = dxf.SetCurrentLayer("Map", "Continuous") && dxf.WritePoint(c.E, c.N, c.H, 0.0) && ok;
    }
    ok = dxf.EndSection() && ok;
    ok = dxf.Close() && ok;
    // ok reflects the writing steps alone; vectors and stations skipped above do not clear it. On
    // failure the same text is shown whichever step went wrong.
    ShowMessageBox(ok ? platform::Format(kDxfDoneText, "2", path.c_str()) : kDxfEmptyText, 0, false, true);
    return ok;
}

std::string CVestrelDoc::GetGoogleEarthPath() const {
    // Reading creates nothing: a missing value is an empty path.
    return platform::UserSettings().ReadString(kAppKey, kGoogleEarthPathValue).value_or(m_googleEarthPath);
}

bool CVestrelDoc::SetGoogleEarthPath(const std::string& path) {
    // An empty path is accepted and clears the choice; any other must be absolute and name an
    // executable file, or nothing is changed.
    if (!path.empty() && (!std::filesystem::path(path).is_absolute() || !IsExecutableFile(path))) return false;
    m_googleEarthPath = path;
    SetModifiedFlag();
    // The user setting is what GetGoogleEarthPath reads first; the document's own copy serves only
    // when the setting has no value.
    platform::UserSettings().WriteString(kAppKey, kGoogleEarthPathValue, path);
    return true;
}

bool CVestrelDoc::OpenKmlInViewer(const std::string& path, std::string* error) const {
    const std::string ext = std::filesystem::path(path).extension().string();
    // Tested before any program starts, since the default application could be one for any file
    // type. Case is ignored, so "net.KML" passes.
    if (!platform::EqualsNoCase(ext, ".kml")) {
        if (error) *error = path + ": not a KML file";
        return false;
    }
    const std::string viewer = GetGoogleEarthPath();
    // The stored path is checked again, as the program may have been moved or removed since it was
    // chosen. If it no longer qualifies, or none is set, the system's default application opens
    // the file.
    const platform::ProgramRun run = !viewer.empty() && std::filesystem::path(viewer).is_absolute() &&
                                             IsExecutableFile(viewer)
                                         ? platform::StartProgram(viewer, {path}, false)
                                         : platform::OpenWithDefaultApp(path);
    if (!run.started && error) *error = run.error;
    return run.started;
}
