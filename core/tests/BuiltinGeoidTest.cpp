#include "core/BuiltinGeoid.h"

#include <GeographicLib/TransverseMercator.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180;
constexpr double kWgs84A = 6378137.0, kWgs84F = 1 / 298.257223563;

TEST(BuiltinGeoid, PublishedEgm96Values) {
    struct Case { double lat, lon, n; };
    for (const Case& c : {Case{0, 0, 17.162}, Case{90, 0, 13.606}, Case{-90, 0, -29.534},
                          Case{10, 80, -96.033}, Case{0, 360, 17.162}, Case{90, 200, 13.606}})
        EXPECT_NEAR(GetEgm96Undulation(c.lat, c.lon), c.n, 5e-4) << c.lat << " " << c.lon;
    EXPECT_EQ(GetEgm96Undulation(0, 360), GetEgm96Undulation(0, 0));
}

TEST(BuiltinGeoid, OutsideTheAcceptedRangeIsZero) {
    for (auto [lat, lon] : {std::pair{0.0, -1.0}, {91.0, 10.0}, {-90.5, 10.0}, {0.0, 360.5}, {NAN, 1.0}, {1.0, NAN}})
        EXPECT_EQ(GetEgm96Undulation(lat, lon), 0.0) << lat << " " << lon;
}

// The table against the PROJ grid read here on its own: every node of a
// coarse lattice, and between nodes the bilinear mean.
TEST(BuiltinGeoid, MatchesTheProjGridAtNodes) {
    const char* path = "/usr/share/proj/egm96_15.gtx";
    std::ifstream in(path, std::ios::binary);
    if (!in) GTEST_SKIP() << "no " << path;
    const std::vector<unsigned char> d{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto grid = [&](int lat, int lon) {  // 0.25° nodes, lon -180..179.75, rows south to north
        const size_t row = static_cast<size_t>((lat + 90) * 4), col = static_cast<size_t>(((lon + 540) % 360) * 4);
        const unsigned char* p = &d[40 + 4 * (row * 1440 + col)];
        const uint32_t bits = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        float f;
        std::memcpy(&f, &bits, 4);
        return double{f};
    };
    for (int lat = -90; lat <= 90; lat += 5)
        for (int lon = 0; lon <= 360; lon += 7)
            ASSERT_EQ(GetEgm96Undulation(lat, lon), grid(lat, lon)) << lat << " " << lon;
    const double mean = (grid(0, 0) + grid(0, 1) + grid(1, 0) + grid(1, 1)) / 4;
    EXPECT_NEAR(GetEgm96Undulation(0.5, 0.5), mean, 1e-12);
    EXPECT_NEAR(GetEgm96Undulation(89.5, 359.5), (grid(89, 359) + grid(89, 0) + grid(90, 359) + grid(90, 0)) / 4, 1e-12);
}

TEST(ScaleFactors, HeightReductionUsesGaussianMeanRadius) {
    for (double latDeg : {0.0, 30.0, 45.0, 60.0, -80.0}) {
        EXPECT_EQ(HeightReductionFactor(kWgs84A, kWgs84F, latDeg * kDeg, 0), 1.0);
        // sqrt(M N) from the meridian and prime-vertical radii
        const double e2 = kWgs84F * (2 - kWgs84F), w2 = 1 - e2 * std::pow(std::sin(latDeg * kDeg), 2);
        const double M = kWgs84A * (1 - e2) / std::pow(w2, 1.5), N = kWgs84A / std::sqrt(w2);
        const double R = std::sqrt(M * N);
        EXPECT_NEAR(HeightReductionFactor(kWgs84A, kWgs84F, latDeg * kDeg, 1500), R / (R + 1500), 1e-15);
    }
}

// Point scale against GeographicLib's transverse Mercator over a 3° zone.
TEST(ScaleFactors, GaussKrugerAgainstGeographicLib) {
    for (double k0 : {1.0, 0.9996}) {
        const GeographicLib::TransverseMercator tm(kWgs84A, kWgs84F, k0);
        for (double latDeg : {0.0, 22.5, 39.9, 60.0})
            for (double dLonDeg : {0.0, 0.5, 1.5, -3.0}) {
                double x, y, gamma, k;
                tm.Forward(117, latDeg, 117 + dLonDeg, x, y, gamma, k);
                const double ours = GaussKrugerScaleFactor(0, kWgs84F, latDeg * kDeg, (117 + dLonDeg) * kDeg,
                                                           117 * kDeg, k0);
                EXPECT_NEAR(ours, k, 1e-9) << latDeg << " " << dLonDeg;
                if (dLonDeg == 0) {
                    EXPECT_EQ(ours, k0);
                }
            }
    }
}

TEST(SmallNumerics, QuantilesBilinearAndArcSeconds) {
    EXPECT_EQ(FQuantile95InfiniteNumerator(2), 19.5);
    EXPECT_EQ(FQuantile95InfiniteNumerator(25), 1.71);
    EXPECT_EQ(FQuantile95InfiniteNumerator(29), 1.25);
    for (int index : {30, 31, 1, 0, -4}) EXPECT_EQ(FQuantile95InfiniteNumerator(index), 1.0) << index;
    EXPECT_EQ(BilinearCorners(1, 2, 3, 4, 0, 0), 1);
    EXPECT_EQ(BilinearCorners(1, 2, 3, 4, 1, 0), 2);
    EXPECT_EQ(BilinearCorners(1, 2, 3, 4, 0, 1), 3);
    EXPECT_EQ(BilinearCorners(1, 2, 3, 4, 1, 1), 4);
    EXPECT_EQ(BilinearCorners(1, 2, 3, 4, 0.5, 0.5), 2.5);
    EXPECT_EQ(DegreesToArcSeconds(1.5), 5400);
    EXPECT_EQ(DegreesToArcSeconds(-0.00049), -1);
    EXPECT_EQ(Multiply(0.9996, 2.0), 1.9992);
}

}  // namespace
