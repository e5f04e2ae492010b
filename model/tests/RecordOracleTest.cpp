// Epoch solutions of a real trajectory (the rover truth of the Spirent
// simulation, base at the centre of its rose figure) converted to every
// coordinate type, against GeographicLib and against PROJ's grid values
// committed in fixtures/trajectory_utm32.csv.
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "StationTestSupport.h"
#include "coords/ProjectionDispatch.h"
#include "model/Record.h"
#include "model/Station.h"
#include "platform/testing/TestData.h"

namespace {

using mtest::kDeg;

constexpr double kA = 6378137.0;
constexpr double kF = 1 / 298.2572235634;  // the ellipsoid of the current system
const XYZ kBaseEcef(4157177.06580187, 671230.476590636, 4774767.03105544);
constexpr double kAntennaHeight = 1.5;

struct TruthEpoch {
    int week;
    double second;
    XYZ ecef;
    double velocity[3];  // m/s
};

std::vector<TruthEpoch> ReadTruth(const std::filesystem::path& path) {
    std::vector<TruthEpoch> rows;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<double> v;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ',')) v.push_back(std::stod(cell));
        if (v.size() < 10) continue;
        // Every 10 s of the run, as the PROJ fixture holds them.
        const double t = v[0];
        if (std::fabs(t - std::round(t)) > 1e-9 || static_cast<long>(std::round(t)) % 10 != 0) continue;
        rows.push_back({static_cast<int>(v[1]) * 1024 + static_cast<int>(v[2]), v[3], XYZ(v[4], v[5], v[6]),
                        {v[7], v[8], v[9]}});
    }
    return rows;
}

class TrajectoryOracle : public ::testing::Test {
protected:
    void SetUp() override {
        const auto path = vtest::TestDataFile("kinematic/spirent_sim_noatmo_2023/Rover-dynamic_PVA_Spirent.csv");
        VTEST_REQUIRE_DATA(path);
        truth = ReadTruth(path);
        ASSERT_EQ(truth.size(), 61u);

        double lat = 0, lon = 0, h = 0;
        earth.Reverse(kBaseEcef.X, kBaseEcef.Y, kBaseEcef.Z, lat, lon, h);
        baseGeodetic = BLH(lat * kDeg, lon * kDeg, h);
        file = std::make_unique<mtest::FakeStationFile>("BASE", baseGeodetic, kAntennaHeight);
        station.AttachObsFile(file.get());

        for (const TruthEpoch& e : truth) {
            earth.Reverse(e.ecef.X, e.ecef.Y, e.ecef.Z, lat, lon, h);
            auto solution = mtest::Solution(4, 12, e.week, e.second, lat * kDeg, lon * kDeg, h);
            for (int i = 0; i < 3; ++i) solution.speed[i] = static_cast<int32_t>(std::lround(e.velocity[i] * 1000));
            auto record = std::make_unique<CRecord>();
            ASSERT_TRUE(record->FillFromSolution(kBaseEcef, kBaseEcef, solution));
            records.push_back(std::move(record));
        }
    }

    const GeographicLib::Geocentric earth{kA, kF};
    std::vector<TruthEpoch> truth;
    BLH baseGeodetic;
    std::unique_ptr<mtest::FakeStationFile> file;
    CStation station;
    std::vector<std::unique_ptr<CRecord>> records;
};

TEST_F(TrajectoryOracle, GeodeticEcefLocalAndPolarAgreeWithGeographicLib) {
    // The rover stands the antenna height above the vector's end.
    double x0 = 0, y0 = 0, z0 = 0;
    earth.Forward(baseGeodetic.B / kDeg, baseGeodetic.L / kDeg, baseGeodetic.H + kAntennaHeight, x0, y0, z0);
    const GeographicLib::LocalCartesian atBase(baseGeodetic.B / kDeg, baseGeodetic.L / kDeg, baseGeodetic.H, earth);
    const GeographicLib::LocalCartesian atRaisedBase(baseGeodetic.B / kDeg, baseGeodetic.L / kDeg,
                                                     baseGeodetic.H + kAntennaHeight, earth);

    for (size_t i = 0; i < truth.size(); ++i) {
        SCOPED_TRACE("epoch " + std::to_string(truth[i].second));
        const CRecord& r = *records[i];
        const XYZ v = truth[i].ecef - kBaseEcef;
        const XYZ rover(x0 + v.X, y0 + v.Y, z0 + v.Z);

        double lat = 0, lon = 0, h = 0;
        earth.Reverse(rover.X, rover.Y, rover.Z, lat, lon, h);
        double a = 0, b = 0, c = 0;
        r.GetCoordinates(&station, a, b, c, kCoordGeodetic);
        EXPECT_NEAR(a, lat * kDeg, 2e-10);
        EXPECT_NEAR(b, lon * kDeg, 2e-10);
        EXPECT_NEAR(c, h, 1e-4);

        r.GetCoordinates(&station, a, b, c, kCoordEcef);
        EXPECT_NEAR(a, rover.X, 1e-4);
        EXPECT_NEAR(b, rover.Y, 1e-4);
        EXPECT_NEAR(c, rover.Z, 1e-4);

        // Local frame at the station's current position; up gains the antenna height.
        double tl = 0, tp = 0, th = 0, east = 0, north = 0, up = 0;
        earth.Reverse(truth[i].ecef.X, truth[i].ecef.Y, truth[i].ecef.Z, tl, tp, th);
        atBase.Forward(tl, tp, th, east, north, up);
        r.GetCoordinates(&station, a, b, c, kCoordLocal);
        EXPECT_NEAR(a, north, 1e-4);
        EXPECT_NEAR(b, east, 1e-4);
        EXPECT_NEAR(c, up + kAntennaHeight, 1e-4);

        // Polar form from the raised base to the rover.
        atRaisedBase.Forward(lat, lon, h, east, north, up);
        r.GetCoordinates(&station, a, b, c, kCoordPolar);
        EXPECT_NEAR(a, std::hypot(north, east), 1e-4);
        EXPECT_NEAR(b, std::atan2(east, north), 1e-8);
        EXPECT_NEAR(c, up, 1e-4);
    }
}

TEST_F(TrajectoryOracle, LocalSpeedRotatesLikeGeographicLib) {
    for (size_t i = 0; i < truth.size(); ++i) {
        SCOPED_TRACE("epoch " + std::to_string(truth[i].second));
        double B = 0, L = 0, h = 0;
        records[i]->GetCoordinates(&station, B, L, h, kCoordGeodetic);
        std::vector<double> M(9);
        double x = 0, y = 0, z = 0;
        earth.Forward(B / kDeg, L / kDeg, 0, x, y, z, M);
        double v[3] = {};
        records[i]->GetVelocity(v[0], v[1], v[2]);
        // M turns local (east, north, up) into ECEF; its transpose turns back.
        double enu[3] = {};
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < 3; ++k) enu[row] += M[k * 3 + row] * v[k];

        double north = 0, east = 0, up = 0, horizontal = 0;
        LocalVelocity(B, L, v[0], v[1], v[2], north, east, up, horizontal);
        EXPECT_NEAR(north, enu[1], 1e-9);
        EXPECT_NEAR(east, enu[0], 1e-9);
        EXPECT_NEAR(up, enu[2], 1e-9);
        EXPECT_NEAR(horizontal, std::hypot(enu[0], enu[1]), 1e-9);

        std::string n, e, u, hz;
        records[i]->FormatLocalSpeed(&station, n, e, u, hz);
        EXPECT_NEAR(std::stod(n), enu[1], 0.0006);
        EXPECT_NEAR(std::stod(hz), std::hypot(enu[0], enu[1]), 0.0006);
    }
}

TEST_F(TrajectoryOracle, GridCoordinatesAgreeWithProj) {
    const mtest::KeepCoordSys keep;
    std::ifstream in(std::filesystem::path(MODEL_FIXTURE_DIR) / "trajectory_utm32.csv");
    ASSERT_TRUE(in) << "fixture missing";
    std::map<long, std::array<double, 3>> expected;  // tenths of a second -> E, N, h
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        double t = 0, e = 0, n = 0, h = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &t, &e, &n, &h), 4) << line;
        expected[std::lround(t * 10)] = {e, n, h};
    }
    ASSERT_EQ(expected.size(), truth.size());

    InstallProjectionDispatch();
    SetCoordinateSystem(mtest::TransverseMercator(kA, 298.2572235634, 9.0));
    for (size_t i = 0; i < truth.size(); ++i) {
        SCOPED_TRACE("epoch " + std::to_string(truth[i].second));
        const auto& want = expected.at(std::lround(truth[i].second * 10));
        double n = 0, e = 0, h = 0;
        // Without known coordinates the grid starts from the station's
        // current position, without the antenna height.
        records[i]->GetCoordinates(&station, n, e, h, kCoordGrid);
        EXPECT_NEAR(e, want[0], 2e-3);
        EXPECT_NEAR(n, want[1], 2e-3);
        EXPECT_NEAR(h, want[2], 2e-3);
    }
}

}  // namespace
