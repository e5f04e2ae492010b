// A project on each world-map projection, and on the oblique Mercator types
// in both their modes, gives its stations the grid coordinates of the
// projection itself, through the dispatch the program installs at start-up
// (a type the dispatch does not know would give zeros).
#include <gtest/gtest.h>

#include <string>

#include "coords/WorldProjections.h"
#include "core/CoordSys.h"
#include "document/tests/ScenarioFixture.h"

namespace {

using doctest::RecordingListener;
using doctest::ScenarioTest;
namespace fs = std::filesystem;

constexpr double kDeg = 3.141592653589793 / 180;

using Forward = uint32_t (*)(const WorldMapParams&, double, double, double*, double*);

// One row of the table. The type goes into the datum, the name serves as datum name, template
// argument and trace label, and the function is called directly as the reference for the program's
// answer.
struct WorldCase {
    int type;
    const char* name;
    Forward forward;
};

TEST_F(ScenarioTest, AProjectOnEachWorldMapProjectionGivesTheProjectionsGridCoordinates) {
    // Applying a template below changes the coordinate system that GetCoordinateSystem returns, so
    // the one in force beforehand is kept to be put back after the loop.
    const COORDSYS_PARAM previousSystem = GetCoordinateSystem();
    const WorldCase cases[] = {
        {21, "Van der Grinten", VanDerGrintenForward}, {22, "Robinson", RobinsonForward},
        {24, "Hammer", HammerForward},                 {25, "Interrupted Mollweide", InterruptedMollweideForward},
        {26, "Wagner IV", WagnerIVForward},            {27, "Wagner VII", WagnerVIIForward},
    };
    for (const WorldCase& c : cases) {
        SCOPED_TRACE(c.name);
        TORVIN_DATUM datum;
        datum.name = c.name;
        datum.ellipsoidName = "WGS-84";
        datum.semiMajorAxis = 6378137.0;
        datum.inverseFlattening = 298.257223563;
        datum.projectionType = c.type;
        // This text and the 10 * kDeg given to the reference parameters below state the same
        // meridian; change both together.
        datum.centralMeridianText = "10:00:00.00000E";
        datum.falseEasting = 500000.0;
        datum.falseNorthing = 0.0;
        m_datums->AddAndSave(datum);
        // The type number keeps names apart within the shared libraries: type 21 gives template
        // WORLD21 and project file WORLD21.vtj.
        const std::string templateName = std::string("WORLD") + std::to_string(c.type);
        ASSERT_TRUE(m_templates->Add(templateName, "Trimble", c.name, doctest::kGps, 900, 14, 30000, 10, 100, 5,
                                     0, 5.0, 1.0, 0, 0));
        CVestrelDoc doc;
        RecordingListener listener;
        doc.SetListener(&listener);
        doc.SetLibraries(m_templates.get(), m_datums.get(), nullptr);
        const fs::path path = m_project / (templateName + ".vtj");
        ASSERT_TRUE(doc.OnOpenDocument(path.string(), true));
        ASSERT_TRUE(doc.ApplyProjectTemplate(templateName, *m_templates, *m_datums));
        // Confirms that the template's datum reached the coordinate system before any grid value
        // is compared.
        ASSERT_EQ(GetCoordinateSystem().projectionType, c.type);

        // Only the meridian and false easting are set. The other members keep their defaults,
        // which have to agree with the datum's ellipsoid and zero false northing for the results
        // to match.
        WorldMapParams params;
        params.centralMeridian = 10 * kDeg;
        params.falseEasting = 500000.0;
        // Latitude and longitude in degrees, on both sides of the equator and of the 10 degree
        // meridian: 6.25 and 141.2 degrees east of it, and 70 degrees west.
        const double points[][2] = {{48.5, 16.25}, {-33.9, 151.2}, {5.0, -60.0}};
        for (const auto& point : points) {
            NEH grid;
            grid.GeodeticToGrid(point[0] * kDeg, point[1] * kDeg, 100.0);
            double easting = 0, northing = 0;
            // A return of 0 means success; any other value ends the test before the initial zeros
            // could be compared.
            ASSERT_EQ(c.forward(params, point[0] * kDeg, point[1] * kDeg, &easting, &northing), 0u);
            EXPECT_NEAR(grid.E, easting, 0.001) << point[0] << ", " << point[1];
            EXPECT_NEAR(grid.N, northing, 0.001) << point[0] << ", " << point[1];
        }
        // The listener is declared after the document and so is destroyed first; detaching it
        // keeps the document from holding a dangling pointer.
        doc.SetListener(nullptr);
    }
    SetCoordinateSystem(previousSystem);
}

// Types 4 and 28 on the Borneo RSO parameters, both carried by the datum's
// oblique flag: set, the angle is the centre line's azimuth and coordinates
// count from the projection centre (PROJ: omerc +alpha); clear, the angle is
// the rectified grid's and they count from the natural origin (PROJ: omerc
// +gamma +no_uoff). The expected values are PROJ 9's answers.
TEST_F(ScenarioTest, AProjectOnTheObliqueMercatorTypesGivesPROJsGridCoordinatesInBothModes) {
    const COORDSYS_PARAM previousSystem = GetCoordinateSystem();
    struct ObliqueCase {
        int type;
        int obliqueFlag;
        double lat, lon, east, north;
    };
    // Each of the three points appears once per mode, under the other type the second time. The
    // point 1.0, 112.5 has east 312070.025 with the flag set and 907689.557 with it clear, so a
    // flag that was ignored would fail by hundreds of kilometres.
    const ObliqueCase cases[] = {
        {4, 1, 1.0, 112.5, 312070.025453, 111533.284300},
        {4, 1, 4.4, 112.8, 346289.526720, 487395.667949},
        {28, 1, 2.8, 115.7, 668307.392279, 310201.251276},
        {4, 0, 2.8, 115.7, 1263277.826613, 753355.536182},
        {28, 0, 1.0, 112.5, 907689.557223, 553526.356251},
        {28, 0, 4.4, 112.8, 940683.593478, 929498.109055},
    };
    int caseNumber = 0;
    for (const ObliqueCase& c : cases) {
        // Types repeat in this table, so the names come from a counter instead: the first row
        // makes datum RSO1 and template TRSO1.
        ++caseNumber;
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", flag " << c.obliqueFlag << ", " << c.lat
                                        << " " << c.lon);
        TORVIN_DATUM datum;
        const std::string name = "RSO" + std::to_string(caseNumber);
        datum.name = name.c_str();
        datum.projectionType = c.type;
        datum.obliqueFlag = c.obliqueFlag;
        datum.originLatitudeText = "4:00:00.00000N";
        datum.centralMeridianText = "115:00:00.00000E";
        // The product is about 191936.954, that is 53 degrees 18 minutes 56.954 seconds.
        datum.centralLineAzimuth = 53.31582047222222 * 3600;  // arc-seconds
        datum.scale = 0.99984;
        datum.falseEasting = 590476.87;
        datum.falseNorthing = 442857.65;
        m_datums->AddAndSave(datum);
        const std::string templateName = "T" + name;
        ASSERT_TRUE(m_templates->Add(templateName, "Trimble", name, doctest::kGps, 900, 14, 30000, 10, 100, 5, 0,
                                     5.0, 1.0, 0, 0));
        CVestrelDoc doc;
        RecordingListener listener;
        doc.SetListener(&listener);
        doc.SetLibraries(m_templates.get(), m_datums.get(), nullptr);
        ASSERT_TRUE(doc.OnOpenDocument((m_project / (templateName + ".vtj")).string(), true));
        ASSERT_TRUE(doc.ApplyProjectTemplate(templateName, *m_templates, *m_datums));
        ASSERT_EQ(GetCoordinateSystem().projectionType, c.type);

        NEH grid;
        grid.GeodeticToGrid(c.lat * kDeg, c.lon * kDeg, 50.0);
        EXPECT_NEAR(grid.E, c.east, 0.001);
        EXPECT_NEAR(grid.N, c.north, 0.001);
        BLH back;
        // The way back starts from the expected coordinates, not from the grid just computed, so a
        // forward error cannot cancel an inverse one. NEH takes north first, the reverse of the
        // table's column order.
        back.GridToGeodetic(NEH(c.north, c.east, 50.0));
        // B and L are in radians, hence the division; 1e-9 degrees of latitude is about 0.1 mm on
        // the ground.
        EXPECT_NEAR(back.B / kDeg, c.lat, 1e-9);
        EXPECT_NEAR(back.L / kDeg, c.lon, 1e-9);
        doc.SetListener(nullptr);
    }
    SetCoordinateSystem(previousSystem);
}

}  // namespace
