#include <gtest/gtest.h>

#include <cmath>

#include "core/CoordSys.h"
#include "model/Baseline.h"
#include "model/Station.h"
#include "platform/ui/MemoryListControl.h"
#include "processing/Geodetic.h"
#include "shell/views/DocumentGeodesy.h"
#include "shell/views/RouteListView.h"
#include "shell/views/tests/headless/SimulatorProject.h"
#include "shell/views/tests/headless/ViewTestSupport.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// The epoch list shows a base far from the project's central meridian in a
// transverse Mercator about the base itself.
TEST(RouteCoordSys, BaseBeyondThreeDegreesGetsItsOwnMeridian) {
    const COORDSYS_PARAM previous = GetCoordinateSystem();
    CGeodetic geodetic;
    TORVIN_DATUM d;
    d.semiMajorAxis = 6378137.0;
    d.inverseFlattening = 298.2572235634;
    d.projectionType = 0;
    d.northFlag = d.eastFlag = 1;
    d.centralMeridianText = "117";
    d.falseEasting = 500000.0;
    d.scale = 1.0;
    geodetic.ResetToDefaults();
    geodetic.SetDatum(d);
    geodetic.ApplyDatum();
    const double meridian = geodetic.GetCentralMeridian();
    ASSERT_NEAR(meridian, 117 * kDeg, 1e-12);

    struct Case {
        const char* what;
        double offsetDegrees;
        bool ownMeridian;
    };
    const Case cases[] = {
        {"on the meridian", 0.0, false},
        {"2.9 degrees east", 2.9, false},
        {"2.9 degrees west", -2.9, false},
        {"just beyond 3 degrees east", 3.0001, true},
        {"3.1 degrees west", -3.1, true},
        {"ten degrees east", 10.0, true},
    };
    const double latitude = 36.5 * kDeg;
    for (const Case& c : cases) {
        const double longitude = meridian + c.offsetDegrees * kDeg;
        const COORDSYS_PARAM p = views::RouteListView::CoordSysForBase(geodetic, latitude, longitude);
        // WGS-84 in both cases: the epochs are WGS-84 positions.
        EXPECT_DOUBLE_EQ(p.a, 6378137.0) << c.what;
        if (c.ownMeridian) {
            EXPECT_DOUBLE_EQ(p.centralMeridian, longitude) << c.what;
            EXPECT_DOUBLE_EQ(p.originLatitude, latitude) << c.what;
            EXPECT_EQ(p.projectionType, 0) << c.what;
        } else {
            EXPECT_NEAR(p.centralMeridian, meridian, 1e-12) << c.what;
            EXPECT_DOUBLE_EQ(p.falseEasting, 500000.0) << c.what;
        }
    }
    SetCoordinateSystem(previous);
}

// Filling the epoch list leaves the system of its base station current:
// the cells are formatted later, when the list asks for them.
TEST(RouteCoordSys, FillingTheEpochListMakesTheBaseSystemCurrent) {
    if (!viewtest::SimulatorProject::DataPresent()) GTEST_SKIP() << "the simulator's data is missing";
    viewtest::SimulatorProject project;
    ASSERT_TRUE(project.Open("route-coordsys"));
    CVestrelDoc& doc = project.doc;
    // The import offered the data's zone and was answered yes: the project
    // goes back to its template's meridian, as when the offer is declined.
    TORVIN_DATUM declined = doc.GetGeodetic()->GetDatum();
    declined.centralMeridianText = "0";
    doc.GetGeodetic()->SetDatum(declined);
    doc.GetGeodetic()->ApplyDatum();
    auto* baseline = dynamic_cast<CBaseline*>(doc.GetBaseline(0));
    ASSERT_NE(baseline, nullptr);
    const CStation* base = doc.FindStationByName(baseline->GetStartMarkerName());
    ASSERT_NE(base, nullptr);
    const double meridian = doc.GetGeodetic()->GetCentralMeridian();
    const BLH at = base->GetPosition();
    // The simulator's base lies far from the new project's meridian.
    ASSERT_GT(std::fabs(at.L - meridian), 3 * kDeg);

    views::ActiveProjectScope active(doc);
    views::ViewBus bus;
    viewtest::RecordingHost host;
    host.current = baseline;
    platform::MemoryListControl list;
    views::RouteListView view(&doc, list, bus, host);
    SetCoordinateSystem(doc.GetGeodetic()->GetWgs84CoordSys());
    view.InitialUpdate();
    ASSERT_EQ(view.ShownBaseline(), baseline);
    const COORDSYS_PARAM current = GetCoordinateSystem();
    EXPECT_DOUBLE_EQ(current.centralMeridian, at.L);
    EXPECT_DOUBLE_EQ(current.originLatitude, at.B);
    EXPECT_DOUBLE_EQ(current.a, 6378137.0);
}

}  // namespace
