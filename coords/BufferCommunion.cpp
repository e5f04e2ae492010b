#include "coords/BufferCommunion.h"

namespace {
constexpr double kDegPerRad = 57.29577951308232;
}

Buffer_Communion::Buffer_Communion() = default;
Buffer_Communion::~Buffer_Communion() = default;

int Buffer_Communion::Load(const std::string& path) {
    if (path.empty()) return 0;
    m_grid.reset();
    auto grid = std::make_unique<GrdGrid>();
    if (grid->Read(path) != GrdGrid::kLoaded) {
        m_error = grid->LastError();
        return 0;
    }
    m_grid = std::move(grid);
    m_path = path;
    m_error.clear();
    return 1;
}

double Buffer_Communion::Interpolate(double latitude, double longitude, double height,
                                     int unit) {
    // A height that silently became 0 would pass downstream as a real one.
    if (!m_grid || (unit != kRadians && unit != kDegrees)) return height;
    if (unit == kDegrees) {
        latitude /= kDegPerRad;
        longitude /= kDegPerRad;
    }
    double result = height;
    m_grid->SubtractUndulation(latitude, longitude, height, result);
    return result;
}
