// A very long kinematic run would not fit the track in memory: its epochs
// are then written one row each to a CSV text file chosen before the run,
// and only counted.
#include <cstdio>
#include <string>

#include "core/GnssTime.h"
#include "core/Satellites.h"
#include "model/Baseline.h"
#include "model/LineEndFile.h"
#include "model/Record.h"
#include "model/RouteDisplay.h"
#include "platform/Text.h"

namespace {

constexpr int kMaxEpochsInMemory = 100000;
// Written as the Windows program's text-mode stream wrote it.
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kHeader =
    "No., date, time, Marker, Solution, rms, Sat.N, latitude, longitude, height, Ant.H, Speed X, Speed Y, "
    "Speed Z, speed E, speed N, speed U, speed EN, GPS, BD2, GLONASS, Galileo, Leaps";

// A marker comes from a point-time file: quoted when it would break the row.
std::string CsvText(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

bool CBaseline::NeedsExportFile(int intervalMs) const {
    // A missing or zero interval would divide by zero; the solver's default
    // of one second stands in, as it does for long intervals.
    const int64_t step = intervalMs > 0 && intervalMs < 9999 ? intervalMs : 1000;
    return static_cast<int64_t>(GetDuration()) * 1000 / step > kMaxEpochsInMemory;
}

void CBaseline::PrepareLargeExport(int intervalMs) {
    CloseExportFile();
    const std::string path = m_exportPath;
    m_exportPath.clear();
    if (!NeedsExportFile(intervalMs) || path.empty()) return;
    OpenExportFile(path);
}

bool CBaseline::OpenExportFile(const std::string& path) {
    CloseExportFile();
    m_export = std::fopen(path.c_str(), "wb");
    if (!m_export) return false;
    std::fprintf(m_export, "%s%s", kHeader, kLineEnd);
    return true;
}

void CBaseline::CloseExportFile() {
    if (m_export) std::fclose(m_export);
    m_export = nullptr;
}

void CBaseline::CountExported(const CRecord& record) {
    ++m_exportedCount;
    ++m_total;
    switch (record.GetSolutionType()) {
    case kSolutionFix: ++m_fixed; break;
    case kSolutionWideFix: ++m_wideLane; break;
    case kSolutionExtraWide: ++m_extraWideLane; break;
    case kSolutionFloat: ++m_float; break;
    default: ++m_other; break;
    }
}

void CBaseline::WriteExportRow(const CRecord& record, double rmsLimit) {
    const RouteDisplay defaults;
    const RouteDisplay* display = m_display ? m_display : &defaults;
    if (!record.IsShownBy(display, rmsLimit)) return;  // still counted
    const CStation* station = GetStartFile() ? GetStartFile()->GetStation() : nullptr;
    std::string date, time, a, b, c, vx, vy, vz, north, east, up, horizontal;
    FormatGpsDateTime(record.GetWeek(), record.GetTime(), date, time);
    record.FormatCoordinates(station, a, b, c, display->coordinateFormat);
    record.FormatXyzSpeed(vx, vy, vz);
    record.FormatLocalSpeed(station, north, east, up, horizontal);
    int gps = 0, glonass = 0, bds = 0, galileo = 0;
    record.CountSatellitesBySystem(gps, glonass, bds, galileo);
    const std::string row = platform::Format(
        "%d, %s, %s, %s, %s, %.3lf, %2d, %s, %s, %s, %.3lf, %s, %s, %s, %s, %s, %s, %s, %2d, %2d, %2d, %2d, %2d",
        m_exportedCount, date.c_str(), time.c_str(), CsvText(record.GetMarker()).c_str(),
        record.GetSolutionTypeName().c_str(), record.GetRms(), record.GetSatellitesUsed(), a.c_str(), b.c_str(),
        c.c_str(), record.GetAntennaHeight(), vx.c_str(), vy.c_str(), vz.c_str(), east.c_str(), north.c_str(),
        up.c_str(), horizontal.c_str(), gps, bds, glonass, galileo, SatFrequencyTable::Instance().LeapSeconds());
    std::fprintf(m_export, "%s%s", row.c_str(), kLineEnd);
    std::fflush(m_export);
}
