// The choices behind every trajectory output of a kinematic baseline (the
// HTML report and the CSV, DXF, KML and GGA exports): which items, which
// file format, whether heights are reduced by the geoid and which columns
// and report parts appear. The project document keeps one and stores it in
// the project file right after its route display settings, whose first
// field is the coordinate kind the outputs use.
#pragma once

#include <cstdint>

namespace platform {
class Archive;
}

// Bit n set: column or report part n is shown (IsBitSet, core/Utilities.h).
using TrajectoryColumnMask = uint32_t;
// 0 latitude/longitude, 1 projection, 2 relative 2D, 3 relative distance,
// 4 XYZ; RouteViewSettings::coordinateFormat holds it.
using CoordinateKind = int32_t;

// Bit numbers of TrajectoryColumnMask.
enum TrajectoryColumn : int {
    kColumnIndex = 0,
    kColumnDate = 1,
    kColumnTime = 2,
    kColumnMarker = 3,
    kColumnSolution = 4,
    kColumnCoordinate1 = 5,
    kColumnCoordinate2 = 6,
    kColumnCoordinate3 = 7,
    kColumnAntennaHeight = 8,
    kColumnRms = 9,
    kColumnSpeedX = 10,
    kColumnSpeedY = 11,
    kColumnSpeedZ = 12,
    kColumnSpeedE = 13,
    kColumnSpeedN = 14,
    kColumnSpeedU = 15,
    kColumnSpeedEN = 16,
    kColumnSatellites = 17,
    kColumnGps = 18,
    kColumnBds = 19,
    kColumnGlonass = 20,
    kColumnLeaps = 21,
    kColumnGalileo = 22,
    kColumnPdop = 23,
    kColumnTimeSpan = 24,
    kPartReferenceStation = 25,  // reference station position in the HTML report
    kPartQuality = 26,           // quality picture chapter of the HTML report
};

// Bits 0-22: every column but PDOP and the time span, no optional report part.
inline constexpr TrajectoryColumnMask kDefaultTrajectoryColumns = 0x7fffff;

// Output modes and formats.
inline constexpr int kOutputEpochs = 0;
inline constexpr int kOutputStopAndGo = 1;
inline constexpr int kOutputEvents = 2;
inline constexpr int kFormatCsv = 0;
inline constexpr int kFormatHtml = 1;
inline constexpr int kFormatDxf = 2;
inline constexpr int kFormatKml = 3;
inline constexpr int kFormatGga = 4;

struct TrajectoryOutputSettings {
    int32_t outputMode = kOutputEpochs;
    int32_t outputFormat = kFormatCsv;
    // 0 heights as solved; 1 the stop-and-go and event heights less the
    // rover file's geoid undulation.
    int32_t heightType = 0;
    TrajectoryColumnMask columnMask = kDefaultTrajectoryColumns;

    // A new project starts with epochs as CSV and solved heights; the
    // columns the user chose stay.
    void ResetForNewProject();

    // The project-file block: mode, format, mask, height type. Read from
    // file version 1002 on, the height type from 1003 on; an older file
    // leaves the values as they are. The outputs refuse a mode or format
    // they do not know, so stored values are kept as they stand.
    void Serialize(platform::Archive& ar, int fileVersion);
};
