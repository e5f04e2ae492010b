// Sampling of the double stereographic grid files on small generated grids
// whose node values follow known polynomials, and refusal of bad files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "coords/StereoGridSample.h"
#include "platform/testing/WatchedFifo.h"

namespace {

struct Header {
    double xMin, xMax, yMin, yMax, xStep, yStep;
};

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("vestrel_stereo_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

void WriteDoubles(std::ofstream& out, const std::vector<double>& values) {
    out.write(reinterpret_cast<const char*>(values.data()),
              static_cast<std::streamsize>(values.size() * sizeof(double)));
}

// Writes a grid whose node (x, y) holds each of `components`(x, y).
std::string WriteGrid(const std::string& name, const Header& h,
                      const std::vector<std::function<double(double, double)>>& components) {
    const std::string path = TempPath(name);
    std::ofstream out(path, std::ios::binary);
    WriteDoubles(out, {h.xMin, h.xMax, h.yMin, h.yMax, h.xStep, h.yStep});
    const int columns = static_cast<int>(std::lround((h.xMax - h.xMin) / h.xStep + 1));
    const int rows = static_cast<int>(std::lround((h.yMax - h.yMin) / h.yStep + 1));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            for (const auto& f : components)
                WriteDoubles(out, {f(h.xMin + c * h.xStep, h.yMin + r * h.yStep)});
    return path;
}

// Quadratic in each coordinate plus a cross term: the one-sided and central
// differences of the patch are exact for it, so the bicubic Hermite surface
// must reproduce it everywhere inside the grid.
double Anomaly(double lon, double lat) {
    const double x = lon - 20, y = lat - 44;
    return 30 + 1.5 * x - 0.8 * y + 0.3 * x * y + 0.05 * x * x - 0.07 * y * y;
}
double ShiftE(double e, double n) {
    const double x = (e - 300000) / 1000, y = (n - 400000) / 1000;
    return 0.2 + 0.01 * x - 0.02 * y + 0.001 * x * y + 0.0004 * x * x;
}
double ShiftN(double e, double n) {
    const double x = (e - 300000) / 1000, y = (n - 400000) / 1000;
    return -0.5 + 0.03 * x + 0.005 * y - 0.0002 * y * y;
}

const Header kGeoid{20, 30, 43, 49, 0.5, 0.25};
const Header kShift{300000, 320000, 400000, 430000, 1000, 1500};

TEST(StereoGridSample, BicubicReproducesQuadraticSurfacesInsideTheGrid) {
    const std::string geoid = WriteGrid("geoid.grd", kGeoid, {Anomaly});
    const std::string shift = WriteGrid("shift.grd", kShift, {ShiftE, ShiftN});
    const double points[][2] = {{21.3, 44.1}, {25.0, 46.0}, {28.99, 48.49}, {20.51, 43.26}};
    for (const auto& p : points) {
        GridSample sample(geoid);
        ASSERT_EQ(sample.ReadValue(p[0], p[1]), 0) << p[0] << " " << p[1];
        EXPECT_NEAR(sample.Value(), Anomaly(p[0], p[1]), 1e-9);
    }
    const double grid[][2] = {{301500.5, 402000.25}, {310000, 415000}, {318900, 428400}};
    for (const auto& p : grid) {
        ShiftGridSample sample(shift);
        ASSERT_EQ(sample.ReadShift(p[0], p[1]), 0);
        EXPECT_NEAR(sample.EastingShift(), ShiftE(p[0], p[1]), 1e-9);
        EXPECT_NEAR(sample.NorthingShift(), ShiftN(p[0], p[1]), 1e-9);
    }
    std::remove(geoid.c_str());
    std::remove(shift.c_str());
}

TEST(StereoGridSample, PointsWithinOneStepOfTheEdgeAreNotSampled) {
    const std::string geoid = WriteGrid("edge.grd", kGeoid, {Anomaly});
    const double points[][2] = {{20.5, 45}, {29.5, 45}, {25, 43.25}, {25, 48.75},
                                {19, 45},   {25, 50},   {NAN, 45},  {25, NAN}};
    for (const auto& p : points) {
        GridSample sample(geoid);
        EXPECT_EQ(sample.ReadValue(p[0], p[1]), -1) << p[0] << " " << p[1];
    }
    std::remove(geoid.c_str());
}

TEST(StereoGridSample, NodeWithoutDataFailsTheSample) {
    for (double marker : {999.0, 999.75, -999.5}) {
        auto holed = [marker](double lon, double lat) {
            return lon == 25.0 && lat == 46.0 ? marker : Anomaly(lon, lat);
        };
        const std::string geoid = WriteGrid("hole.grd", kGeoid, {holed});
        GridSample near(geoid);
        EXPECT_EQ(near.ReadValue(25.2, 46.1), marker > 0 ? -1 : 0) << marker;
        GridSample far(geoid);
        EXPECT_EQ(far.ReadValue(22.2, 44.1), 0);
        std::remove(geoid.c_str());
    }
    auto holedNorth = [](double e, double n) {
        return e == 310000 && n == 415000 ? 999.0 : ShiftN(e, n);
    };
    const std::string shift = WriteGrid("holeshift.grd", kShift, {ShiftE, holedNorth});
    ShiftGridSample sample(shift);
    EXPECT_EQ(sample.ReadShift(310500, 415700), -2);
    std::remove(shift.c_str());
}

TEST(StereoGridSample, BadFilesAreRefusedWithoutReadingPastTheirEnd) {
    struct Case {
        const char* what;
        Header header;
        long keepBytes;  // file truncated to this size, or -1 for whole
    };
    const Case cases[] = {
        {"short header", kGeoid, 40},
        {"zero x step", {20, 30, 43, 49, 0, 0.25}, -1},
        {"negative y step", {20, 30, 43, 49, 0.5, -0.25}, -1},
        {"NaN step", {20, 30, 43, 49, NAN, 0.25}, -1},
        {"one column", {20, 20, 43, 49, 0.5, 0.25}, -1},
        {"nodes missing", kGeoid, 48 + 8 * 21 * 10},
        {"bounds promise more nodes than stored", {20, 3000, 43, 49, 0.5, 0.25}, 48 + 8 * 21 * 25},
    };
    for (const Case& c : cases) {
        // Nodes are written for the true 21 × 25 grid; the header may lie.
        const std::string path = WriteGrid("bad.grd", kGeoid, {Anomaly});
        {
            std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
            f.write(reinterpret_cast<const char*>(&c.header), sizeof c.header);
        }
        if (c.keepBytes >= 0) std::filesystem::resize_file(path, c.keepBytes);
        GridSample sample(path);
        EXPECT_EQ(sample.ReadValue(25.1, 46.1), -1) << c.what;
        EXPECT_FALSE(sample.LastError().empty()) << c.what;
        std::remove(path.c_str());
    }
    GridSample missing(TempPath("absent.grd"));
    EXPECT_EQ(missing.ReadValue(25.1, 46.1), -1);
    EXPECT_NE(missing.LastError().find("cannot open"), std::string::npos);
    EXPECT_TRUE(missing.FileMissing());
    // A pipe under the grid's name is not opened (its open would wait for a
    // writer): the sample is refused as for a missing file.
    {
        vtest::WatchedFifo pipe(TempPath("pipe.grd"));
        GridSample piped(TempPath("pipe.grd"));
        EXPECT_EQ(piped.ReadValue(25.1, 46.1), -1);
        EXPECT_TRUE(piped.FileMissing());
        EXPECT_NE(piped.LastError().find("不是普通文件"), std::string::npos) << piped.LastError();
        EXPECT_FALSE(pipe.WasOpened());
    }
    std::remove(TempPath("pipe.grd").c_str());
}

TEST(QuasiGeoidStep, NormalHeightAndBackUseTheAnomaly) {
    const std::string geoid = WriteGrid("qgeoid.grd", kGeoid, {Anomaly});
    const QuasiGeoidStep step(geoid);
    double normal = 0, ellipsoidal = 0;
    ASSERT_EQ(step.ToNormalHeight(46.2, 24.7, 400.0, normal), 0);
    EXPECT_NEAR(normal, 400.0 - Anomaly(24.7, 46.2), 1e-9);
    ASSERT_EQ(step.ToEllipsoidalHeight(46.2, 24.7, normal, ellipsoidal), 0);
    EXPECT_NEAR(ellipsoidal, 400.0, 1e-9);
    double untouched = 7.0;
    EXPECT_EQ(step.ToNormalHeight(10.0, 24.7, 400.0, untouched), -1);
    EXPECT_EQ(untouched, 7.0);
    std::remove(geoid.c_str());
}

}  // namespace
