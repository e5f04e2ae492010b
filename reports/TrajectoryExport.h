// The trajectory exports of a kinematic baseline that draw the track as a
// DXF plan or write it as NMEA GGA sentences. They read only what the
// baseline hands over in a TrajectorySource, so the document fills that
// from the baseline just before the export and nothing here reaches into
// the baseline's own structure.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "reports/TrajectoryOutputSettings.h"

class CBaseline;
class CRecord;
class CStation;
class ProjectGeodesy;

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
    // ComputeGridCoordinates). Without a grid position the plan has no base
    // station mark rather than one at an unknown place.
    std::string baseName;
    bool hasBaseGrid = false;
    double baseNorth = 0.0, baseEast = 0.0, baseHeight = 0.0;
};

// The source of a kinematic baseline as its selection (list 0) stands: the
// document rebuilds that selection just before an export. The base station
// is the start file's; its grid position comes from the project.
TrajectorySource MakeTrajectorySource(const CBaseline& baseline, const ProjectGeodesy* project);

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
    static bool WriteRecordGga(ITrajectoryProgress& progress, const std::string& path, const TrajectorySource& source);
    // A KML 2.2 document for Google Earth: a placemark per selected record at
    // its own geodetic position, named by its track index, and a last
    // placemark with the track as a line string. False when the file could
    // not be written.
    static bool WriteRecordKml(ITrajectoryProgress& progress, const std::string& path, const TrajectorySource& source);
};
