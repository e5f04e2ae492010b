// The navigation files attached to an observation file: adding, naming,
// the archive form, what is refused, and which reader's orbits win.
#include "obsio/ObsNavFileSet.h"

#include <gtest/gtest.h>

#include <memory>

#include "obsio/Orbit.h"
#include "obsio/ReaderFactory.h"
#include "platform/Archive.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/testing/TestData.h"
#include "platform/testing/WatchedFifo.h"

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

// A saved project names navigation files that may have become pipes or
// folders since: each kind of navigation file is refused, at the load and
// when added, without being opened (a pipe's open would wait for ever), and
// named with the reason; the names stay.
TEST(ObsNavFileSet, NamesThatAreNoRegularFilesAreRefusedUnopened) {
    const fs::path folder = vtest::TestScratchFolder("navfifo");
    std::vector<std::unique_ptr<vtest::WatchedFifo>> fifos;
    std::vector<std::string> names;
    for (const char* name : {"brdc0920.05n", "orbit.SP3", "rover.vrx", "stream.rtcm3"}) {
        names.push_back((folder / name).string());
        fifos.push_back(std::make_unique<vtest::WatchedFifo>(folder / name));
    }
    fs::create_directory(folder / "folder.05n");
    names.push_back((folder / "folder.05n").string());

    platform::Archive out;
    out.WriteCount(names.size());
    for (const std::string& name : names) out << name;
    platform::Archive in(out.Bytes());
    CObsNavFileSet loaded;
    loaded.Serialize(in);
    CObsNavFileSet added;
    for (const std::string& name : names) EXPECT_FALSE(added.AddFile(name)) << name;
    for (CObsNavFileSet* set : {&loaded, &added}) {
        EXPECT_EQ(set->GetReaderCount(), 0);
        EXPECT_EQ(set->GetRefusedFiles(), names);
        std::vector<tag_ServerEphemeris> eph;
        std::vector<tag_TeshGloEphemeris> glo;
        EXPECT_EQ(set->LoadEphemerides(&eph, &glo), 0);
        COrbit orbit;
        EXPECT_EQ(set->ReadPreciseOrbits(&orbit), 0);
    }
    EXPECT_EQ(loaded.GetNames(), names);
    for (const std::string& name : names)
        EXPECT_NE(NavFileProblem(name).find(name.ends_with("folder.05n") ? "是文件夹" : "不是普通文件"),
                  std::string::npos)
            << name;
    for (size_t i = 0; i < fifos.size(); ++i) EXPECT_FALSE(fifos[i]->WasOpened()) << names[i];
}

// RINEX 3 long names end in ".rnx" for observation and navigation files
// alike: an observation file is no navigation file (its reader has no file
// to read ephemerides from), a navigation file of that name is one.
TEST(ObsNavFileSet, AnObservationFileNamedRnxIsNoNavigationFile) {
    const fs::path obs = vtest::TestDataFile("rinex/v3/ACOR00ESP_R_20213550000_01D_30S_MO.rnx");
    const fs::path source = vtest::TestDataFile("rinex/v3/test_input_rinex3_76193040.14n");
    VTEST_REQUIRE_DATA(obs);
    VTEST_REQUIRE_DATA(source);
    const fs::path nav = vtest::TestScratchFolder("navrnx") / "TEST00USA_R_20143040000_01D_GN.rnx";
    fs::copy_file(source, nav);

    std::string name;
    EXPECT_FALSE(CreateReaderByExtension(obs.string())->GetFirstDataFile(&name)) << name;
    CObsNavFileSet set;
    EXPECT_FALSE(set.AddFile(obs.string()));
    EXPECT_EQ(set.GetRefusedFiles(), std::vector<std::string>{obs.string()});
    ASSERT_TRUE(set.AddFile(nav.string()));
    EXPECT_EQ(set.GetNames(), std::vector<std::string>{nav.string()});
    std::vector<tag_ServerEphemeris> eph;
    std::vector<tag_TeshGloEphemeris> glo;
    EXPECT_GT(set.LoadEphemerides(&eph, &glo), 0);
    EXPECT_TRUE(set.GetUnreadFiles().empty());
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
