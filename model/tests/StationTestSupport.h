// Stand-ins for what stations and epoch solutions read of the project: an
// observation file, the project's geodetic object, geoid grid files and a
// scratch folder; and solver results built from real positions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/CoordSys.h"
#include "model/KinematicEpochSolution.h"
#include "model/ProjectGeodesy.h"
#include "model/StationFile.h"

namespace mtest {

inline constexpr double kDeg = 3.14159265358979323846 / 180.0;

class FakeStationFile : public StationFile {
public:
    FakeStationFile(std::string marker, BLH position, double antennaHeight)
        : marker(std::move(marker)), position(position), antennaHeight(antennaHeight) {}
    std::string GetMarkerName() const override { return marker; }
    BLH GetPosition() const override { return position; }
    double GetAntennaHeight() const override { return antennaHeight; }
    void SetStation(CStation* s) override { station = s; }

    std::string marker;
    BLH position;
    double antennaHeight = 0.0;
    CStation* station = nullptr;
};

// A project whose local form, WGS-84 form and datum are given; the stage
// flags and the geoid path are plain fields. `hook` runs inside the stage
// flag queries, so a test can fail an operation half-way.
class FakeProject : public ProjectGeodesy {
public:
    COORDSYS_PARAM GetWgs84CoordSys() const override { return wgs84; }
    COORDSYS_PARAM GetLocalCoordSys() const override { return local; }
    TORVIN_DATUM GetDatum() const override { return datum; }
    std::string GetGeoidFilePath() const override { return geoidPath; }
    bool IsFreeAdjusted() const override { Hook(); return freeDone; }
    bool Is2DAdjusted() const override { Hook(); return twoDDone; }
    bool Is3DAdjusted() const override { Hook(); return threeDDone; }
    bool IsHeightFitted() const override { Hook(); return heightFitted; }
    int GetConfidenceIndex() const override { return confidence; }

    COORDSYS_PARAM wgs84;
    COORDSYS_PARAM local;
    TORVIN_DATUM datum;
    std::string geoidPath;
    bool freeDone = false, twoDDone = false, threeDDone = false, heightFitted = false;
    int confidence = 0;
    std::function<void()> hook;

private:
    void Hook() const {
        if (hook) hook();
    }
};

// Transverse Mercator on an ellipsoid, as UTM would place it (false
// easting 500 km, scale 0.9996), central meridian in degrees.
COORDSYS_PARAM TransverseMercator(double a, double inverseFlattening, double centralMeridianDeg);
// A Krassovsky-ellipsoid local form, its WGS-84 twin and a datum shift,
// the dispatch of grid conversions installed, the local form made current.
FakeProject MakeLocalProject();
// Puts the current coordinate system back as it was on destruction: a test
// that changes it leaves the tests after it in the process what they found.
struct KeepCoordSys {
    COORDSYS_PARAM saved = GetCoordinateSystem();
    ~KeepCoordSys() { SetCoordinateSystem(saved); }
};
bool SameCoordSys(const COORDSYS_PARAM& a, const COORDSYS_PARAM& b);

// A fresh folder below the system's temporary folder, removed on destruction.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return m_dir / name; }

private:
    std::filesystem::path m_dir;
};

// A ".GRD" geoid grid (float metres, rows from the south) whose undulation
// is the plane N = n0 + dLat·(lat − latMin) + dLon·(lon − lonMin), degrees;
// bilinear interpolation reproduces it exactly inside the grid.
void WritePlaneGeoid(const std::filesystem::path& path, double latMin, double lonMin, double n0, double dLat,
                     double dLon);
double PlaneGeoid(double latDeg, double lonDeg, double latMin, double lonMin, double n0, double dLat, double dLon);

void WriteText(const std::filesystem::path& path, const std::string& text);

// A solver result at a geodetic position (radians, metres).
KinematicEpochSolution Solution(int type, int satellites, int week, double second, double latitude,
                                double longitude, double height);

}  // namespace mtest
