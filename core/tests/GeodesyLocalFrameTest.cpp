// Local north/east/up frame, the small column-major product under it, the
// footpoint latitude and the grid-offset helper.
#include <Eigen/Dense>
#include <GeographicLib/Ellipsoid.hpp>
#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "core/Coordinates.h"
#include "core/CoordSys.h"
#include "GeodesyTestSupport.h"

using namespace geodesytest;

namespace {

TEST(GeodesyLocalFrame, NeuMatchesGeographicLibLocalCartesian) {
    const CoordSysState& cs = CurrentCoordSys();
    const GeographicLib::Geocentric earth(cs.a, cs.f);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> lat(-90, 90), lon(-180, 180), off(-50e3, 50e3);
    const double edgeLats[] = {90, -90, 0, 89.999999};
    for (int i = 0; i < 1000; ++i) {
        const double lat0 = i < 4 ? edgeLats[i] : lat(rng), lon0 = i % 7 ? lon(rng) : 180.0;
        const double h0 = i % 3 ? 0.0 : 20200e3;
        const GeographicLib::LocalCartesian frame(lat0, lon0, h0, earth);
        XYZ origin;
        origin.FromBLH(BLH(lat0 * kDeg, lon0 * kDeg, h0));
        double X, Y, Z, e, n, u;
        const double lat1 = std::clamp(lat0 + off(rng) / 1e6, -90.0, 90.0);
        const double lon1 = lon0 + off(rng) / 1e6, h1 = h0 + off(rng);
        earth.Forward(lat1, lon1, h1, X, Y, Z);
        frame.Forward(lat1, lon1, h1, e, n, u);
        const XYZ neu = origin.ToLocalNEU(XYZ(X, Y, Z));
        EXPECT_NEAR(neu.X, n, 1e-4) << lat0 << " " << lon0;
        EXPECT_NEAR(neu.Y, e, 1e-4) << lat0 << " " << lon0;
        EXPECT_NEAR(neu.Z, u, 1e-4) << lat0 << " " << lon0;

        const BLH at(lat0 * kDeg, lon0 * kDeg, 0.0);
        const XYZ back = NeuToXyz(at, XyzToNeu(at, XYZ(X, Y, Z) - origin));
        EXPECT_NEAR(back.X, X - origin.X, 1e-6);
        EXPECT_NEAR(back.Y, Y - origin.Y, 1e-6);
        EXPECT_NEAR(back.Z, Z - origin.Z, 1e-6);
    }
}

// Baselines solved by RTKLIB rnx2rtkp on the shared static data sets, given
// both as ECEF differences and as east/north/up at the base (0.1 mm).
TEST(GeodesyLocalFrame, RtklibBaselinesInNorthEastUp) {
    struct Baseline { XYZ base, rover; double e, n, u; };
    const Baseline cases[] = {
        {{-3978241.958, 3382840.234, 3649900.853},
         {-3978241.958 + 2022.7700, 3382840.234 - 468.6281, 3649900.853 + 2610.2897},
         -953.3369, 3196.2370, -6.3984},
        {{-3817681.1213, 3562839.4311, 3650159.1593},
         {-3817681.3802, 3562839.9786, 3650158.3758}, -0.2237, -0.9647, 0.0094},
    };
    for (const Baseline& b : cases) {
        const XYZ neu = b.base.ToLocalNEU(b.rover);
        EXPECT_NEAR(neu.X, b.n, 2e-4);
        EXPECT_NEAR(neu.Y, b.e, 2e-4);
        EXPECT_NEAR(neu.Z, b.u, 2e-4);
    }
}

TEST(GeodesyLocalFrame, OneMetreAlongTheNormalIsStraightUp) {
    const BLH at(0.61, 2.43, 68.0);
    XYZ origin, above;
    origin.FromBLH(at);
    above.FromBLH(BLH(at.B, at.L, at.H + 1.0));
    const XYZ neu = origin.ToLocalNEU(above);
    EXPECT_NEAR(neu.X, 0.0, 1e-9);
    EXPECT_NEAR(neu.Y, 0.0, 1e-9);
    EXPECT_NEAR(neu.Z, 1.0, 1e-9);
}

TEST(GeodesyMatrixProduct, AllOperationCodesMatchEigen) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> v(-2, 2);
    const int m = 5, n = 3, k = 7;
    Eigen::MatrixXd A(m, k), B(k, n), C0(m, n);
    for (int i = 0; i < A.size(); ++i) A.data()[i] = v(rng);
    for (int i = 0; i < B.size(); ++i) B.data()[i] = v(rng);
    for (int i = 0; i < C0.size(); ++i) C0.data()[i] = v(rng);
    const Eigen::MatrixXd At = A.transpose(), Bt = B.transpose();
    const double alpha = 1.5, beta = -0.75;
    const Eigen::MatrixXd expected = alpha * A * B + beta * C0;
    struct Code { const char* op; const double* a; const double* b; };
    const Code codes[] = {{"NN", A.data(), B.data()}, {"TN", At.data(), B.data()},
                          {"NT", A.data(), Bt.data()}, {"TT", At.data(), Bt.data()}};
    for (const Code& c : codes) {
        Eigen::MatrixXd C = C0;
        MatrixProduct(c.op, m, n, k, alpha, c.a, c.b, beta, C.data());
        EXPECT_LT((C - expected).cwiseAbs().maxCoeff(), 1e-13) << c.op;
    }
}

TEST(GeodesyMatrixProduct, ZeroBetaNeverReadsC) {
    const double A[4] = {1, 2, 3, 4}, B[2] = {1, 1};
    double C[2] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    MatrixProduct("NN", 2, 1, 2, 2.0, A, B, 0.0, C);
    EXPECT_EQ(C[0], 8.0);
    EXPECT_EQ(C[1], 12.0);
}

TEST(GeodesyFootpoint, InvertsGeographicLibMeridianDistance) {
    const CoordSysState& cs = CurrentCoordSys();
    const GeographicLib::Ellipsoid ellipsoid(cs.projectionA, cs.f);
    for (double latDeg = -89.5; latDeg <= 89.5; latDeg += 0.5) {
        const double arc = ellipsoid.MeridianDistance(latDeg);
        EXPECT_NEAR(FootpointLatitude(arc), latDeg * kDeg, 1e-10) << latDeg;
    }
}

// A stand-in projection: northing and easting proportional to B and L.
void LinearToGrid(double B, double L, double H, NEH& g) { g = NEH(B * 1e7, L * 1e7, H); }
void LinearToGeodetic(const NEH& g, BLH& p) { p = BLH(g.N / 1e7, g.E / 1e7, g.H); }

TEST(GeodesyGridDispatch, UnknownUntilInstalledThenDispatched) {
    NEH g(5, 5, 5);
    g.GeodeticToGrid(0.5, 1.0, 12.0);
    EXPECT_EQ(g.N, 0.0);
    EXPECT_EQ(g.E, 0.0);
    EXPECT_EQ(g.H, 0.0);
    BLH p(1, 1, 1);
    p.GridToGeodetic(NEH(3e6, 5e5, 20));
    EXPECT_TRUE(p.AllEqual(0.0));

    InstallGridProjection({LinearToGrid, LinearToGeodetic});
    g.GeodeticToGrid(0.5, 1.0, 12.0);
    EXPECT_EQ(g.N, 5e6);
    EXPECT_EQ(g.E, 1e7);
    EXPECT_EQ(g.H, 12.0);
    p.GridToGeodetic(NEH(3e6, 5e5, 20));
    EXPECT_EQ(p.B, 0.3);
    InstallGridProjection({});
}

TEST(GeodesyGridDispatch, GridOffsetOfAnEcefShift) {
    InstallGridProjection({LinearToGrid, LinearToGeodetic});
    const BLH p(0.6, 2.4, 50.0);
    XYZ start;
    start.FromBLH(p);
    const XYZ d = NeuToXyz(p, XYZ(10.0, -4.0, 2.0));      // 10 m north, 4 m west, 2 m up
    const NEH off = GridOffsetOfXyzShift(p, d);
    const BLH moved(start + d);
    EXPECT_NEAR(off.N, (moved.B - p.B) * 1e7, 1e-6);
    EXPECT_NEAR(off.E, (moved.L - p.L) * 1e7, 1e-6);
    EXPECT_NEAR(off.H, 2.0, 1e-4);
    EXPECT_GT(off.N, 0.0);
    EXPECT_LT(off.E, 0.0);
    InstallGridProjection({});
}

}  // namespace
