// The project's network adjustment through the geodetic object: noise-free
// networks built from known coordinates (converted by GeographicLib) come
// back exactly from the free, the constrained 3D and 2D adjustments and the
// height fitting, with the results stored in the object; singular networks
// throw 30 and leave every position as it was.
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/TransverseMercator.hpp>
#include <cmath>
#include <map>
#include <memory>

#include "NetworkFixture.h"
#include "coords/ProjectionDispatch.h"
#include "core/MessageBox.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "platform/ui/MessageBoxHandler.h"
#include "processing/Geodetic.h"

namespace {

// The marks are kept in degrees, as GeographicLib takes them, while station positions are in
// radians: multiply by kDeg on the way into a station and divide by it on the way out.
constexpr double kDeg = M_PI / 180.0;
constexpr double kArcSecond = kDeg / 3600.0;
const GeographicLib::Geocentric& Wgs84() { return GeographicLib::Geocentric::WGS84(); }

struct Mark {
    double lat, lon, h;  // degrees, m
};
// Six marks a few km apart in South Holland; F lies on A's parallel.
const std::map<std::string, Mark> kMarks = {
    {"A", {52.0012, 4.3611, 41.2}}, {"B", {52.0303, 4.4187, 55.9}}, {"C", {51.9824, 4.4532, 47.3}},
    {"D", {52.0107, 4.5008, 62.4}}, {"E", {52.0012, 4.4011, 40.0}}, {"F", {52.0012, 4.4411, 38.5}}};

struct Xyz {
    double x, y, z;
};
// Earth-centred coordinates of a mark in metres. The lookup uses at(), so a name missing from
// kMarks throws std::out_of_range instead of quietly adding a mark at zero.
Xyz Ecef(const std::string& name) {
    const Mark& m = kMarks.at(name);
    Xyz p;
    Wgs84().Forward(m.lat, m.lon, m.h, p.x, p.y, p.z);
    return p;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;
struct Shape {
    const char* name;
    std::vector<std::string> stations;
    Pairs vectors;
};
// Redundancy differs by shape: 3 * (vectors - stations + 1) gives 3 for the triangle, 9 for the
// quadrilateral and 0 for the chain, which has just enough vectors to place its stations.
const Shape kShapes[] = {
    {"triangle", {"A", "B", "C"}, {{"A", "B"}, {"B", "C"}, {"C", "A"}}},
    {"braced quadrilateral", {"A", "B", "C", "D"},
     {{"A", "B"}, {"B", "C"}, {"C", "D"}, {"D", "A"}, {"A", "C"}, {"B", "D"}}},
    {"chain", {"A", "B", "C", "D"}, {{"A", "B"}, {"B", "C"}, {"C", "D"}}},
};

// The questions an adjustment may ask are answered in memory.
class Answers {
public:
    // The handler holds a pointer to this object, so the object must stay where it is for as long
    // as the handler is installed.
    Answers() {
        m_previous = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            shown.push_back(r.text);
            return platform::kMessageBoxCancel;
        });
    }
    // Puts the earlier handler back before the list that the installed one writes to is gone.
    ~Answers() { platform::SetMessageBoxHandler(m_previous); }
    std::vector<std::string> shown;

private:
    platform::MessageBoxHandler m_previous;
};

class GeodeticAdjustment : public ::testing::Test {
protected:
    void SetUp() override {
        InstallProjectionDispatch();
        SetVectorAcceptance(1.0, 1.0);
        // Read before the datum is applied, so that TearDown can restore the system that was
        // current when the test began.
        previous = GetCoordinateSystem();
        TORVIN_DATUM d;
        d.semiMajorAxis = 6378137.0;
        d.inverseFlattening = 298.2572235634;
        d.projectionType = 0;
        d.northFlag = d.eastFlag = 1;
        // Central meridian, false easting, scale and ellipsoid must agree with the numbers in
        // TrueGrid, or the 2D test would compare two different projections.
        d.centralMeridianText = "4";
        d.falseEasting = 500000.0;
        d.scale = 1.0;
        d.dX = d.dY = d.dZ = 0.0;
        g.ResetToDefaults();
        g.SetDatum(d);
        g.ApplyDatum();
        Fresh();
        project.warn = [this](const std::string& text) { warnings.push_back(text); };
    }
    void TearDown() override { SetCoordinateSystem(previous); }
    // An empty project for the next network.
    void Fresh() {
        // Assigning the new network destroys the old one together with the lists the project
        // points at, so both project pointers have to be set again. The results in g and the
        // collected warnings are not cleared here.
        net = std::make_unique<ptest::TestNetwork>();
        project.stations = &net->stations;
        project.vectors = &net->vectors;
    }

    // Stations start off their marks by offsets that sum to zero, so the
    // free network's centre is the true one.
    void Build(const Shape& shape, bool zeroMeanOffsets = true) {
        // Metres along the earth-centred axes, one row per station in the shape's order. There are
        // four rows, so a shape built here may have at most four stations.
        const double offsets[][3] = {{0.4, -0.3, 0.2}, {-0.2, 0.5, 0.1}, {0.3, 0.1, -0.6}, {-0.1, -0.2, 0.3}};
        double mean[3] = {0, 0, 0};
        const size_t n = shape.stations.size();
        // Mean offset per axis over the stations in use. In x the triangle sums to 0.4 - 0.2 + 0.3
        // = 0.5, a mean of 0.167, so its stations start at +0.233, -0.367 and +0.133, which add up
        // to zero.
        for (size_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) mean[k] += offsets[i][k] / n;
        for (size_t i = 0; i < n; ++i) {
            Xyz p = Ecef(shape.stations[i]);
            const double* o = offsets[i];
            // With zeroMeanOffsets false the raw offsets stay in, and the centre of the triangle
            // starts 0.17 m off in x and 0.1 m off in y and z.
            const double m[3] = {zeroMeanOffsets ? mean[0] : 0, zeroMeanOffsets ? mean[1] : 0,
                                 zeroMeanOffsets ? mean[2] : 0};
            double lat, lon, h;
            Wgs84().Reverse(p.x + o[0] - m[0], p.y + o[1] - m[1], p.z + o[2] - m[2], lat, lon, h);
            net->AddStation(shape.stations[i])->SetPosition(lat * kDeg, lon * kDeg, h);
        }
        for (const auto& [from, to] : shape.vectors) AddTrueVector(from, to);
    }
    // The components are end minus start in earth-centred metres, taken from the marks and not
    // from the stations' shifted positions. Neither end needs to exist as a station, which the
    // test with the unknown marker relies on.
    CVector* AddTrueVector(const std::string& from, const std::string& to) {
        const Xyz a = Ecef(from), b = Ecef(to);
        return net->AddVector(from, to, 0, 3600, b.x - a.x, b.y - a.y, b.z - a.z);
    }
    // Linear search by name, null if the name is absent. The tests use the result at once, so the
    // station must have been added to the current network first.
    CStation* Station(const std::string& name) {
        for (int i = 0; i < net->stations.GetCount(); ++i)
            if (net->stations.GetAt(i)->GetName() == name) return dynamic_cast<CStation*>(net->stations.GetAt(i));
        return nullptr;
    }
    Xyz Adjusted(const std::string& name) {
        const BLH p = Station(name)->GetPosition();
        Xyz x;
        Wgs84().Forward(p.B / kDeg, p.L / kDeg, p.H, x.x, x.y, x.z);
        return x;
    }
    void ExpectAtTruth(const std::vector<std::string>& names, double tolM) {
        for (const std::string& name : names) {
            const Xyz a = Adjusted(name), t = Ecef(name);
            EXPECT_NEAR(a.x, t.x, tolM) << name;
            EXPECT_NEAR(a.y, t.y, tolM) << name;
            EXPECT_NEAR(a.z, t.z, tolM) << name;
        }
    }
    // Copies in list order, so that two snapshots can be compared index by index as long as no
    // station is added or removed in between.
    std::vector<BLH> Positions() {
        std::vector<BLH> out;
        for (int i = 0; i < net->stations.GetCount(); ++i)
            out.push_back(dynamic_cast<CStation*>(net->stations.GetAt(i))->GetPosition());
        return out;
    }
    // Returns void because ASSERT_TRUE needs it. A failed assertion leaves this helper only; the
    // calling test carries on.
    void Free() {
        // The mode goes with the call that follows: 0 for AdjustFree3D, 1 for AdjustConstrained3D,
        // 2 for AdjustConstrained2D and 3 for FitHeights. EndAdjustment closes the run and empties
        // the vector index that the preparation filled.
        g.PrepareAdjustment(project, 0);
        ASSERT_TRUE(g.AdjustFree3D(project));
        g.EndAdjustment();
    }
    // Grid of a mark on the project's transverse Mercator (central meridian 4 E).
    std::pair<double, double> TrueGrid(const std::string& name) {
        const Mark& m = kMarks.at(name);
        double x, y;
        GeographicLib::TransverseMercator(6378137.0, 1 / 298.2572235634, 1.0).Forward(4.0, m.lat, m.lon, x, y);
        // GeographicLib gives x east and y north, while the project's order is north, east, hence
        // the swap. Mark A lies 0.3611 degrees east of the central meridian, so its easting is
        // about 524.8 km.
        return {y, x + 500000.0};
    }

    COORDSYS_PARAM previous;
    std::unique_ptr<ptest::TestNetwork> net;
    // gtest makes a new fixture for each test, but the shapes looped over inside one test share
    // this object, so the results of one shape are still in it when the next begins.
    CGeodetic g;
    AdjustmentProject project;
    std::vector<std::string> warnings;
};

TEST_F(GeodeticAdjustment, FreeNetworksReproduceTheirMarksAndStoreTheRun) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        Fresh();
        Build(shape);
        g.ClearAdjustmentResults();
        Free();
        ExpectAtTruth(shape.stations, 1e-4);
        const int m = static_cast<int>(shape.vectors.size()), n = static_cast<int>(shape.stations.size());
        EXPECT_EQ(g.freeDone, 1);
        // Three equations per vector, three unknowns per station, and three given back by fixing
        // the network's centre: the triangle has 9 - 9 + 3 = 3.
        EXPECT_EQ(g.freeDegreesOfFreedom, 3 * (m - n + 1));
        EXPECT_GE(g.freeRun.iterations, 2);
        EXPECT_NEAR(g.freeRun.sigma, 0.0, 1e-3);
        // The chain has no redundancy: its chi-square test cannot run.
        EXPECT_EQ(g.freeChiSquarePassed, m - n + 1 == 0 ? kChiSquareNotTested : 0);  // Omega 0 lies below the lower bound
    }
}

TEST_F(GeodeticAdjustment, Constrained3DHoldsOneMarkAndPlacesTheRest) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        Fresh();
        // Raw offsets leave the free network's centre off the true one, so the marks are reached
        // only if the constraint on A really moves the whole network.
        Build(shape, false);
        const Mark& a = kMarks.at("A");
        // Each value is followed by a second number, zero here; latitude and longitude go in as
        // radians and the height in metres.
        Station("A")->SetKnownRecord(kKnownBLH, a.lat * kDeg, 0, a.lon * kDeg, 0, a.h, 0);
        Station("A")->SetKnownActive(1);
        Free();
        g.PrepareAdjustment(project, 1);
        EXPECT_EQ(g.AdjustConstrained3D(project), AdjustmentEnd::kRan);
        g.EndAdjustment();
        EXPECT_EQ(g.done3D, 1);
        EXPECT_GE(g.run3D.iterations, 1);
        for (const std::string& name : shape.stations) {
            BLH p;
            double errors[3], rms;
            Station(name)->GetGeodetic(1, p, errors, rms);
            const Mark& k = kMarks.at(name);
            // 1e-10 radians is about 0.6 mm on the ground.
            EXPECT_NEAR(p.B, k.lat * kDeg, 1e-10) << name;
            EXPECT_NEAR(p.L, k.lon * kDeg, 1e-10) << name;
            EXPECT_NEAR(p.H, k.h, 1e-4) << name;
        }
    }
}

TEST_F(GeodeticAdjustment, Constrained2DRecoversAKnownSimilarity) {
    // Between A and B, some 5.1 km apart, the turn amounts to about 5 cm and the scale to about
    // 2.5 cm, both far above the 0.1 mm tolerance on the coordinates below.
    const double rotation = 2.0 * kArcSecond, scale = 1.0 + 5e-6;
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        Fresh();
        Build(shape, false);
        // The known frame: the true grid turned by 2", scaled by 5 ppm about
        // A's grid point and shifted.
        const auto [oN, oE] = TrueGrid("A");
        // A itself goes to its own grid point plus (12.5, -7.25). A positive rotation turns north
        // towards east: a point 3 km due north of A moves about 2.9 cm east.
        auto frame = [&](const std::string& name) {
            const auto [n, e] = TrueGrid(name);
            const double dN = n - oN, dE = e - oE;
            return std::pair{oN + 12.5 + scale * (std::cos(rotation) * dN - std::sin(rotation) * dE),
                             oE - 7.25 + scale * (std::sin(rotation) * dN + std::cos(rotation) * dE)};
        };
        // Three known points give six equations for the four parameters (two shifts, rotation,
        // scale). In the four-station shapes D has no known record, so its check below tests the
        // estimated transformation on a station that did not shape it.
        for (const char* name : {"A", "B", "C"}) {
            const auto [n, e] = frame(name);
            Station(name)->SetKnownRecord(kKnownNE, n, 0.0, e, 0.0, 0.0, 0.0);
            Station(name)->SetKnownActive(1);
        }
        g.model2D = 0;
        Free();
        g.PrepareAdjustment(project, 2);
        g.AdjustConstrained2D(project);
        g.EndAdjustment();
        ASSERT_EQ(g.done2D, 1);
        EXPECT_NEAR(g.rotation2D, rotation, 1e-9);
        // 0.01 ppm: what our grid and GeographicLib's differ by over the network.
        EXPECT_NEAR(g.scale2D, scale, 1e-8);
        for (const std::string& name : shape.stations) {
            double n, e, vn, ve;
            Station(name)->Get2DAdjusted(n, e, vn, ve);
            const auto [fn, fe] = frame(name);
            EXPECT_NEAR(n, fn, 1e-4) << name;
            EXPECT_NEAR(e, fe, 1e-4) << name;
        }
    }
}

TEST_F(GeodeticAdjustment, Constrained2DWithoutKnownGridStationTellsTheUser) {
    // Installed before the free run, so the single message expected below also shows that the free
    // run asked nothing.
    Answers answers;
    Build(kShapes[0]);
    Free();
    // Set as if an earlier 2D run had succeeded; the 0 expected below then proves that the failed
    // run clears the flag.
    g.done2D = 1;
    g.PrepareAdjustment(project, 2);
    g.AdjustConstrained2D(project);
    g.EndAdjustment();
    EXPECT_EQ(g.done2D, 0);
    ASSERT_EQ(answers.shown.size(), 1u);
    // The text says that the 2D network adjustment has no known 2D station.
    EXPECT_EQ(answers.shown[0], "在2D网平差里没有2D已知站点");
}

// Each constrained stage says how it ended, for the run's log: without a
// station of the known values it holds the network on, the 3D and the 2D
// adjustments wrote nothing (only the 2D one tells the user in a box);
// the height fitting without a known height still gives every station a
// height, and ran. With its free adjustment given up at the RMS question
// (the triangle's third vector 30 m off: sigma0 near 300), or with no
// station in the network, none ran.
TEST_F(GeodeticAdjustment, EachConstrainedStageSaysHowItEnded) {
    std::vector<std::string> shown;
    int answered = 0, cancelFirst = 0;
    // Declared after the variables the handler captures by reference, so it is destroyed first and
    // the old handler is back while they still exist. The initialiser installs the new handler and
    // keeps the one it returns.
    const struct Restore {
        platform::MessageBoxHandler previous;
        ~Restore() { platform::SetMessageBoxHandler(previous); }
    } restore{platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
        shown.push_back(r.text);
        // The first cancelFirst questions get Cancel and the later ones Ok. At the RMS question
        // Cancel lets the adjustment go on and Ok gives it up.
        return answered++ < cancelFirst ? platform::kMessageBoxCancel : platform::kMessageBoxOk;
    })};
    // One complete run of a constrained stage, handing back how it ended. A mode other than 1 or 2
    // goes to the height fitting.
    const auto stage = [&](int mode) {
        g.PrepareAdjustment(project, mode);
        const AdjustmentEnd end = mode == 1   ? g.AdjustConstrained3D(project)
                                  : mode == 2 ? g.AdjustConstrained2D(project)
                                              : g.FitHeights(project);
        g.EndAdjustment();
        return end;
    };

    Build(kShapes[0]);
    g.ClearAdjustmentResults();
    Free();
    shown.clear();
    EXPECT_EQ(stage(1), AdjustmentEnd::kNoKnownStation);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(g.done3D, 0);
    EXPECT_EQ(stage(2), AdjustmentEnd::kNoKnownStation);
    EXPECT_EQ(shown, std::vector<std::string>{"在2D网平差里没有2D已知站点"});
    EXPECT_EQ(g.done2D, 0);
    // A stale value far from B's true 55.9 m, so the check below can tell a height written by this
    // run from one left over.
    Station("B")->SetFittedHeight(123.0, 0.5);
    EXPECT_EQ(stage(3), AdjustmentEnd::kRan);
    EXPECT_EQ(g.heightCoefficientCount, 0);
    double h = 0, error = 0;
    Station("B")->GetFittedHeight(h, error);
    EXPECT_NEAR(h, kMarks.at("B").h, 1e-3) << "its height, without a known one to fit";

    Fresh();
    Build({"bent triangle", {"A", "B", "C"}, {{"A", "B"}, {"B", "C"}}});
    const Xyz a = Ecef("C"), b = Ecef("A");
    // The first two vectors are exact, so the whole 30 m in x becomes the misclosure of the loop
    // A-B-C-A.
    net->AddVector("C", "A", 0, 3600, b.x - a.x + 30.0, b.y - a.y, b.z - a.z);
    answered = 0;
    cancelFirst = 1;   // the free run goes on past the question
    g.ClearAdjustmentResults();
    Free();
    ASSERT_EQ(answered, 1) << "the RMS question was asked";
    EXPECT_NE(shown.back().find("RMS值超限"), std::string::npos) << shown.back();
    // Each stage runs into the RMS question again. By now answered is 1, no longer below
    // cancelFirst, so the answer is Ok and the stage gives up. No station is known here either,
    // yet the result is kFreeAbandoned: that ending comes before the missing known station is
    // reported.
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        const size_t asked = shown.size();
        EXPECT_EQ(stage(mode), AdjustmentEnd::kFreeAbandoned);
        ASSERT_EQ(shown.size(), asked + 1);
        EXPECT_NE(shown.back().find("RMS值超限"), std::string::npos) << "given up there, nothing else said";
    }
    EXPECT_EQ(g.done3D, 0);
    EXPECT_EQ(g.done2D, 0);

    Fresh();
    // The fresh network has no stations at all, which must be reported as such in each mode.
    for (int mode : {1, 2, 3}) EXPECT_EQ(stage(mode), AdjustmentEnd::kNoStation) << mode;
}

// Known heights = ellipsoidal heights + 0.5 m + a planted tilt of
// 20 ppm north and -30 ppm east, in offsets from A (the first known).
TEST_F(GeodeticAdjustment, HeightFittingRecoversAPlantedTilt) {
    const double a = 0.5, b = 20e-6, c = -30e-6;
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        Fresh();
        Build(shape);
        const Mark& o = kMarks.at("A");
        // Offsets from A in metres on a sphere of the semi-major axis. For B they are about 3239
        // north and 3948 east, giving 55.9 + 0.5 + 0.065 - 0.118 = 56.346 m. The 1e-9 tolerance is
        // 50 ppm of b, so the offsets must be scaled here as the fitting scales them.
        auto tilted = [&](const std::string& name) {
            const Mark& m = kMarks.at(name);
            const double x = (m.lat - o.lat) * kDeg * 6378137.0;
            const double y = (m.lon - o.lon) * kDeg * 6378137.0 * std::cos(o.lat * kDeg);
            return m.h + a + b * x + c * y;
        };
        // Three known heights that are not in line determine the three coefficients exactly; D,
        // where present, gets its height from the fitted plane.
        for (const char* name : {"A", "B", "C"}) {
            Station(name)->SetKnownRecord(kKnownHeight, 0, 0, 0, 0, tilted(name), 0.0);
            Station(name)->SetKnownActive(1);
        }
        g.heightModel = 1;
        Free();
        g.PrepareAdjustment(project, 3);
        g.FitHeights(project);
        g.EndAdjustment();
        // Fatal on failure, because the next lines index three coefficients.
        ASSERT_EQ(g.heightCoefficientCount, 3);
        EXPECT_EQ(g.heightReferenceStation, "A");
        EXPECT_NEAR(g.heightCoefficients[0], a, 1e-4);
        EXPECT_NEAR(g.heightCoefficients[1], b, 1e-9);
        EXPECT_NEAR(g.heightCoefficients[2], c, 1e-9);
        for (const std::string& name : shape.stations) {
            double h = 0, error = 0;
            Station(name)->GetFittedHeight(h, error);  // the known value for A, B, C
            EXPECT_NEAR(h, tilted(name), 1e-4) << name;
        }
    }
}

TEST_F(GeodeticAdjustment, DisconnectedNetworkThrows30AndMovesNothing) {
    // Two triangles that no vector joins: redundant enough to ask nothing,
    // but the bordering fixes only one translation.
    Build({"two parts", {"A", "B", "C", "D"}, {{"A", "B"}, {"B", "C"}, {"C", "A"}}}, false);
    // E and F start 1e-7 radians, about 0.6 m, north of their marks, so a run that moved them
    // would show.
    for (const char* name : {"E", "F"}) {
        const Mark& m = kMarks.at(name);
        net->AddStation(name)->SetPosition(m.lat * kDeg + 1e-7, m.lon * kDeg, m.h);
    }
    // With these the network has six vectors for six stations, and 3 * (6 - 6 + 1) = 3 looks
    // redundant although D, E and F hang together only among themselves.
    AddTrueVector("D", "E");
    AddTrueVector("E", "F");
    AddTrueVector("F", "D");
    const std::vector<BLH> before = Positions();
    g.PrepareAdjustment(project, 0);
    // The inner catch checks the code and throws again; without the second throw the macro would
    // see no exception and fail.
    EXPECT_THROW(
        {
            try {
                g.AdjustFree3D(project);
            } catch (int code) {
                EXPECT_EQ(code, 30);
                throw;
            }
        },
        int);
    // The run is closed after the exception too, since PrepareAdjustment had already opened it.
    g.EndAdjustment();
    const std::vector<BLH> after = Positions();
    for (size_t i = 0; i < before.size(); ++i) {
        // Compared exactly, without tolerance: positions must be untouched, not merely close.
        EXPECT_EQ(after[i].B, before[i].B);
        EXPECT_EQ(after[i].L, before[i].L);
        EXPECT_EQ(after[i].H, before[i].H);
    }
    EXPECT_EQ(g.freeDone, 0);
}

TEST_F(GeodeticAdjustment, CollinearKnownHeightsThrow30AndMoveNothing) {
    // A, E and F lie on one parallel.
    Build({"line", {"A", "E", "F", "B"}, {{"A", "E"}, {"E", "F"}, {"F", "B"}, {"B", "A"}}});
    // Their latitudes are equal, so each north offset is zero and the north tilt cannot be
    // determined, which makes the fit singular.
    for (const char* name : {"A", "E", "F"}) {
        Station(name)->SetKnownRecord(kKnownHeight, 0, 0, 0, 0, kMarks.at(name).h + 1.0, 0.0);
        Station(name)->SetKnownActive(1);
    }
    // A recognisable value that must survive: finding 123.0 afterwards shows that the failed
    // fitting wrote no height to B.
    Station("B")->SetFittedHeight(123.0, 0.5);
    g.heightModel = 1;
    g.heightCoefficientCount = 0;
    const std::vector<BLH> before = Positions();
    // No free run has gone before, so the stations still stand at their shifted starting
    // positions. Finding them unchanged afterwards means that the failed fitting kept no adjusted
    // positions either.
    g.PrepareAdjustment(project, 3);
    EXPECT_THROW(g.FitHeights(project), int);
    g.EndAdjustment();
    const std::vector<BLH> after = Positions();
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].B, before[i].B);
        EXPECT_EQ(after[i].H, before[i].H);
    }
    double h, error;
    Station("B")->GetFittedHeight(h, error);
    EXPECT_EQ(h, 123.0);
    EXPECT_EQ(g.heightCoefficientCount, 0);
}

TEST_F(GeodeticAdjustment, VectorToAnUnknownMarkerIsLeftOutWithAWarning) {
    Build(kShapes[0]);
    AddTrueVector("A", "D");  // no station D in this project
    // The vector just added is the last in the list. Its name is what the warning has to contain,
    // so that the user can find it.
    net->vectors.GetAt(net->vectors.GetCount() - 1)->SetName("A-D");
    g.PrepareAdjustment(project, 0);
    // Read between preparation and end, while the index is filled: the triangle's three vectors
    // are in it and A-D is not.
    EXPECT_EQ(g.GetAdjustmentLists().vectorIndex.size(), 3u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("A-D"), std::string::npos);
    EXPECT_TRUE(g.AdjustFree3D(project));
    g.EndAdjustment();
    EXPECT_TRUE(g.GetAdjustmentLists().vectorIndex.empty());
    ExpectAtTruth({"A", "B", "C"}, 1e-4);
}

TEST_F(GeodeticAdjustment, OriginShiftIsKnownMinusAdjustedAndKeepsTheSystem) {
    Build(kShapes[0]);
    Free();
    const COORDSYS_PARAM before = GetCoordinateSystem();
    g.originStationOff = 0;
    g.originStationName = "B";
    const Mark& m = kMarks.at("B");
    g.originStationLatitude = m.lat * kDeg;
    g.originStationLongitude = m.lon * kDeg;
    g.originStationHeight = m.h + 2.0;  // 2 m up
    g.ComputeOriginShift(net->stations);
    // Unit normal of the ellipsoid at B. Raising the known height by 2 m moves the point along it,
    // so the expected shift is about (1.227, 0.095, 1.577) m.
    const double up[3] = {std::cos(m.lat * kDeg) * std::cos(m.lon * kDeg), std::cos(m.lat * kDeg) * std::sin(m.lon * kDeg),
                          std::sin(m.lat * kDeg)};
    EXPECT_NEAR(g.originShift.X, 2.0 * up[0], 1e-4);
    EXPECT_NEAR(g.originShift.Y, 2.0 * up[1], 1e-4);
    EXPECT_NEAR(g.originShift.Z, 2.0 * up[2], 1e-4);
    // Computing the shift must leave the current coordinate system alone.
    EXPECT_EQ(GetCoordinateSystem().a, before.a);
    EXPECT_EQ(GetCoordinateSystem().centralMeridian, before.centralMeridian);

    // A name that no station bears must set the shift back to zero and not keep the one computed
    // above.
    g.originStationName = "nowhere";
    g.ComputeOriginShift(net->stations);
    EXPECT_EQ(g.originShift.X, 0.0);
    g.originStationName = "B";
    // B exists again, so the zero expected now comes from the switch; with it at 0 the Z shift
    // would be about 1.58 m.
    g.originStationOff = 1;
    g.ComputeOriginShift(net->stations);
    EXPECT_EQ(g.originShift.Z, 0.0);
}

TEST(GeodeticGeoid, OnlyAPlainFileNameInsideTheFolder) {
    struct Case {
        const char* model;
        const char* expected;
    };
    // A bare file name is joined to the folder. An empty name, "0", a parent reference, a drive
    // prefix or a separator of either kind yields an empty path.
    const Case cases[] = {{"egm96.grd", "/share/geoid/egm96.grd"}, {"0", ""}, {"", ""},
                          {"../../etc/passwd", ""},            {"sub/x.grd", ""},
                          {"..\\x.grd", ""},                   {"C:x.grd", ""},
                          {"..", ""},                          {"/abs.grd", ""}};
    for (const Case& c : cases) {
        CGeodetic g;
        TORVIN_DATUM d;
        d.geoidModel = c.model;
        g.SetDatum(d);
        EXPECT_EQ(g.GetGeoidFilePath("/share/geoid"), c.expected) << c.model;
    }
}

TEST(GeodeticSystems, Wgs84TransverseMercatorCarriesTheGivenOrigin) {
    // The two arguments differ so that a swap of origin latitude and central meridian would show;
    // both must come back unchanged.
    const COORDSYS_PARAM p = CGeodetic::MakeWgs84TmCoordSys(0.1, 2.0);
    EXPECT_EQ(p.a, 6378137.0);
    EXPECT_EQ(p.projectionA, 6378137.0);
    EXPECT_EQ(p.projectionType, 0);
    EXPECT_EQ(p.northFlag, 1);
    EXPECT_EQ(p.eastFlag, 1);
    EXPECT_EQ(p.utmZone, 51);
    EXPECT_EQ(p.scale, 1.0);
    EXPECT_EQ(p.originLatitude, 0.1);
    EXPECT_EQ(p.centralMeridian, 2.0);
    // No false easting here, unlike the 500 km in the fixture's datum.
    EXPECT_EQ(p.falseEasting, 0.0);
}

}  // namespace
