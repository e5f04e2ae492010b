// The seven-parameter fit against PROJ's helmert (coordinate_frame
// convention, small-angle rotations) on a network of common points, and
// against Eigen's least squares on noisy points. PROJ's values sit in
// tests/fixtures/helmert_cases.csv (regenerate with make_helmert_fixture.py).
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "CoordsTestSupport.h"
#include "coords/ProjectionDispatch.h"
#include "coords/SevenParameterSolve.h"
#include "core/CoordSys.h"
#include "platform/testing/ScratchFolder.h"

namespace {

using coordstest::kDeg;

// PROJ's parameters of the fixture: shifts m, rotations arc-seconds, scale ppm.
constexpr double kDx = -120.512, kDy = 85.307, kDz = 40.218;
constexpr double kRx = 1.2345, kRy = -0.8761, kRz = 2.5019, kScalePpm = 3.5;

struct HelmertCase {
    double lat, lon, h;
    XYZ source, target;
    double latB, lonB, hB;
};

std::vector<HelmertCase> ReadHelmertCases() {
    std::ifstream f(coordstest::FixturePath("helmert_cases.csv"));
    std::vector<HelmertCase> out;
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        HelmertCase c;
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &c.lat,
                        &c.lon, &c.h, &c.source.X, &c.source.Y, &c.source.Z, &c.target.X,
                        &c.target.Y, &c.target.Z, &c.latB, &c.lonB, &c.hB) == 12)
            out.push_back(c);
    }
    return out;
}

class SevenParameterOracle : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GE(cases_.size(), 6u); }
    const std::vector<HelmertCase> cases_ = ReadHelmertCases();
};

TEST_F(SevenParameterOracle, RecoversProjHelmertParameters) {
    // Three points (two degrees of freedom) and the whole network.
    for (const size_t count : {size_t{3}, cases_.size()}) {
        std::vector<XYZ> s, t;
        for (size_t i = 0; i < count; ++i) {
            s.push_back(cases_[i].source);
            t.push_back(cases_[i].target);
        }
        const auto fit = FitSevenParameters(s, t, std::vector<uint8_t>(count, 1));
        ASSERT_TRUE(fit) << count;
        // PROJ scales the rotations by 1 + s as well: 1e-5 arc-second here.
        EXPECT_NEAR(fit->dX, kDx, 0.02) << count;
        EXPECT_NEAR(fit->dY, kDy, 0.02);
        EXPECT_NEAR(fit->dZ, kDz, 0.02);
        EXPECT_NEAR(fit->eX, kRx, 1e-3);
        EXPECT_NEAR(fit->eY, kRy, 1e-3);
        EXPECT_NEAR(fit->eZ, kRz, 1e-3);
        EXPECT_NEAR(fit->k, kScalePpm * 1e-6, 1e-9);
        EXPECT_LT(fit->rms, 1e-3);
        for (const XYZ& r : fit->residuals) EXPECT_LT(r.Length(), 1e-3);
    }
}

TORVIN_DATUM Datum(const char* name, double a, double rf) {
    TORVIN_DATUM d;
    d.name = name;
    d.semiMajorAxis = a;
    d.inverseFlattening = rf;
    d.centralMeridianText = "121:00:00.00000E";
    return d;
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST_F(SevenParameterOracle, EachSystemUsesItsOwnEllipsoidAndProjection) {
    InstallProjectionDispatch();
    const TORVIN_DATUM a = Datum("WGS84", 6378137.0, 298.257223563);
    const TORVIN_DATUM b = Datum("BJ54", 6378245.0, 298.3);
    std::vector<CommonPoint> pts;
    SetCoordinateSystem(DatumToCoordSysParam(b));
    for (size_t i = 0; i < cases_.size(); ++i) {
        const HelmertCase& c = cases_[i];
        CommonPoint p;
        p.name = "K" + std::to_string(i);
        const BLH ga(c.lat * kDeg, c.lon * kDeg, c.h);
        p.kindA = kCommonPointBLH;
        p.a1 = ga.LatitudeText(5);
        p.a2 = ga.LongitudeText(5);
        p.a3 = std::to_string(c.h);
        // System B's side on its own Krassovsky grid for half the points.
        if (i % 2) {
            NEH g;
            g.GeodeticToGrid(c.latB * kDeg, c.lonB * kDeg, c.hB);
            char n[32], e[32], h[32];
            std::snprintf(n, sizeof n, "%.6f", g.N);
            std::snprintf(e, sizeof e, "%.6f", g.E);
            std::snprintf(h, sizeof h, "%.6f", c.hB);
            p.kindB = kCommonPointXYH;
            p.b1 = n;
            p.b2 = e;
            p.b3 = h;
        } else {
            const BLH gb(c.latB * kDeg, c.lonB * kDeg, c.hB);
            p.kindB = kCommonPointBLH;
            p.b1 = gb.LatitudeText(5);
            p.b2 = gb.LongitudeText(5);
            p.b3 = std::to_string(c.hB);
        }
        pts.push_back(p);
    }
    const std::string log = (vtest::TestScratchFolder("seven") / "Seven.log").string();
    const auto r = SolveSevenParameterTransform(pts, a, b, log);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->logWritten);
    EXPECT_EQ(GetCoordinateSystem().a, 6378245.0);
    // The fitted set carries every source point onto PROJ's target point.
    for (size_t i = 0; i < cases_.size(); ++i) {
        const XYZ& s = cases_[i].source;
        const double rho = kArcSecondsPerRadian, k = r->fit.k;
        const XYZ carried((1 + k) * s.X + r->fit.dX + r->fit.eZ * s.Y / rho - r->fit.eY * s.Z / rho,
                          (1 + k) * s.Y + r->fit.dY - r->fit.eZ * s.X / rho + r->fit.eX * s.Z / rho,
                          (1 + k) * s.Z + r->fit.dZ + r->fit.eY * s.X / rho - r->fit.eX * s.Y / rho);
        EXPECT_LT((carried - cases_[i].target).Length(), 3e-3) << i;
    }
    EXPECT_NEAR(r->fit.k, kScalePpm * 1e-6, 1e-7);
    EXPECT_LT(r->fit.rms, 3e-3);

    const std::string bytes = ReadAll(log);
    char head[80];
    std::snprintf(head, sizeof head, "%30s %30s\r\n", "WGS84", "BJ54");
    EXPECT_EQ(bytes.rfind(head, 0), 0u);
    EXPECT_NE(bytes.find("K1    ;VALID  BLH    xyH    \r\n"), std::string::npos);
    EXPECT_NE(bytes.find("K0\r\nXA: "), std::string::npos);
    EXPECT_NE(bytes.find("\r\n\xE3\x80\x80k =0.00000"), std::string::npos);
}

TEST(SevenParameterFit, NoisyPointsMatchEigenLeastSquares) {
    const std::vector<HelmertCase> cases = ReadHelmertCases();
    ASSERT_GE(cases.size(), 6u);
    const double noise[][3] = {{0.011, -0.006, 0.004}, {-0.009, 0.013, -0.002},
                               {0.003, 0.001, -0.015}, {-0.012, -0.004, 0.008},
                               {0.006, 0.009, 0.010},  {0.001, -0.014, -0.007}};
    std::vector<XYZ> s, t;
    for (size_t i = 0; i < cases.size(); ++i) {
        s.push_back(cases[i].source);
        t.push_back(cases[i].target + XYZ(noise[i][0], noise[i][1], noise[i][2]));
    }
    std::vector<uint8_t> valid(s.size(), 1);
    valid[4] = 0;
    const auto fit = FitSevenParameters(s, t, valid);
    ASSERT_TRUE(fit);

    // Eigen's QR on coordinates reduced to the network's centre, a different
    // and better-conditioned route to the same least-squares solution.
    const XYZ c = s[0];
    std::vector<size_t> used = {0, 1, 2, 3, 5};
    Eigen::MatrixXd A(3 * used.size(), 7);
    Eigen::VectorXd y(3 * used.size());
    for (size_t q = 0; q < used.size(); ++q) {
        const XYZ p = s[used[q]] - c;
        const XYZ d = t[used[q]] - s[used[q]];
        A.row(3 * q) << 1, 0, 0, 0, -p.Z, p.Y, p.X;
        A.row(3 * q + 1) << 0, 1, 0, p.Z, 0, -p.X, p.Y;
        A.row(3 * q + 2) << 0, 0, 1, -p.Y, p.X, 0, p.Z;
        y.segment<3>(3 * q) << d.X, d.Y, d.Z;
    }
    const Eigen::VectorXd x = A.colPivHouseholderQr().solve(y);
    const double rms = std::sqrt((A * x - y).squaredNorm() / (3.0 * used.size() - 7));
    const double rho = kArcSecondsPerRadian;
    EXPECT_NEAR(fit->eX, x(3) * rho, 1e-3);
    EXPECT_NEAR(fit->eY, x(4) * rho, 1e-3);
    EXPECT_NEAR(fit->eZ, x(5) * rho, 1e-3);
    EXPECT_NEAR(fit->k, x(6), 1e-9);
    EXPECT_NEAR(fit->rms, rms, 1e-4);
    EXPECT_GT(fit->rms, 0.005);
    EXPECT_EQ(fit->residuals[4].X, 0.0);
    // The same transformation: carried points agree with Eigen's to 0.1 mm.
    for (const size_t i : used) {
        const XYZ p = s[i] - c;
        const XYZ eigenCarried = s[i] + XYZ(x(0) + x(5) * p.Y - x(4) * p.Z + x(6) * p.X,
                                            x(1) + x(3) * p.Z - x(5) * p.X + x(6) * p.Y,
                                            x(2) + x(4) * p.X - x(3) * p.Y + x(6) * p.Z);
        EXPECT_LT(((t[i] - fit->residuals[i]) - eigenCarried).Length(), 1e-4) << i;
    }
}

TEST(SevenParameterFit, SmallNetworksAreSolvedExactly) {
    // Exact points of the model itself: the fit must not lose them in the
    // conditioning of earth-centred coordinates, however small the network.
    const double dx = 100, dy = -50, dz = 20, ex = 1e-5, ey = -5e-6, ez = 8e-6, k = 3e-6;
    const double offsets[][3] = {{0, 0, 0}, {1, 0.2, 0.1}, {0.1, 1, -0.3}, {0.7, 0.6, 0.5}, {-0.4, 0.3, 0.9}};
    for (const double span : {50000.0, 2000.0, 500.0, 50.0}) {
        std::vector<XYZ> s, t;
        for (const auto& o : offsets) {
            const XYZ p(-2831682.4 + span * o[0], 4675663.4 + span * o[1], 3275398.4 + span * o[2]);
            s.push_back(p);
            t.emplace_back(p.X + dx + ez * p.Y - ey * p.Z + k * p.X, p.Y + dy + ex * p.Z - ez * p.X + k * p.Y,
                           p.Z + dz + ey * p.X - ex * p.Y + k * p.Z);
        }
        const auto fit = FitSevenParameters(s, t, std::vector<uint8_t>(s.size(), 1));
        ASSERT_TRUE(fit) << span;
        EXPECT_NEAR(fit->dX, dx, 1e-3) << span;
        EXPECT_NEAR(fit->dZ, dz, 1e-3) << span;
        EXPECT_NEAR(fit->eX, ex * kArcSecondsPerRadian, 1e-4) << span;
        EXPECT_NEAR(fit->k, k, 1e-10) << span;
        EXPECT_LT(fit->rms, 1e-4) << span;
        for (const XYZ& r : fit->residuals) EXPECT_LT(r.Length(), 1e-4) << span;
    }
}

TEST(SevenParameterFit, DegenerateInputIsRefused) {
    const XYZ p(-2831682.4, 4675663.4, 3275398.4);
    const XYZ u(0.3, -0.5, 0.8);
    auto along = [&](double d) { return XYZ(p.X + d * u.X, p.Y + d * u.Y, p.Z + d * u.Z); };
    struct Case {
        const char* what;
        std::vector<XYZ> pts;
        std::vector<uint8_t> valid;
    };
    const Case cases[] = {
        {"two points", {p, along(1000)}, {1, 1}},
        {"three points, one invalid", {p, along(1000), XYZ(p.X, p.Y + 500, p.Z)}, {1, 1, 0}},
        {"collinear", {p, along(1000), along(2500), along(-700)}, {1, 1, 1, 1}},
        {"coincident", {p, p, p, p}, {1, 1, 1, 1}},
        {"not a number", {p, along(1000), XYZ(NAN, 0, 0)}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(FitSevenParameters(c.pts, c.pts, c.valid)) << c.what;
        std::vector<XYZ> shifted;
        for (const XYZ& q : c.pts) shifted.push_back(q + XYZ(10, -20, 5));
        EXPECT_FALSE(FitSevenParameters(c.pts, shifted, c.valid)) << c.what;
    }
}

TEST(SevenParameterSolve, IdenticalSystemsGiveZeroAndInvalidEntriesOnlyInTheList) {
    InstallProjectionDispatch();
    const TORVIN_DATUM a = Datum("SAME", 6378137.0, 298.257223563);
    const char* xyz[][3] = {{"-2831682.405", "4675663.395", "3275398.427"},
                            {"-2850565.731", "4642601.568", "3305736.394"},
                            {"-2877692.045", "4657562.048", "3261144.823"},
                            {"-2806924.294", "4675202.339", "3297229.592"}};
    std::vector<CommonPoint> pts;
    for (int i = 0; i < 4; ++i) {
        CommonPoint p;
        p.name = "Q" + std::to_string(i);
        p.kindA = p.kindB = kCommonPointXYZ;
        p.a1 = p.b1 = xyz[i][0];
        p.a2 = p.b2 = xyz[i][1];
        p.a3 = p.b3 = xyz[i][2];
        pts.push_back(p);
    }
    pts[2].valid = 0;
    pts[2].b1 = "0";                                // a wild point, flagged invalid
    const std::string log = (vtest::TestScratchFolder("seven") / "SevenSame.log").string();
    const auto r = SolveSevenParameterTransform(pts, a, a, log);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->fit.dX, 0.0, 1e-3);
    EXPECT_NEAR(r->fit.eZ, 0.0, 1e-4);
    EXPECT_NEAR(r->fit.k, 0.0, 1e-10);
    EXPECT_NEAR(r->fit.rms, 0.0, 1e-4);
    const std::string bytes = ReadAll(log);
    EXPECT_NE(bytes.find("Q2    ;INVALID    XYZ    XYZ    \r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("Q2\r\nXA:"), std::string::npos);
    EXPECT_NE(bytes.find("XA:  -2831682.405    dx =      0.000\r\n"), std::string::npos);
    const std::vector<std::string> texts = SevenParameterResultTexts(r->fit);
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[0].substr(texts[0].size() - 2), " m");
    EXPECT_EQ(texts[3].substr(texts[3].size() - 2), " s");
}

}  // namespace
