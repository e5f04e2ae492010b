// The DXF plan and the GGA sentences of a kinematic trajectory.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/Gga.h"
#include "model/CollectPoint.h"
#include "model/Record.h"
#include "reports/DxfFile.h"
#include "platform/AsideFile.h"
#include "reports/ReportText.h"
#include "reports/TrajectoryExport.h"

namespace {

// Draws epochs or collected points as a DXF plan, and writes epochs as GGA sentences. Both DXF
// writers settle the file name, remove an old file, write the tables and then place each item,
// with the base station last if there is one. The entities use layers and a text style by name, so
// WritePlanTables has to run before the first WritePlace. The GGA writer shares none of this: it
// streams one sentence per record and commits at the end.
constexpr double kPlanTextHeight = 0.3;

bool HasDxfExtension(const std::string& path) {
    // The size is unsigned, so subtracting 4 from a shorter one would wrap round to a huge offset
    // and substr would throw.
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    // The unsigned char parameter matters: toupper is undefined for negative values, which bytes
    // of a non-ASCII path can be where char is signed.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::toupper(c); });
    return tail == ".DXF";
}

// The tables every trajectory plan carries: one solid line type, the two
// layers the entities go on and two the user draws on, the text style and
// the dimension style of later dimensions.
void WritePlanTables(CDxfFile& dxf) {
    dxf.BeginSection(CDxfFile::kHeader);
    dxf.EndSection();
    dxf.BeginSection(CDxfFile::kTables);

    dxf.BeginTable(CDxfFile::kLineTypeTable);
    tag_DXFLTYPE continuous;
    // The four layers below refer to this line type by name, so both spellings must stay equal.
    continuous.name = "Continuous";
    continuous.description = "Solid line";
    dxf.WriteLineType(&continuous);
    dxf.EndTable();

    dxf.BeginTable(CDxfFile::kLayerTable);
    // WritePlace selects "Map_Text" and "Map" by these exact names; rename them in both places.
    dxf.WriteLayer("Map_Text", 1, "Continuous");
    dxf.WriteLayer("Map", 2, "Continuous");
    dxf.WriteLayer("Draw_Text", 3, "Continuous");
    dxf.WriteLayer("Draw_Map", 4, "Continuous");
    dxf.EndTable();

    dxf.BeginTable(CDxfFile::kStyleTable);
    tag_DXFSTYLE style;
    // The dimension style below and both plan writers refer to "Style1".
    style.name = "Style1";
    style.fontFile = "TIMES.TTF";
    style.widthFactor = 1.0;
    // Equal to kPlanTextHeight but written out separately, so a change of text size has to be made
    // twice.
    style.lastHeight = 0.3;
    dxf.WriteTextStyle(&style);
    dxf.EndTable();

    dxf.BeginTable(CDxfFile::kDimStyleTable);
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
    dxf.AddDimStyle(dim);
    dxf.EndTable();

    dxf.EndSection();
}

// A marked place of the plan: its name on the text layer, a point on the
// plan layer. The writer refuses an empty text, so an unnamed place is a
// point only.
void WritePlace(CDxfFile& dxf, const std::string& name, double north, double east, double height) {
    // The current layer stays set in the writer until changed, so each place selects a layer
    // before its text and again before its point.
    dxf.SetCurrentLayer("Map_Text", "");
    tag_DXFLABEL label;
    label.text = ToDxfValue(name);
    // The drawing's x runs east and y runs north: north 100, east 200 is drawn at (200, 100).
    label.x = east;
    label.y = north;
    // This is the size of the lettering. The place's own height goes only into the point below.
    label.height = kPlanTextHeight;
    dxf.WriteStyledText(label);
    dxf.SetCurrentLayer("Map", "");
    dxf.WritePoint(east, north, height, 0.0);
}

}  // namespace

// The path is taken by reference because the extension may be added to it; the caller then reports
// the name really used. Positions are asked for as grid coordinates.
bool TrajectoryExporter::WriteRecordDxf(ITrajectoryProgress& progress, std::string& path,
                                        const TrajectorySource& source) {
    if (!HasDxfExtension(path)) path += ".dxf";
    std::error_code ignored;
    // This overload does not throw, and a missing old file is no failure. Whether the export can
    // go on is decided by Create.
    std::filesystem::remove(path, ignored);

    CDxfFile dxf;
    if (!dxf.Create(path)) return false;
    WritePlanTables(dxf);
    dxf.BeginSection(CDxfFile::kEntities);
    dxf.SetCurrentTextStyle("Style1");
    const int count = static_cast<int>(source.records.size());
    progress.SetRange(0, count);
    for (int i = 0; i < count; ++i) {
        progress.SetPos(i);
        const CRecord& record = *source.records[i].record;
        double north = 0.0, east = 0.0, height = 0.0;
        record.GetCoordinates(source.baseStation, north, east, height, kCoordGrid);
        WritePlace(dxf, record.GetMarker(), north, east, height);
    }
    // Written after the records, and only when the source has a base, since its name and
    // coordinates mean nothing otherwise.
    if (source.hasBase) WritePlace(dxf, source.baseName, source.baseNorth, source.baseEast, source.baseHeight);
    dxf.EndSection();
    return dxf.Close();
}

// Runs like WriteRecordDxf, but draws one mean position per point instead of one place per record.
bool TrajectoryExporter::WritePointDxf(ITrajectoryProgress& progress, std::string& path,
                                       const TrajectorySource& source) {
    if (!HasDxfExtension(path)) path += ".dxf";
    std::error_code ignored;
    std::filesystem::remove(path, ignored);

    CDxfFile dxf;
    if (!dxf.Create(path)) return false;
    WritePlanTables(dxf);
    dxf.BeginSection(CDxfFile::kEntities);
    dxf.SetCurrentTextStyle("Style1");
    const int count = static_cast<int>(source.points.size());
    progress.SetRange(0, count);
    for (int i = 0; i < count; ++i) {
        progress.SetPos(i + 1);
        const CCollectPoint& point = *source.points[i];
        double north = 0.0, east = 0.0, height = 0.0;
        // A point without a mean position is passed over; drawing it would set a mark from the
        // zeros above.
        if (!point.GetMeanPosition(source.baseStation, kCoordGrid, north, east, height)) continue;
        WritePlace(dxf, point.GetLabel(), north, east, height);
    }
    if (source.hasBase) WritePlace(dxf, source.baseName, source.baseNorth, source.baseEast, source.baseHeight);
    dxf.EndSection();
    return dxf.Close();
}

bool TrajectoryExporter::WriteRecordGga(ITrajectoryProgress& progress, const std::string& path, int leapSeconds,
                                        const TrajectorySource& source) {
    // Binary: each sentence carries its own CR LF.
    platform::AsideFile aside(path);
    if (!aside.IsOpen()) return false;
    std::ofstream& file = aside.Stream();
    const int count = static_cast<int>(source.records.size());
    progress.SetRange(0, count);
    for (int i = 0; i < count; ++i) {
        progress.SetPos(i);
        const CRecord& record = *source.records[i].record;
        double lat = 0.0, lon = 0.0, height = 0.0;
        record.GetCoordinates(source.baseStation, lat, lon, height, kCoordGeodetic);
        // The sentence formatter takes 18 leap seconds off; the project's count holds.
        const double shifted = record.GetTime() + (18 - leapSeconds);
        // With 17 leap seconds, a time of 100 is passed as 101, and the formatter's 18 bring it to
        // 83, which is 100 - 17. With 18 the shift is zero. The constant above must stay equal to
        // the one the formatter takes off.
        file << FormatGga(record.GetWeek(), shifted, lat, lon, height, record.GetGgaQuality(),
                          record.GetSatellitesUsed(), record.GetPdop());
    }
    return aside.Commit();
}
