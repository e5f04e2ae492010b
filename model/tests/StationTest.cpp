// Stations: attaching a file, known coordinates by kind, the results and
// their errors, the error ellipse, the grid coordinates in the project's
// local system (against PROJ, fixtures/station_local_grid.csv), and the
// archive record in every schema.
#include "model/Station.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include "ModelTestSupport.h"
#include "StationTestSupport.h"
#include "model/ModelClasses.h"
#include "model/MyObjectSet.h"

namespace {

using mtest::ByteWriter;
using mtest::Bytes;
using mtest::kDeg;

TEST(Station, AttachingAFile) {
    mtest::FakeStationFile file("GX01", BLH(0.5, 2.0, 100), 1.25);
    CStation s;
    EXPECT_EQ(s.GetObjectType(), 14);
    EXPECT_EQ(s.GetObjectKind(), 14);
    EXPECT_EQ(s.AttachObsFile(&file), 1);
    EXPECT_EQ(s.GetName(), "GX01");
    EXPECT_EQ(file.station, &s);
    EXPECT_EQ(s.GetObsFile(), &file);
    EXPECT_EQ(s.GetApproxPosition().B, 0.5);
    EXPECT_EQ(s.GetPosition().H, 100);
    EXPECT_EQ(s.GetKnownType(), -1);
    EXPECT_FALSE(s.IsFixed());
    EXPECT_EQ(s.GetAntennaHeight(), 1.25);

    s.SetKnown(0.6, 2.1, 90);
    EXPECT_EQ(s.GetApproxPosition().B, 0.5) << "SetKnown moves the current position only";
    EXPECT_EQ(s.GetPosition().B, 0.6);
    s.SetPosition(0.7, 2.2, 80);
    EXPECT_EQ(s.GetApproxPosition().L, 2.2);
    EXPECT_EQ(s.GetPosition().L, 2.2);
    s.SetInAdjustment(0x100);
    EXPECT_FALSE(s.IsFixed()) << "the low byte is stored";
    s.SetInAdjustment(1);
    EXPECT_TRUE(s.IsFixed());
}

TEST(Station, KnownRecordByKind) {
    struct Case {
        int kind;
        double stored[3];    // after setting (1, 2, 3) over (7, 8, 9)
        double reported[3];  // GetKnownRecord
    };
    const Case cases[] = {
        {0, {1, 2, 9}, {1, 2, 0}}, {1, {1, 2, 3}, {1, 2, 3}}, {2, {7, 8, 3}, {0, 0, 3}},
        {3, {1, 2, 3}, {1, 2, 3}}, {4, {1, 2, 9}, {1, 2, 0}}, {5, {7, 8, 9}, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CStation s;
        s.SetKnownRecord(1, 7, 0, 8, 0, 9, 0);
        s.SetKnownRecord(c.kind, 1, 0.1, 2, 0.2, 3, 0.3);
        int kind = -9;
        double k[3];
        s.GetKnown(kind, k[0], k[1], k[2]);
        EXPECT_EQ(kind, c.kind);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(k[i], c.stored[i]) << i;
        double r[3] = {-1, -1, -1}, e[3];
        s.GetKnownRecord(kind, r[0], e[0], r[1], e[1], r[2], e[2]);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(r[i], c.reported[i]) << i;
        EXPECT_EQ(e[2], 0.3);
        EXPECT_EQ(s.GetKnownType(), -1) << "not active";
        s.SetKnownActive(1);
        EXPECT_EQ(s.GetKnownType(), c.kind);
    }
}

TEST(Station, ResultsAndTheirErrors) {
    CStation s;
    const double cov[6] = {1e-14, 4e-14, 0.0009, 0, 0, 0};
    s.SetFreeCovariance(cov);
    s.Set3DResult(BLH(0.8, 0.2, 50), cov);
    BLH p;
    double e[3] = {}, pe = 0;
    EXPECT_FALSE(s.GetGeodetic(1, p, e, pe));
    EXPECT_EQ(p.H, 50);
    EXPECT_NEAR(e[0], 0.62, 1e-12);
    EXPECT_NEAR(e[1], 1.24, 1e-12);
    EXPECT_NEAR(e[2], 0.03, 1e-12);
    EXPECT_NEAR(pe, std::sqrt(5e-14 * 3.8e13 + 0.0009), 1e-12) << "not scaled by the confidence";
    s.GetFinalGeodetic(0, p, e, pe);
    EXPECT_NEAR(e[0], 0.31, 1e-12);
    EXPECT_NEAR(e[2], 0.015, 1e-12);

    s.SetKnownRecord(3, 0.81, 0, 0.21, 0, 51, 0);
    s.SetKnownActive(1);
    e[0] = -1;
    EXPECT_TRUE(s.GetGeodetic(1, p, e, pe));
    EXPECT_EQ(p.B, 0.81);
    EXPECT_EQ(e[0], -1) << "errors untouched";

    double H = 0, herr = -1;
    EXPECT_TRUE(s.GetFittedHeight(H, herr));
    EXPECT_EQ(H, 51);
    s.SetKnownActive(0);
    s.SetFittedHeight(12.5, 0.02);
    EXPECT_FALSE(s.GetFittedHeight(H, herr));
    EXPECT_EQ(H, 12.5);
    EXPECT_EQ(herr, 0.02);
}

TEST(Station, ErrorEllipse) {
    struct Case {
        double varN, varE, cov;
        double major, minor, orientation;
    };
    const double pi = std::numbers::pi;
    const Case cases[] = {
        {4, 4, 0, 2, 2, 0},
        {9, 4, 0, 3, 2, 0},
        {4, 9, 0, 3, 2, pi / 2},
        {4, 4, 1, std::sqrt(5.0), std::sqrt(3.0), pi / 4},
        {4, 4, -1, std::sqrt(5.0), std::sqrt(3.0), 3 * pi / 4},
        {0.0004, 0.0001, 0.00015, -1, -1, -1},
        {0.0001, 0.0004, -0.00015, -1, -1, -1},
        {2.5e-5, 2.5e-5, 2.4e-5, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.varN) + " " + std::to_string(c.varE) + " " + std::to_string(c.cov));
        CStation s;
        s.Set2DResult(NEH(100, 200, 0), c.varN, c.varE, c.cov);
        double N, E, eN, eE, pe, major, minor, orientation;
        EXPECT_FALSE(s.Get2DResult(2, N, E, eN, eE, pe, major, minor, orientation));
        EXPECT_EQ(N, 100);
        EXPECT_NEAR(eN, std::sqrt(c.varN) * 1.5, 1e-12);
        EXPECT_NEAR(pe, std::sqrt(c.varN + c.varE), 1e-12);
        if (c.major >= 0) {
            EXPECT_NEAR(orientation, c.orientation, 1e-12);
            EXPECT_NEAR(major, c.major, 1e-12);
            EXPECT_NEAR(minor, c.minor, 1e-12);
        }
        // The variance along the major axis is the largest, along the minor
        // axis the smallest, and the axes keep the total variance.
        const auto along = [&c](double a) {
            const double n = std::cos(a), e = std::sin(a);
            return c.varN * n * n + 2 * c.cov * n * e + c.varE * e * e;
        };
        EXPECT_NEAR(along(orientation), major * major, 1e-12 * (c.varN + c.varE));
        EXPECT_NEAR(along(orientation + pi / 2), minor * minor, 1e-12 * (c.varN + c.varE));
        EXPECT_GE(major, minor);
        EXPECT_GE(orientation, 0);
        EXPECT_LT(orientation, pi);
    }
}

TEST(Station, WithoutAFileOrAsARover) {
    const mtest::KeepCoordSys keep;
    mtest::FakeProject project = mtest::MakeLocalProject();
    double out[6] = {1, 2, 3, 4, 5, 6};
    CStation lonely;
    lonely.SetPosition(0.85, 0.16, 300);
    EXPECT_EQ(lonely.GetAntennaHeight(), 0.0);
    EXPECT_FALSE(lonely.ComputeGridCoordinates(&project, out[0], out[1], out[2], out[3], out[4], out[5]));

    mtest::FakeStationFile file("R", BLH(0.85, 0.16, 300), 1.0);
    CStation rover;
    rover.AttachObsFile(&file);
    rover.SetRole(kStationRover);
    EXPECT_FALSE(rover.ComputeGridCoordinates(&project, out[0], out[1], out[2], out[3], out[4], out[5]));
    EXPECT_FALSE(rover.ComputeGridCoordinates(nullptr, out[0], out[1], out[2], out[3], out[4], out[5]));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], i + 1) << "outputs untouched";
}

struct GridMark {
    double lat, lon, h;  // degrees, WGS-84 height
    double E, N, H;      // PROJ, local system
};

std::vector<GridMark> ReadGridMarks() {
    std::vector<GridMark> marks;
    std::ifstream in(std::filesystem::path(MODEL_FIXTURE_DIR) / "station_local_grid.csv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        GridMark m{};
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &m.lat, &m.lon, &m.h, &m.E, &m.N, &m.H) == 6)
            marks.push_back(m);
    }
    return marks;
}

class StationGrid : public ::testing::Test {
protected:
    const mtest::KeepCoordSys m_keep;
    void SetUp() override {
        project = mtest::MakeLocalProject();
        marks = ReadGridMarks();
        ASSERT_EQ(marks.size(), 4u);
    }

    // A station on the mark, its file's position raised by the antenna height.
    std::unique_ptr<CStation> StationOn(const GridMark& m) {
        files.push_back(std::make_unique<mtest::FakeStationFile>("S", BLH(m.lat * kDeg, m.lon * kDeg, m.h + kAh), kAh));
        auto s = std::make_unique<CStation>();
        s->AttachObsFile(files.back().get());
        return s;
    }

    static constexpr double kAh = 1.2;
    mtest::FakeProject project;
    std::vector<GridMark> marks;
    std::vector<std::unique_ptr<mtest::FakeStationFile>> files;
};

TEST_F(StationGrid, LocalGridAgreesWithProj) {
    for (const GridMark& m : marks) {
        SCOPED_TRACE(m.lat);
        auto s = StationOn(m);
        double B, L, h, N, E, H;
        EXPECT_FALSE(s->ComputeGridCoordinates(&project, B, L, h, N, E, H));
        EXPECT_NEAR(N, m.N, 1e-3);
        EXPECT_NEAR(E, m.E, 1e-3);
        EXPECT_NEAR(H, m.H, 1e-3);
        // Not adjusted: the approximate position, not reduced by the antenna.
        EXPECT_EQ(B, m.lat * kDeg);
        EXPECT_EQ(h, m.h + kAh);
        EXPECT_TRUE(mtest::SameCoordSys(GetCoordinateSystem(), project.local));
    }
}

TEST_F(StationGrid, GeoidHeightsComeFromTheProjectGrid) {
    mtest::ScratchDir dir;
    const auto path = dir / "plane.grd";
    mtest::WritePlaneGeoid(path, 46, 7, 40, 2, 1);
    project.geoidPath = path.string();
    for (const GridMark& m : marks) {
        SCOPED_TRACE(m.lat);
        auto s = StationOn(m);
        double B, L, h, N, E, H;
        s->ComputeGridCoordinates(&project, B, L, h, N, E, H);
        EXPECT_NEAR(N, m.N, 1e-3) << "the geoid changes heights only";
        EXPECT_NEAR(H, m.h - mtest::PlaneGeoid(m.lat, m.lon, 46, 7, 40, 2, 1), 1e-4);
    }
    // The grid stays loaded: the file gone, the heights are the same.
    auto s = StationOn(marks[0]);
    double B, L, h, N, E, H1, H2;
    s->ComputeGridCoordinates(&project, B, L, h, N, E, H1);
    std::filesystem::remove(path);
    s->ComputeGridCoordinates(&project, B, L, h, N, E, H2);
    EXPECT_EQ(H1, H2);
}

TEST_F(StationGrid, AdjustmentStagesAndKnownCoordinates) {
    mtest::ScratchDir dir;
    const auto path = dir / "plane.grd";
    mtest::WritePlaneGeoid(path, 46, 7, 40, 2, 1);
    project.geoidPath = path.string();
    const GridMark& m = marks[2];
    const double undulation = mtest::PlaneGeoid(m.lat, m.lon, 46, 7, 40, 2, 1);
    double B, L, h, N, E, H;

    // Free adjustment of a network station: its current position.
    auto s = StationOn(m);
    s->SetInAdjustment(1);
    s->SetKnown(m.lat * kDeg + 1e-7, m.lon * kDeg, 600);
    project.freeDone = true;
    EXPECT_TRUE(s->ComputeGridCoordinates(&project, B, L, h, N, E, H));
    EXPECT_EQ(B, m.lat * kDeg + 1e-7);
    EXPECT_EQ(h, 600);

    // 3D adjustment: its 3D position; the grid height gains minus the undulation.
    const double cov[6] = {};
    s->Set3DResult(BLH(m.lat * kDeg, m.lon * kDeg + 2e-7, 610), cov);
    project.threeDDone = true;
    s->ComputeGridCoordinates(&project, B, L, h, N, E, H);
    EXPECT_EQ(L, m.lon * kDeg + 2e-7);
    EXPECT_NEAR(H, m.h - undulation - undulation, 1e-4);

    // 2D adjustment: N, E from it; B, L, h back from the grid (WGS-84 form),
    // h raised by the undulation.
    s->Set2DResult(NEH(m.N + 10, m.E - 20, 0), 0, 0, 0);
    project.twoDDone = true;
    project.heightFitted = true;
    s->SetFittedHeight(330.0, 0.01);
    s->ComputeGridCoordinates(&project, B, L, h, N, E, H);
    EXPECT_EQ(N, m.N + 10);
    EXPECT_EQ(E, m.E - 20);
    EXPECT_EQ(H, 330.0);
    SetCoordinateSystem(project.wgs84);
    BLH back;
    back.GridToGeodetic(NEH(m.N + 10, m.E - 20, 330.0));
    SetCoordinateSystem(project.local);
    EXPECT_NEAR(B, back.B, 1e-12);
    EXPECT_NEAR(h, back.H + undulation, 1e-6);

    // Known grid position and height win over every stage.
    s->SetKnownRecord(kKnownNEH, 5400000, 0, 600000, 0, 123, 0);
    s->SetKnownActive(1);
    s->ComputeGridCoordinates(&project, B, L, h, N, E, H);
    EXPECT_EQ(N, 5400000);
    EXPECT_EQ(E, 600000);
    EXPECT_EQ(H, 123);

    // A known geodetic position is the output and the start of the grid.
    auto k = StationOn(m);
    project = mtest::MakeLocalProject();
    k->SetKnownRecord(kKnownBLH, m.lat * kDeg, 0, m.lon * kDeg, 0, m.h + kAh, 0);
    k->SetKnownActive(1);
    k->SetPosition(0.1, 0.1, 0);
    EXPECT_FALSE(k->ComputeGridCoordinates(&project, B, L, h, N, E, H));
    EXPECT_EQ(B, m.lat * kDeg);
    EXPECT_EQ(h, m.h + kAh);
    EXPECT_NEAR(N, m.N, 1e-3);
    EXPECT_NEAR(H, m.H, 1e-3);
}

TEST_F(StationGrid, TheLocalSystemIsBackEvenWhenTheOperationFails) {
    auto s = StationOn(marks[0]);
    // The stage query comes while the WGS-84 form is current.
    project.hook = [] { throw std::runtime_error("project went away"); };
    double B, L, h, N, E, H;
    EXPECT_THROW(s->ComputeGridCoordinates(&project, B, L, h, N, E, H), std::runtime_error);
    EXPECT_TRUE(mtest::SameCoordSys(GetCoordinateSystem(), project.local));
}

TEST(StationArchive, StoresTheNewestSchemaAsWrittenByHand) {
    CStation s;
    s.SetName("基站A");
    s.SetKnownFromXyz(1);
    s.SetKnownRecord(kKnownBLH, 0.7, 0.01, 0.2, 0.02, 55.5, 0.03);
    s.SetKnownActive(1);
    s.SetSelected(1);
    s.SetRole(kStationRover);
    s.SetPosition(0.71, 0.21, 56.0);
    s.SetKnown(0.72, 0.22, 57.0);
    s.SetInAdjustment(1);
    const double freeCov[6] = {1, 2, 3, 4, 5, 6};
    const double cov3d[6] = {7, 8, 9, 10, 11, 12};
    s.SetFreeCovariance(freeCov);
    s.Set3DResult(BLH(0.73, 0.23, 58.0), cov3d);
    s.Set2DResult(NEH(4000000.5, 500000.25, 0), 13, 14, 15);
    s.SetFittedHeight(44.4, 0.05);

    ByteWriter w;
    w.NewClass(4, "CStation").I32(1).F64(0.01).F64(0.02).F64(0.03).I32(0).I32(0).I32(1).I32(1);
    w.F64(0.71).F64(0.21).F64(56.0).Str("基站A").I32(1).F64(0.72).F64(0.22).F64(57.0).F64(0);
    for (double v : freeCov) w.F64(v);
    w.I32(3).I32(1).F64(0.7).F64(0.2).F64(55.5);
    w.F64(0.73).F64(0.23).F64(58.0).F64(0);
    for (double v : cov3d) w.F64(v);
    w.F64(4000000.5).F64(500000.25).F64(0).F64(0).F64(13).F64(14).F64(15).F64(44.4).F64(0.05);
    EXPECT_EQ(mtest::Store(s), w.Get());

    const auto back = mtest::Load<CStation>(w.Get());
    ASSERT_TRUE(back);
    EXPECT_EQ(mtest::Store(*back), w.Get());
    EXPECT_EQ(back->GetObsFile(), nullptr);
    int x = 1, y = 1;
    back->GetScreenPoint(x, y);
    EXPECT_EQ(x + y, 0);
}

TEST(StationArchive, OlderSchemasReadASuffix) {
    // Items 8-47: role, approximate position, name, ..., fitted height error.
    const auto tail = [](ByteWriter& w) -> ByteWriter& {
        w.I32(0).F64(0.5).F64(2.0).F64(100).Str("OLD").I32(1).F64(0.5).F64(2.0).F64(101).F64(0);
        for (int i = 0; i < 6; ++i) w.F64(1e-14);
        w.I32(2).I32(1).F64(9).F64(9).F64(77);
        w.F64(0).F64(0).F64(0).F64(0);
        for (int i = 0; i < 6; ++i) w.F64(0);
        w.F64(1).F64(2).F64(0).F64(0).F64(0).F64(0).F64(0).F64(3).F64(0.1);
        return w;
    };
    struct Case {
        uint16_t schema;
        int fromXyz;
        double s3;
        int selected;
    };
    for (const Case& c : {Case{4, 1, 0.3, 1}, Case{3, 0, 0.3, 1}, Case{2, 0, 0, 1}, Case{1, 0, 0, 0}}) {
        SCOPED_TRACE(c.schema);
        ByteWriter w;
        w.NewClass(c.schema, "CStation");
        if (c.schema >= 4) w.I32(1);
        if (c.schema >= 3) w.F64(0.1).F64(0.2).F64(0.3);
        if (c.schema >= 2) w.I32(0).I32(0).I32(1);
        tail(w);
        const auto s = mtest::Load<CStation>(w.Get());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->IsKnownFromXyz(), c.fromXyz);
        int kind;
        double k1, s1, k2, s2, k3, s3;
        s->GetKnownRecord(kind, k1, s1, k2, s2, k3, s3);
        EXPECT_EQ(s3, c.s3);
        EXPECT_EQ(kind, 2);
        EXPECT_EQ(k3, 77);
        EXPECT_EQ(s->IsSelected(), c.selected);
        EXPECT_EQ(s->GetName(), "OLD");
        EXPECT_EQ(s->GetPosition().H, 101);
        double H, e;
        EXPECT_TRUE(s->GetFittedHeight(H, e));
    }
    const auto unknown = mtest::Load<CStation>(ByteWriter().NewClass(5, "CStation").Get());
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->GetName(), "");
    EXPECT_EQ(unknown->GetApproxPosition().H, 0);
}

TEST(StationArchive, TheStationSetHoldsStationsOnly) {
    RegisterModelClasses();
    CStationSet set;
    auto* a = new CStation;
    a->SetName("A");
    set.Add(a);
    auto* b = new CStation;
    b->SetName("B");
    set.Add(b);
    const Bytes bytes = mtest::Store(set);
    const auto back = mtest::Load<CStationSet>(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetCount(), 2);
    EXPECT_EQ(back->GetAt(1)->GetName(), "B");
    EXPECT_NE(dynamic_cast<CStation*>(back->GetAt(0)), nullptr);

    const Bytes foreign = ByteWriter().NewClass(1, "CStationSet").U16(1).NewClass(1, "CTestMember").Str("x").Get();
    platform::Archive ar(foreign);
    EXPECT_THROW(ar.ReadObject<CStationSet>(), platform::ArchiveError);
}

TEST(StationMap, ExtentAndScreenPoint) {
    CStation s;
    s.SetPosition(0.8, 0.15, 10);
    MapExtent extent;
    EXPECT_TRUE(s.GetMapExtent(0, &extent));
    EXPECT_EQ(extent.valid, 1);
    EXPECT_EQ(extent.minNorth, 0.8);
    EXPECT_EQ(extent.maxEast, 0.15);
    s.UpdateScreenPos(MapTransform{0.7, 0.1, 1024.0, 10, 500});
    int x = 0, y = 0;
    s.GetScreenPoint(x, y);
    EXPECT_EQ(x, 10 + static_cast<int>((0.15 - 0.1) * 1024.0));
    EXPECT_EQ(y, 500 - static_cast<int>((0.8 - 0.7) * 1024.0));
    EXPECT_EQ(s.IsDrawnFor(kDrawAllObjects | kDrawStations), 1);
    EXPECT_EQ(s.IsDrawnFor(kDrawAllObjects), 0);
}

}  // namespace
