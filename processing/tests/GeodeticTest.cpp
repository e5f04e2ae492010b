// The geodetic object's project-file block: every stored member comes back,
// the reserved values are written as zero, a schema-1 block lacks only the
// leading real, and the datum read becomes the current coordinate system.
#include "processing/Geodetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/Archive.h"

namespace {

using Bytes = std::vector<uint8_t>;

void MakeUp(CGeodetic& g) {
    TORVIN_DATUM d;
    d.name = "Beijing 1954 / 3 degree zone 39";
    d.semiMajorAxis = 6378245.0;
    d.inverseFlattening = 298.3;
    d.centralMeridianText = "117:00:00E";
    d.meanLatitudeText = "39:30:00N";
    d.projectionHeight = 50.0;
    d.localHeightShift = 1.25;
    d.dX = 15.8;
    d.geoidModel = "egm96.grd";
    g.SetDatum(d);
    g.ApplyDatum();
    g.freeDegreesOfFreedom = 9;
    g.freeChiSquarePassed = 0;
    g.model2D = 1;
    g.heightModel = 0;
    g.heightReferenceStation = "0759";
    g.heightCoefficients[5] = 1e-9;
    g.originStationOff = 0;
    g.originStationName = "3040";
    g.originStationHeight = 80.5;
    g.freeDone = 1;
    g.done3D = 1;
    g.heightCoefficientCount = 3;
    g.originShift = XYZ(1, 2, 3);
    g.rotation2D = 0.001;
    g.run2D = {4, 0.75};
    g.heightRun = {2, 1.5};
}

Bytes Store(CGeodetic& g) {
    platform::Archive ar;
    ar.WriteObject(&g);
    return ar.Bytes();
}

std::unique_ptr<CGeodetic> Load(const Bytes& bytes) {
    platform::Archive ar{Bytes(bytes)};
    return ar.ReadObject<CGeodetic>();
}

// Object record: 0xFFFF, schema word, name length word, "CGeodetic", block.
constexpr size_t kSchemaAt = 2;
constexpr size_t kBlockAt = 6 + 9;

TEST(Geodetic, BlockGivesBackEveryStoredMemberAndAppliesTheDatum) {
    CGeodetic g;
    MakeUp(g);
    const Bytes bytes = Store(g);
    SetCoordinateSystem(COORDSYS_PARAM{});
    const auto loaded = Load(bytes);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Store(*loaded), bytes);
    EXPECT_EQ(loaded->GetDatum().name.Str(), "Beijing 1954 / 3 degree zone 39");
    EXPECT_EQ(loaded->GetDatum().localHeightShift, 1.25);
    EXPECT_EQ(loaded->heightReferenceStation, "0759");
    EXPECT_EQ(loaded->done3D, 1);
    EXPECT_EQ(loaded->done2D, 0);
    EXPECT_EQ(loaded->run2D.iterations, 4);
    EXPECT_EQ(loaded->heightRun.sigma, 1.5);
    // The datum read is the current system, its projection plane raised by
    // the projection height at the mean latitude.
    const COORDSYS_PARAM current = GetCoordinateSystem();
    EXPECT_DOUBLE_EQ(current.a, 6378245.0);
    EXPECT_NEAR(current.centralMeridian, 117.0 * std::numbers::pi / 180.0, 1e-12);
    const double f = 1.0 / 298.3;
    const double e2 = 2 * f - f * f;
    const double s = std::sin(39.5 * std::numbers::pi / 180.0);
    EXPECT_NEAR(loaded->GetProjectionSemiMajorAxis(), 6378245.0 + 50.0 * (1 - e2 * s * s) / std::sqrt(1 - e2), 1e-6);
}

TEST(Geodetic, SchemaOneBlockLacksTheLeadingRealAndOtherSchemasAreNotRead) {
    CGeodetic g;
    MakeUp(g);
    Bytes schema1 = Store(g);
    schema1[kSchemaAt] = 1;
    schema1.erase(schema1.begin() + kBlockAt, schema1.begin() + kBlockAt + 8);
    const auto loaded = Load(schema1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetDatum().localHeightShift, 0.0);  // keeps its value
    EXPECT_EQ(loaded->GetDatum().dX, 15.8);
    EXPECT_EQ(loaded->originStationName, "3040");
    EXPECT_EQ(loaded->heightRun.iterations, 2);

}

// Skipping a block of an unknown layout would misread the rest of the file.
TEST(Geodetic, UnknownSchemaRefusesTheBlock) {
    CGeodetic g;
    MakeUp(g);
    Bytes schema3 = Store(g);
    schema3[kSchemaAt] = 3;
    try {
        Load(schema3);
        FAIL() << "a schema-3 block was read";
    } catch (const platform::ArchiveError& e) {
        EXPECT_EQ(e.GetCause(), platform::ArchiveError::Cause::BadSchema);
        EXPECT_NE(std::string(e.what()).find("schema 3"), std::string::npos);
    }
}

TEST(Geodetic, TruncatedBlockIsAnArchiveError) {
    CGeodetic g;
    MakeUp(g);
    Bytes bytes = Store(g);
    bytes.resize(bytes.size() - 3);
    EXPECT_THROW(Load(bytes), platform::ArchiveError);
}

TEST(Geodetic, ResetRestoresTheNewProjectValues) {
    CGeodetic g;
    MakeUp(g);
    g.ResetToDefaults();
    EXPECT_EQ(g.GetDatum().semiMajorAxis, 6378137.0);
    EXPECT_EQ(g.GetDatum().falseEasting, 500000.0);
    EXPECT_EQ(g.GetDatum().centralMeridianText.Str(), "0");
    EXPECT_EQ(g.GetDatum().dX, 15.8);  // not among the reset fields
    EXPECT_EQ(g.heightModel, 2);
    EXPECT_EQ(g.originStationOff, 1);
    EXPECT_EQ(g.freeDone, 0);
    EXPECT_EQ(g.GetWgs84CoordSys().a, 6378137.0);
}

}  // namespace
