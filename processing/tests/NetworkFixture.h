// A small network held in memory for the loop and adjustment tests: named
// stations and vectors between them with a common observation window and
// one solution row each, built through the model's own line forming.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/CoordSys.h"
#include "model/MyObjectSet.h"

class CStation;
class CVector;

namespace ptest {

class MarkerEnd;

// The geodetic (unprojected) WGS-84 system the adjustments start from.
COORDSYS_PARAM Wgs84System();

class TestNetwork {
public:
    TestNetwork();
    ~TestNetwork();

    CStation* AddStation(const std::string& name);
    // A selected vector from one marker to another, observed over
    // [firstSecond, lastSecond] of one day; with a fixed solution row of
    // these components unless withResult is false.
    CVector* AddVector(const std::string& from, const std::string& to, int firstSecond, int lastSecond,
                       double dX, double dY, double dZ, bool withResult = true, int ratioX10 = 50,
                       double rms = 0.01, const std::array<double, 6>& cofactors = {1, 1, 1, 0, 0, 0});
    void SelectAllVectors(int selected);

    CStationSet stations;
    CVectorSet vectors;

private:
    std::vector<std::unique_ptr<MarkerEnd>> m_ends;  // outlive the vectors
};

}  // namespace ptest
