// The trajectory exports of a kinematic baseline that draw the track as a
// DXF plan or write it as NMEA GGA sentences. They read only what the
// baseline hands over in a TrajectorySource, so the document fills that
// from the baseline just before the export and nothing here reaches into
// the baseline's own structure.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "core/TorvinDatum.h"
#include "reports/HtmlFrameDoc.h"
#include "processing/TrajectoryOutputSettings.h"

class CBaseline;
class CBlProcessConfig;
class CCollectPoint;
class CObsFile;
class CRecord;
class CStation;
class ProjectGeodesy;
namespace platform {
class Canvas;
}

// The first progress bar of the export's progress dialog; the GUI posts
// these to the dialog, tests count them.
class ITrajectoryProgress {
public:
    virtual ~ITrajectoryProgress() = default;
    virtual void SetRange(int lower, int upper) = 0;
    virtual void SetPos(int position) = 0;
};

// One selected record and its position in the baseline's whole track
// (CBaseline::IndexOfRecord), which names it in the exports.
struct TrajectoryItem {
    const CRecord* record = nullptr;
    int trackIndex = 0;
};

// The facts of one kinematic baseline that the exports read.
struct TrajectorySource {
    // The selected records of the track (list 0), in track order.
    std::vector<TrajectoryItem> records;
    // The station of the start observation file; the records' coordinates
    // are taken relative to it where their kind needs one. May be null.
    const CStation* baseStation = nullptr;
    // The base station's name and grid position (CStation::
    // ComputeGridCoordinates). The plan marks the base whenever the baseline
    // has one: without a grid position the mark stands where that left it.
    std::string baseName;
    bool hasBase = false;
    double baseNorth = 0.0, baseEast = 0.0, baseHeight = 0.0;
    // The baseline's collected points in their stored order (stop and go,
    // camera events), and the geoid undulation at the end (rover) file's
    // marker that their heights lose when the height type asks for it.
    std::vector<const CCollectPoint*> points;
    double endUndulation = 0.0;
};

// What the trajectory report prints of one observation file of the baseline.
struct TrajectoryFileFacts {
    bool present = false;  // false: the project holds no file of that path any more
    std::string fileName, markerName, receiverId, heightMethod, antennaType;
    double antennaHeightM = 0.0;
    bool preciseOrbit = false;
    BLH position;          // the marker position, radians and metres
    int markerPoints = 0;  // the points of its marker list
};
TrajectoryFileFacts MakeTrajectoryFileFacts(const CObsFile* file);

// One trajectory output run: the source, the user's output settings and
// what the files are named by; the HTML report also reads the project's
// facts below.
struct TrajectoryJob {
    TrajectorySource source;
    TrajectoryOutputSettings settings;
    CoordinateKind kind = 0;
    int leapSeconds = 18;          // the project's GPS-UTC leap seconds
    std::string folder;            // the trajectory folder, ending in a separator
    std::string baselineName;
    // ---- the HTML report ----
    std::string projectName;
    TORVIN_DATUM datum;
    const CBlProcessConfig* processing = nullptr;
    TrajectoryFileFacts startFile, endFile;  // the project's files of the baseline
    int storedEpochCount = 0;      // the baseline's solved epochs when its track is empty
    int trackRecordCount = 0;      // records of the whole track
    int fixedCount = 0;
    // Draws the baseline's quality plot into (0, 0, width, height).
    std::function<void(platform::Canvas* dc, int width, int height)> drawQuality;
    CHtmlFrameDoc::Opener opener = CHtmlFrameDoc::OpenInBrowser;
};

// The source of a kinematic baseline as its selection (list 0) stands: the
// document rebuilds that selection just before an export. The base station
// is the start file's; its grid position comes from the project.
TrajectorySource MakeTrajectorySource(CBaseline& baseline, const ProjectGeodesy* project);

class TrajectoryExporter {
public:
    // "-LL", "-PJ", "-RC", "-RD", "-XYZ" for coordinate kinds 0-4, else "-UN".
    static std::string GetCoordinateSuffix(CoordinateKind kind);
    // The file of a CSV, DXF, KML or GGA export: folder (ending in a
    // separator), the baseline's name as one file-name component, the mode
    // word ("", " PPK", " Event"), the suffix, "基线报告" and the format's
    // extension; empty for a format outside 0-4.
    static std::string ComposeExportPath(const std::string& folder, const std::string& baselineName, int outputMode,
                                         CoordinateKind kind, int outputFormat);
    // The captions of the columns switched on, each followed by a comma,
    // then the line end; "Time Span" only for the stop-and-go outputs.
    static void WriteCsvHeader(std::ostream& file, TrajectoryColumnMask mask, CoordinateKind kind, bool withTimeSpan);
    // Header and one line per selected record, times in UTC (GPS time less
    // the leap seconds). False when the file could not be written.
    static bool WriteRecordCsv(ITrajectoryProgress& progress, const std::string& path, int leapSeconds,
                               TrajectoryColumnMask mask, CoordinateKind kind, const TrajectorySource& source);
    // The DXF plan of the selected records in grid coordinates of the current
    // system: a text (the marker) and a point per record, and the base
    // station. ".dxf" is appended unless the path ends in ".DXF" in any case;
    // an older file of the final name is removed first. False when the
    // drawing could not be written whole.
    static bool WriteRecordDxf(ITrajectoryProgress& progress, std::string& path, const TrajectorySource& source);
    // One GGA sentence per selected record, nothing else. False when the file
    // could not be written.
    // Times are UTC by the project's leap seconds.
    static bool WriteRecordGga(ITrajectoryProgress& progress, const std::string& path, int leapSeconds,
                               const TrajectorySource& source);
    // A KML 2.2 document for Google Earth: a placemark per selected record at
    // its own geodetic position, named by its track index, and a last
    // placemark with the track as a line string. False when the file could
    // not be written. Well formed also without any item.
    static bool WriteRecordKml(ITrajectoryProgress& progress, const std::string& path, const TrajectorySource& source);
    // The same for the collected points that have records, at their mean
    // positions, named by their labels; heights less the end file's geoid
    // undulation when heightType is not 0.
    static bool WritePointKml(ITrajectoryProgress& progress, const std::string& path, const TrajectorySource& source,
                              int heightType);
    // The DXF plan of the collected points that have records, at their mean
    // grid positions, labelled, and the base station; the path as WriteRecordDxf.
    static bool WritePointDxf(ITrajectoryProgress& progress, std::string& path, const TrajectorySource& source);
    // One line per collected point (records or not): the point's start time
    // in GPS time, its duration, label and the statistics of its records.
    static bool WritePointCsv(ITrajectoryProgress& progress, const std::string& path, const TrajectoryJob& job);

    // The three exports: each composes its file, writes it and returns its
    // path, or an empty path when nothing could be written (or the format
    // is not one of the mode's). Epochs: CSV, HTML, DXF, KML, GGA; stop and
    // go: CSV, HTML, DXF, KML; events: always the event CSV.
    static std::string ExportTrajectory(ITrajectoryProgress& progress, const TrajectoryJob& job);
    static std::string ExportPpkPoints(ITrajectoryProgress& progress, const TrajectoryJob& job);
    static std::string ExportEvents(ITrajectoryProgress& progress, const TrajectoryJob& job);
    // The HTML report of the job's mode (the trajectory report); returns the
    // frameset path it wrote, empty when the pages could not be created.
    static std::string WriteHtmlReport(ITrajectoryProgress& progress, const TrajectoryJob& job);
};

// The trajectory report of the job's baseline as a frame report in the
// job's folder: project, coordinate system, processing settings, the
// results with one detail row per selected record (epochs) or collected
// point (stop and go), every one of them, and the quality picture when the
// mask asks for it. The frameset is handed to the job's opener.
void WriteTrajectoryReport(ITrajectoryProgress& progress, const TrajectoryJob& job);
