// The free and the constrained 3D adjustments and the height fitting against an independent dense least-squares
// solution of the same network formed with Eigen (pseudo-inverse of the
// normal matrix, i.e. the inner-constraint solution), with the station
// positions converted by GeographicLib.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <GeographicLib/Geocentric.hpp>
#include <cmath>
#include <map>

#include "DelftMarks.h"
#include "NetworkFixture.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "processing/Constrained3DAdjustment.h"
#include "processing/FreeNetworkAdjustment.h"
#include "processing/HeightFitting.h"

namespace {

using Vec3 = Eigen::Vector3d;
// GeographicLib takes and returns degrees while the stations hold radians: multiply by this on the
// way into a station, divide on the way out.
constexpr double kDeg = M_PI / 180.0;
const GeographicLib::Geocentric& Wgs84() { return GeographicLib::Geocentric::WGS84(); }

const std::map<std::string, Vec3>& kTruth = ptest::DelftMarks();

using ptest::Wgs84System;

// One observed vector. The same record builds the network's vector in AddObs and the oracle's
// equations, so both sides solve from identical data.
struct Obs {
    const char* from;
    const char* to;
    Vec3 error;                       // m, added to the true vector
    // Diagonal first, then XY, YZ, XZ. The matrix fills below therefore pick c[0], c[3], c[5] for
    // their first row, not the first three values.
    std::array<double, 6> cofactors;  // XX YY ZZ XY YZ XZ
};

constexpr std::array<double, 6> kUnit = {1, 1, 1, 0, 0, 0};

// The network under test and its oracle share this state: AddStation and AddObs feed both, Run
// adjusts the network in place, and Solve computes the expected answer from approx and obs without
// reading the network.
class FreeAdjustment : public ::testing::Test {
protected:
    // Four stations off their true places, six vectors with small errors
    // and correlated cofactors.
    void Quadrilateral() {
        // The offsets do not sum to zero: their mean is (0.1, 0.025, 0) m. A free adjustment keeps
        // that centre, so the results are compared with the oracle and not with the true places.
        AddStation("A", {0.4, -0.3, 0.2});
        AddStation("B", {-0.2, 0.5, 0.1});
        AddStation("C", {0.3, 0.1, -0.6});
        AddStation("D", {-0.1, -0.2, 0.3});
        AddObs({"A", "B", {0.004, -0.003, 0.006}, {1.0, 0.8, 1.5, 0.2, 0.1, -0.3}});
        AddObs({"B", "C", {-0.005, 0.002, 0.001}, kUnit});
        AddObs({"C", "D", {0.002, 0.004, -0.007}, {2.0, 1.0, 3.0, 0.0, 0.5, 0.4}});
        AddObs({"D", "A", {0.001, -0.006, 0.003}, kUnit});
        AddObs({"A", "C", {-0.003, 0.005, 0.002}, {0.5, 0.5, 0.9, 0.1, 0.0, 0.0}});
        AddObs({"D", "B", {0.006, 0.001, -0.004}, kUnit});
    }
    // AddObs passes 50 for the ratio, which these limits accept; the 5 in NoUsableVectorMeansNoRun
    // is refused.
    void SetUp() override { SetVectorAcceptance(1.0, 1.0); }

    // A station whose approximate (and current) position is off the truth.
    void AddStation(const std::string& name, const Vec3& offset) {
        // The oracle needs the same starting point as the network, because the free solution
        // depends on it: the corrections sum to zero about these positions. Hence x is kept in
        // approx as well.
        const Vec3 x = kTruth.at(name) + offset;
        double lat = 0, lon = 0, h = 0;
        Wgs84().Reverse(x.x(), x.y(), x.z(), lat, lon, h);
        net.AddStation(name)->SetPosition(lat * kDeg, lon * kDeg, h);
        approx[name] = x;
    }
    // Vectors enter the network and obs in the same order, so the first call makes vector 0. A
    // vector added through net.AddVector directly stays unknown to the oracle.
    void AddObs(const Obs& o) {
        const Vec3 d = kTruth.at(o.to) - kTruth.at(o.from) + o.error;
        net.AddVector(o.from, o.to, 0, 3600, d.x(), d.y(), d.z(), true, 50, 0.01, o.cofactors);
        obs.push_back(o);
    }
    // The station's current position in metres, earth-centred. After a run this is the adjusted
    // one, before it the approximate one.
    Vec3 Ecef(const std::string& name) {
        for (int i = 0; i < net.stations.GetCount(); ++i) {
            const auto* s = dynamic_cast<CStation*>(net.stations.GetAt(i));
            if (s->GetName() != name) continue;
            const BLH p = s->GetPosition();
            double x, y, z;
            Wgs84().Forward(p.B / kDeg, p.L / kDeg, p.H, x, y, z);
            return {x, y, z};
        }
        // A mistyped name ends the test here instead of comparing against a made-up position.
        throw std::logic_error("no station " + name);
    }
    // The lists stay filled afterwards, since tests look at them; a test that runs a second time
    // calls EndAdjustmentLists in between. Returns 1 for a finished adjustment and 0 when no
    // vector is usable.
    int32_t Run() {
        PrepareAdjustmentLists(lists, net.stations, net.vectors, 0);
        return SolveFreeNetwork(lists, net.stations, net.vectors, settings, result, q);
    }

    // The oracle: normal equations from the approximate positions, solved
    // with the pseudo-inverse (corrections summing to zero).
    struct Oracle {
        std::map<std::string, Vec3> position;
        // Made of 3x3 blocks in the station order given to Solve: the block at (3i, 3j) ties
        // station i to station j. Not yet multiplied by the variance factor.
        Eigen::MatrixXd qxyz;  // cofactor matrix of the coordinates
        // The weighted square sum of the residuals; divided by the degrees of freedom it gives
        // sigma0 squared.
        double omega = 0;
    };
    // One pass is enough, as a vector is a plain difference of earth-centred coordinates and the
    // model is linear. `order` must name every station that obs uses: pos gives n for a missing
    // one, which is a column block outside the matrix.
    Oracle Solve(const std::vector<std::string>& order) {
        const int n = static_cast<int>(order.size());
        auto pos = [&](const char* name) { return int(std::find(order.begin(), order.end(), name) - order.begin()); };
        Eigen::MatrixXd N = Eigen::MatrixXd::Zero(3 * n, 3 * n);
        Eigen::VectorXd u = Eigen::VectorXd::Zero(3 * n);
        std::vector<Eigen::MatrixXd> a;
        std::vector<Vec3> l;
        std::vector<Eigen::Matrix3d> w;
        for (const Obs& o : obs) {
            Eigen::MatrixXd A = Eigen::MatrixXd::Zero(3, 3 * n);
            // A vector is `to` minus `from`, so its derivatives are +1 for the end station and -1
            // for the start; other stations keep zeros.
            A.block<3, 3>(0, 3 * pos(o.to)) = Eigen::Matrix3d::Identity();
            A.block<3, 3>(0, 3 * pos(o.from)) = -Eigen::Matrix3d::Identity();
            Eigen::Matrix3d C;
            const auto& c = o.cofactors;
            // Rows XX XY XZ, XY YY YZ, XZ YZ ZZ. The first vector of the quadrilateral gives 1.0
            // 0.2 -0.3, then 0.2 0.8 0.1, then -0.3 0.1 1.5.
            C << c[0], c[3], c[5], c[3], c[1], c[4], c[5], c[4], c[2];
            // This common scale cancels out of the positions and out of cofactor times sigma0
            // squared, but not out of sigma0 itself, which goes with one over its square root. A
            // wrong scale would show in the sigma0 check alone.
            C *= 0.001;  // rms 0.01 m: the cofactors scale by at least 0.001
            const Vec3 d = kTruth.at(o.to) - kTruth.at(o.from) + o.error;
            // Computed minus observed. The true places cancel, leaving end offset minus start
            // offset minus error: for A to B in x, -0.2 - 0.4 - 0.004 = -0.604 m.
            const Vec3 lo = approx.at(o.to) - approx.at(o.from) - d;
            const Eigen::Matrix3d W = C.inverse();
            N += A.transpose() * W * A;
            u += A.transpose() * W * lo;
            a.push_back(A);
            l.push_back(lo);
            w.push_back(W);
        }
        Oracle out;
        // N has no inverse: shifting all stations together changes no vector, so three of its 3n
        // dimensions are empty (rank 9 of 12 for four stations). The pseudo-inverse picks the
        // shortest correction, the one without a common shift.
        out.qxyz = N.completeOrthogonalDecomposition().pseudoInverse();
        // The minus sign belongs to `lo` being computed minus observed; with observed minus
        // computed it would have to go.
        const Eigen::VectorXd x = -(out.qxyz * u);
        for (int j = 0; j < n; ++j) out.position[order[j]] = approx.at(order[j]) + x.segment<3>(3 * j);
        for (size_t k = 0; k < obs.size(); ++k) {
            // What is left of the misclosure after the corrections, in the same sign convention as
            // `lo`.
            const Vec3 v = l[k] + a[k] * x;
            out.omega += v.dot(w[k] * v);
        }
        return out;
    }

    ptest::TestNetwork net;
    std::map<std::string, Vec3> approx;
    std::vector<Obs> obs;
    AdjustmentLists lists;
    // 6378137.0 is the WGS-84 semi-major axis in metres, matching the ellipsoid that the oracle
    // converts with.
    FreeAdjustmentSettings settings{0, 1.0, 6378137.0, Wgs84System()};
    FreeAdjustmentResult result;
    // Filled by SolveFreeNetwork with three rows and columns for each station, the height being
    // the third: station j's height variance is at [3j + 2][3j + 2].
    MATRIX q;
};

// Six vectors join the four stations in every pairing, so the network has redundancy and the
// unequal, correlated cofactors really steer the result.
TEST_F(FreeAdjustment, QuadrilateralMatchesTheDenseLeastSquaresSolution) {
    Quadrilateral();
    ASSERT_EQ(Run(), 1);

    const Oracle o = Solve({"A", "B", "C", "D"});
    for (const char* name : {"A", "B", "C", "D"})
        EXPECT_LT((Ecef(name) - o.position.at(name)).norm(), 2e-4) << name;
    // Six vectors give 18 equations; 12 coordinates less the 3 of the free shift leave 9 unknowns,
    // and 18 - 9 = 9.
    EXPECT_EQ(result.degreesOfFreedom, 9);
    EXPECT_NEAR(result.sigma0, std::sqrt(o.omega / 9), 1e-6 * result.sigma0 + 1e-9);
    EXPECT_EQ(result.done, 1);
    EXPECT_GE(result.iterations, 2);

    // Height variance of each station and the height-height covariance of
    // a vector's ends: the up direction applied to the oracle's cofactors.
    const double s2 = result.sigma0 * result.sigma0;
    // The ellipsoid normal at the oracle's adjusted position, as a unit vector in earth-centred
    // axes. Projecting cofactors on it turns XYZ precision into height precision.
    auto up = [&](const char* name) {
        double lat, lon, h;
        const Vec3 x = o.position.at(name);
        Wgs84().Reverse(x.x(), x.y(), x.z(), lat, lon, h);
        return Vec3(std::cos(lat * kDeg) * std::cos(lon * kDeg), std::cos(lat * kDeg) * std::sin(lon * kDeg),
                    std::sin(lat * kDeg));
    };
    const char* names[4] = {"A", "B", "C", "D"};
    for (int j = 0; j < 4; ++j) {
        const Vec3 u = up(names[j]);
        // Variance propagation for one height. The factor s2 is needed because q already holds
        // variances, while qxyz holds bare cofactors.
        const double expected = u.dot(o.qxyz.block<3, 3>(3 * j, 3 * j) * u) * s2;
        EXPECT_NEAR(q[3 * j + 2][3 * j + 2], expected, 1e-9 + 1e-6 * expected) << names[j];
    }
    const auto* ab = dynamic_cast<CVector*>(net.vectors.GetAt(0));
    // Block (0, 3) has A's rows and B's columns, so A's up direction multiplies from the left and
    // B's from the right; the two directions differ slightly.
    const double expectedAB = up("A").dot(o.qxyz.block<3, 3>(0, 3) * up("B")) * s2;
    EXPECT_NEAR(ab->GetFreeCovariance()[5], expectedAB, 1e-9 + 1e-6 * std::fabs(expectedAB));
    EXPECT_EQ(ab->IsFreeAdjusted(), 1);
}

// The vectors are free of error but the offsets sum to (0.5, 0.3, -0.3) m. The triangle must
// regain its true shape while staying a third of that sum away from its true place.
TEST_F(FreeAdjustment, TriangleCorrectionsKeepTheCentre) {
    AddStation("A", {0.4, -0.3, 0.2});
    AddStation("B", {-0.2, 0.5, 0.1});
    AddStation("C", {0.3, 0.1, -0.6});
    AddObs({"A", "B", {0, 0, 0}, kUnit});
    AddObs({"B", "C", {0, 0, 0}, kUnit});
    AddObs({"C", "A", {0, 0, 0}, kUnit});
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(result.iterations, 2);
    // Nine equations against 9 - 3 = 6 unknowns.
    EXPECT_EQ(result.degreesOfFreedom, 3);
    Vec3 shift = Vec3::Zero();
    // Single stations move by decimetres, A by about (-0.233, 0.4, -0.3) m, yet the movements
    // cancel in the sum.
    for (const char* name : {"A", "B", "C"}) shift += Ecef(name) - approx.at(name);
    EXPECT_LT(shift.norm(), 1e-4);
    // Consistent vectors: the adjusted network has exactly their shape.
    EXPECT_LT(((Ecef("B") - Ecef("A")) - (kTruth.at("B") - kTruth.at("A"))).norm(), 1e-4);
    EXPECT_NEAR(result.sigma0, 0.0, 1e-6);
}

TEST_F(FreeAdjustment, SingleVectorIsReproducedThenFixedPointMovesTheNetwork) {
    AddStation("A", {0.4, -0.3, 0.2});
    AddStation("B", {-0.2, 0.5, 0.1});
    AddObs({"A", "B", {0.003, 0.002, -0.001}, kUnit});
    ASSERT_EQ(Run(), 1);
    // 3 equations against 6 - 3 = 3 unknowns: nothing is left over to estimate a variance from,
    // and sigma0 must then be exactly 0 and not the result of a division by zero.
    EXPECT_EQ(result.degreesOfFreedom, 0);
    EXPECT_EQ(result.sigma0, 0.0);
    const Vec3 d = kTruth.at("B") - kTruth.at("A") + Vec3(0.003, 0.002, -0.001);
    EXPECT_LT(((Ecef("B") - Ecef("A")) - d).norm(), 1e-4);

    // Run again from the adjusted positions with station A as fixed point:
    // every station moves by A's difference in latitude, longitude, height.
    auto* a = dynamic_cast<CStation*>(net.stations.GetAt(0));
    auto* b = dynamic_cast<CStation*>(net.stations.GetAt(1));
    // Taken before the second run, which overwrites the position.
    const BLH freeB = b->GetPosition();
    // Approximate minus adjusted, in radians and metres. The second run should apply this same
    // triple to B, so the shift is made in geodetic coordinates and not in XYZ.
    const BLH shift = BLH(a->GetApproxPosition().B - a->GetPosition().B, a->GetApproxPosition().L - a->GetPosition().L,
                          a->GetApproxPosition().H - a->GetPosition().H);
    EndAdjustmentLists(lists);
    // Counted from 1: this is station A, index 0 in the list.
    settings.fixedPoint = 1;
    ASSERT_EQ(Run(), 1);
    EXPECT_LT((Ecef("A") - approx.at("A")).norm(), 1e-4);
    // 1e-10 rad is about 0.6 mm on the ground.
    EXPECT_NEAR(b->GetPosition().B, freeB.B + shift.B, 1e-10);
    EXPECT_NEAR(b->GetPosition().L, freeB.L + shift.L, 1e-10);
    EXPECT_NEAR(b->GetPosition().H, freeB.H + shift.H, 1e-4);
}

TEST_F(FreeAdjustment, FixedPointBeyondTheStationsMovesNothing) {
    AddStation("A", {0.4, -0.3, 0.2});
    AddStation("B", {-0.2, 0.5, 0.1});
    AddObs({"A", "B", {0, 0, 0}, kUnit});
    // With two stations the third does not exist. The run must still succeed and leave the free
    // solution where it was, its centre on that of the approximate positions.
    settings.fixedPoint = 3;
    ASSERT_EQ(Run(), 1);
    const Vec3 centre = (Ecef("A") + Ecef("B")) / 2, approxCentre = (approx.at("A") + approx.at("B")) / 2;
    EXPECT_LT((centre - approxCentre).norm(), 1e-4);
}

TEST_F(FreeAdjustment, VectorToAnUnknownMarkerIsLeftOut) {
    AddStation("A", {0, 0, 0});
    AddStation("B", {0, 0, 0});
    const Vec3 d = kTruth.at("B") - kTruth.at("A");
    net.AddVector("A", "B", 0, 3600, d.x(), d.y(), d.z());
    net.AddVector("A", "X", 0, 3600, 1.0, 2.0, 3.0);  // X is no station
    PrepareAdjustmentLists(lists, net.stations, net.vectors, 0);
    // The index of the vector in net.vectors; vector 1 is dropped because one of its ends has no
    // station.
    EXPECT_EQ(lists.vectorIndex, std::vector<uint16_t>{0});
    EXPECT_EQ(lists.stationIndex, (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(lists.startIndex, std::vector<uint16_t>{0});
    EXPECT_EQ(lists.endIndex, std::vector<uint16_t>{1});
    EndAdjustmentLists(lists);
    EXPECT_TRUE(lists.stationIndex.empty() && lists.vectorIndex.empty());
}

TEST_F(FreeAdjustment, RepeatedVectorsEnterTwiceTheirStationsOnce) {
    AddStation("A", {0, 0, 0});
    AddStation("B", {0, 0, 0});
    AddStation("C", {0, 0, 0});  // no vector: stays out of the network
    AddObs({"B", "A", {0, 0, 0}, kUnit});
    AddObs({"A", "B", {0, 0, 0}, kUnit});
    // Set beforehand so that the check below shows the preparation clearing the mark.
    dynamic_cast<CVector*>(net.vectors.GetAt(0))->SetFreeAdjusted(1);
    PrepareAdjustmentLists(lists, net.stations, net.vectors, 0);
    EXPECT_EQ(lists.vectorIndex, (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(lists.stationIndex, (std::vector<uint16_t>{0, 1}));
    // One entry per vector: the first runs from B (1) to A (0), the second from A (0) to B (1).
    // Direction is kept although both join the same pair.
    EXPECT_EQ(lists.startIndex, (std::vector<uint16_t>{1, 0}));
    EXPECT_EQ(lists.endIndex, (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(dynamic_cast<CStation*>(net.stations.GetAt(2))->IsFixed(), 0);
    EXPECT_EQ(dynamic_cast<CVector*>(net.vectors.GetAt(0))->IsFreeAdjusted(), 0);
    // The connectivity check of the preparation leaves no vector selected.
    EXPECT_EQ(net.vectors.GetAt(0)->IsSelected(), 0);
    EXPECT_EQ(net.vectors.GetAt(1)->IsSelected(), 0);
}

TEST_F(FreeAdjustment, NoUsableVectorMeansNoRun) {
    AddStation("A", {0, 0, 0});
    AddStation("B", {0, 0, 0});
    // Added directly, since AddObs would pass an acceptable ratio. The stations exist, so the
    // refusal of this one vector is what empties the network.
    net.AddVector("A", "B", 0, 3600, 1, 2, 3, true, 5, 0.01);  // ratio 0.5: not accepted
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(lists.stationIndex.empty());
    EXPECT_EQ(dynamic_cast<CStation*>(net.stations.GetAt(0))->IsFixed(), 0);
    EXPECT_EQ(result.done, 0);
}


// ---- constrained 3D ----

class Constrained3D : public FreeAdjustment {
protected:
    // Stations are indexed in the order they were added: A is 0, B 1, C 2, D 3.
    CStation* Station(int i) { return dynamic_cast<CStation*>(net.stations.GetAt(i)); }
    // Known latitude, longitude (rad) and height of a point, kind 3.
    void Hold(int i, const Vec3& x) {
        double lat, lon, h;
        Wgs84().Reverse(x.x(), x.y(), x.z(), lat, lon, h);
        // The values alone do not hold the station; the next call switches the record on.
        Station(i)->SetKnownRecord(3, lat * kDeg, 0.01, lon * kDeg, 0.01, h, 0.01);
        Station(i)->SetKnownActive(1);
    }
    // For reading after RunConstrained: it finishes with the station's known record switched on,
    // whatever its state was before.
    Vec3 Constrained(int i) {
        BLH p;
        double errors[3], positionError;
        Station(i)->SetKnownActive(0);  // read the adjusted position, not the known one
        Station(i)->GetGeodetic(1, p, errors, positionError);
        Station(i)->SetKnownActive(1);
        double x, y, z;
        Wgs84().Forward(p.B / kDeg, p.L / kDeg, p.H, x, y, z);
        return {x, y, z};
    }
    // A single call yields both solutions: the free one in `result` and the stations' positions,
    // the constrained one in `constrained`. The tests compare the two without calling Run. The
    // last number is the WGS-84 flattening.
    int32_t RunConstrained() {
        PrepareAdjustmentLists(lists, net.stations, net.vectors, 1);
        return AdjustConstrained3D(lists, net.stations, net.vectors, settings, 1.0 / 298.2572235634, result,
                                   constrained);
    }
    Constrained3DResult constrained;
};

TEST_F(Constrained3D, OneHeldStationMovesTheFreeNetworkOntoIt) {
    Quadrilateral();
    // Metres away from the truth, where the vectors err by millimetres. One held point only
    // supplies the position a free network lacks, so even this must not strain it.
    const Vec3 known = kTruth.at("A") + Vec3(2.0, -3.0, 1.5);
    Hold(0, known);
    ASSERT_EQ(RunConstrained(), 1);
    EXPECT_EQ(constrained.done, 1);
    EXPECT_LT((Constrained(0) - known).norm(), 2e-4);
    for (int i = 1; i < 4; ++i) {
        const std::string name(1, char('A' + i));
        // Differences from A are compared, which removes the common shift and leaves the shape.
        EXPECT_LT(((Constrained(i) - Constrained(0)) - (Ecef(name) - Ecef("A"))).norm(), 2e-4) << name;
    }
    EXPECT_NEAR(constrained.sigma0, result.sigma0, 1e-6 * result.sigma0);
    EXPECT_LE(constrained.iterations, 3);
}

TEST_F(Constrained3D, TwoDisagreeingHeldStationsAreMetExactly) {
    Quadrilateral();
    const Vec3 knownA = kTruth.at("A") + Vec3(0.03, -0.02, 0.04);
    // Between them the two known points stretch the A to C difference by (-0.05, 0.05, -0.05) m,
    // far more than the errors in the vectors.
    const Vec3 knownC = kTruth.at("C") + Vec3(-0.02, 0.03, -0.01);
    Hold(0, knownA);
    Hold(2, knownC);
    ASSERT_EQ(RunConstrained(), 1);
    EXPECT_LT((Constrained(0) - knownA).norm(), 2e-4);
    EXPECT_LT((Constrained(2) - knownC).norm(), 2e-4);

    // Oracle: least squares over B and D with A and C fixed at their known points.
    const std::map<std::string, Vec3> fixed = {{"A", knownA}, {"C", knownC}};
    // The column block of each unknown station: B takes columns 0 to 2, D takes 3 to 5.
    const std::map<std::string, int> free = {{"B", 0}, {"D", 1}};
    Eigen::Matrix<double, 6, 6> N = Eigen::Matrix<double, 6, 6>::Zero();
    Eigen::Matrix<double, 6, 1> u = Eigen::Matrix<double, 6, 1>::Zero();
    for (const Obs& o : obs) {
        Eigen::Matrix<double, 3, 6> A = Eigen::Matrix<double, 3, 6>::Zero();
        Vec3 rhs = kTruth.at(o.to) - kTruth.at(o.from) + o.error;  // observed
        // A held end is no unknown: its coordinates move to the right-hand side. For A to C both
        // ends are held, so its row is empty and it does not influence B or D.
        if (free.count(o.to)) A.block<3, 3>(0, 3 * free.at(o.to)) = Eigen::Matrix3d::Identity();
        else rhs -= fixed.at(o.to);
        if (free.count(o.from)) A.block<3, 3>(0, 3 * free.at(o.from)) = -Eigen::Matrix3d::Identity();
        else rhs += fixed.at(o.from);
        Eigen::Matrix3d C;
        const auto& c = o.cofactors;
        C << c[0], c[3], c[5], c[3], c[1], c[4], c[5], c[4], c[2];
        const Eigen::Matrix3d W = (C * 0.001).inverse();
        N += A.transpose() * W * A;
        u += A.transpose() * W * rhs;
    }
    // Unlike in the free oracle, the held stations fix the position, so N is invertible and a
    // plain solve will do.
    const Eigen::Matrix<double, 6, 1> x = N.ldlt().solve(u);
    EXPECT_LT((Constrained(1) - x.segment<3>(0)).norm(), 2e-4);
    EXPECT_LT((Constrained(3) - x.segment<3>(3)).norm(), 2e-4);
    // The vectors have to absorb the disagreement of the held points, which the free solution
    // never sees.
    EXPECT_GT(constrained.sigma0, result.sigma0);
}

TEST_F(Constrained3D, GridKnownCoordinatesGiveNoCondition) {
    Quadrilateral();
    Station(0)->SetKnownRecord(1, 1000.0, 0.01, 2000.0, 0.01, 30.0, 0.01);
    Station(0)->SetKnownActive(1);
    // Preset to 1 so that the check shows it being reset. The return value is still 1 because the
    // free adjustment itself succeeds.
    constrained.done = 1;
    ASSERT_EQ(RunConstrained(), 1);
    EXPECT_EQ(constrained.done, 0);
}


// ---- height fitting (local datum = WGS-84, no geoid grid) ----

class HeightFit : public Constrained3D {
protected:
    void SetUp() override {
        Constrained3D::SetUp();
        // A copy: a test that changes `settings` later does not reach the fit and must change
        // fit.free.
        fit.free = settings;
        fit.local = Wgs84System();
    }
    // Kind 2 carries a height alone. A sigma of 0 stands for a height entered without a precision.
    void KnowHeight(int i, double h, double sigma) {
        Station(i)->SetKnownRecord(2, 0, 0, 0, 0, h, sigma);
        Station(i)->SetKnownActive(1);
    }
    int32_t RunFit() {
        PrepareAdjustmentLists(lists, net.stations, net.vectors, 3);
        return FitHeights(lists, net.stations, net.vectors, fit, result, heights);
    }
    // Puts the known record back as it found it, so reading a height between two runs does not
    // change the conditions of the next one.
    double Fitted(int i, double* error = nullptr) {
        double h, e;
        const int active = Station(i)->HasKnown();
        Station(i)->SetKnownActive(0);  // read the fitted height, not the known one
        Station(i)->GetFittedHeight(h, e);
        Station(i)->SetKnownActive(active);
        if (error) *error = e;
        return h;
    }
    HeightFitSettings fit;
    HeightFitResult heights;
};

TEST(HeightTerms, CountByModelAndKnownHeights) {
    // Rows are the models, columns the known heights. Model 1 needs 3 heights for its 3 terms and
    // falls back to 1 with two; model 2 reaches 6 terms at 6 heights and makes do with 3 at five.
    const int expected[4][4] = {{1, 1, 1, 1}, {1, 3, 3, 3}, {1, 3, 3, 6}, {1, 1, 1, 1}};  // c = 2, 3, 5, 6
    const int counts[4] = {2, 3, 5, 6};
    for (int model = 0; model < 4; ++model)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(HeightTermCount(model, counts[k]), expected[model][k]) << model;
}

TEST_F(HeightFit, ConstantDifferenceIsTheMeanAndNeedsOnePass) {
    Quadrilateral();
    // Free heights first, to know what the known heights differ from.
    ASSERT_EQ(RunFit(), 1);
    EndAdjustmentLists(lists);
    // The known heights are built on the free heights of the first run, so the test also relies on
    // the second run finding the same ones.
    for (int i = 0; i < 4; ++i) KnowHeight(i, Station(i)->GetPosition().H + 12.5, 0.01);
    ASSERT_EQ(RunFit(), 1);
    EXPECT_EQ(heights.coefficientCount, 3);
    EXPECT_EQ(heights.iterations, 1);
    EXPECT_EQ(heights.referenceStation, "A");
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(Fitted(i), Station(i)->GetPosition().H + 12.5, 1e-4);
    // A difference that is equal everywhere leaves nothing for the slopes, so the first
    // coefficient carries all of it.
    EXPECT_NEAR(heights.coefficients[0], 12.5, 1e-4);
}

TEST_F(HeightFit, PlaneMatchesTheWeightedLeastSquaresFit) {
    Quadrilateral();
    fit.heightModel = 1;
    ASSERT_EQ(RunFit(), 1);
    EndAdjustmentLists(lists);
    const BLH o = Station(0)->GetPosition();
    const double noise[4] = {0.004, -0.006, 0.003, -0.002}, sigmas[4] = {0.01, 0.02, 0.0, 0.015};
    for (int i = 0; i < 4; ++i) {
        const BLH p = Station(i)->GetPosition();
        // Metres north and east of A, with the east distance shortened by the cosine of A's
        // latitude. The fit's slopes are compared directly, so its offsets must follow this same
        // formula.
        const double x = (p.B - o.B) * 6378137.0, y = (p.L - o.L) * 6378137.0 * std::cos(o.B);
        // A point 1 km north and 1 km east of A gets 30 + 0.2 - 0.3 = 29.9 m before noise.
        KnowHeight(i, p.H + 30.0 + 2e-4 * x - 3e-4 * y + noise[i], sigmas[i]);
    }
    ASSERT_EQ(RunFit(), 1);
    ASSERT_EQ(heights.coefficientCount, 3);

    // Oracle: weighted least squares of the known minus the free heights
    // over 1, x, y, weights from the free height variance plus the known one.
    Eigen::MatrixXd A(4, 3);
    Eigen::VectorXd l(4), w(4);
    for (int i = 0; i < 4; ++i) {
        const BLH p = Station(i)->GetPosition();
        A.row(i) << 1.0, (p.B - o.B) * 6378137.0, (p.L - o.L) * 6378137.0 * std::cos(o.B);
        int kind;
        double k1, s1, k2, s2, h, sh;
        Station(i)->GetKnownRecord(kind, k1, s1, k2, s2, h, sh);
        double v[3];
        Station(i)->GetFreeVariances(v);
        l(i) = h - p.H;
        // Both heights in the difference are uncertain, so their variances add. The floor covers
        // C, entered with sigma 0; its weight then comes from the free variance.
        w(i) = 1.0 / (v[2] + std::max(sh * sh, 1e-20));
    }
    const Eigen::MatrixXd N = A.transpose() * w.asDiagonal() * A;
    const Eigen::VectorXd coef = N.ldlt().solve(A.transpose() * w.asDiagonal() * l);
    const Eigen::VectorXd residual = l - A * coef;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(Fitted(i), Station(i)->GetPosition().H + A.row(i).dot(coef), 1e-4) << i;
    EXPECT_NEAR(heights.coefficients[1], coef(1), 1e-8);
    EXPECT_NEAR(heights.coefficients[2], coef(2), 1e-8);
    // Four heights less three coefficients leave one degree of freedom.
    EXPECT_NEAR(heights.referenceFactor, residual.dot(w.asDiagonal() * residual) / (4 - 3), 1e-6);
}

// A tree of vectors has no redundancy, so the free heights carry no
// variance: known heights entered without a precision then weigh only by
// the floor for a zero variance, beside those entered with one. The plane
// passes through the two exact heights and fits the other two by their
// precisions.
TEST_F(HeightFit, HeightsWithoutPrecisionBesideOnesWithAPrecisionOnATree) {
    AddStation("A", {0.4, -0.3, 0.2});
    AddStation("B", {-0.2, 0.5, 0.1});
    AddStation("C", {0.3, 0.1, -0.6});
    AddStation("D", {-0.1, -0.2, 0.3});
    AddObs({"A", "B", {0.004, -0.003, 0.006}, kUnit});
    AddObs({"B", "C", {-0.005, 0.002, 0.001}, kUnit});
    AddObs({"C", "D", {0.002, 0.004, -0.007}, kUnit});
    fit.heightModel = 1;
    ASSERT_EQ(RunFit(), 1);
    EndAdjustmentLists(lists);
    // The case depends on this: 9 equations against 12 - 3 = 9 unknowns give no redundancy, hence
    // zero free variances.
    ASSERT_EQ(result.sigma0, 0.0);
    const double known[4] = {12.30, 14.85, 11.02, 13.61}, sigmas[4] = {0.0, 0.02, 0.0, 0.03};
    for (int i = 0; i < 4; ++i) KnowHeight(i, Station(i)->GetPosition().H + known[i], sigmas[i]);
    // A failing fit throws an int; catching it here reports the code as an ordinary test failure.
    try {
        ASSERT_EQ(RunFit(), 1);
    } catch (int code) {
        FAIL() << "the fit threw " << code;
    }
    ASSERT_EQ(heights.coefficientCount, 3);

    // Oracle: the plane in offsets from A through A's and C's differences
    // (equality conditions), fitting B's and D's by weight 1/sigma².
    const BLH o = Station(0)->GetPosition();
    auto row = [&](int i) {
        const BLH p = Station(i)->GetPosition();
        return Eigen::RowVector3d(1.0, (p.B - o.B) * 6378137.0, (p.L - o.L) * 6378137.0 * std::cos(o.B));
    };
    // Three plane coefficients and two multipliers, one for each height that must be met exactly.
    Eigen::Matrix<double, 5, 5> kkt = Eigen::Matrix<double, 5, 5>::Zero();
    Eigen::Matrix<double, 5, 1> rhs = Eigen::Matrix<double, 5, 1>::Zero();
    for (int i : {1, 3}) {
        // B weighs 1/0.0004 = 2500 and D 1/0.0009, about 1111. With two of three coefficients
        // bound by A and C, these weights settle the remaining one.
        const double w = 1.0 / (sigmas[i] * sigmas[i]);
        kkt.topLeftCorner<3, 3>() += w * row(i).transpose() * row(i);
        rhs.head<3>() += w * row(i).transpose() * known[i];
    }
    int k = 3;
    for (int i : {0, 2}) {
        kkt.block<1, 3>(k, 0) = row(i);
        kkt.block<3, 1>(0, k) = row(i).transpose();
        rhs[k++] = known[i];
    }
    // The condition rows leave zeros in the lower corner, so the matrix is not positive definite
    // and needs full pivoting. The multipliers are dropped with head<3>.
    const Eigen::Vector3d plane = kkt.fullPivLu().solve(rhs).head<3>();
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(Fitted(i), Station(i)->GetPosition().H + row(i).dot(plane), 1e-4) << i;
}

TEST_F(HeightFit, NoKnownHeightKeepsTheStartingHeights) {
    Quadrilateral();
    // A marker value: without known heights the fit must not write a reference station.
    heights.referenceStation = "kept";
    ASSERT_EQ(RunFit(), 1);
    EXPECT_EQ(heights.coefficientCount, 0);
    EXPECT_EQ(heights.referenceStation, "kept");
    double v[3], error;
    Station(1)->GetFreeVariances(v);
    EXPECT_NEAR(Fitted(1, &error), Station(1)->GetPosition().H, 1e-6);
    EXPECT_NEAR(error, std::sqrt(v[2]), 1e-12);
}

TEST_F(HeightFit, OneKnownHeightMovesEveryStationAndConfidenceScales) {
    Quadrilateral();
    ASSERT_EQ(RunFit(), 1);
    EndAdjustmentLists(lists);
    const double before = Fitted(2);
    KnowHeight(0, Station(0)->GetPosition().H + 5.0, 0.02);
    ASSERT_EQ(RunFit(), 1);
    EXPECT_EQ(heights.coefficientCount, 1);
    // One height determines the one coefficient exactly, leaving no residual.
    EXPECT_EQ(heights.referenceFactor, 0.0);
    EXPECT_NEAR(Fitted(0), Station(0)->GetPosition().H + 5.0, 1e-6);
    EXPECT_NEAR(Fitted(2), before + 5.0, 1e-4);
    double error2 = 0, error0 = 0;
    Fitted(2, &error2);
    EndAdjustmentLists(lists);
    fit.confidenceLevel = 0;
    ASSERT_EQ(RunFit(), 1);
    Fitted(2, &error0);
    // The same network and known height are solved again, so the halved error comes from the
    // confidence level alone.
    EXPECT_NEAR(error0, error2 / 2, 1e-9);
}

}  // namespace
