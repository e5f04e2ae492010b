// The network adjustment report of a network with redundancy: four
// stations on the GEONET files joined by all six vectors (three loops),
// each vector a solved row with its own covariance. The report's tables
// are read back and checked against an independent weighted least-squares
// adjustment formed here with Eigen, and the grid values against
// GeographicLib's UTM.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/TransverseMercator.hpp>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <algorithm>
#include <memory>

#include "LibraryRoad.h"
#include "coords/ProjectionDispatch.h"
#include "core/CoordSys.h"
#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "document/tests/LibraryTestSupport.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "platform/ui/MessageBoxHandler.h"
#include "processing/Geodetic.h"
#include "reports/AdjustmentReport.h"
#include "reports/tests/ReportTestSupport.h"

namespace {

using Vec3 = Eigen::Vector3d;
constexpr double kDeg = 180.0 / 3.14159265358979323846;
// Student's t quantile of 97.5 % at 9 degrees of freedom (statistical tables).
constexpr double kT975Of9 = 2.2621571627;
constexpr double kUtm54Meridian = 141.0;

struct Site {
    const char* name;
    const char* file;
    Vec3 east_north_up;  // from 3040's published position, metres
};
// 3040 and 0759 at their published places, two more stations around them.
const Site kSites[] = {
    {"3040", "30400920.05o", {0, 0, 0}},
    {"0759", "07590920.05o", {0, 0, 0}},  // replaced by the published position below
    {"K003", "30400920.05o", {2150.0, -1320.0, 12.5}},
    {"K004", "07590920.05o", {-1780.0, 2460.0, -8.25}},
};

struct Observation {
    int from, to;
    Vec3 misclosure;                  // added to the true difference, metres
    std::array<double, 6> cofactors;  // varX, varY, varZ, covXY, covYZ, covXZ
};
const Observation kObservations[] = {
    {0, 1, {0.004, -0.003, 0.002}, {1.0, 1.2, 0.9, 0.1, 0.05, -0.05}},
    {0, 2, {-0.002, 0.005, -0.004}, {0.8, 1.0, 1.1, 0.0, 0.1, 0.0}},
    {0, 3, {0.003, 0.001, 0.006}, {1.5, 1.3, 1.4, -0.1, 0.0, 0.2}},
    {1, 2, {-0.005, -0.002, 0.001}, {1.0, 1.0, 1.0, 0.0, 0.0, 0.0}},
    {1, 3, {0.001, 0.004, -0.003}, {2.0, 1.8, 2.2, 0.3, -0.2, 0.1}},
    {2, 3, {0.002, -0.006, 0.003}, {1.1, 0.9, 1.3, 0.0, 0.0, 0.1}},
};
constexpr double kRms = 0.004;
// Every file's single-point position lies this far from the truth; the
// free network keeps its first station about there.
const Vec3 kApproximateOffset(1.5, -2.0, 0.7);

Vec3 EnuToEcef(const Vec3& origin, const Vec3& enu) {
    double lat = 0, lon = 0, h = 0;
    GeographicLib::Geocentric::WGS84().Reverse(origin.x(), origin.y(), origin.z(), lat, lon, h);
    const double b = lat / kDeg, l = lon / kDeg;
    Eigen::Matrix3d r;  // rows east, north, up
    r << -std::sin(l), std::cos(l), 0, -std::sin(b) * std::cos(l), -std::sin(b) * std::sin(l), std::cos(b),
        std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b);
    return origin + r.transpose() * enu;
}

Eigen::Matrix3d Covariance(const Observation& o) {
    const auto& c = o.cofactors;
    Eigen::Matrix3d m;
    m << c[0], c[3], c[5], c[3], c[1], c[4], c[5], c[4], c[2];
    return kRms * kRms * m;
}

// The independent adjustment: station 0 held, the others estimated by
// weighted least squares from the six observed differences.
struct Oracle {
    std::vector<Vec3> position;             // adjusted ECEF
    std::vector<Vec3> residual;             // per observation: adjusted minus observed
    std::vector<Vec3> tau;
    double sigma0 = 0;
};

Oracle Adjust(const std::vector<Vec3>& observed, const Vec3& held) {
    const int unknowns = 3 * 3;
    Eigen::MatrixXd n = Eigen::MatrixXd::Zero(unknowns, unknowns);
    Eigen::VectorXd u = Eigen::VectorXd::Zero(unknowns);
    const size_t count = std::size(kObservations);
    for (size_t k = 0; k < count; ++k) {
        const Observation& o = kObservations[k];
        Eigen::MatrixXd a = Eigen::MatrixXd::Zero(3, unknowns);
        Vec3 l = observed[k];
        if (o.to > 0) a.block<3, 3>(0, 3 * (o.to - 1)) = Eigen::Matrix3d::Identity();
        else l -= held;
        if (o.from > 0) a.block<3, 3>(0, 3 * (o.from - 1)) = -Eigen::Matrix3d::Identity();
        else l += held;
        const Eigen::Matrix3d w = Covariance(o).inverse();
        n += a.transpose() * w * a;
        u += a.transpose() * w * l;
    }
    const Eigen::VectorXd x = n.ldlt().solve(u);
    Oracle out;
    out.position.push_back(held);
    for (int i = 0; i < 3; ++i) out.position.push_back(x.segment<3>(3 * i));
    double vpv = 0;
    for (size_t k = 0; k < count; ++k) {
        const Observation& o = kObservations[k];
        const Vec3 v = (out.position[o.to] - out.position[o.from]) - observed[k];
        out.residual.push_back(v);
        vpv += v.dot(Covariance(o).inverse() * v);
    }
    const int freedom = 3 * int(count) - unknowns;
    out.sigma0 = std::sqrt(vpv / freedom);
    for (size_t k = 0; k < count; ++k) {
        const Eigen::Matrix3d c = Covariance(kObservations[k]);
        Vec3 t;
        for (int i = 0; i < 3; ++i) t[i] = out.residual[k][i] / (std::sqrt(c(i, i)) * out.sigma0 * kT975Of9);
        out.tau.push_back(t);
    }
    return out;
}

// "a/b" cells as two numbers.
std::pair<double, double> Pair(const std::string& cell) {
    const size_t slash = cell.find('/');
    return {std::atof(cell.substr(0, slash).c_str()), std::atof(cell.substr(slash + 1).c_str())};
}

class AdjustmentReportNetwork : public LibraryFolderTest {
protected:
    void SetUp() override {
        LibraryFolderTest::SetUp();
        // The program installs the projections at start-up.
        InstallProjectionDispatch();
        m_system = GetCoordinateSystem();
        m_handler = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            shown += r.text + "\n";
            return platform::kMessageBoxOk;
        });
    }
    void TearDown() override {
        platform::SetMessageBoxHandler(m_handler);
        SetCoordinateSystem(m_system);
        LibraryFolderTest::TearDown();
    }

    // The project: UTM zone 54 on WGS-84, the four stations, the six solved
    // vectors; 3040 held in 3D, K003 and K004 held in the grid.
    bool Build() {
        doc.CreateEmptyContents();
        TORVIN_DATUM utm;
        utm.name = "UTM 54N";
        utm.projectionType = 2;
        utm.utmZone = 54;
        utm.centralMeridianText = "141:00:00.00000E";
        utm.scale = 0.9996;
        utm.falseEasting = 500000.0;
        doc.GetGeodetic()->SetDatum(utm);
        doc.GetGeodetic()->ApplyDatum();
        truth.push_back(Vec3(mtest::kGeonetBase.X, mtest::kGeonetBase.Y, mtest::kGeonetBase.Z));
        truth.push_back(Vec3(mtest::kGeonetPeer.X, mtest::kGeonetPeer.Y, mtest::kGeonetPeer.Z));
        truth.push_back(EnuToEcef(truth[0], kSites[2].east_north_up));
        truth.push_back(EnuToEcef(truth[0], kSites[3].east_north_up));
        std::vector<CObsFile*> files;
        for (size_t i = 0; i < std::size(kSites); ++i) {
            CObsFile* f = doctest::OpenStatic(doctest::PairFile(kSites[i].file));
            if (!f) return false;
            f->SetMarkerName(kSites[i].name);
            {
                CoordSysScope wgs84(doc.GetGeodetic()->GetWgs84CoordSys());
                const Vec3 approx = truth[i] + kApproximateOffset;
                f->SetPosition(BLH(XYZ(approx.x(), approx.y(), approx.z())));
            }
            doc.AddObject(f);
            auto* station = new CStation;
            station->AttachObsFile(f);
            station->SetName(kSites[i].name);
            doc.AddObject(station);
            files.push_back(f);
        }
        for (const Observation& o : kObservations) {
            auto* vector = new CVector;
            if (!vector->Attach(files[o.from], files[o.to], 1, 1000.0, doc.GetConfig())) {
                delete vector;
                return false;
            }
            const Vec3 d = truth[o.to] - truth[o.from] + o.misclosure;
            tag_ServerResult row{};
            row.solutionType = 5;
            row.ratioX10 = 80;
            row.rmsM = kRms;
            for (int i = 0; i < 3; ++i) row.dXyzM[i] = d[i];
            std::copy(o.cofactors.begin(), o.cofactors.begin() + 3, row.varXyz);
            row.covXY = o.cofactors[3];
            row.covYZ = o.cofactors[4];
            row.covXZ = o.cofactors[5];
            vector->AddResultRow(row);
            doc.AddObject(vector);
            observed.push_back(d);
        }
        oracle = Adjust(observed, truth[0]);
        CoordSysScope wgs84(doc.GetGeodetic()->GetWgs84CoordSys());
        const BLH held(XYZ(truth[0].x(), truth[0].y(), truth[0].z()));
        Station(0)->SetKnownRecord(kKnownBLH, held.B, 0.0, held.L, 0.0, held.H, 0.0);
        Station(0)->SetKnownActive(1);
        for (int i : {2, 3}) {
            const Utm g = GridOf(oracle.position[i]);
            Station(i)->SetKnownRecord(kKnownNE, g.north, 0.0, g.east, 0.0, 0.0, 0.0);
            Station(i)->SetKnownActive(1);
        }
        doc.SetAdjustReportOption(0xffffffffu);
        return true;
    }

    CStation* Station(int i) { return doc.FindStationByName(kSites[i].name); }

    struct Utm {
        double north = 0, east = 0, k = 0, lat = 0, lon = 0, h = 0;
    };
    static Utm GridOf(const Vec3& ecef) {
        Utm g;
        GeographicLib::Geocentric::WGS84().Reverse(ecef.x(), ecef.y(), ecef.z(), g.lat, g.lon, g.h);
        double gamma = 0;
        GeographicLib::TransverseMercator::UTM().Forward(kUtm54Meridian, g.lat, g.lon, g.east, g.north, gamma, g.k);
        g.east += 500000.0;
        return g;
    }

    // The data rows of the table under a heading (its title row left out).
    std::vector<std::vector<std::string>> Rows(const std::string& firstCell, size_t columns) const {
        std::vector<std::vector<std::string>> out;
        for (const auto& row : page->rows)
            if (row.size() == columns && !row.empty() && row[0] == firstCell) out.push_back(row);
        return out;
    }

    CVestrelDoc doc;
    std::vector<Vec3> truth, observed;
    Oracle oracle;
    std::optional<reporttest::ParsedPage> page;
    std::string shown;  // the messages of the run

private:
    COORDSYS_PARAM m_system;
    platform::MessageBoxHandler m_handler;
};

TEST_F(AdjustmentReportNetwork, EveryTableAgreesWithTheIndependentAdjustment) {
    VTEST_REQUIRE_DATA(doctest::PairFile("07590920.05o"));
    ASSERT_TRUE(Build());
    doc.OnNetworkAdjustment(nullptr);
    const CGeodetic& g = *doc.GetGeodetic();
    ASSERT_EQ(g.freeDone, 1) << shown;
    ASSERT_EQ(g.done3D, 1) << shown;
    ASSERT_EQ(g.done2D, 1) << shown;
    ASSERT_GT(g.heightCoefficientCount, 0) << shown;
    EXPECT_EQ(g.freeDegreesOfFreedom, 9);

    reporttest::TempFolder folder;
    std::string opened;
    CAdjustmentReport report(&doc);
    ASSERT_TRUE(report.Write(folder.WithSlash(), "", [&](const std::string& p) { opened = p; }));
    page = reporttest::ParseHtml(opened);
    if (!page) GTEST_SKIP() << "python3 not installed";
    EXPECT_EQ(page->parseErrors, 0);
    for (const std::string heading : {"基线校正", "表t(Tau)", "2D网平差距离", "2D坐标", "高程拟合坐标."})
        EXPECT_TRUE(std::any_of(page->headings.begin(), page->headings.end(),
                                [&](const std::string& h) { return h.rfind(heading, 0) == 0; }))
            << heading;

    for (size_t k = 0; k < std::size(kObservations); ++k) {
        const Observation& o = kObservations[k];
        const std::string pair = std::string(kSites[o.from].name) + "->" + kSites[o.to].name;
        SCOPED_TRACE(pair);
        const Vec3 adjusted = oracle.position[o.to] - oracle.position[o.from];
        // Corrections: each component and the length, adjusted and its correction.
        const auto corrections = Rows(pair, 6);
        ASSERT_EQ(corrections.size(), 1u);
        for (int i = 0; i < 3; ++i) {
            const auto [value, correction] = Pair(corrections[0][1 + i]);
            EXPECT_NEAR(value, adjusted[i], 1e-4);
            EXPECT_NEAR(correction, oracle.residual[k][i], 1e-4);
        }
        const auto [length, lengthCorrection] = Pair(corrections[0][4]);
        EXPECT_NEAR(length, adjusted.norm(), 1e-4);
        EXPECT_NEAR(lengthCorrection, adjusted.norm() - observed[k].norm(), 1e-4);
        // Tau: the absolute residual over its standard error, sigma0 and t.
        const auto tau = Rows(pair, 4);
        ASSERT_EQ(tau.size(), 1u);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::atof(tau[0][1 + i].c_str()), std::abs(oracle.tau[k][i]), 1e-4);
    }
    // The chart counts the same taus.
    int bins[41] = {}, total = 0;
    report.CountTauHistogram(41, bins, total);
    int expected[41] = {};
    for (const Vec3& t : oracle.tau)
        for (int i = 0; i < 3; ++i) ++expected[std::clamp(int(20 - std::trunc(-10 * t[i])), 0, 40)];
    EXPECT_EQ(total, 18);
    for (int b = 0; b < 41; ++b) EXPECT_EQ(bins[b], expected[b]) << "bin " << b;

    for (size_t i = 0; i < std::size(kSites); ++i) {
        const std::string name = kSites[i].name;
        SCOPED_TRACE(name);
        const Utm grid = GridOf(oracle.position[i]);
        // Tables of eight columns, in page order: free geodetic and ECEF, 3D
        // geodetic, ECEF and grid, 2D geodetic (each ending in GSF, ESF, CSF).
        const auto tables = Rows(name, 8);
        ASSERT_EQ(tables.size(), 6u);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(Pair(tables[3][1 + c]).first, oracle.position[i][c], 1e-4) << "3D ECEF column " << c;
        EXPECT_NEAR(Pair(tables[4][1]).first, grid.north, 1e-4);
        EXPECT_NEAR(Pair(tables[4][2]).first, grid.east, 1e-4);
        EXPECT_NEAR(std::atof(tables[4][5].c_str()), grid.k, 1e-6) << "grid scale factor";
        // The free network keeps 3040 near its single-point position (its
        // datum): it is the held network moved by that shift alone.
        const auto first = Rows(kSites[0].name, 8);
        ASSERT_EQ(first.size(), 6u);
        Vec3 shift;
        for (int c = 0; c < 3; ++c) shift[c] = Pair(first[1][1 + c]).first - oracle.position[0][c];
        EXPECT_LT((shift - kApproximateOffset).norm(), 0.01);
        const Vec3 free = oracle.position[i] + shift;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(Pair(tables[1][1 + c]).first, free[c], 1e-4) << "free ECEF " << c;
        // The 2D network, held at K003 and K004 where the 3D one puts them
        // (its seven-column rows, not the distances that start at the station).
        std::vector<std::vector<std::string>> plane;
        for (const auto& row : Rows(name, 7))
            if (std::none_of(std::begin(kSites), std::end(kSites), [&](const Site& s) { return row[1] == s.name; }))
                plane.push_back(row);
        ASSERT_EQ(plane.size(), 1u);
        EXPECT_NEAR(Pair(plane[0][1]).first, grid.north, 1e-4);
        EXPECT_NEAR(Pair(plane[0][2]).first, grid.east, 1e-4);
        // Fitted heights: the free network's heights moved onto 3040's
        // published height (one known height, a constant).
        const auto heights = Rows(name, 3);
        ASSERT_EQ(heights.size(), 1u);
        const double fitted = GridOf(free).h - GridOf(oracle.position[0] + shift).h + GridOf(truth[0]).h;
        EXPECT_NEAR(Pair(heights[0][1]).first, fitted, 1e-4);
    }
    // 2D distances between the 2D end points.
    for (const Observation& o : kObservations) {
        const Utm a = GridOf(oracle.position[o.from]), b = GridOf(oracle.position[o.to]);
        const auto rows = Rows(kSites[o.from].name, 7);
        const std::vector<std::string>* row = nullptr;
        for (const auto& r : rows)
            if (r[1] == kSites[o.to].name) row = &r;
        ASSERT_NE(row, nullptr) << kSites[o.from].name << "->" << kSites[o.to].name;
        EXPECT_NEAR(Pair((*row)[2]).first, b.north - a.north, 1e-4);
        EXPECT_NEAR(Pair((*row)[3]).first, b.east - a.east, 1e-4);
        EXPECT_NEAR(std::atof((*row)[4].c_str()), std::hypot(b.north - a.north, b.east - a.east), 1e-4);
    }
}

}  // namespace
