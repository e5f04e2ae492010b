#include "StationTestSupport.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include "coords/ProjectionDispatch.h"

namespace mtest {

COORDSYS_PARAM TransverseMercator(double a, double inverseFlattening, double centralMeridianDeg) {
    COORDSYS_PARAM p;
    p.a = p.projectionA = a;
    p.f = 1 / inverseFlattening;
    p.projectionType = 0;
    p.northFlag = p.eastFlag = 1;
    p.centralMeridian = centralMeridianDeg * kDeg;
    p.falseEasting = 500000.0;
    p.scale = 0.9996;
    return p;
}

FakeProject MakeLocalProject() {
    InstallProjectionDispatch();
    FakeProject project;
    project.local = TransverseMercator(6378245.0, 298.3, 9.0);
    project.wgs84 = TransverseMercator(6378137.0, 298.2572235634, 9.0);
    project.datum.dX = 24.0;
    project.datum.dY = -123.0;
    project.datum.dZ = -94.0;
    project.datum.rX = 0.02;
    project.datum.rY = -0.25;
    project.datum.rZ = -0.13;
    project.datum.m = 1.1e-6;
    SetCoordinateSystem(project.local);
    return project;
}

bool SameCoordSys(const COORDSYS_PARAM& a, const COORDSYS_PARAM& b) {
    // The compared part is what SetCoordinateSystem exchanges.
    return std::memcmp(&a, &b, offsetof(COORDSYS_PARAM, rotationCentreLatitude)) == 0;
}

ScratchDir::ScratchDir() {
    std::random_device rd;
    m_dir = std::filesystem::temp_directory_path() / ("vestrel-model-" + std::to_string(rd()));
    std::filesystem::create_directories(m_dir);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

namespace {

template <class T>
void Put(std::vector<uint8_t>& b, size_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

}  // namespace

double PlaneGeoid(double latDeg, double lonDeg, double latMin, double lonMin, double n0, double dLat, double dLon) {
    return n0 + dLat * (latDeg - latMin) + dLon * (lonDeg - lonMin);
}

void WritePlaneGeoid(const std::filesystem::path& path, double latMin, double lonMin, double n0, double dLat,
                     double dLon) {
    constexpr int kRows = 5, kColumns = 5;
    constexpr double kStep = 1.0;
    std::vector<uint8_t> b(146, 0);
    Put(b, 48, latMin);
    Put(b, 56, latMin + (kRows - 1) * kStep);
    Put(b, 64, lonMin);
    Put(b, 72, lonMin + (kColumns - 1) * kStep);
    Put(b, 80, kStep);
    Put(b, 88, kStep);
    Put(b, 96, int32_t{kRows});
    Put(b, 100, int32_t{kColumns});
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const float v = static_cast<float>(
                PlaneGeoid(latMin + r * kStep, lonMin + c * kStep, latMin, lonMin, n0, dLat, dLon));
            const size_t at = b.size();
            b.resize(at + 4);
            Put(b, at, v);
        }
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                static_cast<std::streamsize>(b.size()));
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

KinematicEpochSolution Solution(int type, int satellites, int week, double second, double latitude,
                                double longitude, double height) {
    KinematicEpochSolution s;
    s.typeAndCount = static_cast<int32_t>((static_cast<uint32_t>(satellites) << 16) |
                                          (static_cast<uint32_t>(type) & 0xFFFF));
    s.week = static_cast<uint16_t>(week);
    s.secondOfWeek = second;
    s.latitude = latitude;
    s.longitude = longitude;
    s.height = height;
    return s;
}

}  // namespace mtest
