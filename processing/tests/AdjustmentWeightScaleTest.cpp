// The adjustments at the covariance sizes real static solutions give. The
// same networks with every vector cofactor scaled from 1 down to 1e-8 (and
// the vectors' errors by the square root, so that sigma0 stays the same)
// must come out where an independent weighted least-squares solution formed
// with Eigen puts them: the weights change, their ratios do not. A network
// that truly lacks part of its datum still throws 30.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <GeographicLib/Geocentric.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "DelftMarks.h"
#include "NetworkFixture.h"
#include "core/Matrix.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "processing/Constrained3DAdjustment.h"
#include "processing/FreeNetworkAdjustment.h"

namespace {

using Vec3 = Eigen::Vector3d;
constexpr double kDeg = M_PI / 180.0;
constexpr double kFlattening = 1.0 / 298.2572235634;
// The vector rows' rms: the covariance is the cofactors times rms².
constexpr double kRms = 0.05;
const GeographicLib::Geocentric& Wgs84() { return GeographicLib::Geocentric::WGS84(); }

const std::map<std::string, Vec3>& kTruth = ptest::DelftMarks();

struct Obs {
    const char* from;
    const char* to;
    Vec3 error;                       // m at scale 1, added to the true vector
    std::array<double, 6> cofactors;  // XX YY ZZ XY YZ XZ at scale 1
};

struct Network {
    const char* name;
    std::vector<std::string> stations;  // the first one is held
    std::vector<Obs> obs;
};

const Network kNetworks[] = {
    {"one vector", {"A", "B"}, {{"A", "B", {0.003, -0.002, 0.004}, {1.0, 0.8, 1.5, 0.2, 0.1, -0.3}}}},
    {"braced quadrilateral",
     {"A", "B", "C", "D"},
     {{"A", "B", {0.004, -0.003, 0.006}, {1.0, 0.8, 1.5, 0.2, 0.1, -0.3}},
      {"B", "C", {-0.005, 0.002, 0.001}, {1, 1, 1, 0, 0, 0}},
      {"C", "D", {0.002, 0.004, -0.007}, {2.0, 1.0, 3.0, 0.0, 0.5, 0.4}},
      {"D", "A", {0.001, -0.006, 0.003}, {1, 1, 1, 0, 0, 0}},
      {"A", "C", {-0.003, 0.005, 0.002}, {0.5, 0.5, 0.9, 0.1, 0.0, 0.0}},
      {"D", "B", {0.006, 0.001, -0.004}, {1, 1, 1, 0, 0, 0}}}},
};

// 1e-6 is the size a real static solution's cofactors have.
const double kScales[] = {1.0, 1e-4, 1e-6, 1e-8};

// Stations start this far off their marks; the held station's known
// position lies off its mark too, so the whole network has to move.
const Vec3 kStartOffsets[] = {{0.4, -0.3, 0.2}, {-0.2, 0.5, 0.1}, {0.3, 0.1, -0.6}, {-0.1, -0.2, 0.3}};
const Vec3 kHeldOffset(0.02, -0.03, 0.015);

Vec3 Observed(const Obs& o, double scale) { return kTruth.at(o.to) - kTruth.at(o.from) + o.error * std::sqrt(scale); }

Eigen::Matrix3d Covariance(const Obs& o, double scale) {
    const auto& c = o.cofactors;
    Eigen::Matrix3d m;
    m << c[0], c[3], c[5], c[3], c[1], c[4], c[5], c[4], c[2];
    return m * scale * kRms * kRms;
}

// The oracle: weighted least squares over every station, with the held
// one's three coordinates fixed at `held`.
std::map<std::string, Vec3> HeldOracle(const Network& net, const Vec3& held, double scale) {
    const int n = static_cast<int>(net.stations.size()) - 1;
    auto column = [&](const std::string& name) {
        return 3 * int(std::find(net.stations.begin(), net.stations.end(), name) - net.stations.begin() - 1);
    };
    Eigen::MatrixXd N = Eigen::MatrixXd::Zero(3 * n, 3 * n);
    Eigen::VectorXd u = Eigen::VectorXd::Zero(3 * n);
    for (const Obs& o : net.obs) {
        Eigen::MatrixXd A = Eigen::MatrixXd::Zero(3, 3 * n);
        Vec3 rhs = Observed(o, scale);
        if (o.to != net.stations[0]) A.block<3, 3>(0, column(o.to)) = Eigen::Matrix3d::Identity();
        else rhs -= held;
        if (o.from != net.stations[0]) A.block<3, 3>(0, column(o.from)) = -Eigen::Matrix3d::Identity();
        else rhs += held;
        const Eigen::Matrix3d W = Covariance(o, scale).inverse();
        N += A.transpose() * W * A;
        u += A.transpose() * W * rhs;
    }
    const Eigen::VectorXd x = N.ldlt().solve(u);
    std::map<std::string, Vec3> out{{net.stations[0], held}};
    for (int j = 0; j < n; ++j) out[net.stations[j + 1]] = x.segment<3>(3 * j);
    return out;
}

// The free oracle: the same normal equations over every station from the
// starting positions, solved by the pseudo-inverse (corrections summing
// to zero, as the free adjustment's translation datum has them).
std::map<std::string, Vec3> FreeOracle(const Network& net, double scale) {
    const int n = static_cast<int>(net.stations.size());
    auto column = [&](const std::string& name) {
        return 3 * int(std::find(net.stations.begin(), net.stations.end(), name) - net.stations.begin());
    };
    auto start = [&](const std::string& name) { return kTruth.at(name) + kStartOffsets[column(name) / 3]; };
    Eigen::MatrixXd N = Eigen::MatrixXd::Zero(3 * n, 3 * n);
    Eigen::VectorXd u = Eigen::VectorXd::Zero(3 * n);
    for (const Obs& o : net.obs) {
        Eigen::MatrixXd A = Eigen::MatrixXd::Zero(3, 3 * n);
        A.block<3, 3>(0, column(o.to)) = Eigen::Matrix3d::Identity();
        A.block<3, 3>(0, column(o.from)) = -Eigen::Matrix3d::Identity();
        const Vec3 misclosure = start(o.to) - start(o.from) - Observed(o, scale);
        const Eigen::Matrix3d W = Covariance(o, scale).inverse();
        N += A.transpose() * W * A;
        u += A.transpose() * W * misclosure;
    }
    const Eigen::VectorXd x = -(N.completeOrthogonalDecomposition().pseudoInverse() * u);
    std::map<std::string, Vec3> out;
    for (const std::string& name : net.stations) out[name] = start(name) + x.segment<3>(column(name));
    return out;
}

// One network at one cofactor scale, its stations off their marks.
class ScaledNetwork {
public:
    ScaledNetwork(const Network& shape, double scale) {
        SetVectorAcceptance(1.0, 1.0);
        for (size_t i = 0; i < shape.stations.size(); ++i) {
            const Vec3 x = kTruth.at(shape.stations[i]) + kStartOffsets[i];
            net.AddStation(shape.stations[i])->SetPosition(Blh(x).B, Blh(x).L, Blh(x).H);
        }
        for (const Obs& o : shape.obs) {
            std::array<double, 6> c = o.cofactors;
            for (double& v : c) v *= scale;
            const Vec3 d = Observed(o, scale);
            net.AddVector(o.from, o.to, 0, 3600, d.x(), d.y(), d.z(), true, 50, kRms, c);
        }
    }
    static BLH Blh(const Vec3& x) {
        double lat, lon, h;
        Wgs84().Reverse(x.x(), x.y(), x.z(), lat, lon, h);
        return BLH(lat * kDeg, lon * kDeg, h);
    }
    static Vec3 Ecef(const BLH& p) {
        double x, y, z;
        Wgs84().Forward(p.B / kDeg, p.L / kDeg, p.H, x, y, z);
        return {x, y, z};
    }
    CStation* Station(int i) { return dynamic_cast<CStation*>(net.stations.GetAt(i)); }
    // Station i's known position: latitude, longitude (rad) and height of `kind`, held exactly.
    void Hold(int i, int kind, const Vec3& x) {
        const BLH p = Blh(x);
        Station(i)->SetKnownRecord(kind, p.B, 0.0, p.L, 0.0, p.H, 0.0);
        Station(i)->SetKnownActive(1);
    }
    Vec3 Constrained(int i) {
        BLH p;
        double errors[3], positionError;
        const int active = Station(i)->HasKnown();
        Station(i)->SetKnownActive(0);  // read the adjusted position, not the known one
        Station(i)->GetGeodetic(1, p, errors, positionError);
        Station(i)->SetKnownActive(active);
        return Ecef(p);
    }
    int32_t RunConstrained() {
        PrepareAdjustmentLists(lists, net.stations, net.vectors, 1);
        return AdjustConstrained3D(lists, net.stations, net.vectors, settings, kFlattening, freeResult, result);
    }
    // A run that must succeed: a thrown code fails the case with its number.
    int32_t RunConstrainedExpectingNoError() {
        try {
            return RunConstrained();
        } catch (int code) {
            ADD_FAILURE() << "the adjustment threw " << code;
            return -1;
        }
    }

    ptest::TestNetwork net;
    AdjustmentLists lists;
    FreeAdjustmentSettings settings{0, 1.0, 6378137.0, ptest::Wgs84System()};
    FreeAdjustmentResult freeResult;
    Constrained3DResult result;
};

std::string CaseName(const Network& shape, double scale) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", scale);
    return std::string(shape.name) + " at cofactor scale " + text;
}

TEST(AdjustmentWeightScale, HeldIn3DTheNetworkLandsOnTheLeastSquaresPositionsAtEveryScale) {
    for (const Network& shape : kNetworks) {
        const double freeSigma0AtOne = [&] {
            ScaledNetwork run(shape, 1.0);
            run.Hold(0, kKnownBLH, kTruth.at("A") + kHeldOffset);
            EXPECT_EQ(run.RunConstrainedExpectingNoError(), 1);
            return run.freeResult.sigma0;
        }();
        for (double scale : kScales) {
            SCOPED_TRACE(CaseName(shape, scale));
            ScaledNetwork run(shape, scale);
            const Vec3 held = kTruth.at("A") + kHeldOffset;
            run.Hold(0, kKnownBLH, held);
            ASSERT_EQ(run.RunConstrainedExpectingNoError(), 1);
            EXPECT_EQ(run.result.done, 1);
            const auto oracle = HeldOracle(shape, held, scale);
            for (size_t i = 0; i < shape.stations.size(); ++i)
                EXPECT_LT((run.Constrained(int(i)) - oracle.at(shape.stations[i])).norm(), 1e-5)
                    << shape.stations[i];
            // Errors scaled with the covariances: the same sigma0 at every scale
            // (to the micrometre residuals of the smallest scale).
            EXPECT_NEAR(run.freeResult.sigma0, freeSigma0AtOne, 1e-4 * freeSigma0AtOne);
            EXPECT_NEAR(run.result.sigma0, run.freeResult.sigma0, 1e-4 * run.freeResult.sigma0);
        }
    }
}

TEST(AdjustmentWeightScale, TheFreeNetworkKeepsItsCentreAndShapeAtEveryScale) {
    for (const Network& shape : kNetworks) {
        double heightVariance = 0.0;
        for (double scale : kScales) {
            SCOPED_TRACE(CaseName(shape, scale));
            ScaledNetwork run(shape, scale);
            PrepareAdjustmentLists(run.lists, run.net.stations, run.net.vectors, 0);
            MATRIX q;
            ASSERT_EQ(SolveFreeNetwork(run.lists, run.net.stations, run.net.vectors, run.settings, run.freeResult, q), 1);
            const auto oracle = FreeOracle(shape, scale);
            for (size_t i = 0; i < shape.stations.size(); ++i)
                EXPECT_LT((ScaledNetwork::Ecef(run.Station(int(i))->GetPosition()) - oracle.at(shape.stations[i])).norm(),
                          1e-5)
                    << shape.stations[i];
            // The covariances follow the cofactors (sigma0 stays): the
            // height variance of the last station over the scale is the
            // same at every scale.
            const int h = 3 * int(shape.stations.size()) - 1;
            if (scale == 1.0) heightVariance = q[h][h];
            EXPECT_NEAR(q[h][h] / scale, heightVariance, 1e-4 * heightVariance);
        }
    }
}

// A height alone, or a latitude and longitude alone, leave the network
// free along the other directions: singular whatever the scale, and the
// run changes no position.
TEST(AdjustmentWeightScale, AnIncompleteDatumIsStillSingularAtEveryScale) {
    for (int kind : {kKnownHeight, kKnownBL}) {
        for (double scale : {1.0, 1e-8}) {
            SCOPED_TRACE(CaseName(kNetworks[0], scale) + " held by kind " + std::to_string(kind));
            ScaledNetwork run(kNetworks[0], scale);
            run.Hold(0, kind, kTruth.at("A") + kHeldOffset);
            const Vec3 before = run.Constrained(1);
            try {
                run.RunConstrained();
                ADD_FAILURE() << "no error";
            } catch (int code) {
                EXPECT_EQ(code, kMatrixError);
            }
            EXPECT_EQ(run.result.done, 0);
            EXPECT_EQ(run.Constrained(1), before);
        }
    }
}

}  // namespace
