// ".GRD" grids made from PROJ's EGM96 grid (Debian proj-data egm96_15.gtx)
// in several layouts agree with PROJ's own EGM96 lookup
// (tests/fixtures/geoid_cases.csv) at random points.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>

#include "CoordsTestSupport.h"
#include "GrdTestFiles.h"
#include "coords/BufferCommunion.h"

namespace {

using coordstest::GrdHeader;
using coordstest::kDeg;

constexpr const char* kGtxPath = "/usr/share/proj/egm96_15.gtx";

// The GTX grid: big-endian header (lower-left latitude and longitude, steps,
// rows, columns), then float32 rows from the south, each from the west.
struct Gtx {
    double lat0 = 0, lon0 = 0, dLat = 0, dLon = 0;
    int32_t rows = 0, columns = 0;
    std::vector<float> values;
    double At(int32_t row, int32_t column) const {
        return values[static_cast<size_t>(row) * columns + ((column % columns) + columns) % columns];
    }
};

uint64_t BigEndian(const unsigned char* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

bool ReadGtx(Gtx& g) {
    std::ifstream in(kGtxPath, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    if (b.size() < 40) return false;
    g.lat0 = std::bit_cast<double>(BigEndian(&b[0], 8));
    g.lon0 = std::bit_cast<double>(BigEndian(&b[8], 8));
    g.dLat = std::bit_cast<double>(BigEndian(&b[16], 8));
    g.dLon = std::bit_cast<double>(BigEndian(&b[24], 8));
    g.rows = static_cast<int32_t>(BigEndian(&b[32], 4));
    g.columns = static_cast<int32_t>(BigEndian(&b[36], 4));
    const size_t count = static_cast<size_t>(g.rows) * g.columns;
    if (b.size() < 40 + 4 * count) return false;
    for (size_t i = 0; i < count; ++i)
        g.values.push_back(std::bit_cast<float>(static_cast<uint32_t>(BigEndian(&b[40 + 4 * i], 4))));
    return true;
}

// A ".GRD" layout: bounds on the GTX nodes, encoding and row order.
struct Layout {
    const char* name;
    double latMin, latMax, lonMin, lonMax;
    bool int16, fromNorth;
};

std::vector<uint8_t> MakeGrd(const Gtx& g, const Layout& l) {
    GrdHeader h{l.latMin, l.latMax, l.lonMin, l.lonMax, g.dLat, g.dLon,
                static_cast<int32_t>(std::lround((l.latMax - l.latMin) / g.dLat)) + 1,
                static_cast<int32_t>(std::lround((l.lonMax - l.lonMin) / g.dLon)) + 1,
                l.int16, l.fromNorth};
    std::vector<double> v;
    for (int r = 0; r < h.rows; ++r) {
        const double lat = l.fromNorth ? l.latMax - r * g.dLat : l.latMin + r * g.dLat;
        const int32_t gr = static_cast<int32_t>(std::lround((lat - g.lat0) / g.dLat));
        for (int c = 0; c < h.columns; ++c) {
            const double lon = l.lonMin + c * g.dLon;
            v.push_back(g.At(gr, static_cast<int32_t>(std::lround((lon - g.lon0) / g.dLon))));
        }
    }
    return coordstest::GrdBytes(h, v);
}

class Egm96Grid : public ::testing::TestWithParam<Layout> {};

TEST_P(Egm96Grid, AgreesWithProjAtRandomPoints) {
    if (!std::ifstream(kGtxPath)) GTEST_SKIP() << "PROJ's EGM96 grid not installed: " << kGtxPath;
    Gtx gtx;
    ASSERT_TRUE(ReadGtx(gtx));
    const Layout& l = GetParam();
    coordstest::ScratchDir dir;
    coordstest::WriteFile(dir / "egm96.grd", MakeGrd(gtx, l));
    Buffer_Communion geoid;
    ASSERT_EQ(geoid.Load((dir / "egm96.grd").string()), 1) << geoid.LastError();

    // int16 centimetres round each node by up to 5 mm.
    const double tol = l.int16 ? 0.02 : 0.001;
    int served = 0;
    for (const coordstest::GeoidCase& c : coordstest::ReadGeoidCases()) {
        double lonInGrid = c.lonDeg;
        while (lonInGrid < l.lonMin) lonInGrid += 360;
        while (lonInGrid > l.lonMax) lonInGrid -= 360;
        const bool covered = c.latDeg >= l.latMin && c.latDeg <= l.latMax &&
                             lonInGrid >= l.lonMin && lonInGrid <= l.lonMax;
        const double h = geoid.Interpolate(c.latDeg * kDeg, c.lonDeg * kDeg, 250.0,
                                           Buffer_Communion::kRadians);
        SCOPED_TRACE(testing::Message() << c.latDeg << " " << c.lonDeg);
        if (covered) {
            EXPECT_NEAR(250.0 - h, c.undulationM, tol);
            ++served;
        } else {
            EXPECT_EQ(h, 250.0);
        }
    }
    EXPECT_GE(served, 90);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Egm96Grid,
    ::testing::Values(Layout{"GlobalFloatFromSouth", -90, 90, -180, 180, false, false},
                      Layout{"Global0To360Int16FromNorth", -90, 90, 0, 360, true, true},
                      Layout{"EuropeAcross0FloatFromNorth", 30, 70, -15, 40, false, true},
                      Layout{"EastAsiaInt16FromSouth", 15, 55, 70, 140, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
