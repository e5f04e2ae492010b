// The station's property sheet through a scripted sheet.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "model/ActiveProject.h"
#include "model/Station.h"
#include "model/tests/StationTestSupport.h"
#include "platform/ui/PropertySheets.h"

namespace {

// Installs the project and a sheet that edits the data as the test says.
class SheetScope {
public:
    SheetScope(const ProjectGeodesy* project, std::function<bool(platform::StationSheetData&)> edit)
        : m_previousProject(SetActiveProjectGeodesy(project)),
          m_previousSheet(platform::SetStationSheetHandler([this, edit](platform::StationSheetData& d) {
              shown = d;
              return edit(d);
          })) {}
    ~SheetScope() {
        platform::SetStationSheetHandler(m_previousSheet);
        SetActiveProjectGeodesy(m_previousProject);
    }
    platform::StationSheetData shown;

private:
    const ProjectGeodesy* m_previousProject;
    platform::StationSheetHandler m_previousSheet;
};

}  // namespace

class StationSheet : public ::testing::Test {
protected:
    void SetUp() override {
        project = mtest::MakeLocalProject();
        station.SetName("P7");
        station.SetPosition(0.6, 2.1, 50.0);
    }
    mtest::FakeProject project;
    CStation station;
};

TEST_F(StationSheet, CancelOrNoSheetChangesNothing) {
    EXPECT_EQ(station.EditProperties(nullptr), 0);  // no sheet installed
    SheetScope sheet(&project, [](platform::StationSheetData& d) {
        d.approx[0] = 0.7;
        return false;
    });
    EXPECT_EQ(station.EditProperties(nullptr), 0);
    EXPECT_DOUBLE_EQ(station.GetApproxPosition().B, 0.6);
    EXPECT_EQ(sheet.shown.name, "P7");
    EXPECT_TRUE(sheet.shown.results.empty()) << "no adjustment: the two editable pages only";
}

TEST_F(StationSheet, ConfirmWithoutChangeIsOneAndANewLatitudeMovesTheStation) {
    {
        SheetScope sheet(&project, [](platform::StationSheetData&) { return true; });
        EXPECT_EQ(station.EditProperties(nullptr), 1);
    }
    SheetScope sheet(&project, [](platform::StationSheetData& d) {
        d.approx[0] = 0.61;
        return true;
    });
    EXPECT_EQ(station.EditProperties(nullptr), 61001);
    EXPECT_DOUBLE_EQ(station.GetApproxPosition().B, 0.61);
    EXPECT_DOUBLE_EQ(station.GetPosition().B, 0.61);
}

TEST_F(StationSheet, CartesianEntryIsStoredAsGeodeticAndShownAsCartesianAgain) {
    double X = 0, Y = 0, Z = 0;
    {
        SetCoordinateSystem(project.GetWgs84CoordSys());
        XYZ p;
        p.FromBLH(BLH(0.6, 2.1, 50.0));
        X = p.X, Y = p.Y, Z = p.Z;
        SetCoordinateSystem(project.GetLocalCoordSys());
    }
    {
        SheetScope sheet(&project, [&](platform::StationSheetData& d) {
            d.knownKind = 5;
            d.known = {X, Y, Z};
            d.constrain = 1;
            return true;
        });
        // The constraint is where the station already was, up to the round trip through X, Y, Z.
        EXPECT_GT(station.EditProperties(nullptr), 0);
        EXPECT_NEAR(station.GetApproxPosition().B, 0.6, 1e-12);
    }
    int kind = -1;
    double k[3];
    station.GetKnown(kind, k[0], k[1], k[2]);
    EXPECT_EQ(kind, kKnownBLH);
    EXPECT_EQ(station.IsKnownFromXyz(), 1);
    EXPECT_NEAR(k[0], 0.6, 1e-12);
    EXPECT_NEAR(k[2], 50.0, 1e-6);
    SheetScope again(&project, [](platform::StationSheetData&) { return false; });
    station.EditProperties(nullptr);
    EXPECT_EQ(again.shown.knownKind, 5);
    EXPECT_NEAR(again.shown.known[0], X, 1e-6);
    EXPECT_NEAR(again.shown.known[2], Z, 1e-6);
}

TEST_F(StationSheet, AGeodeticConstraintReplacesTheInitialPosition) {
    SheetScope sheet(&project, [](platform::StationSheetData& d) {
        d.knownKind = kKnownBLH;
        d.known = {0.6001, 2.1001, 60.0};
        d.constrain = 1;
        return true;
    });
    EXPECT_EQ(station.EditProperties(nullptr), 61001);
    EXPECT_DOUBLE_EQ(station.GetApproxPosition().B, 0.6001);
    EXPECT_DOUBLE_EQ(station.GetApproxPosition().H, 60.0);
    EXPECT_EQ(station.GetKnownType(), kKnownBLH);
}

TEST_F(StationSheet, ResultPagesByStageAndConstraint) {
    project.threeDDone = true;
    project.twoDDone = true;
    project.heightFitted = true;
    // A 3D error of 10.5 m shows "!.!!!!"; a fitted height error of 150 an empty box.
    const double cov[6] = {0.0, 0.0, 10.5 * 10.5, 0, 0, 0};
    station.Set3DResult(BLH(0.6, 2.1, 50), cov);
    station.SetFittedHeight(12.0, 150.0);
    {
        SheetScope sheet(&project, [](platform::StationSheetData&) { return false; });
        station.EditProperties(nullptr);
        ASSERT_EQ(sheet.shown.results.size(), 3u);
        EXPECT_EQ(sheet.shown.results[0].caption, "3D 平差结果");
        EXPECT_EQ(sheet.shown.results[0].fields[3].second, "!.!!!!");
        EXPECT_EQ(sheet.shown.results[0].fields[6].second, "!.!!!!");
        EXPECT_NE(sheet.shown.results[0].fields[2].second, "!.!!!!");
        EXPECT_EQ(sheet.shown.results[2].fields[1].second, "");
    }
    // Constrained in B, L, h: no 3D page; in B, L: it stays.
    station.SetKnownRecord(kKnownBLH, 0.6, 0, 2.1, 0, 50, 0);
    station.SetKnownActive(1);
    {
        SheetScope sheet(&project, [](platform::StationSheetData&) { return false; });
        station.EditProperties(nullptr);
        ASSERT_FALSE(sheet.shown.results.empty());
        EXPECT_NE(sheet.shown.results[0].caption, "3D 平差结果");
    }
    station.SetKnownRecord(kKnownBL, 0.6, 0, 2.1, 0, 50, 0);
    {
        SheetScope sheet(&project, [](platform::StationSheetData&) { return false; });
        station.EditProperties(nullptr);
        EXPECT_EQ(sheet.shown.results[0].caption, "3D 平差结果");
    }
}

TEST_F(StationSheet, DefaultsFollowTheKind) {
    const auto wgs = station.KnownDefaults(kKnownBL, project);
    EXPECT_DOUBLE_EQ(wgs[0], 0.6);
    EXPECT_DOUBLE_EQ(wgs[2], 50.0);  // the third value is given even where the edit is disabled
    const auto grid = station.KnownDefaults(kKnownNEH, project);
    EXPECT_GT(std::fabs(grid[0]), 1000.0);  // grid metres, not radians
    const auto xyz = station.KnownDefaults(5, project);
    EXPECT_NEAR(std::sqrt(xyz[0] * xyz[0] + xyz[1] * xyz[1] + xyz[2] * xyz[2]), 6.37e6, 3e4);
}
