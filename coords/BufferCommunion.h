// The holder through which the program applies the project's geoid: it
// loads one ".GRD" grid by path and turns ellipsoidal heights into heights
// above the geoid.
#pragma once

#include <memory>
#include <string>

#include "coords/GrdGrid.h"

class Buffer_Communion {
public:
    // Angle units of Interpolate.
    static constexpr int kRadians = 0;
    static constexpr int kDegrees = 1;

    Buffer_Communion();
    virtual ~Buffer_Communion();
    Buffer_Communion(const Buffer_Communion&) = delete;
    Buffer_Communion& operator=(const Buffer_Communion&) = delete;

    // 1 when the grid is loaded (the path is kept), 0 otherwise: no path
    // given (nothing changes), or the file unreadable or refused (no grid is
    // held afterwards and the previous path text stays; LastError says why).
    int Load(const std::string& path);
    // The height minus the undulation at the point. The height comes back
    // unchanged when the point lies outside the grid, when no grid is held
    // and when unit is neither kRadians nor kDegrees.
    double Interpolate(double latitude, double longitude, double height, int unit);
    std::string GetPath() const { return m_path; }
    const std::string& LastError() const { return m_error; }

private:
    std::string m_path;
    std::unique_ptr<GrdGrid> m_grid;
    std::string m_error;
};
