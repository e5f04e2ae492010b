// The caller's log buffer: level masks, the 1024-byte reserve and writes
// that never pass the buffer's end. WGS-84 conversions against
// GeographicLib.
#include "KinraTypes.h"
#include "LogSink.h"

#include <GeographicLib/Geocentric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kinra::CLogSink;

constexpr double kPi = 3.14159265358979323846;

TEST(LogSink, LevelMaskDecidesWhatIsWritten)
{
    struct Case {
        int mask;
        int level;
        bool written;
    };
    const Case cases[] = {{40, 8, true}, {8, 40, false}, {125, 8, true}, {125, 0, true}, {0, 0, true}, {0, 8, false}};
    for (const Case& c : cases) {
        char buf[2048];
        CLogSink sink;
        sink.Init();
        sink.SetMask(c.mask);
        sink.Open(buf, sizeof buf);
        sink.Printf(c.level, "Msg#%d\n", 1573);
        EXPECT_EQ(std::string(buf), c.written ? "Msg#1573\n" : "") << c.mask << "/" << c.level;
        EXPECT_EQ(sink.UsedLength(), c.written ? 9 : 0);
    }
}

TEST(LogSink, AppendsUntilTheReserveIsReached)
{
    std::vector<char> buf(2048);
    CLogSink sink;
    sink.Init();
    sink.Open(buf.data(), 2048);
    const std::string line(1024, 'a');
    sink.Printf(8, "%s", line.c_str());
    EXPECT_EQ(sink.UsedLength(), 1024);
    sink.Printf(8, "b");  // 1024 used of 2048: still written
    EXPECT_EQ(sink.UsedLength(), 1025);
    sink.Printf(8, "c");  // 1025 used: fewer than 1024 bytes would remain
    EXPECT_EQ(sink.UsedLength(), 1025);
    EXPECT_EQ(buf[1025], '\0');
}

// A long text is cut at the buffer's end instead of running past it.
TEST(LogSink, LongTextIsTruncatedAtTheCapacity)
{
    std::vector<char> buf(1500, 'x');
    buf.push_back('!');  // guard byte just past the capacity
    CLogSink sink;
    sink.Init();
    sink.Open(buf.data(), 1500);
    sink.Printf(8, "%s", std::string(400, 'a').c_str());
    sink.Printf(8, "%s", std::string(4000, 'b').c_str());
    EXPECT_EQ(sink.UsedLength(), 1499);
    EXPECT_EQ(buf[1499], '\0');
    EXPECT_EQ(buf[1500], '!');
    EXPECT_EQ(buf[400], 'b');
}

TEST(LogSink, NoBufferOrNoFormatWritesNothing)
{
    CLogSink sink;
    sink.Init();
    sink.Open(nullptr, 4096);
    EXPECT_EQ(sink.Capacity(), 0);
    EXPECT_EQ(sink.GetWritePtr(), nullptr);
    EXPECT_EQ(sink.Printf(8, "x"), 0);

    char buf[2048] = "old";
    sink.Open(buf, sizeof buf);
    EXPECT_EQ(buf[0], '\0');
    sink.Printf(8, "%s", "kept");
    sink.Close();
    EXPECT_EQ(sink.UsedLength(), 4);
    EXPECT_EQ(sink.GetWritePtr(), nullptr);
    EXPECT_FALSE(sink.WantsEngineLog(nullptr));
    EXPECT_TRUE(sink.WantsEngineLog("t"));
    sink.SetMask(32);
    EXPECT_FALSE(sink.WantsEngineLog("t"));
}

TEST(Geodesy, EcefToGeodeticMatchesGeographicLib)
{
    const GeographicLib::Geocentric& wgs = GeographicLib::Geocentric::WGS84();
    struct Point {
        double latDeg, lonDeg, h;
    };
    const Point points[] = {
        {0.0, 0.0, 0.0},        {0.0, 180.0, 0.0},      {0.0, 90.0, 0.0},     {5.0, -75.0, 2600.0},
        {-11.4, 12.0, -30.0},   {30.52, 114.36, 23.5},  {-33.9, 151.2, 50.0}, {45.0, -179.9, 8848.0},
        {89.999, 10.0, 100.0},  {-89.99, -45.0, 2800.0}, {11.46, 0.0, 20200e3}, {-70.0, 160.0, 35786e3},
    };
    for (const Point& p : points) {
        double x, y, z;
        wgs.Forward(p.latDeg, p.lonDeg, p.h, x, y, z);
        double lat, lon, h;
        wgs.Reverse(x, y, z, lat, lon, h);
        kinra::Blh blh;
        blh.FromXyz(x, y, z);
        EXPECT_NEAR(blh.latRad, lat * kPi / 180.0, 1e-10) << p.latDeg;
        EXPECT_NEAR(blh.lonRad, lon * kPi / 180.0, 1e-12) << p.lonDeg;
        EXPECT_NEAR(blh.heightM, h, 1e-4) << p.h;
        const kinra::Vec3 ecef{x, y, z};
        EXPECT_NEAR(ecef.EllipsoidalHeight(), h, 1e-4);

        kinra::Vec3 v;
        v.FromBlh(lat * kPi / 180.0, lon * kPi / 180.0, h);
        EXPECT_NEAR(v.x, x, 1e-6);
        EXPECT_NEAR(v.y, y, 1e-6);
        EXPECT_NEAR(v.z, z, 1e-6);
    }
}

TEST(Geodesy, AxisPointsAndTheCentre)
{
    kinra::Blh blh;
    blh.FromXyz(-6378137.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(blh.lonRad, kPi);
    EXPECT_NEAR(blh.heightM, 0.0, 1e-6);
    blh.FromXyz(0.0, 0.0, 0.0);
    EXPECT_EQ(blh.lonRad, 0.0);
    EXPECT_FALSE(std::isnan(blh.latRad));
}

}  // namespace
