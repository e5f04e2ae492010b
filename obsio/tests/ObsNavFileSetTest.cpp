// The navigation files attached to an observation file: adding, naming,
// the archive form, and which reader's orbits win.
#include "obsio/ObsNavFileSet.h"

#include <gtest/gtest.h>

#include "obsio/Orbit.h"
#include "platform/Archive.h"
#include "platform/testing/TestData.h"

namespace fs = std::filesystem;

namespace {

TEST(ObsNavFileSet, AnExistingNavigationFileRoundTripsWithItsReader) {
    const fs::path nav = vtest::TestDataFile("rinex/v2/14601736.18n");
    VTEST_REQUIRE_DATA(nav);
    CObsNavFileSet set;
    ASSERT_TRUE(set.AddFile(nav.string()));
    EXPECT_EQ(set.GetFileCount(), 1);
    EXPECT_EQ(set.GetReaderCount(), 1);
    std::string name;
    ASSERT_TRUE(set.GetFirstName(&name));
    EXPECT_EQ(name, nav.string());
    EXPECT_FALSE(set.GetNextName(&name)) << "after the last name";
    EXPECT_FALSE(set.GetNextName(&name));

    platform::Archive out;
    set.Serialize(out);
    platform::Archive in(out.Bytes());
    CObsNavFileSet loaded;
    loaded.Serialize(in);
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_EQ(loaded.GetFileCount(), 1);
    EXPECT_EQ(loaded.GetReaderCount(), 1);
    ASSERT_TRUE(loaded.GetFirstName(&name));
    EXPECT_EQ(name, nav.string());

    std::vector<tag_ServerEphemeris> eph;
    std::vector<tag_TeshGloEphemeris> glo;
    EXPECT_GT(loaded.LoadEphemerides(&eph, &glo), 0);
    EXPECT_FALSE(eph.empty());
}

TEST(ObsNavFileSet, ObservationFileNamesAreRefused) {
    CObsNavFileSet set;
    EXPECT_FALSE(set.AddFile("/nonexistent/x.18O"));
    EXPECT_FALSE(set.AddFile("/nonexistent/x.txt"));
    EXPECT_EQ(set.GetFileCount(), 0);
    std::string name;
    EXPECT_FALSE(set.GetFirstName(&name));
}

TEST(ObsNavFileSet, StoredNamesWithoutReadersAreKept) {
    platform::Archive out;
    out.WriteCount(2);
    out << std::string("/nonexistent/gone.18n") << std::string("/nonexistent/x.18O");
    platform::Archive in(out.Bytes());
    CObsNavFileSet set;
    set.Serialize(in);
    EXPECT_EQ(set.GetFileCount(), 2);
    EXPECT_EQ(set.GetReaderCount(), 0);
    std::vector<tag_ServerEphemeris> eph;
    std::vector<tag_TeshGloEphemeris> glo;
    EXPECT_EQ(set.LoadEphemerides(&eph, &glo), 0);
}

TEST(ObsNavFileSet, PreciseOrbitsComeFromTheFirstReaderThatHasThem) {
    const fs::path nav = vtest::TestDataFile("sp3/arlm_2015_200/arlm2000.15n");
    const fs::path sp3 = vtest::TestDataFile("sp3/arlm_2015_200/test_input_sp3_nav_2015_200.sp3");
    VTEST_REQUIRE_DATA(nav);
    VTEST_REQUIRE_DATA(sp3);
    CObsNavFileSet set;
    ASSERT_TRUE(set.AddFile(nav.string()));
    ASSERT_TRUE(set.AddFile(sp3.string()));
    COrbit orbit;
    // 288 five-minute epochs, 96 of them at multiples of 900 s.
    EXPECT_EQ(set.ReadPreciseOrbits(&orbit), 96);
    EXPECT_EQ(orbit.EpochCount(), 288);

    CObsNavFileSet broadcastOnly;
    ASSERT_TRUE(broadcastOnly.AddFile(nav.string()));
    EXPECT_EQ(broadcastOnly.ReadPreciseOrbits(&orbit), 0);
    CObsNavFileSet empty;
    EXPECT_EQ(empty.ReadPreciseOrbits(&orbit), 0);
}

}  // namespace
