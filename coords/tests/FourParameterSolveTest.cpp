// The four-parameter fit against its closed form: with the origin fixed, the
// similarity x_t − x_to = a·Δx − b·Δy, y_t − y_to = b·Δx + a·Δy is linear in
// a = k·cos α and b = k·sin α, whose normal equations solve directly.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "CoordsTestSupport.h"
#include "coords/FourParameterSolve.h"
#include "coords/ProjectionDispatch.h"
#include "core/Angle.h"
#include "core/CoordSys.h"
#include "platform/testing/ScratchFolder.h"

namespace {

constexpr double kPiValue = 3.141592653589793;

struct Plane {
    double k, alpha, shiftN, shiftE;
};

// Target grid points of the model about source origin `o`.
std::vector<NEH> Carry(const std::vector<NEH>& src, int o, const Plane& p) {
    std::vector<NEH> out;
    for (const NEH& s : src) {
        const double dx = s.N - src[o].N, dy = s.E - src[o].E;
        out.emplace_back(src[o].N + p.shiftN + p.k * (std::cos(p.alpha) * dx - std::sin(p.alpha) * dy),
                         src[o].E + p.shiftE + p.k * (std::sin(p.alpha) * dx + std::cos(p.alpha) * dy),
                         s.H);
    }
    return out;
}

struct ClosedForm {
    double k, alpha, rms;
};

ClosedForm Solve(const std::vector<NEH>& s, const std::vector<NEH>& t, int o) {
    double sa = 0, sb = 0, q = 0;
    for (size_t j = 0; j < s.size(); ++j) {
        const double dx = s[j].N - s[o].N, dy = s[j].E - s[o].E;
        const double tx = t[j].N - t[o].N, ty = t[j].E - t[o].E;
        sa += dx * tx + dy * ty;
        sb += dx * ty - dy * tx;
        q += dx * dx + dy * dy;
    }
    const double a = sa / q, b = sb / q;
    double vv = 0;
    for (size_t j = 0; j < s.size(); ++j) {
        const double dx = s[j].N - s[o].N, dy = s[j].E - s[o].E;
        const double rx = t[j].N - t[o].N - (a * dx - b * dy);
        const double ry = t[j].E - t[o].E - (b * dx + a * dy);
        vv += rx * rx + ry * ry;
    }
    const double rms = s.size() > 2 ? std::sqrt(vv / (2.0 * static_cast<double>(s.size()) - 4)) : 0.0;
    return {std::hypot(a, b), std::atan2(b, a), rms};
}

const std::vector<NEH> kNetwork = {
    {3441200.0, 512300.0, 10.0}, {3448950.5, 520410.2, 12.0}, {3436120.3, 525880.9, 8.0},
    {3452310.8, 509870.1, 20.0}, {3443900.1, 517000.4, 5.0},  {3439000.7, 507500.3, 9.0},
};

struct ExactCase {
    const char* what;
    size_t points;
    Plane plane;
};

class FourParameterExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(FourParameterExact, RecoversScaleAndRotation) {
    const ExactCase& c = GetParam();
    const std::vector<NEH> src(kNetwork.begin(), kNetwork.begin() + c.points);
    const std::vector<NEH> tgt = Carry(src, 0, c.plane);
    const auto fit = FitFourParameters(src, tgt, std::vector<uint8_t>(src.size(), 1));
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->k, c.plane.k, 1e-12);
    EXPECT_NEAR(fit->alpha, c.plane.alpha, 1e-12);
    EXPECT_NEAR(fit->rms, 0.0, 1e-6);
    // The pair farthest apart in the target grid gives the origin.
    double best = 0;
    int o = -1;
    for (size_t i = 0; i < tgt.size(); ++i)
        for (size_t j = i + 1; j < tgt.size(); ++j)
            if (std::hypot(tgt[j].N - tgt[i].N, tgt[j].E - tgt[i].E) > best) {
                best = std::hypot(tgt[j].N - tgt[i].N, tgt[j].E - tgt[i].E);
                o = static_cast<int>(i);
            }
    EXPECT_EQ(fit->origin, o);
    for (const NEH& r : fit->residuals) {
        EXPECT_NEAR(r.N, 0.0, 1e-6);
        EXPECT_NEAR(r.E, 0.0, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FourParameterExact,
    ::testing::Values(ExactCase{"two points", 2, {1.000002, 0.0001, -35.2, 112.7}},
                      ExactCase{"three points", 3, {0.999985, -0.0123, 1200.0, -800.0}},
                      ExactCase{"six points", 6, {1.0000035, 0.35, 5.0, 6.0}},
                      ExactCase{"near half turn", 6, {1.00001, 3.1, 0.0, 0.0}},
                      ExactCase{"near minus half turn", 4, {0.99999, -3.1, 0.0, 0.0}}),
    [](const ::testing::TestParamInfo<ExactCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST(FourParameterFit, NoisyPointsMatchTheClosedForm) {
    std::vector<NEH> tgt = Carry(kNetwork, 0, {1.0000042, -0.00071, 103.4, -52.8});
    const double noise[][2] = {{0.012, -0.007}, {-0.004, 0.021}, {0.009, 0.003},
                               {-0.015, -0.011}, {0.006, 0.017}, {0.002, -0.019}};
    for (size_t i = 0; i < tgt.size(); ++i) {
        tgt[i].N += noise[i][0];
        tgt[i].E += noise[i][1];
    }
    const auto fit = FitFourParameters(kNetwork, tgt, std::vector<uint8_t>(6, 1));
    ASSERT_TRUE(fit);
    const ClosedForm want = Solve(kNetwork, tgt, fit->origin);
    EXPECT_NEAR(fit->k, want.k, 1e-12);
    EXPECT_NEAR(fit->alpha, want.alpha, 1e-12);
    EXPECT_NEAR(fit->rms, want.rms, 1e-9);
    EXPECT_GT(fit->rms, 0.005);
    EXPECT_EQ(fit->residuals[fit->origin].N, 0.0);
}

TEST(FourParameterFit, AzimuthsAreFoldedByOneTurn) {
    // Source azimuth 269°, target azimuth −89°: α is +2°, not −358°.
    const double d = 1000.0;
    const std::vector<NEH> src = {{0, 0, 0}, {d * std::cos(269 * coordstest::kDeg), d * std::sin(269 * coordstest::kDeg), 0}};
    const std::vector<NEH> tgt = {{0, 0, 0}, {d * std::cos(-89 * coordstest::kDeg), d * std::sin(-89 * coordstest::kDeg), 0}};
    const auto fit = FitFourParameters(src, tgt, {1, 1});
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->alpha, 2 * coordstest::kDeg, 1e-12);
    EXPECT_NEAR(fit->k, 1.0, 1e-12);
}

TEST(FourParameterFit, InvalidEntriesTakeNoPart) {
    std::vector<NEH> src = kNetwork;
    std::vector<NEH> tgt = Carry(src, 0, {1.00002, 0.02, 10, 10});
    tgt[3] = NEH(9e6, 9e6, 0);                      // a wild point, flagged invalid
    const auto fit = FitFourParameters(src, tgt, {1, 1, 1, 0, 1, 1});
    ASSERT_TRUE(fit);
    EXPECT_NE(fit->origin, 3);
    EXPECT_NE(fit->partner, 3);
    EXPECT_NEAR(fit->k, 1.00002, 1e-12);
    EXPECT_NEAR(fit->rms, 0.0, 1e-6);
    EXPECT_EQ(fit->residuals[3].N, 0.0);
}

TEST(FourParameterFit, EqualDistancesKeepTheFirstPair) {
    // A square: both diagonals are longest; the pair (0, 2) comes first.
    const std::vector<NEH> sq = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    const auto fit = FitFourParameters(sq, sq, {1, 1, 1, 1});
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->origin, 0);
    EXPECT_EQ(fit->partner, 2);
}

TEST(FourParameterFit, DegenerateInputIsRefused) {
    const NEH p(3441200, 512300, 0), q(3441300, 512400, 0), r(3441500, 512100, 0);
    struct Case {
        const char* what;
        std::vector<NEH> src, tgt;
        std::vector<uint8_t> valid;
    };
    const Case cases[] = {
        {"no point", {}, {}, {}},
        {"one point", {p}, {q}, {1}},
        {"one valid point", {p, q}, {p, q}, {1, 0}},
        {"coincident targets", {p, q, r}, {q, q, q}, {1, 1, 1}},
        {"coincident sources", {p, p}, {q, r}, {1, 1}},
        {"all sources at one place", {p, p, p}, {p, q, r}, {1, 1, 1}},
        {"not a number", {p, NEH(NAN, 0, 0), r}, {p, q, r}, {1, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_FALSE(FitFourParameters(c.src, c.tgt, c.valid)) << c.what;
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TORVIN_DATUM TmDatum(const char* name, double a, double rf) {
    TORVIN_DATUM d;
    d.name = name;
    d.semiMajorAxis = a;
    d.inverseFlattening = rf;
    d.projectionType = 0;
    d.centralMeridianText = "121:00:00.00000E";
    d.falseEasting = 500000.0;
    return d;
}

TEST(FourParameterSolve, ConvertsBothSystemsAndWritesTheLog) {
    InstallProjectionDispatch();
    const TORVIN_DATUM a = TmDatum("WGS84", 6378137.0, 298.257223563);
    const TORVIN_DATUM b = TmDatum("LOCAL", 6378245.0, 298.3);
    const double lat[] = {31.10, 31.42, 30.95, 31.33}, lon[] = {121.20, 121.55, 121.71, 120.98};
    // System B's grid: system A's grid about point 2, turned and scaled.
    SetCoordinateSystem(DatumToCoordSysParam(a));
    std::vector<NEH> src;
    std::vector<CommonPoint> pts;
    for (int i = 0; i < 4; ++i) {
        const BLH geo(lat[i] * coordstest::kDeg, lon[i] * coordstest::kDeg, 0);
        CommonPoint c;
        c.name = "P" + std::to_string(i) + " extra";
        c.kindA = i == 3 ? 7 : kCommonPointBLH;   // an unknown code reads as BLH
        c.kindB = kCommonPointXYH;
        c.a1 = geo.LatitudeText(5);
        c.a2 = geo.LongitudeText(5);
        c.a3 = "12.5";
        pts.push_back(c);
        // The grid point of the texts as typed, rounded to 1e-5 arc-second.
        NEH g;
        g.GeodeticToGrid(LATITUDE().Parse(c.a1.c_str()), LONGITUDE().Parse(c.a2.c_str()), 0);
        src.push_back(g);
    }
    const double alpha = 0.0001;
    const std::vector<NEH> tgt = Carry(src, 0, {1.000002, alpha, -40.0, 25.0});
    for (int i = 0; i < 4; ++i) {
        char n[32], e[32];
        std::snprintf(n, sizeof n, "%.7f", tgt[i].N);
        std::snprintf(e, sizeof e, "%.7f", tgt[i].E);
        pts[i].b1 = n;
        pts[i].b2 = e;
        pts[i].b3 = "";
    }
    pts[1].valid = 0;

    const std::string log = (vtest::TestScratchFolder("four") / "FourParament.log").string();
    const double aBefore = GetCoordinateSystem().a;
    const auto r = SolveFourParameterTransform(pts, a, b, log);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->logWritten);
    EXPECT_EQ(GetCoordinateSystem().a, aBefore);  // neither A nor B stays current
    EXPECT_NE(r->fit.origin, 1);
    const int o = r->fit.origin;
    EXPECT_EQ(r->originName, pts[o].name);
    EXPECT_NEAR(r->originX, src[o].N, 1e-3);
    EXPECT_NEAR(r->kPpm, 2.0, 1e-3);
    EXPECT_NEAR(r->aDegrees, -alpha * 180 / kPiValue, 1e-8);
    EXPECT_NEAR(r->dx, tgt[o].N - src[o].N, 1e-3);
    const BLH og(lat[o] * coordstest::kDeg, lon[o] * coordstest::kDeg, 0);
    EXPECT_EQ(r->originLatitude, og.LatitudeText(5));
    EXPECT_EQ(r->originLongitude, og.LongitudeText(5));

    const std::vector<std::string> texts = FourParameterResultTexts(*r);
    EXPECT_EQ(texts[7], "2.000ppm");
    EXPECT_EQ(texts[3], "0.000 m");
    EXPECT_EQ(texts[0], "Convert Org. Point: " + pts[o].name);

    const std::string bytes = ReadAll(log);
    char head[80];
    std::snprintf(head, sizeof head, "%30s %30s\r\n", "WGS84", "LOCAL");
    EXPECT_EQ(bytes.rfind(head, 0), 0u);
    EXPECT_NE(bytes.find("        P1    ;INVALIDBLH    " + std::string(28, ' ') + "xyH\r\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("        P3    ;VALIDBLH    "), std::string::npos);
    EXPECT_NE(bytes.find(std::string(69, '=') + "\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("P1\r\nXA:"), std::string::npos);   // no residual block
    EXPECT_NE(bytes.find("P0\r\nXA: "), std::string::npos);
    EXPECT_NE(bytes.find("dx =      0.000\r\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("  k  \xEF\xBC\x9D 2.000 ppm\r\r\n"), std::string::npos);
}

TEST(FourParameterSolve, RefusedSolveWritesNoLog) {
    InstallProjectionDispatch();
    const TORVIN_DATUM a = TmDatum("A", 6378137.0, 298.257223563);
    CommonPoint p;
    p.name = "S";
    p.kindA = p.kindB = kCommonPointXYH;
    p.a1 = p.b1 = "3441200";
    p.a2 = p.b2 = "512300";
    const std::string log = (vtest::TestScratchFolder("four") / "RefusedFour.log").string();
    std::remove(log.c_str());
    EXPECT_FALSE(SolveFourParameterTransform({p, p, p}, a, a, log));
    EXPECT_FALSE(std::ifstream(log).good());
}

}  // namespace
