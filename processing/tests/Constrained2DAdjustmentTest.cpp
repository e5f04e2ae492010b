// The constrained 2D adjustment against an independent Gauss-Newton
// solution formed with Eigen: the same vectors, the known stations held
// exactly and the similarity solved as a total scale and rotation, with
// the grid of the project's transverse Mercator (checked against PROJ's
// cct in the projection tests) and GeographicLib's geocentric conversions.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <GeographicLib/Geocentric.hpp>
#include <algorithm>
#include <cmath>
#include <map>

#include "NetworkFixture.h"
#include "coords/ProjectionDispatch.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "processing/Constrained2DAdjustment.h"

namespace {

using Vec3 = Eigen::Vector3d;
constexpr double kDeg = M_PI / 180.0;
const GeographicLib::Geocentric& Wgs84() { return GeographicLib::Geocentric::WGS84(); }

// True latitude, longitude (degrees) and height (m) of four marks in South Holland.
struct Mark {
    const char* name;
    double lat, lon, h;
};
constexpr Mark kMarks[] = {
    {"P1", 52.0012, 4.3611, 41.2}, {"P2", 52.0303, 4.4187, 55.9},
    {"P3", 51.9824, 4.4532, 47.3}, {"P4", 52.0107, 4.5008, 62.4}};

Vec3 Ecef(const Mark& k) {
    Vec3 x;
    Wgs84().Forward(k.lat, k.lon, k.h, x.x(), x.y(), x.z());
    return x;
}

COORDSYS_PARAM Wgs84Grid() {
    COORDSYS_PARAM p = ptest::Wgs84System();
    p.projectionType = 0;  // transverse Mercator
    p.northFlag = p.eastFlag = 1;
    p.centralMeridian = 4.5 * kDeg;
    p.falseEasting = 500000.0;
    return p;
}

Vec3 GridToEcef(double n, double e, double h) {
    BLH b;
    b.GridToGeodetic(NEH(n, e, h));
    const XYZ x = XYZ().FromBLH(b);
    return {x.X, x.Y, x.Z};
}

NEH EcefToGrid(const Vec3& x) {
    const BLH b(XYZ(x.x(), x.y(), x.z()));
    NEH g;
    g.GeodeticToGrid(b.B, b.L, b.H);
    return g;
}

class Constrained2D : public ::testing::Test {
protected:
    void SetUp() override {
        InstallProjectionDispatch();
        SetVectorAcceptance(1.0, 1.0);
        settings.free.wgs84 = ptest::Wgs84System();
        settings.local = Wgs84Grid();
        SetCoordinateSystem(settings.local);
        for (const Mark& k : kMarks) {
            truth[k.name] = Ecef(k);
            net.AddStation(k.name)->SetPosition(k.lat * kDeg, k.lon * kDeg, k.h);
        }
        // Six vectors with errors of a few millimetres.
        const std::pair<const char*, const char*> pairs[] = {{"P1", "P2"}, {"P2", "P3"}, {"P3", "P4"},
                                                              {"P4", "P1"}, {"P1", "P3"}, {"P4", "P2"}};
        const Vec3 errors[] = {{0.004, -0.003, 0.006}, {-0.005, 0.002, 0.001}, {0.002, 0.004, -0.007},
                               {0.001, -0.006, 0.003}, {-0.003, 0.005, 0.002}, {0.006, 0.001, -0.004}};
        // Smaller cofactors come with errors smaller by their square root:
        // the same network, weighted alike.
        const double c = cofactorScale;
        for (int i = 0; i < 6; ++i) {
            const Vec3 d = truth[pairs[i].second] - truth[pairs[i].first] + errors[i] * std::sqrt(c);
            net.AddVector(pairs[i].first, pairs[i].second, 0, 3600, d.x(), d.y(), d.z(), true, 50, 0.01,
                          {c, c, c, 0, 0, 0});
            obs.push_back({pairs[i].first, pairs[i].second, d});
        }
    }

    // Known grid coordinates in a frame turned by `rotation` and scaled by
    // `scale` about P1 from the true grid, plus a shift; `bend` moves one
    // station's known north away from the vectors.
    void MakeKnown(const std::vector<std::string>& names, double rotation, double scale, double sigma,
                   const std::map<std::string, double>& bend = {}) {
        const NEH o = EcefToGrid(truth["P1"]);
        for (const std::string& name : names) {
            const NEH g = EcefToGrid(truth[name]);
            const double dN = g.N - o.N, dE = g.E - o.E;
            double n = 1000.0 + scale * (std::cos(rotation) * dN - std::sin(rotation) * dE);
            const double e = 2000.0 + scale * (std::sin(rotation) * dN + std::cos(rotation) * dE);
            if (bend.count(name)) n += bend.at(name);
            Station(name)->SetKnownRecord(kKnownNE, n, sigma, e, sigma, 0.0, 0.0);
            Station(name)->SetKnownActive(1);
        }
    }

    CStation* Station(const std::string& name) {
        for (int i = 0; i < net.stations.GetCount(); ++i) {
            auto* s = dynamic_cast<CStation*>(net.stations.GetAt(i));
            if (s->GetName() == name) return s;
        }
        return nullptr;
    }

    int32_t Run() {
        PrepareAdjustmentLists(lists, net.stations, net.vectors, 2);
        const int32_t r = AdjustConstrained2D(lists, net.stations, net.vectors, settings, freeResult, result);
        EndAdjustmentLists(lists);
        return r;
    }

    // Grid of a station where the free adjustment left it.
    NEH FreeGrid(const std::string& name) {
        const BLH p = Station(name)->GetPosition();
        NEH g;
        g.GeodeticToGrid(p.B, p.L, p.H);
        return g;
    }

    struct Observation {
        std::string from, to;
        Vec3 d;
    };

    // The oracle: unknown (known-frame) north and east of the stations
    // without known coordinates, the heights of all but the reference
    // (which keeps its free height), and the total similarity known ->
    // grid about the reference (scale, rotation, as the model allows).
    struct Oracle {
        std::map<std::string, NEH> frame;
        double scale = 1.0, rotation = 0.0;
    };
    Oracle Solve(const std::string& ref, const std::vector<std::string>& known, int model) {
        const NEH rg = FreeGrid(ref);
        std::map<std::string, NEH> start;
        std::map<std::string, double> knownN, knownE;
        for (const std::string& k : known) {
            int kind;
            double n, sn, e, se, h, sh;
            Station(k)->GetKnownRecord(kind, n, sn, e, se, h, sh);
            knownN[k] = n;
            knownE[k] = e;
        }
        const std::string far = known.size() > 1 ? known.back() : "";
        double s = 1.0, r = 0.0;
        if (!far.empty()) {
            const NEH fg = FreeGrid(far);
            const double gN = fg.N - rg.N, gE = fg.E - rg.E;
            const double kN = knownN[far] - knownN[ref], kE = knownE[far] - knownE[ref];
            if (model != 2) r = std::atan2(gE, gN) - std::atan2(kE, kN);
            if (model != 1) s = std::hypot(gN, gE) / std::hypot(kN, kE);
        }
        // Parameter layout: per station (N, E, H) in the known frame, then s, r.
        std::vector<std::string> names;
        for (const Mark& k : kMarks) names.push_back(k.name);
        const int n = static_cast<int>(names.size());
        Eigen::VectorXd z(3 * n + 2);
        for (int i = 0; i < n; ++i) {
            const NEH g = FreeGrid(names[i]);
            const double dN = (g.N - rg.N) / s, dE = (g.E - rg.E) / s;
            z.segment<3>(3 * i) << knownN[ref] + std::cos(r) * dN + std::sin(r) * dE,
                knownE[ref] - std::sin(r) * dN + std::cos(r) * dE, g.H;
            if (knownN.count(names[i])) z.segment<2>(3 * i) << knownN[names[i]], knownE[names[i]];
        }
        z[3 * n] = s;
        z[3 * n + 1] = r;
        std::vector<int> free;  // indices of z that are adjusted
        for (int i = 0; i < n; ++i) {
            if (names[i] == ref) continue;
            if (!knownN.count(names[i])) {
                free.push_back(3 * i);
                free.push_back(3 * i + 1);
            }
            free.push_back(3 * i + 2);
        }
        if (known.size() > 2) {
            if (model != 1) free.push_back(3 * n);
            if (model != 2) free.push_back(3 * n + 1);
        }
        auto index = [&](const std::string& name) {
            return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
        };
        auto residuals = [&](const Eigen::VectorXd& v) {
            Eigen::VectorXd res(3 * obs.size());
            auto ecef = [&](int i) {
                const double dN = v[3 * i] - knownN[ref], dE = v[3 * i + 1] - knownE[ref];
                const double c = v[3 * n] * std::cos(v[3 * n + 1]), sn = v[3 * n] * std::sin(v[3 * n + 1]);
                return GridToEcef(rg.N + c * dN - sn * dE, rg.E + sn * dN + c * dE, v[3 * i + 2]);
            };
            for (size_t k = 0; k < obs.size(); ++k)
                res.segment<3>(3 * k) = ecef(index(obs[k].to)) - ecef(index(obs[k].from)) - obs[k].d;
            return res;
        };
        for (int pass = 0; pass < 10; ++pass) {
            const Eigen::VectorXd r0 = residuals(z);
            Eigen::MatrixXd J(r0.size(), free.size());
            for (size_t c = 0; c < free.size(); ++c) {
                const double h = free[c] >= 3 * n ? 1e-7 : 0.01;
                Eigen::VectorXd zp = z, zm = z;
                zp[free[c]] += h;
                zm[free[c]] -= h;
                J.col(c) = (residuals(zp) - residuals(zm)) / (2 * h);
            }
            const Eigen::VectorXd dz = (J.transpose() * J).ldlt().solve(-J.transpose() * r0);
            for (size_t c = 0; c < free.size(); ++c) z[free[c]] += dz[c];
        }
        Oracle o;
        for (int i = 0; i < n; ++i) o.frame[names[i]] = NEH(z[3 * i], z[3 * i + 1], z[3 * i + 2]);
        o.scale = z[3 * n];
        o.rotation = z[3 * n + 1];
        return o;
    }

    void ExpectMatches(const Oracle& o, const std::vector<std::string>& known, double toleranceM) {
        for (const Mark& k : kMarks) {
            double n, e, vn, ve;
            Station(k.name)->Get2DAdjusted(n, e, vn, ve);
            const double tol = std::count(known.begin(), known.end(), k.name) ? 1e-6 : toleranceM;
            EXPECT_NEAR(n, o.frame.at(k.name).N, tol) << k.name;
            EXPECT_NEAR(e, o.frame.at(k.name).E, tol) << k.name;
            // The adjusted grid height is the station's too: the report's
            // 2D table shows it.
            BLH b;
            double errors[3], rms;
            Station(k.name)->Get2DResultGeodetic(0, b, errors, rms);
            EXPECT_NEAR(b.H, o.frame.at(k.name).H, toleranceM) << k.name;
        }
    }

    double cofactorScale = 1.0;  // of every vector's cofactors, set before SetUp
    ptest::TestNetwork net;
    std::map<std::string, Vec3> truth;
    std::vector<Observation> obs;
    AdjustmentLists lists;
    Constrained2DSettings settings;
    FreeAdjustmentResult freeResult;
    Constrained2DResult result;
};

TEST_F(Constrained2D, ThreeKnownStationsMatchTheOracleForEveryModel) {
    const std::vector<std::string> known = {"P1", "P2", "P3"};
    for (int model : {0, 1, 2}) {
        SCOPED_TRACE(model);
        settings.model = model;
        // P3's known north 4 cm off the vectors, so the similarity and P4 must give.
        MakeKnown(known, 0.3 * kDeg, 1.0 + 40e-6, 0.01, {{"P3", 0.04}});
        ASSERT_EQ(Run(), 1);
        ASSERT_EQ(result.done, 1);
        const Oracle o = Solve("P1", known, model);
        ExpectMatches(o, known, 0.002);
        // Stored: the grid-to-known similarity.
        EXPECT_NEAR(result.scale, 1.0 / o.scale, 5e-7);
        EXPECT_NEAR(result.rotation, -o.rotation, 5e-7);
        // The 4 cm pull moves P4 in the first pass; the second one finds
        // nothing left to move, so the counter ends at passes + 1.
        EXPECT_EQ(result.iterations, 3);
        if (model == 2) {
            EXPECT_EQ(result.rotation, 0.0);
        }
    }
}

TEST_F(Constrained2D, TwoKnownStationsEndOnTheirKnownCoordinates) {
    const std::vector<std::string> known = {"P1", "P4"};
    MakeKnown(known, -1.5 * kDeg, 1.0 - 25e-6, 0.0);
    ASSERT_EQ(Run(), 1);
    const Oracle o = Solve("P1", known, 0);
    ExpectMatches(o, known, 0.002);
    // Rotation and scale come from the pair alone.
    EXPECT_NEAR(result.rotation, -o.rotation, 1e-9);
    EXPECT_NEAR(result.scale, 1.0 / o.scale, 1e-9);
}

TEST_F(Constrained2D, OneKnownStationShiftsTheFreeNetwork) {
    MakeKnown({"P2"}, 0.0, 1.0, 0.02);
    ASSERT_EQ(Run(), 1);
    ASSERT_EQ(result.done, 1);
    const NEH g2 = FreeGrid("P2");
    double n2, e2, vn, ve;
    Station("P2")->Get2DAdjusted(n2, e2, vn, ve);
    EXPECT_NEAR(vn, 0.0004, 1e-12);  // the reference keeps its own variance
    // Every station keeps its free grid offset from P2.
    for (const char* name : {"P1", "P3", "P4"}) {
        double n, e;
        Station(name)->Get2DAdjusted(n, e, vn, ve);
        const NEH g = FreeGrid(name);
        EXPECT_NEAR(n - n2, g.N - g2.N, 1e-4) << name;
        EXPECT_NEAR(e - e2, g.E - g2.E, 1e-4) << name;
        EXPECT_GT(vn, 0.0004);
    }
    EXPECT_DOUBLE_EQ(result.scale, 1.0);
    EXPECT_DOUBLE_EQ(result.rotation, 0.0);
    EXPECT_NEAR(result.translationNorth, n2 - g2.N, 1e-9);
}

TEST_F(Constrained2D, NoKnownStationWritesNothing) {
    Station("P1")->Set2DResult(NEH(7.0, 8.0, 0.0), 0.0, 0.0, 0.0);
    settings.model = 5;
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(result.done, 0);
    EXPECT_EQ(result.model, 0);
    double n, e, vn, ve;
    Station("P1")->Get2DAdjusted(n, e, vn, ve);
    EXPECT_EQ(n, 7.0);
    EXPECT_EQ(e, 8.0);
}

// The known stations hold the network whatever the size of the vectors'
// covariances: with cofactors down to 1e-8 (and errors scaled alike) the
// result is the oracle's, for known stations with and without a precision.
class Constrained2DCofactorScale : public Constrained2D, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        cofactorScale = GetParam();
        Constrained2D::SetUp();
    }
};

TEST_P(Constrained2DCofactorScale, KnownStationsHoldTheNetwork) {
    struct Case {
        std::vector<std::string> known;
        double sigma;
        int model;
    };
    const Case cases[] = {{{"P1", "P2", "P3"}, 0.01, 0},
                          {{"P1", "P2", "P3"}, 0.01, 1},
                          {{"P1", "P2", "P3"}, 0.01, 2},
                          {{"P1", "P4"}, 0.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.known.size()) + " known, model " + std::to_string(c.model));
        for (const char* name : {"P1", "P2", "P3", "P4"}) Station(name)->SetKnownActive(0);
        MakeKnown(c.known, 0.3 * kDeg, 1.0 + 40e-6, c.sigma, {{"P3", 0.04}});
        settings.model = c.model;
        ASSERT_EQ(Run(), 1);
        ASSERT_EQ(result.done, 1);
        const Oracle o = Solve("P1", c.known, c.model);
        ExpectMatches(o, c.known, 0.002);
        EXPECT_NEAR(result.scale, 1.0 / o.scale, 5e-7);
        EXPECT_NEAR(result.rotation, -o.rotation, 5e-7);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Constrained2DCofactorScale, ::testing::Values(1.0, 1e-4, 1e-6, 1e-8));

TEST_F(Constrained2D, RotationOfTheKnownFrameIsFoldedIntoHalfATurn) {
    // P1 -> P4 runs a little north of east; turning the known frame by
    // these angles puts its azimuth on the far side of the quadrant cut
    // (north difference negative) for some, so that the raw difference of
    // the two azimuths leaves -pi .. pi and has to be folded back.
    settings.model = 1;
    for (double degrees : {2.0, -2.0, 100.0, 179.0, -179.0, 230.0}) {
        SCOPED_TRACE(degrees);
        MakeKnown({"P1", "P4"}, degrees * kDeg, 1.0, 0.01);
        ASSERT_EQ(Run(), 1);
        EXPECT_NEAR(result.rotation, std::remainder(degrees * kDeg, 2 * M_PI), 1e-6);
        EXPECT_EQ(result.scale, 1.0);
    }
}

}  // namespace
