// Reading, checking and interpolating ".GRD" grids, and the geoid holder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>

#include "CoordsTestSupport.h"
#include "GrdTestFiles.h"
#include "coords/BufferCommunion.h"
#include "coords/GrdGrid.h"
#include "platform/testing/WatchedFifo.h"

namespace {

using coordstest::GrdBytes;
using coordstest::GrdHeader;
using coordstest::kDeg;

// A bilinear surface: bilinear interpolation of its nodes gives it back
// exactly at every point, so it checks corners, weights and row order.
double Surface(double latDeg, double lonDeg) {
    const double x = lonDeg - 20, y = latDeg - 10;
    return 1 + 0.5 * x + 2 * y + 0.25 * x * y;
}

// 3 rows (10°-12° N) by 4 columns (20°-23° E) of Surface, in file order.
std::vector<double> SurfaceValues(const GrdHeader& h) {
    std::vector<double> v;
    for (int r = 0; r < h.rows; ++r)
        for (int c = 0; c < h.columns; ++c) {
            const double lat = h.rowsFromNorth ? h.latMax - r * h.latStep : h.latMin + r * h.latStep;
            v.push_back(Surface(lat, h.lonMin + c * h.lonStep));
        }
    return v;
}

GrdHeader SmallHeader(bool int16, bool fromNorth) {
    return {10, 12, 20, 23, 1, 1, 3, 4, int16, fromNorth};
}

struct Layout {
    bool int16, fromNorth;
};

class GrdLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(GrdLayouts, InterpolatesTheSurfaceInsideAndOnEveryBound) {
    coordstest::ScratchDir dir;
    const GrdHeader h = SmallHeader(GetParam().int16, GetParam().fromNorth);
    // int16 rounds each node to the centimetre.
    const double tol = GetParam().int16 ? 0.005 + 1e-9 : 1e-5;
    coordstest::WriteFile(dir / "small.grd", GrdBytes(h, SurfaceValues(h)));
    GrdGrid grid;
    ASSERT_EQ(grid.Read(dir / "small.grd"), GrdGrid::kLoaded) << grid.LastError();
    EXPECT_STREQ(grid.Name(), "EGM96 test grid");

    const double points[][2] = {{10.5, 20.5}, {11.25, 22.75}, {10, 20}, {12, 23},  {12, 20},
                                {10, 23},     {11, 21},       {12, 21.3}, {10.7, 23}, {11.999, 22.999}};
    for (const auto& pt : points) {
        SCOPED_TRACE(testing::Message() << pt[0] << " " << pt[1]);
        double value = -99;
        bool outside = true;
        EXPECT_EQ(grid.Interpolate(pt[0] * kDeg, pt[1] * kDeg, value, outside), 0);
        EXPECT_FALSE(outside);
        EXPECT_NEAR(value, Surface(pt[0], pt[1]), tol);
        double h = 0;
        EXPECT_EQ(grid.SubtractUndulation(pt[0] * kDeg, pt[1] * kDeg, 100.0, h), 0);
        EXPECT_NEAR(h, 100.0 - Surface(pt[0], pt[1]), tol);
    }
}

INSTANTIATE_TEST_SUITE_P(EncodingsAndRowOrders, GrdLayouts,
                         ::testing::Values(Layout{false, false}, Layout{false, true},
                                           Layout{true, false}, Layout{true, true}));

TEST(GrdGrid, EncodingsScaleTheirValues) {
    coordstest::ScratchDir dir;
    struct Case {
        bool int16;
        double stored, expected;
    } cases[] = {{true, 12.34, 12.34}, {false, -31.25, -31.25}, {false, 1500.0, 1.5}};
    for (const Case& c : cases) {
        GrdHeader h = SmallHeader(c.int16, false);
        h.rows = h.columns = 2;
        h.latMax = 11;
        h.lonMax = 21;
        coordstest::WriteFile(dir / "flat.grd", GrdBytes(h, std::vector<double>(4, c.stored)));
        GrdGrid grid;
        ASSERT_EQ(grid.Read(dir / "flat.grd"), GrdGrid::kLoaded);
        double value = 0;
        bool outside = false;
        EXPECT_EQ(grid.Interpolate(10.3 * kDeg, 20.6 * kDeg, value, outside), 0);
        EXPECT_NEAR(value, c.expected, 1e-5) << c.stored;
    }
}

TEST(GrdGrid, PointsOutsideAreFlaggedAndKeepTheirHeight) {
    coordstest::ScratchDir dir;
    const GrdHeader h = SmallHeader(false, false);
    coordstest::WriteFile(dir / "small.grd", GrdBytes(h, SurfaceValues(h)));
    GrdGrid grid;
    ASSERT_EQ(grid.Read(dir / "small.grd"), GrdGrid::kLoaded);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double lat, lon;
        int flags;
    } cases[] = {{9.99, 21, GrdGrid::kLatitudeOutside},
                 {12.01, 21, GrdGrid::kLatitudeOutside},
                 {11, 19.99, GrdGrid::kLongitudeOutside},
                 {11, 23.01, GrdGrid::kLongitudeOutside},
                 {-11, -21, GrdGrid::kLatitudeOutside | GrdGrid::kLongitudeOutside},
                 {nan, 21, GrdGrid::kLatitudeOutside},
                 {11, nan, GrdGrid::kLongitudeOutside}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << " " << c.lon);
        double value = -1;
        bool outside = false;
        EXPECT_EQ(grid.Interpolate(c.lat * kDeg, c.lon * kDeg, value, outside), c.flags);
        EXPECT_EQ(value, 0.0);
        double result = 0;
        EXPECT_EQ(grid.SubtractUndulation(c.lat * kDeg, c.lon * kDeg, 55.5, result), c.flags);
        EXPECT_EQ(result, 55.5);
        EXPECT_EQ(grid.Status(), c.flags);
    }
}

// A header that contradicts itself or the file is refused before any value
// is read, never trusted (row index −1, division by a zero step, a huge
// allocation).
TEST(GrdGrid, BadHeadersAreRefusedWithAReason) {
    coordstest::ScratchDir dir;
    const GrdHeader good = SmallHeader(false, false);
    const std::vector<uint8_t> goodBytes = GrdBytes(good, SurfaceValues(good));
    struct Case {
        const char* what;
        GrdHeader header;
        size_t keepBytes;                           // 0: the whole file
    };
    auto with = [&](auto change) {
        GrdHeader h = good;
        change(h);
        return h;
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"one row", with([](GrdHeader& h) { h.rows = 1; }), 0},
        {"one column", with([](GrdHeader& h) { h.columns = 1; }), 0},
        {"negative rows", with([](GrdHeader& h) { h.rows = -3; }), 0},
        {"zero latitude step", with([](GrdHeader& h) { h.latStep = 0; }), 0},
        {"negative longitude step", with([](GrdHeader& h) { h.lonStep = -1; }), 0},
        {"NaN step", with([](GrdHeader& h) { h.latStep = nan; }), 0},
        {"bounds reversed", with([](GrdHeader& h) { h.lonMin = 30; }), 0},
        {"more values than the file", with([](GrdHeader& h) { h.rows = 1 << 30; }), 0},
        {"huge count overflowing 32 bits", with([](GrdHeader& h) { h.rows = h.columns = 0x7fffffff; }), 0},
        {"one value short", good, goodBytes.size() - 1},
        {"header cut", good, 120},
        {"empty file", good, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = GrdBytes(c.header, SurfaceValues(good));
        if (c.keepBytes) bytes.resize(c.keepBytes == 1 ? 0 : c.keepBytes);
        coordstest::WriteFile(dir / "bad.grd", bytes);
        GrdGrid grid;
        EXPECT_EQ(grid.Read(dir / "bad.grd"), GrdGrid::kBadGrid);
        EXPECT_FALSE(grid.HasValues());
        EXPECT_FALSE(grid.LastError().empty());
        double value = 1;
        bool outside = false;
        EXPECT_EQ(grid.Interpolate(11 * kDeg, 21 * kDeg, value, outside), GrdGrid::kNoValues);

        Buffer_Communion holder;
        EXPECT_EQ(holder.Load((dir / "bad.grd").string()), 0);
        EXPECT_FALSE(holder.LastError().empty());
        EXPECT_EQ(holder.Interpolate(11 * kDeg, 21 * kDeg, 42.0, Buffer_Communion::kRadians), 42.0);
    }
}

// A pipe is never opened: its open would wait for a writer.
TEST(GrdGrid, MissingFileOrNoRegularFileCannotBeOpened) {
    coordstest::ScratchDir dir;
    vtest::WatchedFifo pipe(dir / "pipe.grd");
    std::filesystem::create_directories(dir / "folder.grd");
    const std::pair<std::string, const char*> cases[] = {
        {"/nonexistent/geoid.grd", "文件不存在"},
        {(dir / "pipe.grd").string(), "不是普通文件"},
        {(dir / "folder.grd").string(), "是文件夹"},
    };
    for (const auto& [path, reason] : cases) {
        GrdGrid grid;
        EXPECT_EQ(grid.Read(path), GrdGrid::kCannotOpen) << path;
        EXPECT_NE(grid.LastError().find(reason), std::string::npos) << grid.LastError();
    }
    EXPECT_FALSE(pipe.WasOpened());
}

// Grids crossing 0° or stored as 0-360° serve every point they cover, and
// the stored bounds never change.
TEST(GrdGrid, LongitudeIsTakenIntoTheGridsOwnRange) {
    coordstest::ScratchDir dir;
    struct Case {
        const char* what;
        double lonMin, lonMax, pointLon, surfaceLon;
    } cases[] = {
        {"crossing 0, west point", -10, -7, -8.5, -8.5},
        {"crossing 0 stated as east", -1, 2, -0.5, -0.5},
        {"stored 0-360, west point", 350, 353, -8.5, 351.5},
        {"stored -180..180, point given as 0-360", -180, -177, 181.5, -178.5},
        {"stored 0-360, point given past 360", 0, 3, 361.5, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GrdHeader h = SmallHeader(false, false);
        h.lonMin = c.lonMin;
        h.lonMax = c.lonMax;
        std::vector<double> v;
        for (int r = 0; r < h.rows; ++r)
            for (int col = 0; col < h.columns; ++col)
                v.push_back(Surface(h.latMin + r, 20 + col));   // surface x from the grid's west edge
        coordstest::WriteFile(dir / "lon.grd", GrdBytes(h, v));
        Buffer_Communion holder;
        ASSERT_EQ(holder.Load((dir / "lon.grd").string()), 1);
        EXPECT_EQ(holder.GetPath(), (dir / "lon.grd").string());
        const double expected = Surface(11.5, 20 + (c.surfaceLon - c.lonMin));
        for (int call = 0; call < 2; ++call) {
            EXPECT_NEAR(holder.Interpolate(11.5 * kDeg, c.pointLon * kDeg, 10.0,
                                           Buffer_Communion::kRadians),
                        10.0 - expected, 1e-5);
            EXPECT_NEAR(holder.Interpolate(11.5, c.pointLon, 10.0, Buffer_Communion::kDegrees),
                        10.0 - expected, 1e-5);
        }
    }
}

TEST(GrdGrid, BoundsAreNotWrittenBack) {
    coordstest::ScratchDir dir;
    GrdHeader h = SmallHeader(false, false);
    h.lonMin = -2;
    h.lonMax = 1;
    coordstest::WriteFile(dir / "g.grd", GrdBytes(h, SurfaceValues(h)));
    GrdGrid grid;
    ASSERT_EQ(grid.Read(dir / "g.grd"), GrdGrid::kLoaded);
    double value = 0, result = 0;
    bool outside = false;
    grid.Interpolate(11 * kDeg, -1 * kDeg, value, outside);
    grid.SubtractUndulation(11 * kDeg, 0.5 * kDeg, 0, result);
    EXPECT_EQ(grid.LongitudeMin(), -2.0);
    EXPECT_EQ(grid.LongitudeMax(), 1.0);
}

TEST(BufferCommunion, WithoutAGridOrWithABadUnitTheHeightStands) {
    Buffer_Communion holder;
    EXPECT_EQ(holder.Interpolate(0.2, 0.3, 123.5, Buffer_Communion::kRadians), 123.5);
    EXPECT_EQ(holder.Load(""), 0);
    EXPECT_EQ(holder.Load("/nonexistent/geoid.grd"), 0);
    EXPECT_EQ(holder.GetPath(), "");
    EXPECT_EQ(holder.Interpolate(0.2, 0.3, 123.5, Buffer_Communion::kRadians), 123.5);

    coordstest::ScratchDir dir;
    const GrdHeader h = SmallHeader(false, false);
    coordstest::WriteFile(dir / "g.grd", GrdBytes(h, SurfaceValues(h)));
    ASSERT_EQ(holder.Load((dir / "g.grd").string()), 1);
    for (int unit : {-1, 2, 57})
        EXPECT_EQ(holder.Interpolate(11 * kDeg, 21 * kDeg, 123.5, unit), 123.5) << unit;
    EXPECT_NEAR(holder.Interpolate(11 * kDeg, 21 * kDeg, 123.5, Buffer_Communion::kRadians),
                123.5 - Surface(11, 21), 1e-5);

    // A failed load drops the grid but leaves the path text of the last good one.
    EXPECT_EQ(holder.Load("/nonexistent/other.grd"), 0);
    EXPECT_EQ(holder.GetPath(), (dir / "g.grd").string());
    EXPECT_EQ(holder.Interpolate(11 * kDeg, 21 * kDeg, 123.5, Buffer_Communion::kRadians), 123.5);
}

}  // namespace
